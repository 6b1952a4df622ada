#include "worldgen/dungeon_layout.h"

#include "base/input.h"
#include "render/font.h"
#include "render/screen.h"
#include "render/shapes.h"
#include "world/dimensions.h"
#include "world/map.h"
#include "world/random_bits.h"
#include "worldgen/areas.h"
#include "worldgen/buffers.h"
#include "worldgen/divisor.h"
#include "worldgen/dungeon_features.h"
#include "worldgen/rooms.h"
#include "worldgen/stamping.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace wyrmhold {

int32_t GenType = 0;
int32_t dungeon_number = 0;
uint8_t redraw_request = 0;

int32_t room_count = 0;
int32_t gen_level = 0;
int32_t room_step = 0;
int32_t room_tries = 0;
int32_t room_template = 0;
int32_t room_turn = 0;
int32_t parent_room = 0;
int32_t grow_dir = 0;
int32_t step1_x = 0, step1_y = 0;
int32_t step2_x = 0, step2_y = 0;
int32_t pick_dx = 0, pick_dy = 0;

namespace {

constexpr int32_t progress_x = 100;
constexpr int32_t progress_title_y = 80;
constexpr int32_t progress_level_y = 100;
constexpr int32_t progress_room_y = 120;
constexpr int32_t progress_grey = 200;
constexpr int32_t progress_periods = 10;    // progress screens per layer
constexpr int32_t pump_period = 100;        // room steps between window messages
constexpr int32_t door_margin = 2;          // door cells keep off the map's last two columns and rows
constexpr uint32_t doorway_door_odds = 3;   // rnd(3) == 1 makes the doorway a door

// Unit steps of the four growth directions.
constexpr int32_t grow_dx[4] = {0, 0, 1, -1};
constexpr int32_t grow_dy[4] = {1, -1, 0, 0};

bool is_cavern(dungeon_generator gen) { return gen == dungeon_generator::cavern; }

int32_t draw(uint32_t n) { return static_cast<int32_t>(rnd(n)); }

// The template draw of a kind: base + rnd(n), or none.
struct template_rule {
    bool draws;
    int32_t base;
    uint32_t n;
};

template_rule template_rule_of(dungeon_generator gen)
{
    auto rule = [](int32_t base, uint32_t n) { return template_rule{true, base, n}; };
    switch (gen) {
    case dungeon_generator::celest:
        if (GenType == gen_babilon_celest) return rule(0, 19);
        break;
    case dungeon_generator::celest_palace:
        if (GenType == gen_water_palace || GenType == gen_air_palace) return rule(0, 29);
        break;
    case dungeon_generator::standard:
        if (GenType == gen_castle) return rule(0, 19);
        if (GenType == gen_fire_palace || GenType == gen_earth_palace || GenType == gen_dark_castle) return rule(0, 29);
        break;
    case dungeon_generator::cavern:
        if (GenType == gen_babilon) return rule(0, 19);
        if (GenType == gen_cavern_mine) return rule(34, 2);
        if (GenType == gen_grottus) return rule(36, 3);
        break;
    }
    return {false, 0, 1};
}

// Draws the template of one try by the kind's rule; false when the kind has none.
bool draw_room_template(dungeon_generator gen)
{
    const template_rule rule = template_rule_of(gen);
    if (!rule.draws) return false;   // the Ruin keeps its first room's template
    room_template = rule.base + draw(rule.n);
    return true;
}

void write_room_record()
{
    room& r = rooms[room_count];
    r.index = static_cast<uint32_t>(room_count);
    r.template_index = static_cast<uint8_t>(room_template);
    r.x = static_cast<uint16_t>(room_x);
    r.y = static_cast<uint16_t>(room_y);
    r.sx = static_cast<uint16_t>(room_sx);
    r.sy = static_cast<uint16_t>(room_sy);
    r.layer = static_cast<uint16_t>(gen_layer);
}

void draw_progress(dungeon_generator gen, int32_t base, int32_t depth, int32_t room_steps)
{
    redraw_request = 0;
    clear_screen();
    if (dungeon_title(gen, text_buffer, text_buffer_size))
        draw_text(progress_x, progress_title_y, progress_grey, progress_grey, progress_grey);
    std::snprintf(text_buffer, text_buffer_size, "Dungeon Level Generation %d/%d", gen_level - base + 1, depth);
    draw_text(progress_x, progress_level_y, progress_grey, progress_grey, progress_grey);
    std::snprintf(text_buffer, text_buffer_size, "Dungeon Room Generation %d/%d", room_step, room_steps);
    draw_text(progress_x, progress_room_y, progress_grey, progress_grey, progress_grey);
    present_screen();
}

// One try of a growth step; true when it placed a room.
bool try_grow_room(dungeon_generator gen)
{
    room_turn = draw(4);
    draw_room_template(gen);
    const int32_t first = level_first_room[gen_level];
    parent_room = first + draw(static_cast<uint32_t>(room_count - first));
    const room& parent = rooms[parent_room];
    door_x = parent.x + draw(parent.sx);
    door_y = parent.y + draw(parent.sy);
    if (!(door_x > door_margin && door_x < MAP_W - door_margin && door_y > door_margin && door_y < MAP_H - door_margin))
        return false;
    if (is_cavern(gen) && map_b[cell_index(door_x, door_y, gen_layer)] == mark_no_growth) return false;

    grow_dir = draw(4);
    step1_x = door_x + grow_dx[grow_dir];
    step1_y = door_y + grow_dy[grow_dir];
    step2_x = door_x + 2 * grow_dx[grow_dir];
    step2_y = door_y + 2 * grow_dy[grow_dir];
    if (map[cell_index(door_x, door_y, gen_layer)] != code_floor) return false;
    if (map[cell_index(step1_x, step1_y, gen_layer)] != code_wall) return false;
    if (!is_cavern(gen) && map[cell_index(step2_x, step2_y, gen_layer)] != code_wall) return false;

    measure_room_template(room_template, room_turn);
    pick_dx = draw(static_cast<uint32_t>(room_sx));
    pick_dy = draw(static_cast<uint32_t>(room_sy));

    // Caverns set the room straight on the doorway; the others leave a wall between.
    const int32_t attach_x = is_cavern(gen) ? step1_x : step2_x;
    const int32_t attach_y = is_cavern(gen) ? step1_y : step2_y;
    const int32_t left = attach_x - pick_dx, top = attach_y - pick_dy;
    const int32_t place_failed = is_cavern(gen)
        ? map_area_differs(left, top, left + room_sx - 1, top + room_sy - 1, gen_layer, code_wall)
        : map_area_differs(left - 1, top - 1, left + room_sx, top + room_sy, gen_layer, code_wall);
    if (place_failed != 0) return false;

    build_room_grid(room_template, room_turn);
    if (room_grid[pick_dy * room_grid_side + pick_dx] != grid_floor) return false;

    room_x = left;
    room_y = top;
    if (is_cavern(gen)) {
        if (try_carve_room() == 1) return false;
    } else if (gen == dungeon_generator::standard && GenType == gen_earth_palace) {
        stamp_room_red();
    } else {
        stamp_room();
    }
    write_room_record();
    room_count += 1;

    const int32_t doorway = cell_index(step1_x, step1_y, gen_layer);
    if (is_cavern(gen)) {
        map[doorway] = code_floor;
        draw(doorway_door_odds);   // drawn and unused, as the other kinds draw their door
    } else {
        map[doorway] = draw(doorway_door_odds) == 1 ? code_door : code_floor;
    }
    return true;
}

// ---------------------------------------------------------------- the try loop on locals
//
// Almost every try fails before it places a room, and a try that fails writes
// no map cell: such a try is worked out here from locals, from the run of its
// draws (rnd_run), from a compact copy of the layer's room boxes and from bit
// planes of the layer's cells, and leaves the globals a try leaves (some of
// them only when no later try would overwrite them). A try that would place a
// room, whose draws meet a pass end or the fold, or whose cells lie off the
// planes runs as written (try_grow_room) from its own position.

// A room's box as the tries read it, with a flag for the rooms whose tries are
// worked out as written (a cavern room holding a no-growth mark). In a world of
// at most 1024 cells a side it packs into 4 bytes, sixteen to a cache line.
struct packed_box {
    uint32_t bits;   // x, y in 10 bits each, sizes in 5, the flag
    static constexpr bool fits(int32_t sx, int32_t sy) { return sx < 32 && sy < 32; }
    static packed_box of(int32_t x, int32_t y, int32_t sx, int32_t sy, bool as_written)
    {
        return {static_cast<uint32_t>(x) | static_cast<uint32_t>(y) << 10 | static_cast<uint32_t>(sx) << 20 |
                static_cast<uint32_t>(sy) << 25 | static_cast<uint32_t>(as_written) << 30};
    }
    int32_t x() const { return static_cast<int32_t>(bits & 1023); }
    int32_t y() const { return static_cast<int32_t>((bits >> 10) & 1023); }
    uint32_t sx() const { return (bits >> 20) & 31; }
    uint32_t sy() const { return (bits >> 25) & 31; }
    bool as_written() const { return (bits >> 30) != 0; }
};
static_assert(sizeof(packed_box) == 4);

struct wide_box {
    uint16_t x_, y_;
    uint8_t sx_, sy_, as_written_, unused_;
    static constexpr bool fits(int32_t sx, int32_t sy) { return sx < 256 && sy < 256; }
    static wide_box of(int32_t x, int32_t y, int32_t sx, int32_t sy, bool as_written)
    {
        return {static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint8_t>(sx), static_cast<uint8_t>(sy),
                static_cast<uint8_t>(as_written), 0};
    }
    int32_t x() const { return x_; }
    int32_t y() const { return y_; }
    uint32_t sx() const { return sx_; }
    uint32_t sy() const { return sy_; }
    bool as_written() const { return as_written_ != 0; }
};
static_assert(sizeof(wide_box) == 8);

using growth_box = std::conditional_t<MAP_W <= 1024 && MAP_H <= 1024, packed_box, wide_box>;

// The boxes of the layer being grown, index room - level_first_room[gen_level].
growth_box growth_boxes[room_table_size];

// One bit a cell for wall (61) and for floor (60) over the layer's square and a
// few cells around it: what a try reads of the map, in an eighth of its bytes.
// Beside them one plane a direction of the door tests: door floor, the cell one
// step on wall and, for the kinds that leave a wall between rooms, the cell two
// steps on too. Only a placed room changes the map while a layer grows; its box
// and margin are read again then, and the door tests around them.
struct growth_planes {
    int32_t x0, y0, w, h;   // the covered cells
    int32_t stride;         // bytes a row, whole words, with room to read 8 bytes from any cell
    bool cavern;            // the door test looks one step on only
};

constexpr size_t plane_row_bytes_max = (MAP_W / 8 + 9 + 7) / 8 * 8;
constexpr size_t plane_bytes_max = plane_row_bytes_max * MAP_H;
uint8_t wall_bits[plane_bytes_max];
uint8_t floor_bits[plane_bytes_max];
uint8_t door_bits[4][plane_bytes_max];   // by growth direction, as grow_dx and grow_dy

// Cells around the square the planes cover: doors lie in rooms inside it, and a new
// room's box and margin reach up to 17 cells past the step two cells from its door.
constexpr int32_t plane_margin = 20;

growth_planes planes_around(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool cavern)
{
    x1 = std::max(x1 - plane_margin, 0);
    y1 = std::max(y1 - plane_margin, 0);
    x2 = std::min(x2 + plane_margin, MAP_W - 1);
    y2 = std::min(y2 + plane_margin, MAP_H - 1);
    const int32_t w = x2 - x1 + 1;
    return {x1, y1, w, y2 - y1 + 1, ((w + 7) / 8 + 8 + 7) / 8 * 8, cavern};
}

// Reads the cells of the rectangle (in plane cells, inside the planes) from the map.
void read_planes(const growth_planes& pl, int32_t rx1, int32_t ry1, int32_t rx2, int32_t ry2)
{
    for (int32_t ry = ry1; ry <= ry2; ++ry) {
        const uint8_t* row = map + cell_index(pl.x0, pl.y0 + ry, gen_layer);
        uint8_t* wall = wall_bits + static_cast<size_t>(ry) * pl.stride;
        uint8_t* floor = floor_bits + static_cast<size_t>(ry) * pl.stride;
        for (int32_t rx = rx1; rx <= rx2; ++rx) {
            const uint8_t bit = static_cast<uint8_t>(1u << (rx & 7));
            wall[rx >> 3] = static_cast<uint8_t>(row[rx] == code_wall ? wall[rx >> 3] | bit : wall[rx >> 3] & ~bit);
            floor[rx >> 3] = static_cast<uint8_t>(row[rx] == code_floor ? floor[rx >> 3] | bit : floor[rx >> 3] & ~bit);
        }
    }
}

uint64_t plane_word(const uint8_t* plane, const growth_planes& pl, int32_t ry, int32_t k)
{
    if (ry < 0 || ry >= pl.h || k < 0 || k >= pl.stride / 8) return 0;
    uint64_t v;
    std::memcpy(&v, plane + static_cast<size_t>(ry) * pl.stride + 8 * static_cast<size_t>(k), sizeof v);
    return v;
}

// The door tests of plane rows ry1 .. ry2 and columns rx1 .. rx2 (and the rest of
// their words) from the wall and floor planes, a word at a time.
void make_door_tests(const growth_planes& pl, int32_t rx1, int32_t ry1, int32_t rx2, int32_t ry2)
{
    const uint64_t far_ok = pl.cavern ? ~0ull : 0;
    const int32_t k1 = std::max(rx1, 0) / 64, k2 = std::min(rx2, pl.w - 1) / 64;
    for (int32_t ry = std::max(ry1, 0); ry <= std::min(ry2, pl.h - 1); ++ry) {
        for (int32_t k = k1; k <= k2; ++k) {
            auto wall = [&](int32_t dy) { return plane_word(wall_bits, pl, ry + dy, k); };
            const uint64_t f = plane_word(floor_bits, pl, ry, k), w = wall(0);
            const uint64_t before = plane_word(wall_bits, pl, ry, k - 1), after = plane_word(wall_bits, pl, ry, k + 1);
            const uint64_t right1 = (w >> 1) | (after << 63), right2 = (w >> 2) | (after << 62);
            const uint64_t left1 = (w << 1) | (before >> 63), left2 = (w << 2) | (before >> 62);
            const uint64_t tests[4] = {f & wall(1) & (wall(2) | far_ok), f & wall(-1) & (wall(-2) | far_ok),
                                       f & right1 & (right2 | far_ok), f & left1 & (left2 | far_ok)};
            for (int32_t dir = 0; dir < 4; ++dir)
                std::memcpy(door_bits[dir] + static_cast<size_t>(ry) * pl.stride + 8 * static_cast<size_t>(k),
                            &tests[dir], sizeof(uint64_t));
        }
    }
}

void read_all_planes(const growth_planes& pl)
{
    std::memset(wall_bits, 0, static_cast<size_t>(pl.stride) * pl.h);
    std::memset(floor_bits, 0, static_cast<size_t>(pl.stride) * pl.h);
    read_planes(pl, 0, 0, pl.w - 1, pl.h - 1);
    make_door_tests(pl, 0, 0, pl.w - 1, pl.h - 1);
}

// The map cells of the rectangle that lie on the planes, read again, and the door
// tests that look at them.
void reread_planes(const growth_planes& pl, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const int32_t rx1 = std::max(x1 - pl.x0, 0), ry1 = std::max(y1 - pl.y0, 0);
    const int32_t rx2 = std::min(x2 - pl.x0, pl.w - 1), ry2 = std::min(y2 - pl.y0, pl.h - 1);
    if (rx1 > rx2 || ry1 > ry2) return;
    read_planes(pl, rx1, ry1, rx2, ry2);
    make_door_tests(pl, rx1 - 2, ry1 - 2, rx2 + 2, ry2 + 2);
}

// The bits of the 57 cells from (rx, ry) on, the first as the lowest.
uint64_t plane_row_bits(const uint8_t* plane, const growth_planes& pl, int32_t rx, int32_t ry)
{
    uint64_t v;
    std::memcpy(&v, plane + static_cast<size_t>(ry) * pl.stride + (rx >> 3), sizeof v);
    return v >> (rx & 7);
}

// The hot state of one layer's growth.
struct growth {
    template_rule rule;
    int32_t layer_at;    // cell index of (0, 0) on gen_layer
    int32_t first;       // level_first_room[gen_level]
    short_divisor rooms_on;   // room_count - first
    growth_planes planes;
    // The grid a try built last but did not stamp, written to room_grid when needed.
    const turned_room* unbuilt = nullptr;
};

// Most draws a try worked out on locals reads (turn, template, parent, door x and y,
// direction, picks), and one more: the next try's parent, read ahead.
constexpr uint32_t fast_try_draws = 9;

bool box_has_mark(const room& r)
{
    for (int32_t y = r.y; y < r.y + r.sy; ++y)
        for (int32_t x = r.x; x < r.x + r.sx; ++x)
            if (x < MAP_W && y < MAP_H && map_b[cell_index(x, y, gen_layer)] == mark_no_growth) return true;
    return false;
}

// Records the box of the room just written and the new room count, and reads the
// cells it may have changed (box and margin, where the doorway lies) into the planes.
void add_growth_box(growth& g)
{
    const room& r = rooms[room_count - 1];
    reread_planes(g.planes, r.x - 1, r.y - 1, r.x + r.sx, r.y + r.sy);
    const bool as_written = !growth_box::fits(r.sx, r.sy) || (g.planes.cavern && box_has_mark(r));
    growth_boxes[room_count - 1 - g.first] = growth_box::of(r.x, r.y, r.sx, r.sy, as_written);
    g.rooms_on = short_divisor_of(static_cast<uint32_t>(room_count - g.first));
}

void build_unbuilt_grid(growth& g)
{
    if (g.unbuilt == nullptr) return;
    std::memcpy(room_grid, g.unbuilt->grid, room_grid_size);
    g.unbuilt = nullptr;
}

// A try up to its door test, worked out from the run of its draws.
struct door_stage {
    int32_t turn, t, parent, dx, dy, dir;
    bool in_window;   // the door cell is in bounds and it and its steps lie on the planes
    bool marked;      // the parent's box is worked out as written
    bool open;        // door floor, the steps wall (read only in the window)
};

// The door cell keeps off the map's last two columns and rows.
bool door_in_bounds(int32_t x, int32_t y)
{
    return x > door_margin && x < MAP_W - door_margin && y > door_margin && y < MAP_H - door_margin;
}

// The hot state of one growth step, in locals: what a try reads besides its draws.
struct step_state {
    growth_planes planes;
    int32_t first;
    short_divisor rooms_on;
    int32_t template_base;
    uint32_t template_m, template_n;
    int32_t kept_template;   // room_template of the kinds that draw none
    int32_t row_bits;        // bits a plane row
    int32_t bit_origin;      // the plane bit of map cell (x, y) is y * row_bits + x - bit_origin
    // The door window: door cells in bounds whose steps two cells on lie on the planes,
    // x from window_x to window_x + window_w and y likewise.
    int32_t window_x, window_y;
    uint32_t window_w, window_h;
};

step_state step_state_of(const growth& g)
{
    const growth_planes& pl = g.planes;
    const int32_t row_bits = pl.stride * 8;
    step_state st{pl, g.first, g.rooms_on, g.rule.base, short_multiplier(g.rule.n), g.rule.n,
                  room_template, row_bits, pl.y0 * row_bits + pl.x0, 0, 0, 0, 0};
    const int32_t x1 = std::max(door_margin + 1, pl.x0 + 2), x2 = std::min(MAP_W - door_margin - 1, pl.x0 + pl.w - 3);
    const int32_t y1 = std::max(door_margin + 1, pl.y0 + 2), y2 = std::min(MAP_H - door_margin - 1, pl.y0 + pl.h - 3);
    // An empty window holds no cell: its start lies where no door does.
    st.window_x = x1 <= x2 ? x1 : -MAP_W;
    st.window_y = y1 <= y2 ? y1 : -MAP_H;
    st.window_w = x1 <= x2 ? static_cast<uint32_t>(x2 - x1) : 0;
    st.window_h = y1 <= y2 ? static_cast<uint32_t>(y2 - y1) : 0;
    return st;
}

// Multipliers for remainders by the room sizes.
constexpr auto size_multipliers = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < t.size(); ++n) t[n] = short_multiplier(n);
    return t;
}();

