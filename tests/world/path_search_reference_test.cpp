// The best-first and weighted steps, which stop at the search's fixed point,
// against the plain steps that run every round of the budget: over a seeded
// table of windows, terrains, units, modes, orders, ends and budgets, every
// piece of the search's state must agree after every call.
#include "base/rand.h"
#include "tests/support/reference_path_search.h"
#include "tests/support/world_tables.h"
#include "units/path_search.h"
#include "units/path_variants.h"
#include "world/dimensions.h"
#include "world/map.h"
#include "world/random_bits.h"
#include "world/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace wyrmhold {
namespace {

// The layer whose cells the cases overwrite. SetUp copies it and TearDown puts it back.
constexpr int32_t case_layer = 9;

// Everything a step call may read or write, over the window's range of the arrays.
struct search_state {
    std::vector<int32_t> x, y, parent;
    std::vector<int8_t> state, grid;
    // Costs are kept as bit patterns so that the comparison is exact, without any tolerance.
    std::vector<uint32_t> cost;
    // The scalar globals and the direction table in the order globals_now writes them. restore
    // reads them back by position, so the two must change together.
    std::vector<int64_t> globals;
};

int32_t node_span()
{
    // A round starting below the node limit may push eight nodes past it.
    return std::min(path_window * path_window + 8, MAP_W * MAP_H);
}

// Takes 64 cells beyond the window's square, so a write just past its end also shows up. A window
// of 16 gives 256 + 64 = 320 cells.
int32_t grid_span()
{
    return std::min(path_window * path_window + 64, MAP_W * MAP_H);
}

// Comparing bits separates 0.0 from -0.0 and lets a NaN equal itself, neither of which a float
// comparison does.
uint32_t bits(float f)
{
    return std::bit_cast<uint32_t>(f);
}

// Flattens the search's scalars into indices 0 to 26, followed by three entries for each of the
// eight directions. Floats go in as bits. The generator states are included because a step that
// drew a different number of random values must also count as a difference.
std::vector<int64_t> globals_now()
{
    std::vector<int64_t> g = {
        path_start_x, path_start_y, path_target_x, path_target_y, path_origin_x, path_origin_y,
        path_window, path_layer, path_current, path_last, path_first_open, bits(path_best_cost),
        path_best_node, path_found, path_exhausted, path_result_x, path_result_y, path_result_state,
        bits(path_result_cost), path_mode, path_goal_x, path_goal_y, path_h_dx, path_h_dy, bits(path_h),
        rand_state, rnd_position};
    for (int32_t k = 0; k < 8; ++k) {
        g.push_back(dir_dx[k]);
        g.push_back(dir_dy[k]);
        g.push_back(bits(dir_cost[k]));
    }
    return g;
}

// Runs parallel to the first 27 entries of globals_now. Higher indices have no name here and are
// reported as the direction table.
const char* const global_names[] = {
    "path_start_x", "path_start_y", "path_target_x", "path_target_y", "path_origin_x", "path_origin_y",
    "path_window", "path_layer", "path_current", "path_last", "path_first_open", "path_best_cost",
    "path_best_node", "path_found", "path_exhausted", "path_result_x", "path_result_y", "path_result_state",
    "path_result_cost", "path_mode", "path_goal_x", "path_goal_y", "path_h_dx", "path_h_dy", "path_h",
    "rand_state", "rnd_position"};

search_state capture()
{
    // The length follows the current path_window, so two snapshots can be compared element by
    // element only while the window stays the same.
    const int32_t n = node_span();
    search_state s;
    s.x.assign(node_x, node_x + n);
    s.y.assign(node_y, node_y + n);
    s.parent.assign(node_parent, node_parent + n);
    s.state.assign(node_state, node_state + n);
    s.cost.resize(n);
    for (int32_t i = 0; i < n; ++i) s.cost[i] = bits(node_cost[i]);
    s.grid.assign(path_grid, path_grid + grid_span());
    s.globals = globals_now();
    return s;
}

// Undoes a step by writing a snapshot back. Array entries beyond the captured spans are neither
// restored nor compared.
void restore(const search_state& s)
{
    std::copy(s.x.begin(), s.x.end(), node_x);
    std::copy(s.y.begin(), s.y.end(), node_y);
    std::copy(s.parent.begin(), s.parent.end(), node_parent);
    std::copy(s.state.begin(), s.state.end(), node_state);
    for (size_t i = 0; i < s.cost.size(); ++i) node_cost[i] = std::bit_cast<float>(s.cost[i]);
    std::copy(s.grid.begin(), s.grid.end(), path_grid);
    const std::vector<int64_t>& g = s.globals;
    // The first eleven globals are plain int32_t and go back through this table, whose order must
    // match indices 0 to 10. The rest need their own casts.
    int32_t* const ints[] = {&path_start_x, &path_start_y, &path_target_x, &path_target_y, &path_origin_x,
                             &path_origin_y, &path_window, &path_layer, &path_current, &path_last,
                             &path_first_open};
    for (int32_t k = 0; k < 11; ++k) *ints[k] = static_cast<int32_t>(g[k]);
    path_best_cost = std::bit_cast<float>(static_cast<uint32_t>(g[11]));
    path_best_node = static_cast<int32_t>(g[12]);
    path_found = static_cast<int8_t>(g[13]);
    path_exhausted = static_cast<int8_t>(g[14]);
    path_result_x = static_cast<int32_t>(g[15]);
    path_result_y = static_cast<int32_t>(g[16]);
    path_result_state = static_cast<int32_t>(g[17]);
    path_result_cost = std::bit_cast<float>(static_cast<uint32_t>(g[18]));
    path_mode = static_cast<int32_t>(g[19]);
    path_goal_x = static_cast<int32_t>(g[20]);
    path_goal_y = static_cast<int32_t>(g[21]);
    path_h_dx = static_cast<int32_t>(g[22]);
    path_h_dy = static_cast<int32_t>(g[23]);
    path_h = std::bit_cast<float>(static_cast<uint32_t>(g[24]));
    rand_state = static_cast<uint32_t>(g[25]);
    rnd_position = static_cast<uint32_t>(g[26]);
    // Direction k starts at index 27 + 3 * k, so the last one occupies 48, 49 and 50.
    for (int32_t k = 0; k < 8; ++k) {
        dir_dx[k] = static_cast<int32_t>(g[27 + 3 * k]);
        dir_dy[k] = static_cast<int32_t>(g[28 + 3 * k]);
        dir_cost[k] = std::bit_cast<float>(static_cast<uint32_t>(g[29 + 3 * k]));
    }
}

// The first difference, or the empty string.
template <typename T>
std::string first_difference(const char* what, const std::vector<T>& a, const std::vector<T>& b)
{
    // Walks by the length of a alone, so b must be at least as long.
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        std::ostringstream out;
        // The casts make int8_t values print as numbers; a stream would write them as characters.
        out << what << "[" << i << "]: plain " << static_cast<int64_t>(a[i]) << ", fast " << static_cast<int64_t>(b[i]);
        return out.str();
    }
    return {};
}

