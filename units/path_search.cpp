/*
 * Finds routes on one map layer by expanding the cheapest open node inside a square window, with
 * all state in globals. alloc_path_arrays comes first, then a begin function lays out the grid and
 * node 0, then step_path_search runs in as many calls as the caller likes, each continuing from
 * path_current. A round pushes the free neighbours, closes the expanded node and picks the next
 * from a heap. Nodes are appended and keep their index, so parent links stay valid, and the result
 * readers follow them back from path_current.
 */
#include "units/path_search.h"

#include "base/memory.h"
#include "base/rand.h"
#include "world/dimensions.h"
#include "world/map.h"
#include "world/records.h"

#include <algorithm>

namespace wyrmhold {

int32_t* node_x = nullptr;
int32_t* node_y = nullptr;
int32_t* node_parent = nullptr;
int8_t* node_state = nullptr;
float* node_cost = nullptr;
int8_t* path_grid = nullptr;
int32_t* path_open_heap = nullptr;
int32_t path_open_count = 0;
int32_t* dir_dx = nullptr;
int32_t* dir_dy = nullptr;
float* dir_cost = nullptr;
int32_t path_mode = 0;

int32_t path_start_x = 0, path_start_y = 0;
int32_t path_target_x = 0, path_target_y = 0;
int32_t path_origin_x = 0, path_origin_y = 0;
int32_t path_window = 0;
int32_t path_layer = 0;
int32_t path_current = 0;
int32_t path_last = 0;
int32_t path_first_open = 0;
float path_best_cost = 0.0f;
int32_t path_best_node = 0;
int8_t path_found = 0;
int8_t path_exhausted = 0;
int32_t path_result_x = 0, path_result_y = 0;
int32_t path_result_state = 0;
float path_result_cost = 0.0f;

namespace {

struct step { int32_t dx, dy; };

// Each odd order is the even order before it read backwards.
constexpr step even_orders[4][8] = {
    {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}},
    {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}},
    {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}},
    {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}},
};

constexpr float diagonal_cost = 1.4142f;
constexpr int32_t direction_orders = 8;
constexpr uint16_t unit_state_active = 1;

// Judges the cell stepped onto; the two cells beside a diagonal step face the stricter plain-land
// test in step_path_search.
bool is_impassable(uint8_t code)
{
    return code == code_mountain || code == code_high_mountain || code == code_bush_forest;
}

// Sets a cell's grid value when the cell has one.
void set_grid(int32_t x, int32_t y, int8_t value)
{
    // Without the window test an outside cell could hit another cell's entry: with w 10, window
    // position (10, 0) has index 10, which belongs to (0, 1).
    if (is_in_path_window(x, y)) path_grid[path_grid_index(x, y)] = value;
}

}  // namespace

void alloc_path_arrays()
{
    // One entry per cell of a map plane. A search uses the first w * w entries, so w * w must not
    // exceed this.
    constexpr size_t n = static_cast<size_t>(MAP_W) * MAP_H;
    node_x = alloc_zeroed<int32_t>(n, "node_x");
    node_y = alloc_zeroed<int32_t>(n, "node_y");
    node_parent = alloc_zeroed<int32_t>(n, "node_parent");
    node_state = alloc_zeroed<int8_t>(n, "node_state");
    node_cost = alloc_zeroed<float>(n, "node_cost");
    path_grid = alloc_zeroed<int8_t>(n, "path_grid");
    dir_dx = alloc_zeroed<int32_t>(8, "dir_dx");
    dir_dy = alloc_zeroed<int32_t>(8, "dir_dy");
    dir_cost = alloc_zeroed<float>(8, "dir_cost");
    // Holds distinct node indices; untouched until a search needs it.
    path_open_heap = alloc_array<int32_t>(n, "path_open_heap");
    // Writes the direction tables, so it has to follow their allocation.
    set_path_direction_order(0);
}

void free_path_arrays()
{
    // The pointers keep their old values, so the arrays may not be used or released again before a
    // new alloc_path_arrays.
    delete[] node_x;
    delete[] node_y;
    delete[] node_parent;
    delete[] node_state;
    delete[] node_cost;
    delete[] path_grid;
    delete[] dir_dx;
    delete[] dir_dy;
    delete[] dir_cost;
    delete[] path_open_heap;
}

