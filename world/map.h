// The world's map planes and cell tables (the map cell codes double as
// graphics ids), world reset, free-slot finders and per-cell variants.
// Sizes follow the build's world dimensions (world/dimensions.h).
#pragma once

#include <cstdint>

namespace wyrmhold {

// Map cell codes that operations write or test. Every code is also the
// graphics id of the cell's picture.
inline constexpr uint8_t code_empty = 0;
inline constexpr uint8_t code_plain_land = 10;
inline constexpr uint8_t code_forest = 11;
inline constexpr uint8_t code_fruit_forest = 12;
inline constexpr uint8_t code_grey_forest = 13;
inline constexpr uint8_t code_water = 14;
inline constexpr uint8_t code_deep_water = 15;
inline constexpr uint8_t code_swamp = 16;
inline constexpr uint8_t code_desert = 17;
inline constexpr uint8_t code_hills = 18;
inline constexpr uint8_t code_mountain = 19;
inline constexpr uint8_t code_high_mountain = 20;
inline constexpr uint8_t code_leaf_forest = 21;
inline constexpr uint8_t code_bush_forest = 22;
inline constexpr uint8_t code_village = 40;
inline constexpr uint8_t code_temple = 41;
inline constexpr uint8_t code_castle = 42;
inline constexpr uint8_t code_stronghold = 43;
inline constexpr uint8_t code_mage_tower = 44;
inline constexpr uint8_t code_fire_temple = 46;
inline constexpr uint8_t code_water_temple = 47;
inline constexpr uint8_t code_earth_temple = 48;
inline constexpr uint8_t code_air_temple = 49;
inline constexpr uint8_t code_floor = 60;
inline constexpr uint8_t code_wall = 61;
inline constexpr uint8_t code_door = 70;
inline constexpr uint8_t code_stairs_up = 76;
inline constexpr uint8_t code_stairs_down = 77;
inline constexpr uint8_t code_source = 79;
inline constexpr uint8_t code_spawn = 80;
inline constexpr uint8_t code_trap = 82;
inline constexpr uint8_t code_fountain = 84;
inline constexpr uint8_t code_candelabrum = 86;
inline constexpr uint8_t code_coffin = 88;
inline constexpr uint8_t code_chest = 90;
inline constexpr uint8_t code_circle = 108;
inline constexpr uint8_t code_aflame_circle = 109;
inline constexpr uint8_t code_golden_circle = 111;
inline constexpr uint8_t code_altar = 112;
inline constexpr uint8_t code_dark_altar = 113;
inline constexpr uint8_t code_jewelled_altar = 116;
inline constexpr uint8_t code_dungeon_entrance = 120;
inline constexpr uint8_t code_pillar_temple = 121;
inline constexpr uint8_t code_ruin = 123;
inline constexpr uint8_t code_mine = 140;
inline constexpr uint8_t code_oak_forest = 141;
inline constexpr uint8_t code_dust_spot = 142;
inline constexpr uint8_t code_plant_spot = 143;
inline constexpr uint8_t code_pillar = 160;
inline constexpr uint8_t code_floor_bones = 161;
inline constexpr uint8_t code_red_pillar = 163;
inline constexpr uint8_t code_grottus_entrance = 200;
inline constexpr uint8_t code_dark_castle_entrance = 201;
inline constexpr uint8_t code_monster = 210;
inline constexpr uint8_t code_gear_mechanism = 218;
inline constexpr uint8_t code_lever = 219;
inline constexpr uint8_t code_rift = 230;
inline constexpr uint8_t code_lighttower = 231;

// map_b marks.
inline constexpr uint8_t mark_torch = 128;
inline constexpr uint8_t mark_no_growth = 10;
inline constexpr uint8_t mark_area = 15;

inline constexpr int32_t move_cost_entries = 256;
inline constexpr int32_t cell_graphic_entries = 512;
inline constexpr int32_t cell_extra_cost_entries = 256;

extern uint8_t* map;     // map cell code of every cell
extern uint8_t* map_b;   // marks: 128 torch, 0-6 lever subtype, 10 no growth, 15 transient area mark
extern uint8_t* map_c;   // cleared by reset_world, otherwise unused
extern uint8_t* map_d;   // cleared by reset_world, otherwise unused

extern int32_t* move_cost;         // 256 entries: movement cost by cell code
extern int32_t* cell_graphic;      // 512 entries: graphics id drawn for a cell code
extern int32_t* cell_extra_cost;   // 256 entries: read by the weighted path search, filled by nothing

// Start-up buffers: cell_graphic, and the two cost tables, zeroed.
void alloc_cell_graphic();
void alloc_cost_tables();
// Allocates the world tables (planes, units, structures, descriptors, areas, random table)
// with the array form that free_globals releases; a build using the world calls it after the start-up buffers.
void alloc_world_tables();

// Fills move_cost (5, terrain its own cost) and cell_graphic (identity for the pictured codes, else 0).
void init_cell_tables();
// Zeroes units, structures, area_440000, descriptors and records84 and every plane,
// then lays plain land over layer 0.
void reset_world();
// Index 1 to 299 of the first structure not in use; 0 when the table is full.
int32_t find_free_structure();
// Index 1 to 999 of the first 84-byte record whose byte 0 is 0; 0 when the table is full.
int32_t find_free_record84();
// 0 unless the cell holds a castle; then its cell index modulo 10.
int32_t castle_variant_mod10(int32_t x, int32_t y, int32_t layer);
// The cell index modulo 100.
int32_t cell_variant_mod100(int32_t x, int32_t y, int32_t layer);
// The cell index modulo 3.
int32_t cell_variant_mod3(int32_t x, int32_t y, int32_t layer);

}  // namespace wyrmhold