uint32_t remainder_by_size(uint32_t v, uint32_t size) { return short_remainder(v, size_multipliers[size], size); }

uint32_t flat_bit(const uint8_t* plane, int32_t b) { return (plane[b >> 3] >> (b & 7)) & 1u; }

template <bool cavern, bool drawn_template>
[[gnu::always_inline]] inline door_stage door_stage_of(const step_state& st, const rnd_run& run)
{
    door_stage d;
    uint32_t k = 0;
    auto next = [&] { return rnd_run_value(run, k++); };
    d.turn = static_cast<int32_t>(next() & 3);
    d.t = drawn_template ? st.template_base + static_cast<int32_t>(short_remainder(next(), st.template_m, st.template_n))
                         : st.kept_template;
    const uint32_t on_layer = st.rooms_on.of(next());
    d.parent = st.first + static_cast<int32_t>(on_layer);
    const growth_box box = growth_boxes[on_layer];
    d.dx = box.x() + static_cast<int32_t>(remainder_by_size(next(), box.sx()));
    d.dy = box.y() + static_cast<int32_t>(remainder_by_size(next(), box.sy()));
    d.dir = static_cast<int32_t>(next() & 3);
    d.in_window = (static_cast<uint32_t>(d.dx - st.window_x) <= st.window_w) &
        (static_cast<uint32_t>(d.dy - st.window_y) <= st.window_h);
    d.marked = box.as_written();
    // Outside the window the bits are read at a cell inside it, and not used.
    const int32_t b = d.in_window ? d.dy * st.row_bits + d.dx - st.bit_origin
                                  : st.window_y * st.row_bits + st.window_x - st.bit_origin;
    d.open = flat_bit(door_bits[d.dir], b) != 0;
    return d;
}

