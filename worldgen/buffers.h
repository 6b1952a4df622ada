// The world generation's buffers allocated at start-up.
#pragma once

#include <cstdint>

namespace wyrmhold {

inline constexpr int32_t gen_log_size = 30000;
inline constexpr int32_t room_grid_size = 900;
inline constexpr int32_t level_table_size = 400;

extern char* gen_log;                // the generation message buffer
extern uint8_t* room_grid;           // 30 x 30 working grid of the room being placed
extern int32_t* level_first_room;    // per layer: first room of the level
extern int32_t* level_end_room;      // per layer: end of the level's rooms

// Allocate the buffers, zeroed, at their places in the start-up order.
void alloc_gen_log();
void alloc_room_grid();
void alloc_level_tables();

}  // namespace wyrmhold
