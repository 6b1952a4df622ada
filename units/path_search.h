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
// The selectable open nodes of a step call as a binary heap, cheapest first,
// later pushed first among equals; rebuilt by every call.
extern int32_t* path_open_heap;
extern int32_t path_open_count;

// The neighbour steps in the current order, and that order's number.
extern int32_t* dir_dx;
extern int32_t* dir_dy;
extern float* dir_cost;       // 1.0 orthogonal, 1.4142f diagonal
extern int32_t path_mode;

// Window grid values.
inline constexpr int8_t grid_free = 0;
inline constexpr int8_t grid_pushed = 1;          // also the window's border ring
inline constexpr int8_t grid_expanded = 9;
inline constexpr int8_t grid_unit_next = 10;      // the cell a stepping unit moves into
inline constexpr int8_t grid_unit = 11;

inline constexpr int8_t node_open = 0;
inline constexpr int8_t node_closed = 9;

// Values of path_found.
inline constexpr int8_t path_searching = 0;
inline constexpr int8_t path_reached = 1;
inline constexpr int8_t path_stopped = 2;         // the weighted step left the start's kind of cell
inline constexpr int8_t path_start_is_target = 3;

// Results of a step call.
inline constexpr int32_t step_searching = 0;
inline constexpr int32_t step_reached = 1;
inline constexpr int32_t step_reached_last = 2;
inline constexpr int32_t step_exhausted = 3;
inline constexpr int32_t step_done = 4;

// Cost ceiling of the best-first selection; the start costs 1.0.
inline constexpr float path_cost_ceiling = 8.0f;
// Longest parent chain the result readers follow.
inline constexpr int32_t path_link_limit = 10000;

// Search state.
extern int32_t path_start_x, path_start_y;     // after clamping
extern int32_t path_target_x, path_target_y;   // after clamping
extern int32_t path_origin_x, path_origin_y;   // map cell at window position (0, 0)
extern int32_t path_window;                    // window side w
extern int32_t path_layer;
extern int32_t path_current;                   // node being expanded; after success the target's
extern int32_t path_last;                      // last node pushed
extern int32_t path_first_open;                // every node below it is closed
extern float path_best_cost;                   // of the last selection
extern int32_t path_best_node;
extern int8_t path_found;                      // path_searching .. path_start_is_target
extern int8_t path_exhausted;                  // 1: no open node left, or the target was pushed last
// The node copied by a result reader.
extern int32_t path_result_x, path_result_y;
extern int32_t path_result_state;
extern float path_result_cost;

// Allocates the node arrays, the window grid, the direction tables and the open heap;
// direction order 0.
void alloc_path_arrays();
// Releases the arrays in the order of allocation.
void free_path_arrays();
// path_mode := m; orders 0 to 7 fill the direction tables, other values change path_mode alone.
void set_path_direction_order(int32_t m);

// True when the map cell lies inside the current window (ring included).
bool is_in_path_window(int32_t x, int32_t y);
// The grid index of a map cell inside the window.
int32_t path_grid_index(int32_t x, int32_t y);
// True when position pos of the current order is a diagonal step.
bool is_diagonal_position(int32_t pos);

// Zeroes the first w * w node entries and grid cells (w = path_window).
void clear_path_nodes();
// Marks active units' cells 11 and their next cells 10, strictly inside the window.
void block_active_unit_cells();
// Begins a search in the window of side w around the start; modes 0 to 2 block units
// (0 frees the start, 1 the start and target, 2 only units on them); returns 0.
int32_t begin_path_search(int32_t mode, int32_t start_x, int32_t start_y, int32_t target_x, int32_t target_y,
                          int32_t layer, int32_t w);
// Pushes the current node's neighbour at position pos of the order.
void add_path_node(int32_t pos);
// Cheapest open node of cost at most 8.0, the later pushed on ties; path_last when none.
void select_best_open_node();
// Skips the closed prefix and returns path_best_node.
int32_t pick_next_node_best();
// Up to n best-first expansions; returns step_searching .. step_done.
int32_t step_path_search(int32_t n);
// Copies node path_current to the result; 1 when its parent is not the start.
int32_t copy_path_current_to_result();
// Copies the path's first node after the start to the result; returns the links followed.
int32_t copy_path_first_step_to_result();
// As copy_path_first_step_to_result, and writes forest on layer 0 along the route.
int32_t mark_path_route();

// Shared by the search variants.
// The map code of a cell on the search's layer.
uint8_t path_map_code(int32_t x, int32_t y);
// True when the map cell lies strictly inside the window's border ring.
bool is_inside_path_ring(int32_t x, int32_t y);
// Start equal to target: path_found := path_start_is_target, and true.
bool path_start_is_target_cell();
// False once n rounds are spent or the window's node storage is full.
bool has_path_round_left(int32_t count, int32_t n);
// Closes node path_current and marks its cell expanded.
void close_path_current();
// After a pick: step_reached or step_reached_last when path_current is the target,
// step_exhausted when no open node is left, else -1 (the search goes on).
int32_t judge_path_pick();
// The open heap := the nodes of path_first_open..path_last that select_best_open_node may choose.
void build_path_open_heap();
// Adds the nodes first..path_last, just pushed, to the open heap where selectable.
void add_to_path_open_heap(int32_t first);
// select_best_open_node taken from the open heap.
void select_best_open_node_from_heap();

// True after a round that pushed nothing and picked again the node it expanded:
// every later round repeats it and changes nothing, so a step loop may stop
// there with the result of a spent budget.
bool is_path_fixed_point(int32_t expanded, int32_t last_before_round);

// The begin of every search: the window origin is start - w/2 when centred, else (origin_x, origin_y).
void begin_path_search_window(int32_t mode, bool centred, int32_t origin_x, int32_t origin_y, int32_t start_x,
                              int32_t start_y, int32_t target_x, int32_t target_y, int32_t layer, int32_t w);

}  // namespace wyrmhold