template <bool drawn_template>
[[gnu::always_inline]] inline void leave_door_globals(const door_stage& d, bool with_direction)
{
    room_turn = d.turn;
    if constexpr (drawn_template) room_template = d.t;
    parent_room = d.parent;
    door_x = d.dx;
    door_y = d.dy;
    if (!with_direction) return;
    grow_dir = d.dir;
    step1_x = d.dx + grow_dx[d.dir];
    step1_y = d.dy + grow_dy[d.dir];
    step2_x = d.dx + 2 * grow_dx[d.dir];
    step2_y = d.dy + 2 * grow_dy[d.dir];
}

// try_carve_room's decision for a room whose box (at plane cell bx, by) holds only
// wall, worked out on the planes with the room's rows laid into them; true when the
// carve would take the room back, leaving what it leaves (the map as it was).
// False when the room stays, or its cells are off the planes: the try then runs as written.
bool carve_refused_on_planes(const growth_planes& pl, const turned_room& shape, int32_t bx, int32_t by)
{
    const int32_t sx = shape.sx, sy = shape.sy;
    // Columns -1 .. sx + 1 and rows -1 .. sy + 1 of the box: the ring and the junction blocks' far cells.
    if (bx < 1 || by < 1 || bx + sx + 2 > pl.w || by + sy + 2 > pl.h || sx + 3 > 57 || sy < 1 || sx < 1) return false;
    const uint64_t ring_cols = (1ull << (sx + 2)) - 1, all_cols = (1ull << (sx + 3)) - 1;
    uint64_t floors_in[room_grid_side + 3], walls_in[room_grid_side + 3];
    int32_t floors = 0, walls = 0;
    for (int32_t r = -1; r <= sy + 1; ++r) {
        uint64_t f = plane_row_bits(floor_bits, pl, bx - 1, by + r) & all_cols;
        uint64_t w = plane_row_bits(wall_bits, pl, bx - 1, by + r) & all_cols;
        if (r <= sy) {
            floors += std::popcount(f & ring_cols);
            walls += std::popcount(w & ring_cols);
        }
        if (r >= 0 && r < sy) {
            f |= static_cast<uint64_t>(shape.floor_rows[r]) << 1;
            w &= ~(static_cast<uint64_t>(shape.cell_rows[r]) << 1);
        }
        floors_in[r + 1] = f;
        walls_in[r + 1] = w;
    }
    bool refused = static_cast<float>(floors) * contact_ratio > static_cast<float>(walls);
    for (int32_t i = 0; !refused && i <= sy + 1; ++i) {
        const uint64_t f0 = floors_in[i], f1 = floors_in[i + 1], w0 = walls_in[i], w1 = walls_in[i + 1];
        refused = (((w0 & (w1 >> 1) & (f0 >> 1) & f1) | (f0 & (f1 >> 1) & (w0 >> 1) & w1)) & ring_cols) != 0;
    }
    if (!refused) return false;
    room_x = pl.x0 + bx;
    room_y = pl.y0 + by;
    carve_floors_seen = floors;
    carve_walls_seen = walls;
    // The take-back's walk over the box ends there.
    rect_x = sx;
    rect_y = sy;
    return true;
}

