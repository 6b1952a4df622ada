/*
 * Holds the pointers to the generation buffers; each is null until its alloc function has run, so
 * those calls must come before any code that uses the buffers.
 */
#include "worldgen/buffers.h"

#include "base/memory.h"

namespace wyrmhold {

char* gen_log = nullptr;
uint8_t* room_grid = nullptr;
int32_t* level_first_room = nullptr;
int32_t* level_end_room = nullptr;

void alloc_gen_log() { gen_log = alloc_zeroed<char>(gen_log_size, "gen_log"); }

void alloc_room_grid() { room_grid = alloc_zeroed<uint8_t>(room_grid_size, "room_grid"); }

void alloc_level_tables()
{
    level_first_room = alloc_zeroed<int32_t>(level_table_size, "level_first_room");
    level_end_room = alloc_zeroed<int32_t>(level_table_size, "level_end_room");
}

}  // namespace wyrmhold