// Names the first mismatch, or returns an empty string. Globals are compared first, so a differing
// path_window is reported before arrays of unequal length could be indexed.
std::string difference(const search_state& plain, const search_state& fast)
{
    for (size_t k = 0; k < plain.globals.size(); ++k) {
        if (plain.globals[k] == fast.globals[k]) continue;
        std::ostringstream out;
        out << (k < std::size(global_names) ? global_names[k] : "direction table") << " (" << k << "): plain "
            << plain.globals[k] << ", fast " << fast.globals[k];
        return out.str();
    }
    std::string d = first_difference("node_x", plain.x, fast.x);
    if (d.empty()) d = first_difference("node_y", plain.y, fast.y);
    if (d.empty()) d = first_difference("node_parent", plain.parent, fast.parent);
    if (d.empty()) d = first_difference("node_state", plain.state, fast.state);
    if (d.empty()) d = first_difference("node_cost bits", plain.cost, fast.cost);
    if (d.empty()) d = first_difference("path_grid", plain.grid, fast.grid);
    return d;
}

// What a case does to its search between begin and the end, one call at a time.
enum class call_kind { best_first, weighted, breadth_first, block_all_units, drop_corner_rule };

// The budget matters to the three stepping kinds; the two kinds that change the search ignore it.
struct call {
    call_kind kind;
    int32_t budget;
};

