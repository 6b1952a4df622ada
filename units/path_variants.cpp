/*
 * Expands path search nodes breadth-first or by cost, on the node arrays, window grid and cursors
 * shared through path_search.h. After a search is begun, a step function expands path_current,
 * pushes its neighbours behind path_last, closes it and picks the next node, until judge_path_pick
 * gives a result or the rounds run out. Progress stays in those globals, so a later call continues
 * the same search and two searches cannot be interleaved.
 */
#include "units/path_variants.h"

#include "units/path_search.h"
#include "world/dimensions.h"
#include "world/map.h"
#include "world/records.h"

namespace wyrmhold {

int32_t path_goal_x = 0, path_goal_y = 0;
int32_t path_h_dx = 0, path_h_dy = 0;
float path_h = 0.0f;

namespace {

// The weighted corner rule's cells of open ground, and the cost a side cell may have.
constexpr int32_t corner_cost_limit = 4;

bool has_weighted_corner_rule(uint8_t code)
{
    return (code >= 1 && code <= 9) || (code >= 30 && code <= 33);
}

// The weighted step neither enters nor stays on these codes.
bool is_weighted_stop_code(uint8_t code)
{
    return code == 0 || code == 3;
}

int32_t grid_at(int32_t x, int32_t y)
{
    return path_grid[path_grid_index(x, y)];
}

// The grid value is cut to a byte, which keeps the index within the 256 entries of
// cell_extra_cost.
float extra_cost_of_grid(int32_t x, int32_t y)
{
    return static_cast<float>(cell_extra_cost[static_cast<uint8_t>(grid_at(x, y))]);
}

// The extra cost is read before the cell's grid value becomes grid_pushed; in the other order the
// entry of grid_pushed would be charged instead. A node outside the window is still stored,
// without extra cost or grid mark, so the weighted step tests the window before pushing.
void push_with_cost(int32_t pos, float step_cost)
{
    const int32_t parent = path_current;
    const int32_t x = node_x[parent] + dir_dx[pos];
    const int32_t y = node_y[parent] + dir_dy[pos];
    const float extra = is_in_path_window(x, y) ? extra_cost_of_grid(x, y) : 0.0f;
    path_last += 1;
    node_x[path_last] = x;
    node_y[path_last] = y;
    node_parent[path_last] = parent;
    node_state[path_last] = node_open;
    const float base = node_cost[parent] + step_cost;
    node_cost[path_last] = base + extra;
    if (is_in_path_window(x, y)) path_grid[path_grid_index(x, y)] = grid_pushed;
}

}  // namespace

int32_t begin_path_search_at(int32_t mode, int32_t origin_x, int32_t origin_y, int32_t start_x, int32_t start_y,
                             int32_t target_x, int32_t target_y, int32_t layer, int32_t w)
{
    begin_path_search_window(mode, false, origin_x, origin_y, start_x, start_y, target_x, target_y, layer, w);
    return 0;
}

void block_all_unit_cells()
{
    for (int32_t i = 0; i < unit_count; ++i) {
        const int32_t x = units[i].x;
        const int32_t y = units[i].y;
        // Records zeroed by reset_world have x and y 0, so they mark cell (0, 0) whenever it
        // passes the ring test.
        if (is_inside_path_ring(x, y)) path_grid[path_grid_index(x, y)] = grid_unit;
    }
}

// Pushes append, so the lowest open index is the oldest node, which makes the search
// breadth-first. Moving path_first_open past closed nodes shortens later scans.
int32_t pick_next_node_fifo()
{
    for (int32_t i = path_first_open; i <= path_last; ++i) {
        if (node_state[i] < node_closed) {
            path_first_open = i;
            return i;
        }
    }
    return path_last + 1;
}

int32_t step_path_search_bfs(int32_t n)
{
    if (path_start_is_target_cell()) return step_done;
    for (int32_t count = 0; has_path_round_left(count, n); ++count) {
        const int32_t x = node_x[path_current];
        const int32_t y = node_y[path_current];
        for (int32_t pos = 0; pos < 8; ++pos) {
            const int32_t nx = x + dir_dx[pos];
            const int32_t ny = y + dir_dy[pos];
            if (!is_in_path_window(nx, ny)) continue;
            if (grid_at(nx, ny) != grid_free || path_map_code(nx, ny) == code_empty) continue;
            add_path_node(pos);
        }
        // Closing comes before picking, because the pick takes the first node whose state is below
        // node_closed.
        close_path_current();

        path_current = pick_next_node_fifo();
        const int32_t result = judge_path_pick();
        if (result >= 0) return result;
    }
    return step_searching;
}

int32_t step_path_search_weighted(int32_t n)
{
    if (path_start_is_target_cell()) return step_done;
    if (has_path_round_left(0, n)) build_path_open_heap();
    for (int32_t count = 0; has_path_round_left(count, n); ++count) {
        const int32_t expanded = path_current;
        // Marks where this round's nodes begin: with path_last 12 before and 15 after the pushes,
        // nodes 13 to 15 join the heap.
        const int32_t last_before = path_last;
        const int32_t x = node_x[path_current];
        const int32_t y = node_y[path_current];
        const uint8_t here = path_map_code(x, y);
        for (int32_t pos = 0; pos < 8; ++pos) {
            const int32_t dx = dir_dx[pos];
            const int32_t dy = dir_dy[pos];
            if (!is_in_path_window(x + dx, y + dy)) continue;
            // A diagonal is judged by the two cells beside it: from (5, 5) to (6, 6) these are (6,
            // 5) and (5, 6), and one cost above 4 is enough to refuse it.
            if (is_diagonal_position(pos) && has_weighted_corner_rule(here) &&
                (move_cost[path_map_code(x + dx, y)] > corner_cost_limit ||
                 move_cost[path_map_code(x, y + dy)] > corner_cost_limit))
                continue;
            const int32_t g = grid_at(x + dx, y + dy);
            if (g != grid_free && g != grid_unit) continue;
            if (is_weighted_stop_code(path_map_code(x + dx, y + dy))) continue;
            add_path_node_weighted(pos);
        }
        close_path_current();
        if (!is_weighted_stop_code(here)) {
            path_found = path_stopped;
            return step_done;
        }
        add_to_path_open_heap(last_before + 1);

        select_best_open_node_from_heap();
        path_current = pick_next_node_best();
        const int32_t result = judge_path_pick();
        if (result >= 0) return result;
        if (is_path_fixed_point(expanded, last_before)) return step_searching;
    }
    return step_searching;
}

void add_path_node_weighted(int32_t pos)
{
    push_with_cost(pos, dir_cost[pos]);
}

void add_path_node_heuristic(int32_t pos)
{
    // The differences are taken from the node being expanded, not the new one, so its neighbours
    // all get the same term. Differences of 3 and 1 give 8 - 8 / 4 = 6.
    path_h_dx = node_x[path_current] - path_goal_x;
    path_h_dy = node_y[path_current] - path_goal_y;
    const float sum = static_cast<float>(path_h_dx) + static_cast<float>(path_h_dy);
    path_h = 8.0f - 8.0f / sum;
    push_with_cost(pos, path_h);
}

void find_min_open_cost()
{
    // The ceiling is the starting value and the comparison is strict, so costs at or above it
    // leave path_best_cost at the ceiling.
    path_best_cost = path_cost_ceiling;
    for (int32_t i = path_first_open; i <= path_last; ++i)
        if (node_state[i] < node_closed && node_cost[i] < path_best_cost) path_best_cost = node_cost[i];
}

int32_t pick_next_node_at_best_cost()
{
    bool first_open_seen = false;
    for (int32_t i = path_first_open; i <= path_last; ++i) {
        if (node_state[i] >= node_closed) continue;
        if (!first_open_seen) {
            first_open_seen = true;
            path_first_open = i;
        }
        // Exact comparison of floats works here because find_min_open_cost copies the value from a
        // node; it has to run again after pushes or closings for the match to be current.
        if (node_cost[i] == path_best_cost) return i;
    }
    return path_last + 1;
}

}  // namespace wyrmhold
