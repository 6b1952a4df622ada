// The best-first and weighted path search steps written the plain way: every
// round to the end of the budget, the open set scanned whole in each round.
// They work on the search's own globals, to check the real steps against.
#pragma once

#include "units/path_search.h"
#include "world/dimensions.h"
#include "world/map.h"

#include <cstdint>

namespace wyrmhold::test {

namespace plain_path {

inline bool in_window(int32_t x, int32_t y)
{
    const int32_t px = x - path_origin_x;
    const int32_t py = y - path_origin_y;
    return 0 <= px && px < path_window && 0 <= py && py < path_window;
}

// Row by row from the window's origin; only valid for cells that pass in_window.
inline int32_t grid_index(int32_t x, int32_t y)
{
    return (y - path_origin_y) * path_window + (x - path_origin_x);
}

inline uint8_t code_at(int32_t x, int32_t y)
{
    return map[cell_index(x, y, path_layer)];
}

// Which positions count as diagonal depends on the parity of path_mode: the odd ones in an even
// mode, the even ones in an odd mode. With path_mode outside 0 to 7 none do, which turns the
// corner tests off.
inline bool is_diagonal(int32_t pos)
{
    if (path_mode < 0 || path_mode > 7) return false;
    return (pos % 2 == 1) == (path_mode % 2 == 0);
}

// Marks both the node and its cell with 9: the node drops out of the open scans, which want a
// state below 9, and the cell is refused by both steps' grid tests.
inline void close_current()
{
    node_state[path_current] = 9;
    if (in_window(node_x[path_current], node_y[path_current]))
        path_grid[grid_index(node_x[path_current], node_y[path_current])] = 9;
}

inline void push(int32_t pos, float step_cost, bool weighted)
{
    const int32_t parent = path_current;
    const int32_t x = node_x[parent] + dir_dx[pos];
    const int32_t y = node_y[parent] + dir_dy[pos];
    float extra = 0.0f;
    // The old grid value picks the extra cost, so it must be read before the cell is overwritten
    // with 1 below.
    if (weighted && in_window(x, y))
        extra = static_cast<float>(cell_extra_cost[static_cast<uint8_t>(path_grid[grid_index(x, y)])]);
    path_last += 1;
    node_x[path_last] = x;
    node_y[path_last] = y;
    node_parent[path_last] = parent;
    node_state[path_last] = 0;
    const float base = node_cost[parent] + step_cost;
    node_cost[path_last] = weighted ? base + extra : base;
    if (in_window(x, y)) path_grid[grid_index(x, y)] = 1;
}

inline void select_best()
{
    // Open nodes costing more than 8 are passed over. On a tie the later node wins: costs 3, 2, 2
    // select the third. If nothing qualifies, the choice stays on path_last.
    float best = 8.0f;
    int32_t best_node = path_last;
    for (int32_t i = path_first_open; i <= path_last; ++i) {
        if (node_state[i] < 9 && best >= node_cost[i]) {
            best = node_cost[i];
            best_node = i;
        }
    }
    path_best_cost = best;
    path_best_node = best_node;
}

inline int32_t pick_best()
{
    // Moves the scan start past the leading closed nodes, so later rounds skip them; with no open
    // node it stays put.
    for (int32_t i = path_first_open; i <= path_last; ++i) {
        if (node_state[i] < 9) {
            path_first_open = i;
            break;
        }
    }
    return path_best_node > path_last ? path_last + 1 : path_best_node;
}

// -1 while the search goes on.
inline int32_t judge_pick()
{
    // The target counts as found when its node is picked, not when it is pushed. The result is 1,
    // or 2 if that node is also the last one made.
    if (path_current <= path_last && node_x[path_current] == path_target_x && node_y[path_current] == path_target_y) {
        path_found = 1;
        if (path_current == path_last) {
            path_exhausted = 1;
            return 2;
        }
        return 1;
    }
    if (path_current == path_last + 1) {
        path_exhausted = 1;
        return 3;
    }
    return -1;
}

}  // namespace plain_path

// All progress lives in the globals, so a further call carries on from path_current. It returns 4
// when start and target coincide, 0 when the n rounds or the node limit run out, and otherwise the
// verdict of judge_pick.
inline int32_t reference_step_path_search(int32_t n)
{
    using namespace plain_path;
    if (path_start_x == path_target_x && path_start_y == path_target_y) {
        path_found = 3;
        return 4;
    }
    for (int32_t count = 0; count < n && path_last < path_window * path_window - 1; ++count) {
        const int32_t x = node_x[path_current];
        const int32_t y = node_y[path_current];
        for (int32_t pos = 0; pos < 8; ++pos) {
            const int32_t dx = dir_dx[pos];
            const int32_t dy = dir_dy[pos];
            if (!in_window(x + dx, y + dy)) continue;
            // A diagonal step needs plain land on both cells beside it, so the path cannot cut a
            // corner.
            if (is_diagonal(pos) && (code_at(x + dx, y) != code_plain_land || code_at(x, y + dy) != code_plain_land))
                continue;
            // Zero means not yet reached; push and close_current both leave nonzero marks, so a
            // cell does not get a second node.
            if (path_grid[grid_index(x + dx, y + dy)] != 0) continue;
            const uint8_t code = code_at(x + dx, y + dy);
            if (code == code_mountain || code == code_high_mountain || code == code_bush_forest) continue;
            push(pos, dir_cost[pos], false);
        }
        // Closing must come before selecting, or the node just expanded could be picked again.
        close_current();
        select_best();
        path_current = pick_best();
        const int32_t result = judge_pick();
        if (result >= 0) return result;
    }
    return 0;
}

inline int32_t reference_step_path_search_weighted(int32_t n)
{
    using namespace plain_path;
    if (path_start_x == path_target_x && path_start_y == path_target_y) {
        path_found = 3;
        return 4;
    }
    for (int32_t count = 0; count < n && path_last < path_window * path_window - 1; ++count) {
        const int32_t x = node_x[path_current];
        const int32_t y = node_y[path_current];
        const uint8_t here = code_at(x, y);
        // Corners are only checked when leaving a cell coded 1 to 9 or 30 to 33; from other cells
        // a diagonal step passes whatever lies beside it.
        const bool corner_rule = (here >= 1 && here <= 9) || (here >= 30 && here <= 33);
        for (int32_t pos = 0; pos < 8; ++pos) {
            const int32_t dx = dir_dx[pos];
            const int32_t dy = dir_dy[pos];
            if (!in_window(x + dx, y + dy)) continue;
            if (is_diagonal(pos) && corner_rule &&
                (move_cost[code_at(x + dx, y)] > 4 || move_cost[code_at(x, y + dy)] > 4))
                continue;
            // Cells marked 11 may be entered as well as unmarked ones; push then charges the extra
            // cost listed for 11 and marks them 1.
            const int32_t g = path_grid[grid_index(x + dx, y + dy)];
            if (g != 0 && g != 11) continue;
            const uint8_t code = code_at(x + dx, y + dy);
            if (code == 0 || code == 3) continue;
            push(pos, dir_cost[pos], true);
        }
        close_current();
        // Expanding a cell with a code other than 0 or 3 ends the search. Its neighbours are
        // already pushed and it is closed, but path_current still names it, since no new pick is
        // made.
        if (here != 0 && here != 3) {
            path_found = 2;
            return 4;
        }
        select_best();
        path_current = pick_best();
        const int32_t result = judge_pick();
        if (result >= 0) return result;
    }
    return 0;
}

}  // namespace wyrmhold::test