// One generated search. The seed drives the random choices of positions, terrain and units, so a
// printed description is enough to find the case again.
struct grid_case {
    uint32_t seed;
    int32_t w;
    int32_t density;         // percent of obstacle cells
    int32_t terrain;         // 0 open land, 1 dungeon floor, 2 the weighted step's codes
    int32_t unit_number;
    int32_t mode;
    int32_t order;
    int32_t start_kind;      // 0 centre, 1 low map edge, 2 high map edge, 3 on the ring, 4 outside the window
    int32_t target_kind;     // 0 near, 1 anywhere, 2 on the ring, 3 outside, 4 the start, 5 clamped
    std::vector<call> calls;
};

std::string describe(const grid_case& c)
{
    std::ostringstream out;
    out << "seed " << c.seed << " w " << c.w << " density " << c.density << " terrain " << c.terrain << " units "
        << c.unit_number << " mode " << c.mode << " order " << c.order << " start " << c.start_kind << " target "
        << c.target_kind;
    return out.str();
}

// Performs one call, with plain choosing between the reference and the real step. Just the
// best-first and weighted kinds have two versions; the others run the same code on both sides.
// Kinds that are not steps leave result as it was.
void do_call(const call& k, bool plain, int32_t& result)
{
    switch (k.kind) {
    case call_kind::best_first:
        result = plain ? test::reference_step_path_search(k.budget) : step_path_search(k.budget);
        break;
    case call_kind::weighted:
        result = plain ? test::reference_step_path_search_weighted(k.budget) : step_path_search_weighted(k.budget);
        break;
    case call_kind::breadth_first: result = step_path_search_bfs(k.budget); break;
    case call_kind::block_all_units: block_all_unit_cells(); break;
    case call_kind::drop_corner_rule: set_path_direction_order(9); break;
    }
}

// Runs the call the plain way and the real way from the same state; false on a difference.
bool same_after_call(const call& k, const std::string& label)
{
    // Both versions must start from the same state, so it is saved before the plain one runs and
    // put back before the real one. Afterwards the live state is the real step's, and the next
    // call continues from it.
    const search_state before = capture();
    int32_t plain_result = 0, fast_result = 0;
    do_call(k, true, plain_result);
    const search_state plain = capture();
    restore(before);
    do_call(k, false, fast_result);
    const search_state fast = capture();
    EXPECT_EQ(plain_result, fast_result) << label;
    const std::string d = difference(plain, fast);
    EXPECT_TRUE(d.empty()) << label << ": " << d;
    // The expectations do not stop the test, so the caller needs this result to give up on the
    // case.
    return d.empty() && plain_result == fast_result;
}