// The rest of a try whose door test passed: its picks, the place test on the wall
// plane and the grid test. The number of draws it made when it failed; 0 when it
// must run as written (it places a room, or its cells or template are off the tables).
template <bool cavern, bool drawn_template>
uint32_t picks_on_locals(growth& g, const step_state& st, const door_stage& d, const rnd_run& run)
{
    uint32_t k = drawn_template ? 6 : 5;
    if (d.t < 0 || d.t >= room_template_count) return 0;
    const turned_room& shape = turned_rooms.shape[d.t][d.turn];
    tmpl_w = shape.w;
    tmpl_h = shape.h;
    room_sx = shape.sx;
    room_sy = shape.sy;
    const int32_t pdx = static_cast<int32_t>(remainder_by_size(rnd_run_value(run, k++), shape.sx));
    const int32_t pdy = static_cast<int32_t>(remainder_by_size(rnd_run_value(run, k++), shape.sy));
    pick_dx = pdx;
    pick_dy = pdy;

    // The place test, row by row: the first cell that is not wall fails it.
    const growth_planes& pl = st.planes;
    constexpr int32_t margin = cavern ? 0 : 1;
    const int32_t reach = cavern ? 1 : 2;   // the attach cell: step1 or step2
    const int32_t ax1 = d.dx + reach * grow_dx[d.dir] - pdx - margin - pl.x0;
    const int32_t ay1 = d.dy + reach * grow_dy[d.dir] - pdy - margin - pl.y0;
    const int32_t n = shape.sx + 2 * margin, rows = shape.sy + 2 * margin;
    if (ax1 < 0 || ay1 < 0 || ax1 + n > pl.w || ay1 + rows > pl.h || n > 57) return 0;
    const uint64_t row_mask = (1ull << n) - 1;
    for (int32_t r = 0; r < rows; ++r) {
        const uint64_t other = ~plane_row_bits(wall_bits, pl, ax1, ay1 + r) & row_mask;
        if (other != 0) {
            rect_x = pl.x0 + ax1 + std::countr_zero(other);
            rect_y = pl.y0 + ay1 + r;
            return k;
        }
    }

    // What build_room_grid leaves; the grid itself only when someone reads it.
    g.unbuilt = &shape;
    set_room_grid_globals(shape);
    if (((shape.floor_rows[pdy] >> pdx) & 1u) == 0) return k;
    if constexpr (cavern) return carve_refused_on_planes(pl, shape, ax1, ay1) ? k : 0;
    return 0;
}

