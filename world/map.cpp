#include "world/map.h"

#include "world/dimensions.h"

namespace wyrmhold {

uint8_t* map = nullptr;
uint8_t* map_b = nullptr;
uint8_t* map_c = nullptr;
uint8_t* map_d = nullptr;
int32_t* move_cost = nullptr;
int32_t* cell_graphic = nullptr;
int32_t* cell_extra_cost = nullptr;

void alloc_world_tables() {}

}  // namespace wyrmhold