// Fixture that runs generated cases on the real world arrays. It keeps copies of one map layer,
// the units and both cost tables, and returns them after the test; between the cases of one test
// nothing is restored.
class PathSearchReferenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Layers follow one another in the map, so the first cell of the next layer serves as the
        // end of this one.
        saved_layer_.assign(map + cell_index(0, 0, case_layer), map + cell_index(0, 0, case_layer + 1));
        saved_units_.assign(units, units + unit_count);
        saved_extra_.assign(cell_extra_cost, cell_extra_cost + cell_extra_cost_entries);
        saved_move_.assign(move_cost, move_cost + move_cost_entries);
        // Called after the copies are taken, so TearDown also undoes whatever it changes in those
        // arrays.
        init_cell_tables();
    }
    void TearDown() override
    {
        std::copy(saved_layer_.begin(), saved_layer_.end(), map + cell_index(0, 0, case_layer));
        std::copy(saved_units_.begin(), saved_units_.end(), units);
        std::copy(saved_extra_.begin(), saved_extra_.end(), cell_extra_cost);
        std::copy(saved_move_.begin(), saved_move_.end(), move_cost);
        path_goal_x = path_goal_y = 0;
    }

    // Runs the case on both steps; returns the plain search's last path_found.
    int32_t run(const grid_case& c);

    test::world_tables_scope world;
    std::vector<uint8_t> saved_layer_;
    std::vector<unit> saved_units_;
    std::vector<int32_t> saved_extra_, saved_move_;
};

