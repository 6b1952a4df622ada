#include "worldgen/buffers.h"

namespace wyrmhold {

char* gen_log = nullptr;
uint8_t* room_grid = nullptr;
int32_t* level_first_room = nullptr;
int32_t* level_end_room = nullptr;

}  // namespace wyrmhold