void set_path_direction_order(int32_t m)
{
    path_mode = m;
    if (m < 0 || m > 7) return;
    // Two orders share a row: m 3 reads row 1 from entry 7 down to entry 0 and so starts with {-1,
    // -1}.
    const step* order = even_orders[m / 2];
    for (int k = 0; k < 8; ++k) {
        const step& s = (m % 2 == 0) ? order[k] : order[7 - k];
        dir_dx[k] = s.dx;
        dir_dy[k] = s.dy;
        dir_cost[k] = (s.dx != 0 && s.dy != 0) ? diagonal_cost : 1.0f;
    }
}

bool is_in_path_window(int32_t x, int32_t y)
{
    const int32_t px = x - path_origin_x;
    const int32_t py = y - path_origin_y;
    return 0 <= px && px < path_window && 0 <= py && py < path_window;
}

int32_t path_grid_index(int32_t x, int32_t y)
{
    // Valid only for cells that pass is_in_path_window. With origin (20, 30) and w 10, cell (23,
    // 32) gives 2 * 10 + 3 = 23.
    return (y - path_origin_y) * path_window + (x - path_origin_x);
}

uint8_t path_map_code(int32_t x, int32_t y)
{
    return map[cell_index(x, y, path_layer)];
}

bool is_inside_path_ring(int32_t x, int32_t y)
{
    const int32_t px = x - path_origin_x;
    const int32_t py = y - path_origin_y;
    return 0 < px && px < path_window - 1 && 0 < py && py < path_window - 1;
}

bool path_start_is_target_cell()
{
    // Compares the clamped cells, so different requests can coincide: on one row, start x 0 and
    // target x 1 both end as 1.
    if (path_start_x != path_target_x || path_start_y != path_target_y) return false;
    path_found = path_start_is_target;
    return true;
}

bool has_path_round_left(int32_t count, int32_t n)
{
    return count < n && path_last < path_window * path_window - 1;
}

void close_path_current()
{
    node_state[path_current] = node_closed;
    set_grid(node_x[path_current], node_y[path_current], grid_expanded);
}

int32_t judge_path_pick()
{
    // path_last + 1 stands for no node and its entries were not filled by this search, so the
    // range test must come before the coordinates are compared.
    if (path_current <= path_last && node_x[path_current] == path_target_x && node_y[path_current] == path_target_y) {
        path_found = path_reached;
        if (path_current == path_last) {
            path_exhausted = 1;
            return step_reached_last;
        }
        return step_reached;
    }
    if (path_current == path_last + 1) {
        path_exhausted = 1;
        return step_exhausted;
    }
    return -1;
}

bool is_diagonal_position(int32_t pos)
{
    if (path_mode < 0 || path_mode > 7) return false;
    // Every table row has its diagonals at odd positions, and reading backwards turns position k
    // into 7 - k, which swaps odd and even. Position 1 of order 0 is {1, 1}; position 0 of order 1
    // is {-1, 1}.
    return (pos % 2 == 1) == (path_mode % 2 == 0);
}

void clear_path_nodes()
{
    // path_window must already hold the new side; entries past w * w keep values from earlier
    // searches.
    const int32_t n = path_window * path_window;
    std::fill_n(node_x, n, 0);
    std::fill_n(node_y, n, 0);
    std::fill_n(node_parent, n, 0);
    std::fill_n(node_state, n, int8_t{0});
    std::fill_n(node_cost, n, 0.0f);
    std::fill_n(path_grid, n, int8_t{0});
}

void block_active_unit_cells()
{
    for (int32_t i = 0; i < unit_count; ++i) {
        const unit& u = units[i];
        if (u.in_use == 0 || u.present == 0 || u.state != unit_state_active) continue;
        // The ring is left out so that unit marks cannot replace the border. Where one unit's next
        // cell is another's own cell, the later write decides the mark, which matters to mode 2.
        if (is_inside_path_ring(u.x, u.y)) path_grid[path_grid_index(u.x, u.y)] = grid_unit;
        if (u.stepping == 1 && is_inside_path_ring(u.next_x, u.next_y))
            path_grid[path_grid_index(u.next_x, u.next_y)] = grid_unit_next;
    }
}

