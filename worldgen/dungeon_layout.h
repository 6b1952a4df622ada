// The four dungeon generators and their layout phase: on every layer a square
// of wall is claimed, a first room set in its middle, and the layer grown room
// by room, each new room attached to a random floor cell of a room already on
// it. The same call then runs the feature phase (worldgen/dungeon_features.h).
// Every choice is one rnd draw, in a fixed order, failed tries included.
#pragma once

#include "worldgen/areas.h"      // door_x, door_y
#include "worldgen/rooms.h"      // rooms, room_sx, room_sy, room_table_size
#include "worldgen/stamping.h"   // room_x, room_y, gen_layer, contact_ratio

#include <cstdint>

namespace wyrmhold {

// Dungeon kinds (GenType) the generators know.
inline constexpr int32_t gen_babilon = 1;
inline constexpr int32_t gen_fire_palace = 3;
inline constexpr int32_t gen_dark_castle = 5;
inline constexpr int32_t gen_earth_palace = 6;
inline constexpr int32_t gen_grottus = 7;
inline constexpr int32_t gen_air_palace = 8;
inline constexpr int32_t gen_ruin = 9;
inline constexpr int32_t gen_cavern_mine = 11;
inline constexpr int32_t gen_water_palace = 20;
inline constexpr int32_t gen_babilon_celest = 30;
inline constexpr int32_t gen_castle = 38;

inline constexpr int32_t room_try_limit = 1000;         // tries of one growth step
inline constexpr int32_t first_room_template = 13;      // the 5 x 5 room of a dungeon's first layer

// Set by the makers before a generation.
extern int32_t GenType;          // the dungeon kind: title, template rule, red pillars
extern int32_t dungeon_number;   // the number in the titles that carry one

extern uint8_t redraw_request;   // 1: the next progress test draws and clears it

// Working globals of a generation; they keep their last values.
extern int32_t room_count;       // room records written in this run = index of the next
extern int32_t gen_level;        // layer loop variable
extern int32_t room_step;        // step within the layer
extern int32_t room_tries;       // try within the step, 0 to 999
extern int32_t room_template;    // template of the room being tried
extern int32_t room_turn;        // its turn, 0 to 3
extern int32_t parent_room;      // record of the room grown from
extern int32_t grow_dir;         // 0 down, 1 up, 2 right, 3 left
extern int32_t step1_x, step1_y; // one step from the door cell: the doorway
extern int32_t step2_x, step2_y; // two steps from it
extern int32_t pick_dx, pick_dy; // grid cell of the new room set on the attach cell (shared with the features)

// Layers base .. base + depth - 1, squares of side size centred on (dgsx, dgsy),
// room_steps growth steps a layer, then the features and the report.
void generate_dungeon_celest(int32_t dgsx, int32_t dgsy, int32_t base, int32_t depth, int32_t size, int32_t room_steps);
void generate_dungeon_celest_palace(int32_t dgsx, int32_t dgsy, int32_t base, int32_t depth, int32_t size,
                                    int32_t room_steps);
void generate_dungeon(int32_t dgsx, int32_t dgsy, int32_t base, int32_t depth, int32_t size, int32_t room_steps);
void generate_dungeon_cavern(int32_t dgsx, int32_t dgsy, int32_t base, int32_t depth, int32_t size, int32_t room_steps);

}  // namespace wyrmhold
