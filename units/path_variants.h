// The path search's variants: breadth-first and weighted steps, a push with a
// goal heuristic, a second selection pair, a begin with a given window origin
// and a unit blocking over every record. They share the storage, direction
// orders and result readers of units/path_search.h.
#pragma once

#include <cstdint>

namespace wyrmhold {

extern int32_t path_goal_x, path_goal_y;   // goal of the heuristic push; set by nothing
extern int32_t path_h_dx, path_h_dy;       // the last heuristic push's differences from the goal
extern float path_h;                       // and its term

// begin_path_search with the window at the given origin (clamped onto the map); returns 0.
int32_t begin_path_search_at(int32_t mode, int32_t origin_x, int32_t origin_y, int32_t start_x, int32_t start_y,
                             int32_t target_x, int32_t target_y, int32_t layer, int32_t w);
// Marks the cell of every unit record strictly inside the window 11, in use or not.
void block_all_unit_cells();
// The first open node from path_first_open (which moves there); path_last + 1 when none.
int32_t pick_next_node_fifo();
// Up to n expansions in push order, over every code but 0, diagonals unchecked.
int32_t step_path_search_bfs(int32_t n);
// Up to n best-first expansions that may enter units' cells at extra cost and stop
// with path_found 2 on leaving the start's kind of cell.
int32_t step_path_search_weighted(int32_t n);
// add_path_node with cell_extra_cost of the new cell's grid value added.
void add_path_node_weighted(int32_t pos);
// add_path_node_weighted with the goal term 8 - 8 / (dx + dy) in place of the step cost.
void add_path_node_heuristic(int32_t pos);
// path_best_cost := the lowest open cost below 8.0, else 8.0.
void find_min_open_cost();
// The earliest pushed open node of cost path_best_cost; path_last + 1 when none.
int32_t pick_next_node_at_best_cost();

}  // namespace wyrmhold
