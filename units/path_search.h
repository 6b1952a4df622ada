// The windowed best-first path search: one search at a time in global
// storage allocated once at start-up.
#pragma once

#include <cstdint>

namespace wyrmhold {

// Node storage, MAP_W * MAP_H entries each; node 0 is the start.
extern int32_t* node_x;
extern int32_t* node_y;
extern int32_t* node_parent;
extern int8_t* node_state;    // 0 open, 9 closed
extern float* node_cost;
extern int8_t* path_grid;     // the search window, first w * w cells used

// The neighbour steps in the current order, and that order's number.
extern int32_t* dir_dx;
extern int32_t* dir_dy;
extern float* dir_cost;       // 1.0 orthogonal, 1.4142f diagonal
extern int32_t path_mode;

// Allocates the node arrays, the window grid and the direction tables; direction order 0.
void alloc_path_arrays();
// Releases the nine arrays in the order of allocation.
void free_path_arrays();
// path_mode := m; orders 0 to 7 fill the direction tables, other values change path_mode alone.
void set_path_direction_order(int32_t m);

}  // namespace wyrmhold