void begin_path_search_window(int32_t mode, bool centred, int32_t origin_x, int32_t origin_y, int32_t start_x,
                              int32_t start_y, int32_t target_x, int32_t target_y, int32_t layer, int32_t w)
{
    path_layer = layer;

    // Keeps the start one cell off the map's edge, so its eight neighbours are on the map.
    if (start_x < 1) start_x = 1;
    if (start_y < 1) start_y = 1;
    if (start_x > MAP_W - 2) start_x = MAP_W - 2;
    if (start_y > MAP_H - 2) start_y = MAP_H - 2;

    // The replacements stay the literal cells 2 and 1, which lie on the map in every world.
    if (target_x < 1) target_x = 2;
    if (target_y < 1) target_y = 2;
    if (target_x > MAP_W - 2) target_x = 1;
    if (target_y > MAP_H - 2) target_y = 1;

    if (centred) {
        // With w 21 and start x 50 the origin is 40 and the window covers 40 to 60.
        origin_x = start_x - w / 2;
        origin_y = start_y - w / 2;
    }
    path_window = w;
    if (origin_x < 0) origin_x = 0;
    if (origin_y < 0) origin_y = 0;
    // Puts the window's last column at MAP_W - 2 at the most. w must be no more than MAP_W - 1,
    // and likewise for MAP_H below, or this limit is negative and undoes the clamp to 0.
    if (origin_x > MAP_W - w - 1) origin_x = MAP_W - w - 1;
    if (origin_y > MAP_H - w - 1) origin_y = MAP_H - w - 1;
    path_origin_x = origin_x;
    path_origin_y = origin_y;

    path_start_x = start_x;
    path_start_y = start_y;
    path_target_x = target_x;
    path_target_y = target_y;

    // Has to follow the setting of path_window, which sizes it, and precede the ring and unit
    // marks, which it would erase.
    clear_path_nodes();

    // The non-free ring stops expansion at the window's border. Corners are simply written twice.
    for (int32_t k = 0; k < w; ++k) {
        path_grid[k] = grid_pushed;
        path_grid[(w - 1) * w + k] = grid_pushed;
        path_grid[k * w] = grid_pushed;
        path_grid[k * w + w - 1] = grid_pushed;
    }

    // Units are marked before the start and target are freed; the other way round, a unit on the
    // start would block it again.
    if (mode == 0 || mode == 1 || mode == 2) block_active_unit_cells();
    if (mode == 0 || mode == 1) {
        // This can free a ring cell: with MAP_W 100 and w 10, start x 98 gets origin 89 and so
        // window column 9. The bounds test in step_path_search covers neighbours beyond it.
        set_grid(start_x, start_y, grid_free);
        if (mode == 1) set_grid(target_x, target_y, grid_free);
    } else if (mode == 2) {
        // Frees nothing but a unit's own mark; ring cells and next-cell marks stay blocked,
        // whereas set_grid above clears whatever is there.
        if (is_in_path_window(start_x, start_y) && path_grid[path_grid_index(start_x, start_y)] == grid_unit)
            path_grid[path_grid_index(start_x, start_y)] = grid_free;
        if (is_in_path_window(target_x, target_y) && path_grid[path_grid_index(target_x, target_y)] == grid_unit)
            path_grid[path_grid_index(target_x, target_y)] = grid_free;
    }

    node_x[0] = start_x;
    node_y[0] = start_y;
    // Parent 0 doubles as the end of the chain: the readers stop at a node whose parent is 0,
    // which is the start or one of its direct neighbours.
    node_parent[0] = 0;
    node_state[0] = node_open;
    node_cost[0] = 1.0f;
    path_current = 0;
    path_last = 0;
    path_first_open = 0;
    path_best_cost = 0.0f;
    path_found = path_searching;
    path_exhausted = 0;

    // Push order settles ties between equal costs, so a random order varies which of several equal
    // routes is found. It costs one draw per search, even when start and target coincide.
    set_path_direction_order(rand() % direction_orders);
}

int32_t begin_path_search(int32_t mode, int32_t start_x, int32_t start_y, int32_t target_x, int32_t target_y,
                          int32_t layer, int32_t w)
{
    // The two zero origins are ignored, since centring computes its own.
    begin_path_search_window(mode, true, 0, 0, start_x, start_y, target_x, target_y, layer, w);
    return 0;
}

void add_path_node(int32_t pos)
{
    // The caller must have checked the cell. Marking it pushed keeps it from being pushed twice in
    // step_path_search, so a cell keeps its first parent and cost even if a cheaper way turns up
    // later.
    path_last += 1;
    const int32_t x = node_x[path_current] + dir_dx[pos];
    const int32_t y = node_y[path_current] + dir_dy[pos];
    node_x[path_last] = x;
    node_y[path_last] = y;
    node_parent[path_last] = path_current;
    node_state[path_last] = node_open;
    node_cost[path_last] = node_cost[path_current] + dir_cost[pos];
    set_grid(x, y, grid_pushed);
}