// The tries of one step. Most fail at their door test; such a try leaves its
// globals unwritten until the next try shows whether it would overwrite them all.
template <bool cavern, bool drawn_template>
[[gnu::noinline]] void grow_step_on_locals(dungeon_generator gen, growth& g)
{
    constexpr uint32_t door_draws = drawn_template ? 6 : 5;
    const step_state st = step_state_of(g);
    uint32_t p = rnd_position;
    rnd_run run;
    uint32_t slack = rnd_run_slack(p, run);
    uint64_t draws = 0;
    constexpr uint32_t none = ~0u;   // no position a run starts at
    uint32_t pending = none;   // the position of the last try if it failed at its door test and wrote nothing
    auto settle = [&] {
        if (pending == none) return;
        rnd_run earlier;
        rnd_run_slack(pending, earlier);
        leave_door_globals<drawn_template>(door_stage_of<cavern, drawn_template>(st, earlier), true);
        pending = none;
    };

    int32_t tries = 0;
    for (; tries < room_try_limit; ++tries) {
        if (slack < 32 * fast_try_draws) slack = rnd_run_slack(p, run);
        if (slack >= 32 * fast_try_draws) {
            // Most tries fail at the door test: fetch the next one's parent box early.
            constexpr uint32_t next_parent_draw = door_draws + (drawn_template ? 2 : 1);
            __builtin_prefetch(&growth_boxes[st.rooms_on.of(rnd_run_value(run, next_parent_draw))]);
            const door_stage d = door_stage_of<cavern, drawn_template>(st, run);
            uint32_t made = 0;
            if (d.in_window & !d.marked & !d.open) {
                pending = p;
                made = door_draws;
            } else if (!door_in_bounds(d.dx, d.dy)) {
                settle();
                leave_door_globals<drawn_template>(d, false);
                made = door_draws - 1;
            } else if (d.in_window && !d.marked) {
                pending = none;   // this try writes every global the pending one would
                leave_door_globals<drawn_template>(d, true);
                made = picks_on_locals<cavern, drawn_template>(g, st, d, run);
            }
            if (made != 0) {
                p += 32 * made;
                run.a += 32 * made;
                run.b += 32 * made;
                slack -= 32 * made;
                draws += made;
                continue;
            }
        }
        settle();
        build_unbuilt_grid(g);
        rnd_position = p;
        rnd_draws += draws;
        draws = 0;
        room_tries = tries;
        const bool placed = try_grow_room(gen);
        p = rnd_position;
        slack = rnd_run_slack(p, run);
        if (placed) {
            add_growth_box(g);
            break;
        }
    }
    settle();
    room_tries = tries;
    rnd_position = p;
    rnd_draws += draws;
    build_unbuilt_grid(g);
}

