/*
 * Holds the pointers to the world's record tables and turns site cells of the map into structure
 * records that can later be looked up by cell. The map scan claims a record for each site cell,
 * gives it an identity triple and stores its position. Lookups then walk the table from record 0,
 * so the lowest matching index wins. The map must be filled and the structure table allocated
 * before either runs.
 */
#include "world/records.h"

#include "base/memory.h"
#include "base/rand.h"
#include "render/shapes.h"
#include "world/dimensions.h"
#include "world/map.h"

namespace wyrmhold {

unit* units = nullptr;
unit_old* units_old = nullptr;
structure* structures = nullptr;
descriptor* descriptors = nullptr;
uint8_t* records84 = nullptr;
uint8_t* area_440000 = nullptr;

int32_t rect_layer = 0;

void alloc_records84()
{
    // Zeroing leaves byte 0 of each record at 0, which marks it as not in use.
    records84 = alloc_zeroed<uint8_t>(static_cast<size_t>(record84_count) * record84_size, "records84");
}

namespace {

constexpr int32_t ident_a_range = 353;
constexpr int32_t ident_b_range = 156;
constexpr int32_t ident_c_range = 51;
constexpr int32_t ident_spare_range = 19;   // drawn and dropped

bool triple_taken(int32_t a, int32_t b, int32_t c)
{
    // Unused records count too, as does the record being assigned: in a zeroed table 0, 0, 0 is
    // already taken.
    for (int32_t k = 0; k < structure_count; ++k) {
        const structure& s = structures[k];
        if (s.ident_a == a && s.ident_b == b && s.ident_c == c) return true;
    }
    return false;
}

bool structure_is_at(const structure& s, int32_t x, int32_t y, int32_t layer)
{
    return s.x == x && s.y == y && s.layer == layer;
}

}  // namespace

bool is_site_code(uint8_t code)
{
    switch (code) {
    case code_village: case code_temple: case code_castle: case code_stronghold: case code_mage_tower:
    case code_fire_temple: case code_water_temple: case code_earth_temple: case code_air_temple:
    case code_grottus_entrance: case code_dark_castle_entrance: case code_rift: case code_lighttower:
    case code_dungeon_entrance: case code_pillar_temple: case code_ruin: case code_mine:
    case code_oak_forest: case code_dust_spot: case code_plant_spot:
        return true;
    default:
        return false;
    }
}

bool is_entrance_code(uint8_t code)
{
    // Dungeon entrances and pillar temples are left out because dungeon_link_at answers them with
    // fixed values.
    switch (code) {
    case code_castle: case code_fire_temple: case code_water_temple: case code_earth_temple:
    case code_air_temple: case code_grottus_entrance: case code_dark_castle_entrance: case code_mine:
    case code_ruin:
        return true;
    default:
        return false;
    }
}

void create_structures_from_map()
{
    rect_layer = 0;
    // The loop counters are shared globals, so nothing called in the body may change them.
    for (rect_y = 0; rect_y < MAP_H; ++rect_y)
        for (rect_x = 0; rect_x < MAP_W; ++rect_x) {
            if (!is_site_code(map[cell_index(rect_x, rect_y, rect_layer)])) continue;
            const int32_t i = find_free_structure();
            structures[i].in_use = 1;
            assign_structure_identity(i);
            structures[i].x = static_cast<uint16_t>(rect_x);
            structures[i].y = static_cast<uint16_t>(rect_y);
            structures[i].layer = 0;
        }
}

void assign_structure_identity(int32_t i)
{
    int32_t a, b, c;
    // With 353 * 156 * 51 = 2,808,468 triples for 300 records, a repeat is rare. The dropped
    // fourth draw still advances rand, so removing it would change every later result.
    do {
        a = rand() % ident_a_range;
        b = rand() % ident_b_range;
        c = rand() % ident_c_range;
        (void)(rand() % ident_spare_range);
    } while (triple_taken(a, b, c));
    structures[i].ident_a = static_cast<uint16_t>(a);
    structures[i].ident_b = static_cast<uint16_t>(b);
    structures[i].ident_c = static_cast<uint16_t>(c);
}

int32_t find_structure_at(int32_t x, int32_t y, int32_t layer)
{
    for (int32_t k = 0; k < structure_count; ++k)
        if (structure_is_at(structures[k], x, y, layer)) return k;
    // Also the answer for a match in record 0, so callers can't tell the two apart.
    return 0;
}

uint32_t dungeon_link_at(int32_t x, int32_t y, int32_t layer)
{
    for (int32_t k = 0; k < structure_count; ++k) {
        // The map is read only after a record matches, so a site cell without a record gives 0.
        if (!structure_is_at(structures[k], x, y, layer)) continue;
        const uint8_t code = map[cell_index(x, y, layer)];
        if (code == code_dungeon_entrance) return link_dungeon_entrance;
        if (code == code_pillar_temple) return link_pillar_temple;
        // A record with no link doesn't end the search; a later one at the same cell may hold it.
        // A stored 5 is returned as 5, meaning dungeon index 4.
        if (is_entrance_code(code) && structures[k].dungeon != 0) return structures[k].dungeon;
    }
    return 0;
}

}  // namespace wyrmhold
