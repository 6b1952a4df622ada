// The world's map planes and cell tables (the map cell codes double as
// graphics ids), world reset, free-slot finders and per-cell variants.
// Sizes follow the build's world dimensions (world/dimensions.h).
#pragma once

#include <cstdint>

namespace wyrmhold {

extern uint8_t* map;     // map cell code of every cell
extern uint8_t* map_b;   // marks: 128 torch, 0-6 lever subtype, 10 no growth, 15 transient area mark
extern uint8_t* map_c;   // cleared by reset_world, otherwise unused
extern uint8_t* map_d;   // cleared by reset_world, otherwise unused

extern int32_t* move_cost;         // 256 entries: movement cost by cell code
extern int32_t* cell_graphic;      // 512 entries: graphics id drawn for a cell code
extern int32_t* cell_extra_cost;   // 256 entries: read by the weighted path search, filled by nothing

// Allocates the world tables (planes, units, structures, descriptors, areas, random table)
// with the array form that free_globals releases; a build using the world calls it after alloc_globals.
void alloc_world_tables();

}  // namespace wyrmhold