void select_best_open_node()
{
    float best = path_cost_ceiling;
    int32_t best_node = path_last;
    for (int32_t i = path_first_open; i <= path_last; ++i) {
        // The >= lets a later node replace an equal one and admits a cost of exactly 8.0.
        if (node_state[i] < node_closed && best >= node_cost[i]) {
            best = node_cost[i];
            best_node = i;
        }
    }
    path_best_cost = best;
    path_best_node = best_node;
}

int32_t pick_next_node_best()
{
    // Moves past closed nodes to shorten later scans. If no node is open, path_first_open stays as
    // it was.
    for (int32_t i = path_first_open; i <= path_last; ++i) {
        if (node_state[i] < node_closed) {
            path_first_open = i;
            break;
        }
    }
    return path_best_node > path_last ? path_last + 1 : path_best_node;
}

namespace {

bool is_selectable(int32_t i)
{
    // The start costs 1.0, so seven orthogonal steps reach 8.0 and still qualify, an eighth does
    // not. Four diagonal steps cost about 6.66, a fifth about 8.07 and is out.
    return node_state[i] < node_closed && path_cost_ceiling >= node_cost[i];
}

// The selection's order: the lower cost, and of equal costs the later pushed.
bool goes_before(int32_t a, int32_t b)
{
    const float ca = node_cost[a];
    const float cb = node_cost[b];
    if (ca < cb) return true;
    if (cb < ca) return false;
    // Indices in the heap are distinct, so two entries never tie and the top is the very node the
    // linear scan would choose: of nodes 4 and 7 at equal cost, 7 goes first.
    return a > b;
}

// Parents that should come later slide down into the gap, and the node is written once at the end.
// The parent of slot 5 is (5 - 1) / 2 = 2.
void sift_up(int32_t k)
{
    const int32_t node = path_open_heap[k];
    while (k > 0) {
        const int32_t parent = (k - 1) / 2;
        if (!goes_before(node, path_open_heap[parent])) break;
        path_open_heap[k] = path_open_heap[parent];
        k = parent;
    }
    path_open_heap[k] = node;
}

void sift_down(int32_t k)
{
    const int32_t node = path_open_heap[k];
    for (;;) {
        int32_t child = 2 * k + 1;
        if (child >= path_open_count) break;
        // Takes the better of the two children, so that the one moved up may stand above its
        // sibling.
        if (child + 1 < path_open_count && goes_before(path_open_heap[child + 1], path_open_heap[child])) ++child;
        if (!goes_before(path_open_heap[child], node)) break;
        path_open_heap[k] = path_open_heap[child];
        k = child;
    }
    path_open_heap[k] = node;
}

}  // namespace

void build_path_open_heap()
{
    path_open_count = 0;
    for (int32_t i = path_first_open; i <= path_last; ++i)
        if (is_selectable(i)) path_open_heap[path_open_count++] = i;
    // Slots from count / 2 on have no children. With 5 entries the work starts at slot 1 and ends
    // at the root, so both subtrees are in order before their parent sinks.
    for (int32_t k = path_open_count / 2 - 1; k >= 0; --k) sift_down(k);
}

void add_to_path_open_heap(int32_t first)
{
    for (int32_t i = first; i <= path_last; ++i) {
        // A node above the ceiling can be dropped for good, because its cost does not change after
        // the push.
        if (!is_selectable(i)) continue;
        path_open_heap[path_open_count] = i;
        sift_up(path_open_count++);
    }
}

// Reads the top without removing it: the chosen node leaves in a later round, after
// close_path_current has closed it.
void select_best_open_node_from_heap()
{
    // Closed nodes leave the heap only when they reach its top.
    while (path_open_count > 0 && node_state[path_open_heap[0]] >= node_closed) {
        path_open_heap[0] = path_open_heap[--path_open_count];
        if (path_open_count > 0) sift_down(0);
    }
    // Gives the same answer as the linear scan without a candidate. path_last may then be closed
    // already, or cost more than the ceiling.
    if (path_open_count == 0) {
        path_best_cost = path_cost_ceiling;
        path_best_node = path_last;
    } else {
        path_best_node = path_open_heap[0];
        path_best_cost = node_cost[path_best_node];
    }
}