// Builds the world for a case, begins the search and compares both steps after each call. The
// order of the random draws is part of the case: an added or moved draw changes everything
// generated after it.
int32_t PathSearchReferenceTest::run(const grid_case& c)
{
    std::mt19937 gen(c.seed);
    // Returns 0 to n - 1. A zero n would divide by zero, so callers must pass at least 1.
    auto below = [&](uint32_t n) { return static_cast<int32_t>(gen() % n); };
    const int32_t w = c.w;

    // The start, and the window origin that begin will choose.
    int32_t sx = 0, sy = 0, ox = 0, oy = 0;
    // Start kinds 3 and 4 depend on where the window lies, so the test picks the origin itself and
    // passes it in. For the others it has to predict what begin_path_search chooses.
    bool at_origin = false;
    switch (c.start_kind) {
    case 0: sx = 300 + below(300); sy = 300 + below(300); break;
    case 1: sx = below(3) - 1; sy = 10 + below(200); break;
    case 2: sx = 10 + below(200); sy = MAP_H - 1 - below(2); break;
    case 3:
    case 4:
        at_origin = true;
        ox = 200 + below(100);
        oy = 200 + below(100);
        // Kind 3 starts on the window's first column, kind 4 one or two columns to its left. The
        // row stays between the corners.
        sx = ox + (c.start_kind == 3 ? 0 : -1 - below(2));
        sy = oy + 1 + below(std::max(1, w - 2));
        break;
    }
    // Starts at the map's edge are moved one cell inwards, so a drawn sx of -1, 0 or 1 becomes 1.
    const int32_t csx = std::clamp(sx, 1, MAP_W - 2);
    const int32_t csy = std::clamp(sy, 1, MAP_H - 2);
    if (!at_origin) {
        // The window is centred on the clamped start and then pushed back onto the map. With w 16
        // and a start at x 1, 1 - 8 = -7 becomes 0; near the high edge the origin stops at MAP_W -
        // 17.
        ox = std::clamp(csx - w / 2, 0, MAP_W - w - 1);
        oy = std::clamp(csy - w / 2, 0, MAP_H - w - 1);
    }

    int32_t tx = 0, ty = 0;
    switch (c.target_kind) {
    // Up to seven cells away on each axis. In a small window this can also fall outside, and it
    // can be the start itself.
    case 0: tx = csx + below(15) - 7; ty = csy + below(15) - 7; break;
    case 1: tx = ox + below(w); ty = oy + below(w); break;
    case 2: {
        // side picks one of the window's four edges and along the place on it.
        const int32_t along = below(w), side = below(4);
        tx = ox + (side == 0 ? 0 : side == 1 ? w - 1 : along);
        ty = oy + (side == 2 ? 0 : side == 3 ? w - 1 : along);
        break;
    }
    case 3: tx = ox + w + below(5); ty = oy + below(w); break;
    case 4: tx = csx; ty = csy; break;
    case 5: tx = below(2) == 0 ? -3 : MAP_W + 4; ty = csy; break;
    }

    // The terrain over the window and its rim.
    const int32_t x0 = std::max(0, ox - 1), y0 = std::max(0, oy - 1);
    // The far limits are one past the window's last column and row, so its neighbours there are
    // defined too. Cells farther out keep what earlier cases left.
    const int32_t x1 = std::min(MAP_W - 1, ox + w), y1 = std::min(MAP_H - 1, oy + w);
    static const uint8_t land_obstacles[] = {code_mountain, code_high_mountain, code_bush_forest, code_hills,
                                             code_water};
    static const uint8_t dungeon_obstacles[] = {code_wall, code_mountain, code_empty, code_door};
    // Code 3 is listed twice and so comes up in two of eight draws. It is also the base code of
    // this terrain, where a density of 100 draws every cell from this list.
    static const uint8_t weighted_codes[] = {0, 3, 3, 5, code_plain_land, 31, code_mountain, code_floor};
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            uint8_t code = c.terrain == 1 ? code_floor : code_plain_land;
            if (c.terrain == 2)
                code = below(100) < c.density ? weighted_codes[below(8)] : 3;
            else if (below(100) < c.density)
                code = c.terrain == 0 ? land_obstacles[below(5)] : dungeon_obstacles[below(4)];
            map[cell_index(x, y, case_layer)] = code;
        }
    }
    if (c.terrain == 2) {
        // Extra costs run from -2 to 10, so steps cheaper than the base are covered. Entries 0 and
        // 11 are drawn again with ranges of their own, 0 to 2 and 0 to 19. Later cases with
        // another terrain keep these values.
        for (int32_t k = 0; k < cell_extra_cost_entries; ++k) cell_extra_cost[k] = below(13) - 2;
        cell_extra_cost[0] = below(3);
        cell_extra_cost[11] = below(20);
    }

    // Units in and around the window, some stepping, some not blocking.
    std::memset(units, 0, sizeof(unit) * unit_count);
    for (int32_t k = 0; k < c.unit_number; ++k) {
        // The same record can be drawn twice, so unit_number is an upper limit on the units
        // placed.
        unit& u = units[below(unit_count)];
        u.in_use = below(5) == 0 ? 0 : 1;
        u.present = below(6) == 0 ? 0 : 1;
        u.state = below(7) == 0 ? 2 : 1;
        // Positions reach one cell beyond the window on each side, where the map allows it.
        u.x = static_cast<uint16_t>(std::clamp(ox - 1 + below(w + 2), 0, MAP_W - 1));
        u.y = static_cast<uint16_t>(std::clamp(oy - 1 + below(w + 2), 0, MAP_H - 1));
        u.layer = static_cast<uint16_t>(below(3));
        if (below(3) == 0) {
            u.stepping = 1;
            // The next cell is within one step on each axis. At coordinate 0 a step of -1 wraps to
            // 65535.
            u.next_x = static_cast<uint16_t>(u.x + below(3) - 1);
            u.next_y = static_cast<uint16_t>(u.y + below(3) - 1);
        }
    }
    // In about half the cases that have units, one stands on the target itself. Record 1 is
    // emptied first because the loop above may have filled it, perhaps with a step under way.
    if (c.unit_number > 0 && below(2) == 0) {
        units[1] = {};
        units[1].in_use = units[1].present = units[1].state = 1;
        units[1].x = static_cast<uint16_t>(std::clamp(tx, 0, MAP_W - 1));
        units[1].y = static_cast<uint16_t>(std::clamp(ty, 0, MAP_H - 1));
    }

    // Seeds the program's own generator, whose state is part of each snapshot and is separate from
    // gen.
    srand(c.seed);
    if (at_origin)
        begin_path_search_at(c.mode, ox, oy, sx, sy, tx, ty, case_layer, w);
    else
        begin_path_search(c.mode, sx, sy, tx, ty, case_layer, w);
    set_path_direction_order(c.order);
    // If the prediction were wrong, the terrain and units would surround some other window and the
    // case would test little.
    EXPECT_EQ(path_origin_x, ox) << describe(c);
    EXPECT_EQ(path_origin_y, oy) << describe(c);

    for (size_t k = 0; k < c.calls.size(); ++k)
        if (!same_after_call(c.calls[k], describe(c) + " call " + std::to_string(k))) break;
    // After matching calls both versions hold the same value, so it speaks for either.
    return path_found;
}