void grow_step(dungeon_generator gen, growth& g)
{
    const bool cavern = is_cavern(gen);
    if (cavern && g.rule.draws) grow_step_on_locals<true, true>(gen, g);
    else if (cavern) grow_step_on_locals<true, false>(gen, g);
    else if (g.rule.draws) grow_step_on_locals<false, true>(gen, g);
    else grow_step_on_locals<false, false>(gen, g);
}

// The cavern's closing ring; a ring that would leave the map is painted only where it lies in it.
void paint_ring(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (x1 >= 0 && y1 >= 0 && x2 < MAP_W && y2 < MAP_H) {
        paint_map_rect_outline(x1, y1, x2, y2, gen_layer, code_wall);
        return;
    }
    fill_map_area(x1, y1, x2, y1, gen_layer, code_wall);
    fill_map_area(x1, y1, x1, y2, gen_layer, code_wall);
    fill_map_area(x2, y1, x2, y2, gen_layer, code_wall);
    fill_map_area(x1, y2, x2, y2, gen_layer, code_wall);
}

// The layout phase; false when the generation stops early and the features must not follow.
bool lay_out_dungeon(dungeon_generator gen, int32_t dgsx, int32_t dgsy, int32_t base, int32_t depth, int32_t size,
                     int32_t room_steps)
{
    const int32_t half = size / 2;
    // A period of 0 (1 to 9 steps) would divide by zero: those layers draw no progress.
    const int32_t progress_period = room_steps / progress_periods;
    const uint8_t stairs = (gen == dungeon_generator::celest || gen == dungeon_generator::celest_palace)
        ? code_stairs_down : code_stairs_up;
    bool rooms_full = false;

    gen_layer = 0;
    room_count = 0;
    for (gen_level = base; gen_level < base + depth && quit_requested == 0 && !rooms_full; gen_level++) {
        // The room table bounds the whole run: no layer is begun without a record for its first room.
        if (room_count >= room_table_size) {
            rooms_full = true;
            break;
        }
        // A layer outside the world or the level tables is a square that cannot be claimed.
        if (gen_level < 0 || gen_level >= LAYERS || gen_level >= level_table_size) return false;
        gen_layer = gen_level;
        if (fill_map_area_if_free(dgsx - half, dgsy - half, dgsx + half, dgsy + half, gen_layer, code_wall) == 1)
            return false;

        room_template = gen_level == base ? first_room_template : draw(13);
        build_room_grid(room_template, 0);
        room_x = dgsx - room_sx / 2;
        room_y = dgsy - room_sy / 2;
        if (map_area_differs(room_x - 1, room_y - 1, room_x + room_sx, room_y + room_sy, gen_layer, code_wall) == 1)
            return false;
        stamp_room();
        write_room_record();
        if (gen_level == base) map[cell_index(dgsx, dgsy, gen_layer)] = stairs;
        level_first_room[gen_level] = room_count;
        room_count += 1;
        growth g{template_rule_of(gen), cell_index(0, 0, gen_layer), level_first_room[gen_level], short_divisor_of(1),
                 planes_around(dgsx - half, dgsy - half, dgsx + half, dgsy + half, is_cavern(gen))};
        read_all_planes(g.planes);
        add_growth_box(g);

        for (room_step = 0; room_step < room_steps && quit_requested == 0; room_step++) {
            if (room_count >= room_table_size) {
                rooms_full = true;
                break;
            }
            if ((progress_period != 0 && room_step % progress_period == 1) || redraw_request == 1)
                draw_progress(gen, base, depth, room_steps);
            if (room_step % pump_period == 0) pump_message();
            grow_step(gen, g);
        }
        level_end_room[gen_level] = room_count;

        if (is_cavern(gen)) paint_ring(dgsx - half - 1, dgsy - half - 1, dgsx + half + 1, dgsy + half + 1);
    }
    // Layers a full room table left out hold no rooms for the features to pick.
    if (rooms_full)
        for (int32_t l = gen_level; l >= 0 && l < base + depth && l < level_table_size; l++)
            level_first_room[l] = level_end_room[l] = room_count;
    return true;
}