bool is_path_fixed_point(int32_t expanded, int32_t last_before_round)
{
    return path_last == last_before_round && path_current == expanded;
}

int32_t step_path_search(int32_t n)
{
    if (path_start_is_target_cell()) return step_done;
    // Leaves before the heap is built when n is 0 or less or the storage is full.
    if (!has_path_round_left(0, n)) return step_searching;
    build_path_open_heap();
    // Fixed for the call; in locals, since every grid write could alias the globals.
    const int32_t w = path_window;
    const int32_t ox = path_origin_x;
    const int32_t oy = path_origin_y;
    const int32_t layer = path_layer;
    const uint8_t* const plane = map;
    const int8_t* const grid = path_grid;
    int32_t dx[8], dy[8];
    bool diagonal[8];
    for (int32_t pos = 0; pos < 8; ++pos) {
        dx[pos] = dir_dx[pos];
        dy[pos] = dir_dy[pos];
        diagonal[pos] = is_diagonal_position(pos);
    }
    for (int32_t count = 0; has_path_round_left(count, n); ++count) {
        const int32_t expanded = path_current;
        const int32_t last_before = path_last;
        const int32_t x = node_x[path_current];
        const int32_t y = node_y[path_current];
        for (int32_t pos = 0; pos < 8; ++pos) {
            const int32_t nx = x + dx[pos];
            const int32_t ny = y + dy[pos];
            const int32_t px = nx - ox;
            const int32_t py = ny - oy;
            // Cells beyond the window have no grid cell: they count as blocked.
            if (px < 0 || px >= w || py < 0 || py >= w) continue;
            // grid points at the live path_grid, so cells pushed earlier in this round or call are
            // seen as taken.
            if (grid[py * w + px] != grid_free) continue;
            // No cutting of corners: going from (5, 5) to (6, 6) needs plain land on both (6, 5)
            // and (5, 6).
            if (diagonal[pos] &&
                (plane[cell_index(nx, y, layer)] != code_plain_land || plane[cell_index(x, ny, layer)] != code_plain_land))
                continue;
            if (is_impassable(plane[cell_index(nx, ny, layer)])) continue;
            add_path_node(pos);
        }
        // Closing comes before the selection, or the node just expanded could be chosen again. The
        // heap then takes in just this round's pushes, since a wider range would enter nodes
        // twice.
        close_path_current();
        add_to_path_open_heap(last_before + 1);

        select_best_open_node_from_heap();
        // Uses path_best_node, so the selection has to run first.
        path_current = pick_next_node_best();
        const int32_t result = judge_path_pick();
        if (result >= 0) return result;
        // When nothing is selectable the pick falls back to path_last. Expanding it a second time
        // pushes nothing, as its usable neighbours are marked, and the loop ends here without
        // spending the rest of n.
        if (is_path_fixed_point(expanded, last_before)) return step_searching;
    }
    return step_searching;
}

int32_t copy_path_current_to_result()
{
    path_result_x = node_x[path_current];
    path_result_y = node_y[path_current];
    path_result_state = node_state[path_current];
    path_result_cost = node_cost[path_current];
    // Also 0 when path_current is the start itself.
    return node_parent[path_current] != 0 ? 1 : 0;
}

namespace {

// Walks the parent links from path_current to the node pushed by the start,
// marking each visited node on layer 0 when asked.
int32_t follow_path_to_first_step(bool mark)
{
    int32_t n = path_current;
    int32_t links = 0;
    if (mark) map[node_x[n] + MAP_W * node_y[n]] = code_forest;
    // For a chain 9, 4, 1, 0 this follows two links and stops at node 1, the first step. Node 0 is
    // not visited, so the start's cell is not marked unless path_current is 0.
    while (node_parent[n] != 0) {
        n = node_parent[n];
        links += 1;
        if (mark) map[node_x[n] + MAP_W * node_y[n]] = code_forest;
        // At the limit the result fields keep their earlier values, so the caller has to compare
        // the return value with path_link_limit before using them.
        if (links == path_link_limit) return links;
    }
    path_result_x = node_x[n];
    path_result_y = node_y[n];
    path_result_state = node_state[n];
    path_result_cost = node_cost[n];
    return links;
}

}  // namespace

int32_t copy_path_first_step_to_result()
{
    return follow_path_to_first_step(false);
}

int32_t mark_path_route()
{
    return follow_path_to_first_step(true);
}

}  // namespace wyrmhold