// Budgets from none to the walk order's, whole or split over several calls.
std::vector<call> budget_plan(int32_t plan, call_kind kind)
{
    // The plans include a call with no budget, uneven splits that interrupt the search partway,
    // and further calls after a large budget, when the search may already have ended.
    switch (plan % 6) {
    case 0: return {{kind, 65536}};
    case 1: return {{kind, 0}, {kind, 1}, {kind, 2}, {kind, 5}, {kind, 300}, {kind, 65536}};
    case 2: return {{kind, 1024}, {kind, 1024}};
    case 3: return {{kind, 7}, {kind, 7}, {kind, 7}, {kind, 7}, {kind, 4000}};
    case 4: return {{kind, 60}, {kind, 65536}, {kind, 65536}};
    default: return {{kind, 3}, {kind, 20000}, {kind, 1}};
    }
}

TEST_F(PathSearchReferenceTest, BestFirstAgreesWithThePlainStepAfterEveryCall)
{
    const int32_t windows[] = {3, 4, 5, 7, 16, 32, 33, 64, 100, 256};
    const int32_t densities[] = {0, 5, 20, 40, 60};
    // Near targets fill three of the eight places, which keeps enough searches successful for the
    // count at the end.
    const int32_t target_kinds[] = {0, 1, 0, 2, 0, 3, 4, 5};
    int32_t found = 0, not_found = 0, k = 0;
    for (int32_t w : windows) {
        // Large windows cost more per case and get fewer: seven sizes at 90, two at 45 and one at
        // 18 make 738 cases.
        const int32_t per_window = w >= 256 ? 18 : w >= 64 ? 45 : 90;
        for (int32_t i = 0; i < per_window; ++i, ++k) {
            grid_case c;
            c.seed = 1000u + static_cast<uint32_t>(k);
            c.w = w;
            // The fields advance at different rates so that their values combine in many ways. Ten
            // successive i cover all pairs of density and the two terrains.
            c.density = densities[i % 5];
            c.terrain = (i / 5) % 2;
            c.unit_number = (i % 3) * 20;
            c.mode = k % 5;
            // Uses orders 0 to 7 and 9; a remainder of 8 is turned into 9.
            c.order = k % 9 == 8 ? 9 : k % 9;
            c.start_kind = (k / 3) % 5;
            c.target_kind = target_kinds[(k / 2) % 8];
            c.calls = budget_plan(k / 7, call_kind::best_first);
            if (run(c) == path_reached)
                ++found;
            else
                ++not_found;
            // One failing case ends the test, which keeps the report to its first difference.
            if (HasFailure()) return;
        }
    }
    // The table covers both ends of a search.
    EXPECT_GT(found, k / 10);
    EXPECT_GT(not_found, k / 10);
}

// Runs 240 cases, all on the weighted terrain. Densities go up to 100, so cells with unusual costs
// range from none to nearly all. Seeds start at 5000 and do not overlap those of the other tables.
TEST_F(PathSearchReferenceTest, WeightedAgreesWithThePlainStepAfterEveryCall)
{
    const int32_t windows[] = {3, 5, 16, 33, 64, 256};
    const int32_t densities[] = {0, 30, 60, 90, 100};
    int32_t k = 0;
    for (int32_t w : windows) {
        for (int32_t i = 0; i < 40; ++i, ++k) {
            grid_case c;
            c.seed = 5000u + static_cast<uint32_t>(k);
            c.w = w;
            c.density = densities[i % 5];
            c.terrain = 2;
            c.unit_number = (i % 2) * 30;
            c.mode = k % 5;
            c.order = k % 9 == 8 ? 9 : k % 9;
            c.start_kind = (k / 3) % 5;
            c.target_kind = (k / 2) % 6;
            c.calls = budget_plan(k, call_kind::weighted);
            run(c);
            if (HasFailure()) return;
        }
    }
}