void generate(dungeon_generator gen, int32_t dgsx, int32_t dgsy, int32_t base, int32_t depth, int32_t size,
              int32_t room_steps)
{
    if (!lay_out_dungeon(gen, dgsx, dgsy, base, depth, size, room_steps)) return;
    furnish_dungeon(gen, dgsx, dgsy, base, depth, size);
}

}  // namespace

void generate_dungeon_celest(int32_t dgsx, int32_t dgsy, int32_t base, int32_t depth, int32_t size, int32_t room_steps)
{
    generate(dungeon_generator::celest, dgsx, dgsy, base, depth, size, room_steps);
}

void generate_dungeon_celest_palace(int32_t dgsx, int32_t dgsy, int32_t base, int32_t depth, int32_t size,
                                    int32_t room_steps)
{
    generate(dungeon_generator::celest_palace, dgsx, dgsy, base, depth, size, room_steps);
}

void generate_dungeon(int32_t dgsx, int32_t dgsy, int32_t base, int32_t depth, int32_t size, int32_t room_steps)
{
    generate(dungeon_generator::standard, dgsx, dgsy, base, depth, size, room_steps);
}

void generate_dungeon_cavern(int32_t dgsx, int32_t dgsy, int32_t base, int32_t depth, int32_t size, int32_t room_steps)
{
    generate(dungeon_generator::cavern, dgsx, dgsy, base, depth, size, room_steps);
}

}  // namespace wyrmhold
