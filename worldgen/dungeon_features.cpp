/*
 * Furnishes the recorded rooms of a dungeon: furnish_dungeon writes the report and walks the
 * layers upward in number, furnish_layer runs the kinds in a fixed order, and place_kind repeats
 * random attempts for one kind. An attempt picks a cell near or in a random room and gives up
 * unless the cell holds the code it needs, so earlier kinds use up floor that later ones could
 * have taken. Most attempts hand their pick on through the feat_ and pick_ globals. The attempts
 * share the random streams, so changing the order of kinds or draws changes the dungeon.
 */
#include "worldgen/dungeon_features.h"

#include "base/input.h"
#include "base/rand.h"
#include "world/dimensions.h"
#include "world/map.h"
#include "world/random_bits.h"
#include "world/records.h"
#include "worldgen/buffers.h"
#include "worldgen/dungeon_layout.h"
#include "worldgen/rooms.h"

#include <cstdio>

namespace wyrmhold {

int32_t feature_try_limit = feature_try_limit_start;
int32_t descriptor_count = 0;

// feat_level is also the loop counter of furnish_dungeon, and level_rooms is the room count from
// which place_kind derives the targets of the current layer.
int32_t feat_level = 0, level_rooms = 0;
int32_t feat_room = 0, feat_x = 0, feat_y = 0, feat_layer = 0, feat_sx = 0, feat_sy = 0;
int32_t stairs_count = 0, stairs_target = 0, chest_count = 0, chest_target = 0;
int32_t candelabrum_count = 0, candelabrum_target = 0, coffin_count = 0, coffin_target = 0;
int32_t bones_count = 0, bones_target = 0, spawn_count = 0, spawn_target = 0;
int32_t source_count = 0, source_target = 0, fountain_count = 0, fountain_target = 0;
int32_t circle_count = 0, circle_target = 0, altar_count = 0, altar_target = 0;
int32_t trap_count = 0, trap_target = 0, monster_count = 0, monster_target = 0;
int32_t gear_count = 0, gear_target = 0, torch_count = 0, torch_target = 0;
int32_t circle_value = 0, circle_roll = 0, altar_value = 0, altar_roll = 0;
int32_t chain_count = 0, chain_target = 0;

namespace {

// Divisors of the rooms of a layer, one per kind.
constexpr int32_t chest_divisor = 25;
constexpr int32_t candelabrum_divisor = 5;
constexpr int32_t coffin_divisor = 25;
constexpr int32_t bones_divisor = 180;
constexpr int32_t spawn_divisor = 6;
constexpr int32_t source_divisor = 120;
constexpr int32_t fountain_divisor = 60;
constexpr int32_t circle_divisor = 160;
constexpr int32_t altar_divisor = 160;
constexpr int32_t trap_divisor = 6;
constexpr int32_t monster_divisor = 210;
constexpr int32_t gear_divisor = 310;
constexpr int32_t torch_divisor = 5;

constexpr int32_t lever_subtypes = 7;
constexpr int32_t chain_base = 5;   // a chain aims at 5 to 8 levers past its first
constexpr int32_t chain_spread = 4;

// The stairs rule of each generator: divisor, code on the layer, code on the layer above it in number.
struct stairs_rule {
    int32_t divisor;
    // below goes to the same x and y on the layer numbered one less.
    uint8_t here, below;
};

// The celest generators put stairs down on the higher-numbered layer, so their layers climb as the
// number grows; the other two descend.
stairs_rule stairs_rule_of(dungeon_generator gen)
{
    switch (gen) {
    case dungeon_generator::celest: return {180, code_stairs_down, code_stairs_up};
    case dungeon_generator::celest_palace: return {25, code_stairs_down, code_stairs_up};
    case dungeon_generator::standard: return {40, code_stairs_up, code_stairs_down};
    case dungeon_generator::cavern: return {200, code_stairs_up, code_stairs_down};
    }
    return {40, code_stairs_up, code_stairs_down};
}

// Gives 0 to n - 1, and 0 when n is 0, since rnd takes a divisor of 0 as 1.
int32_t draw(uint32_t n) { return static_cast<int32_t>(rnd(n)); }

// A cell outside the map holds nothing the features look for.
uint8_t cell_at(int32_t x, int32_t y, int32_t layer)
{
    // Because the outside reads as empty, a floor or wall answer doubles as the bounds check for
    // the write that follows it.
    if (x < 0 || x >= MAP_W || y < 0 || y >= MAP_H || layer < 0 || layer >= LAYERS) return code_empty;
    return map[cell_index(x, y, layer)];
}

// Picks a room of layer L and a cell of its box into the feat_ globals; returns the cell's code.
uint8_t pick_room_cell(int32_t layer)
{
    // The room is drawn first and the cell within it second, so a cell of a small room is likelier
    // than one of a large room. level_rooms must be above 0, which furnish_layer ensures.
    feat_room = level_first_room[layer] + draw(static_cast<uint32_t>(level_rooms));
    const room& r = rooms[feat_room];
    feat_sx = r.sx;
    feat_sy = r.sy;
    pick_dx = draw(static_cast<uint32_t>(feat_sx));
    pick_dy = draw(static_cast<uint32_t>(feat_sy));
    feat_y = r.y;
    feat_x = r.x;
    feat_layer = r.layer;
    return cell_at(feat_x + pick_dx, feat_y + pick_dy, feat_layer);
}

int32_t feat_cell() { return cell_index(feat_x + pick_dx, feat_y + pick_dy, feat_layer); }

// Runs attempts of one kind: while count <= target, within the try limit.
// The attempt returns true when it placed an item.
template <typename Attempt> void place_kind(int32_t& count, int32_t& target, int32_t divisor, Attempt attempt)
{
    count = 0;
    // The division drops the remainder and the loop runs through count == target, so a kind ends
    // at target + 1 items unless the tries run out: with divisor 25, 50 rooms give target 2 and 3
    // items. Below one full divisor the target is 0, and without the early return one item would
    // still be placed.
    target = level_rooms / divisor;
    if (target == 0) return;
    for (int32_t tries = 0; count <= target && tries < feature_try_limit; tries++)
        if (attempt()) count += 1;
}

void place_plain_kind(int32_t& count, int32_t& target, int32_t divisor, uint8_t code)
{
    place_kind(count, target, divisor, [&] {
        if (pick_room_cell(feat_level) != code_floor) return false;
        map[feat_cell()] = code;
        return true;
    });
}

void write_descriptor(int32_t i, uint8_t kind, int32_t x, int32_t y, int32_t layer, int32_t next)
{
    // Leaves owner alone; try_place_lever sets it for levers. The caller must have checked that i
    // is below descriptor_count_max.
    descriptor& d = descriptors[i];
    d.active = 1;
    d.index = static_cast<uint32_t>(i);
    d.kind = kind;
    d.x = static_cast<uint16_t>(x);
    d.y = static_cast<uint16_t>(y);
    d.layer = static_cast<uint16_t>(layer);
    d.next = static_cast<uint16_t>(next);
}

// The layer of one lever: the gear's own or a neighbour within the dungeon.
int32_t lever_layer(int32_t layer, int32_t base, int32_t last)
{
    // Keeps the lever between base and last. With base 4 and last 6, a gear on layer 5 gets 4 to
    // 6, one on 6 gets 5 or 6, and one on 4 gets 4 or 5. A dungeon of one layer returns it without
    // drawing.
    if (layer > base && layer < last) return layer + rand() % 3 - 1;
    if (layer == last && layer > base) return layer + rand() % 2 - 1;
    if (layer == base && layer < last) return layer + rand() % 2;
    return layer;
}

// One lever attempt for gear g; true when it placed a lever.
bool try_place_lever(int32_t g, int32_t layer, int32_t base, int32_t last)
{
    const int32_t ll = lever_layer(layer, base, last);
    // Counted afresh, because level_rooms belongs to the gear's layer and the lever may be on a
    // neighbour.
    const int32_t rooms_on = level_end_room[ll] - level_first_room[ll];
    if (rooms_on <= 0) return false;   // a layer left without rooms has no cell to offer
    const room& r = rooms[level_first_room[ll] + draw(static_cast<uint32_t>(rooms_on))];
    const int32_t x = r.x + draw(r.sx);
    const int32_t y = r.y + draw(r.sy);
    const int32_t l = r.layer;
    if (cell_at(x, y, l) != code_floor) return false;
    const int32_t c = cell_index(x, y, l);
    map[c] = code_lever;
    map_b[c] = static_cast<uint8_t>(rand() % lever_subtypes);
    const int32_t i = descriptor_count;
    // Each lever points to the record after its own, which the next lever of the chain will take,
    // and the one placed when chain_count has reached chain_target ends the chain with 0. With
    // target 5, the first five levers link onward and the sixth holds 0. This needs the records of
    // a chain to be consecutive, so nothing else may write descriptors while it is being built.
    write_descriptor(i, descriptor_kind_lever, x, y, l, chain_count == chain_target ? 0 : i + 1);
    descriptors[i].owner = static_cast<uint16_t>(g);
    descriptor_count += 1;
    chain_count += 1;
    return true;
}

// One mechanism attempt: a gear and its chain of levers.
bool try_place_mechanism(int32_t layer, int32_t base, int32_t depth)
{
    const room& r = rooms[level_first_room[layer] + draw(static_cast<uint32_t>(level_rooms))];
    const int32_t x = r.x + draw(r.sx);
    const int32_t y = r.y + draw(r.sy);
    const int32_t l = r.layer;
    if (cell_at(x, y, l) != code_floor) return false;
    // The descriptor table is fixed: a gear needs a record, and so does each lever.
    if (descriptor_count >= descriptor_count_max) return false;
    map[cell_index(x, y, l)] = code_gear_mechanism;
    const int32_t g = descriptor_count;
    // next names the record that the first lever will take.
    write_descriptor(g, descriptor_kind_gear, x, y, l, g + 1);
    descriptor_count += 1;

    chain_count = 0;
    chain_target = rand() % chain_spread + chain_base;
    const int32_t last = base + depth - 1;
    // try_place_lever counts its own successes, so its result is not needed here. A target of 5 to
    // 8 gives 6 to 9 levers, hence up to 10 records with the gear. The table is checked before
    // each try because try_place_lever does not check it.
    for (int32_t tries = 0; chain_count <= chain_target && tries < feature_try_limit; tries++) {
        if (descriptor_count >= descriptor_count_max) break;
        try_place_lever(g, layer, base, last);
    }
    return true;
}

bool is_floor(int32_t x, int32_t y, int32_t layer) { return cell_at(x, y, layer) == code_floor; }

bool try_place_torch()
{
    feat_room = level_first_room[feat_level] + draw(static_cast<uint32_t>(level_rooms));
    const room& r = rooms[feat_room];
    // Widens the box so that the walls around the room can be drawn: the offsets run from -1 to sx
    // + 1, which is -1 to 5 for sx 4.
    feat_sx = r.sx + 3;
    feat_sy = r.sy + 3;
    pick_dx = draw(static_cast<uint32_t>(feat_sx)) - 1;
    pick_dy = draw(static_cast<uint32_t>(feat_sy)) - 1;
    feat_y = r.y;
    feat_x = r.x;
    feat_layer = r.layer;
    const int32_t x = feat_x + pick_dx, y = feat_y + pick_dy;
    if (cell_at(x, y, feat_layer) != code_wall) return false;
    // One of the four direct neighbours must still be plain floor; a chest or other feature
    // standing there does not count.
    if (!(is_floor(x + 1, y, feat_layer) || is_floor(x - 1, y, feat_layer) || is_floor(x, y + 1, feat_layer) ||
          is_floor(x, y - 1, feat_layer)))
        return false;
    // The torch is recorded in map_b alone, so the cell stays a wall in map.
    map_b[cell_index(x, y, feat_layer)] = mark_torch;
    return true;
}

// Writes text as a text stream would: every byte 10 goes out as 13 10.
void write_report_text(std::FILE* f, const char* text)
{
    for (const char* p = text; *p != '\0'; ++p) {
        // The report is opened in binary mode, so this byte has to be added by hand; a "\r\n" in
        // text therefore comes out as 13 13 10.
        if (*p == '\n') std::fputc('\r', f);
        std::fputc(*p, f);
    }
}

}  // namespace

bool dungeon_title(dungeon_generator gen, char* out, int32_t out_size)
{
    const char* format = nullptr;
    switch (gen) {
    case dungeon_generator::celest:
        if (GenType == gen_babilon_celest) format = "Babilon Dungeon Celest";
        break;
    case dungeon_generator::celest_palace:
        if (GenType == gen_water_palace) format = "Water Palace %d";
        if (GenType == gen_air_palace) format = "Air Palace %d";
        break;
    case dungeon_generator::standard:
        if (GenType == gen_castle) format = "Castle Dungeon %d";
        if (GenType == gen_fire_palace) format = "Fire Palace %d";
        if (GenType == gen_earth_palace) format = "Earth Palace %d";
        if (GenType == gen_ruin) format = "Ruin %d";
        if (GenType == gen_dark_castle) format = "Dark Castle %d";
        break;
    case dungeon_generator::cavern:
        if (GenType == gen_babilon) format = "Babilon Dungeon";
        if (GenType == gen_grottus) format = "Grottus %d";
        if (GenType == gen_cavern_mine) format = "Cavern Mine %d";
        break;
    }
    if (out_size > 0) out[0] = '\0';
    if (format == nullptr) return false;
    // Formats without %d simply ignore the extra argument.
    std::snprintf(out, static_cast<size_t>(out_size), format, dungeon_number);
    return true;
}

void furnish_layer(dungeon_generator gen, int32_t layer, int32_t base, int32_t depth)
{
    feat_level = layer;
    // level_end_room is one past the last room: first 10 and end 60 make 50 rooms, hence targets
    // of 10 candelabra, 8 traps and no bones. Without rooms, a draw would still pick the record at
    // level_first_room, so the layer is left at once.
    level_rooms = level_end_room[layer] - level_first_room[layer];
    if (level_rooms <= 0) return;

    // Stairs join a layer to the one numbered below it, so the base layer starts none of its own.
    if (layer > base) {
        const stairs_rule stairs = stairs_rule_of(gen);
        place_kind(stairs_count, stairs_target, stairs.divisor, [&] {
            if (pick_room_cell(layer) != code_floor) return false;
            // Both ends are tested before either is written, so stairs are never placed on one
            // layer only. The lower-numbered layer is already furnished when furnish_dungeon gets
            // here, and its features are spared.
            if (cell_at(feat_x + pick_dx, feat_y + pick_dy, feat_layer - 1) != code_floor) return false;
            map[feat_cell()] = stairs.here;
            map[cell_index(feat_x + pick_dx, feat_y + pick_dy, feat_layer - 1)] = stairs.below;
            return true;
        });
    }
    place_plain_kind(chest_count, chest_target, chest_divisor, code_chest);
    place_plain_kind(candelabrum_count, candelabrum_target, candelabrum_divisor, code_candelabrum);
    place_plain_kind(coffin_count, coffin_target, coffin_divisor, code_coffin);
    place_plain_kind(bones_count, bones_target, bones_divisor, code_floor_bones);
    place_plain_kind(spawn_count, spawn_target, spawn_divisor, code_spawn);
    place_plain_kind(source_count, source_target, source_divisor, code_source);
    place_plain_kind(fountain_count, fountain_target, fountain_divisor, code_fountain);
    place_kind(circle_count, circle_target, circle_divisor, [] {
        if (pick_room_cell(feat_level) != code_floor) return false;
        // About one circle in ten is golden; the second draw splits the rest evenly between the
        // other two codes. circle_roll ends as 0, 1 or 2 to match.
        circle_roll = draw(10);
        if (circle_roll == 0) {
            circle_value = code_golden_circle;
        } else {
            circle_roll = draw(2) + 1;
            circle_value = circle_roll == 1 ? code_circle : code_aflame_circle;
        }
        map[feat_cell()] = static_cast<uint8_t>(circle_value);
        return true;
    });
    place_kind(altar_count, altar_target, altar_divisor, [] {
        if (pick_room_cell(feat_level) != code_floor) return false;
        altar_roll = draw(10);
        if (altar_roll == 0) {
            altar_value = code_jewelled_altar;
        } else {
            altar_roll = draw(2) + 1;
            altar_value = altar_roll == 1 ? code_altar : code_dark_altar;
        }
        map[feat_cell()] = static_cast<uint8_t>(altar_value);
        return true;
    });
    place_plain_kind(trap_count, trap_target, trap_divisor, code_trap);
    place_plain_kind(monster_count, monster_target, monster_divisor, code_monster);
    place_kind(gear_count, gear_target, gear_divisor, [&] { return try_place_mechanism(layer, base, depth); });
    place_kind(torch_count, torch_target, torch_divisor, try_place_torch);
}

void furnish_dungeon(dungeon_generator gen, int32_t dgsx, int32_t dgsy, int32_t base, int32_t depth, int32_t size)
{
    // The features do not depend on the report: a file that cannot be opened is left out.
    std::FILE* report = std::fopen(report_file_name, "ab");
    if (report != nullptr) {
        char line[128];
        if (dungeon_title(gen, line, sizeof line)) {
            write_report_text(report, "\r\n");
            write_report_text(report, line);
            write_report_text(report, "\r\n\r\n");
        }
        std::snprintf(line, sizeof line, "dgsx=%d dgsy=%d size=%d base=%d depth=%d\r\n\r\n", dgsx, dgsy, size, base,
                      depth);
        write_report_text(report, line);
    }
    // The counter is global and furnish_layer assigns it the same value, so the loop is not
    // disturbed. A quit request is noticed only between layers: a layer once begun is finished,
    // the later ones stay unfurnished, and the report is still closed.
    for (feat_level = base; feat_level < base + depth; feat_level++) {
        if (quit_requested != 0) break;
        furnish_layer(gen, feat_level, base, depth);
    }
    if (report != nullptr) std::fclose(report);
}

}  // namespace wyrmhold
