// The feature phase that ends every dungeon generation: the report appended to
// "output.txt", then fourteen kinds of features on the recorded rooms of each
// layer (cell codes into map, torches and lever subtypes into map_b, gears and
// levers into the descriptor table).
#pragma once

#include <cstdint>

namespace wyrmhold {

// Which of the four generators runs the phase: it picks the titles and the stairs rule.
enum class dungeon_generator : int32_t { celest, celest_palace, standard, cavern };

inline constexpr int32_t feature_try_limit_start = 1000000;
inline constexpr const char* report_file_name = "output.txt";

extern int32_t feature_try_limit;   // attempts of every placement loop, each lever chain included
extern int32_t descriptor_count;    // next descriptor record to write; never reset

// Working values of the phase; they keep their last values.
extern int32_t feat_level, level_rooms;
extern int32_t feat_room, feat_x, feat_y, feat_layer, feat_sx, feat_sy;
extern int32_t stairs_count, stairs_target, chest_count, chest_target;
extern int32_t candelabrum_count, candelabrum_target, coffin_count, coffin_target;
extern int32_t bones_count, bones_target, spawn_count, spawn_target;
extern int32_t source_count, source_target, fountain_count, fountain_target;
extern int32_t circle_count, circle_target, altar_count, altar_target;
extern int32_t trap_count, trap_target, monster_count, monster_target;
extern int32_t gear_count, gear_target, torch_count, torch_target;
extern int32_t circle_value, circle_roll, altar_value, altar_roll;
extern int32_t chain_count, chain_target;

// The title of the generator's kind for GenType, formatted with dungeon_number;
// false (and an empty text) when the generator does not list that kind.
bool dungeon_title(dungeon_generator gen, char* out, int32_t out_size);
// Appends the report lines for one generation to "output.txt" (each line end
// as the bytes 13 13 10) and furnishes layers base .. base + depth - 1.
void furnish_dungeon(dungeon_generator gen, int32_t dgsx, int32_t dgsy, int32_t base, int32_t depth, int32_t size);
// Furnishes one layer: the fourteen kinds in order.
void furnish_layer(dungeon_generator gen, int32_t layer, int32_t base, int32_t depth);

}  // namespace wyrmhold