// Calls that change what a closed node could push between step calls: the
// fixed point of one call is no promise for the next.
TEST_F(PathSearchReferenceTest, StepsAgreeWhenTheSearchIsChangedBetweenCalls)
{
    // Each plan puts a change of rules, of blocked cells or of stepping method between steps. A
    // step that trusted a conclusion from an earlier call would then part from the plain one.
    const std::vector<call> plans[] = {
        {{call_kind::best_first, 65536}, {call_kind::drop_corner_rule, 0}, {call_kind::best_first, 65536}},
        {{call_kind::best_first, 40}, {call_kind::block_all_units, 0}, {call_kind::best_first, 65536}},
        {{call_kind::breadth_first, 65536}, {call_kind::best_first, 100}, {call_kind::best_first, 65536}},
        {{call_kind::best_first, 65536}, {call_kind::weighted, 500}, {call_kind::best_first, 65536}},
        {{call_kind::breadth_first, 30}, {call_kind::weighted, 65536}, {call_kind::breadth_first, 65536},
         {call_kind::weighted, 65536}},
    };
    int32_t k = 0;
    for (int32_t w : {5, 16, 32, 64}) {
        for (int32_t i = 0; i < 25; ++i, ++k) {
            grid_case c;
            c.seed = 9000u + static_cast<uint32_t>(k);
            c.w = w;
            c.density = (i % 4) * 15;
            c.terrain = i % 3;
            c.unit_number = 40;
            c.mode = k % 4;
            c.order = k % 8;
            c.start_kind = k % 2 == 0 ? 0 : 4;
            c.target_kind = (k / 2) % 4;
            // Five plans over 100 cases give each plan 20 runs, and five for each window size.
            c.calls = plans[k % 5];
            run(c);
            if (HasFailure()) return;
        }
    }
}

// After a breadth-first search ran dry, path_current is one past the last node:
// the next best-first round expands that stale node, whose push overwrites it.
TEST_F(PathSearchReferenceTest, StepsAgreeFromTheNodePastTheLastOne)
{
    // This test does not go through run, so it has to empty the unit records itself; a unit left
    // in the window could alter the search.
    std::memset(units, 0, sizeof(unit) * unit_count);
    for (int32_t y = 0; y <= 20; ++y)
        for (int32_t x = 0; x <= 20; ++x) map[cell_index(x, y, case_layer)] = code_plain_land;
    // The start walled in by empty cells, which the breadth-first step never enters.
    for (int32_t y = 4; y <= 6; ++y)
        for (int32_t x = 0; x <= 2; ++x) map[cell_index(x, y, case_layer)] = code_empty;
    // Reopens the middle of the 3 by 3 block, leaving the start at 1,5 with eight empty
    // neighbours.
    map[cell_index(1, 5, case_layer)] = code_plain_land;
    // A budget of 1 compares the stale node's round by itself, 2 adds the round after it, and the
    // large one runs on from there. Each budget begins a fresh search.
    for (int32_t budget : {1, 2, 65536}) {
        begin_path_search(3, 1, 5, 12, 12, case_layer, 16);
        ASSERT_EQ(path_origin_x, 0);
        set_path_direction_order(0);
        ASSERT_EQ(step_path_search_bfs(10), step_exhausted);
        // The condition this test exists for. It is asserted because without it the comparison
        // below would pass without covering the stale node.
        ASSERT_EQ(path_current, path_last + 1);
        ASSERT_TRUE(same_after_call({call_kind::best_first, budget}, "budget " + std::to_string(budget)));
    }
}

}  // namespace
}  // namespace wyrmhold

