// The player's side of the unit table: the controlled unit, the party of four
// in records 1 to 4, unit attributes, status bars and queries about the
// controlled unit.
#pragma once

#include <cstdint>

namespace wyrmhold {

inline constexpr int32_t party_first = 1;          // the party is records 1 to 4
inline constexpr int32_t party_size = 4;
inline constexpr int32_t attribute_count = 6;
inline constexpr uint8_t attribute_cap = 12;
inline constexpr int32_t view_cells = 14;          // side of the square view put on the leader

// Direction codes of the direction queries.
inline constexpr int32_t direction_none = 0;
inline constexpr int32_t direction_larger_x = 1;
inline constexpr int32_t direction_larger_y = 2;
inline constexpr int32_t direction_smaller_x = 3;
inline constexpr int32_t direction_smaller_y = 4;

inline constexpr int32_t dungeon_entrance_answer = 120;

extern int32_t current_unit;   // index of the unit the player controls; 0 until select_party_leader

// current_unit := record 0's leader.
void select_party_leader();
// Index 1 to 8399 of the first unit with in_use 1 on the cell; 0 when none.
int32_t find_unit_at(int32_t x, int32_t y, int32_t layer);
// Axis direction of unit n from the current unit, any distance, any layer.
int32_t unit_direction_from_current(int32_t n);
// Axis direction of the cell from the current unit, on its layer only.
int32_t coord_direction_from_current(int32_t x, int32_t y, int32_t layer);
// Direction of a cell index that is k + 1, k + MAP_W, k - 1 or k - MAP_W of the current unit's k.
int32_t adjacent_cell_direction_from_current(int32_t cell);
// The current unit's layer, or its level in its dungeon (first layer 1).
int32_t current_unit_dungeon_level();
// 120 when a structure record stands on the current unit's cell and the cell is a dungeon entrance.
int32_t current_unit_on_dungeon_entrance();
// Writes the file marks and the four members' start fields.
void create_party();
// Moves the four members by (dx, dy, dz), keeping their old cells; current_layer follows.
void move_party(int32_t dx, int32_t dy, int32_t dz);
// Puts the four members on one cell and the 14 x 14 view on the current unit.
void teleport_party(uint16_t x, uint16_t y, uint16_t layer);
// Writes record i's cell; its previous cell stays.
void set_unit_position(int32_t i, uint16_t x, uint16_t y, uint16_t layer);
// Sum of record i's six attributes.
int32_t unit_attribute_total(int32_t i);
// One point onto a random attribute below 12 (each miss costs a draw).
void raise_unit_attribute(int32_t i);
// The three status bars of record i at logical (x, y); highlight 1 tints bar 1.
void draw_unit_bars(int32_t i, int32_t x, int32_t y, int32_t highlight);

}  // namespace wyrmhold
