#include "worldgen/dungeon_layout.h"

#include "base/input.h"
#include "render/font.h"
#include "render/screen.h"
#include "world/dimensions.h"
#include "world/map.h"
#include "world/random_bits.h"
#include "worldgen/areas.h"
#include "worldgen/buffers.h"
#include "worldgen/dungeon_features.h"
#include "worldgen/rooms.h"
#include "worldgen/stamping.h"

#include <cstdio>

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

// Draws the template of one try by the kind's rule; false when the kind has none.
bool draw_room_template(dungeon_generator gen)
{
    switch (gen) {
    case dungeon_generator::celest:
        if (GenType == gen_babilon_celest) { room_template = draw(19); return true; }
        return false;
    case dungeon_generator::celest_palace:
        if (GenType == gen_water_palace || GenType == gen_air_palace) { room_template = draw(29); return true; }
        return false;
    case dungeon_generator::standard:
        if (GenType == gen_castle) { room_template = draw(19); return true; }
        if (GenType == gen_fire_palace || GenType == gen_earth_palace || GenType == gen_dark_castle) {
            room_template = draw(29);
            return true;
        }
        return false;   // the Ruin keeps its first room's template
    case dungeon_generator::cavern:
        if (GenType == gen_babilon) { room_template = draw(19); return true; }
        if (GenType == gen_cavern_mine) { room_template = 34 + draw(2); return true; }
        if (GenType == gen_grottus) { room_template = 36 + draw(3); return true; }
        return false;
    }
    return false;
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

        for (room_step = 0; room_step < room_steps && quit_requested == 0; room_step++) {
            if (room_count >= room_table_size) {
                rooms_full = true;
                break;
            }
            if ((progress_period != 0 && room_step % progress_period == 1) || redraw_request == 1)
                draw_progress(gen, base, depth, room_steps);
            if (room_step % pump_period == 0) pump_message();
            for (room_tries = 0; room_tries < room_try_limit; room_tries++)
                if (try_grow_room(gen)) break;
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
