// The path search's breadth-first and weighted steps, the heuristic push, the
// second selection pair, the begin at a given origin and the blocking of every record.
#include "tests/support/world_tables.h"
#include "units/path_search.h"
#include "units/path_variants.h"
#include "world/dimensions.h"
#include "world/map.h"
#include "world/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace wyrmhold {
namespace {

// Runs the alternative step, push and selection functions over the same global nodes, grid and
// marks that the best-first search uses. A test begins a search, fixes the direction order where
// the result depends on it, then either lets a step function run or calls single push and pick
// functions by hand. The fixture also zeroes the extra cost table and the goal coordinates, which
// the weighted step and the heuristic push read. Because a begin does not reset those, a test may
// set them before or after it.
void lay(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t layer, uint8_t code)
{
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) map[cell_index(x, y, layer)] = code;
}

int8_t grid_of(int32_t x, int32_t y)
{
    return path_grid[path_grid_index(x, y)];
}

void place_unit(int32_t i, int32_t x, int32_t y)
{
    unit& u = units[i];
    u.in_use = 1;
    u.present = 1;
    u.state = 1;
    u.x = static_cast<uint16_t>(x);
    u.y = static_cast<uint16_t>(y);
}

class PathVariantsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(units, 0, sizeof(unit) * unit_count);
        lay(0, 0, 300, 300, 0, code_plain_land);
        // Copied before the table is zeroed, so that TearDown can put the original costs back for
        // whichever test runs next.
        saved_extra_.assign(cell_extra_cost, cell_extra_cost + cell_extra_cost_entries);
        std::memset(cell_extra_cost, 0, sizeof(int32_t) * cell_extra_cost_entries);
        init_cell_tables();
        path_goal_x = 0;
        path_goal_y = 0;
    }
    void TearDown() override
    {
        std::copy(saved_extra_.begin(), saved_extra_.end(), cell_extra_cost);
        path_goal_x = 0;
        path_goal_y = 0;
    }
    test::world_tables_scope world;
    std::vector<int32_t> saved_extra_;
};

// The reader counts the links between the target and the first step, so a target beside the start
// gives 0 links but is one step away.
int32_t route_steps()
{
    return copy_path_first_step_to_result() + 1;
}

TEST_F(PathVariantsTest, BreadthFirstFindsTheFewestStepsThroughAnyCodeButEmpty)
{
    // A band of mountains, high mountains and bush forest that the best-first step cannot cross.
    lay(105, 80, 105, 120, 0, code_mountain);
    lay(106, 80, 106, 120, 0, code_high_mountain);
    lay(107, 80, 107, 120, 0, code_bush_forest);
    lay(100, 95, 100, 95, 0, code_floor);   // no corner rule: floor beside a diagonal is fine
    for (int32_t m = 0; m < 8; ++m) {
        // Going round the band would mean climbing to y = 79, at least 21 steps. A count of 12
        // therefore proves that the route went through it, with a diagonal counted as one step.
        begin_path_search(1, 100, 100, 112, 103, 0, 64);
        set_path_direction_order(m);
        const int32_t r = step_path_search_bfs(100000);
        EXPECT_TRUE(r == 1 || r == 2) << m;
        ASSERT_EQ(path_found, 1) << m;
        EXPECT_EQ(route_steps(), 12) << m;   // the larger of 12 and 3
    }
}

TEST_F(PathVariantsTest, BreadthFirstExpandsInPushOrder)
{
    // In order 0, node 2 is a diagonal at 2.4142 and node 3 is orthogonal at 2.0. Expanding node 2
    // before node 3 shows that cost plays no part in the choice.
    begin_path_search(1, 100, 100, 140, 140, 0, 64);
    set_path_direction_order(0);
    step_path_search_bfs(3);
    // The start, then nodes 1 and 2 whatever their cost.
    EXPECT_EQ(node_state[0], 9);
    EXPECT_EQ(node_state[1], 9);
    EXPECT_EQ(node_state[2], 9);
    EXPECT_EQ(node_state[3], 0);
    EXPECT_EQ(path_current, 3);
    EXPECT_EQ(path_first_open, 3);
}

TEST_F(PathVariantsTest, BreadthFirstNeverEntersEmptyCellsAndEndsWhenAllIsExpanded)
{
    lay(90, 90, 110, 110, 0, code_empty);
    lay(98, 98, 102, 102, 0, code_mountain);   // an island of mountains in empty cells
    begin_path_search(1, 100, 100, 120, 100, 0, 64);
    int32_t r = 0;
    // State carries over between calls, so ten expansions at a time continue one search. The
    // island has 5 x 5 cells, making 25 nodes with the start, more than two calls can expand.
    for (int call = 0; call < 10 && r == 0; ++call) r = step_path_search_bfs(10);
    // Exhaustion without a find gives 3, as opposed to 2 when the target was found as well.
    EXPECT_EQ(r, 3);
    EXPECT_EQ(path_exhausted, 1);
    EXPECT_EQ(path_found, 0);
    EXPECT_EQ(path_last, 24);
    for (int32_t i = 0; i <= path_last; ++i) {
        EXPECT_LE(std::abs(node_x[i] - 100), 2);
        EXPECT_LE(std::abs(node_y[i] - 100), 2);
    }
}

TEST_F(PathVariantsTest, WeightedStopsAfterTheFirstExpansionOffTheStartsKind)
{
    for (uint8_t code : {code_plain_land, code_floor, uint8_t(5)}) {
        lay(90, 90, 110, 110, 0, code);
        begin_path_search(1, 100, 100, 120, 100, 0, 32);
        set_path_direction_order(0);
        // Far less than the budget of 100 is used. Result 4 with path_found 2 marks this stop,
        // while 4 with path_found 3 belongs to a start that equals its target.
        EXPECT_EQ(step_path_search_weighted(100), 4) << int(code);
        EXPECT_EQ(path_found, 2);
        EXPECT_EQ(node_state[0], 9);
        EXPECT_EQ(grid_of(100, 100), 9);
        // Out of codes 1 to 9 the diagonals need cheap side cells, and none costs 4 or less.
        EXPECT_EQ(path_last, code == 5 ? 4 : 8) << int(code);
    }
    // From a start of code 3 the search goes on to the first node picked, and stops there.
    lay(90, 90, 110, 110, 0, code_plain_land);
    // Just the start cell is changed to 3. Its expansion does not stop the search, but the next
    // node picked lies on plain land, so that expansion does.
    map[cell_index(100, 100, 0)] = 3;
    begin_path_search(1, 100, 100, 120, 100, 0, 32);
    set_path_direction_order(0);
    EXPECT_EQ(step_path_search_weighted(100), 4);
    EXPECT_EQ(path_found, 2);
    EXPECT_EQ(node_state[path_current], 9);
    EXPECT_NE(path_current, 0);
}

TEST_F(PathVariantsTest, WeightedStartThatPushesNothingSpendsTheBudget)
{
    lay(90, 90, 110, 110, 0, 3);
    lay(99, 99, 101, 101, 0, code_empty);
    map[cell_index(100, 100, 0)] = code_empty;
    begin_path_search(1, 100, 100, 120, 100, 0, 32);
    // Where nothing could be pushed, the call returns 0 and path_found stays 0, so the stop seen
    // in the test above is not reported. A further call gives the same answer.
    EXPECT_EQ(step_path_search_weighted(50), 0);
    EXPECT_EQ(path_last, 0);
    EXPECT_EQ(path_found, 0);
    EXPECT_EQ(step_path_search_weighted(50), 0);
}

TEST_F(PathVariantsTest, WeightedEntersUnitCellsAtTheirExtraCostButNotSteppingOnes)
{
    map[cell_index(100, 100, 0)] = 3;   // a start of code 3 goes on past its expansion
    // The table is indexed by grid mark: entry 0 is for a free cell and entry 11 for a cell with a
    // unit on it.
    cell_extra_cost[0] = 2;
    cell_extra_cost[11] = 40;
    place_unit(1, 101, 100);              // east of the start
    place_unit(2, 90, 91);                // stepping into the cell west of the start
    units[2].stepping = 1;
    units[2].next_x = 99;
    units[2].next_y = 100;
    begin_path_search(0, 100, 100, 120, 100, 0, 32);
    set_path_direction_order(4);          // (1, 0) first, then round
    step_path_search_weighted(1);
    // Code 3 has the corner rule, which no side cell passes: the orthogonal
    // neighbours but the stepping unit's next cell.
    ASSERT_EQ(path_last, 3);
    EXPECT_EQ(node_x[1], 101);
    EXPECT_EQ(node_y[1], 100);
    // Parent cost 1.0, step 1.0 and extra 40.0 give 42.0, against 4.0 for a free neighbour. A unit
    // makes a cell dear but not closed, whereas the 10 of a stepping unit's next cell keeps it
    // out.
    EXPECT_EQ(node_cost[1], 1.0f + 1.0f + 40.0f);
    EXPECT_EQ(node_x[2], 100);
    EXPECT_EQ(node_y[2], 101);
    EXPECT_EQ(node_cost[2], 1.0f + 1.0f + 2.0f);
    EXPECT_EQ(grid_of(101, 100), 1);
    EXPECT_EQ(grid_of(99, 100), 10);
    for (int32_t i = 1; i <= path_last; ++i) EXPECT_FALSE(node_x[i] == 99 && node_y[i] == 100);

    // From a start of code 40 the diagonals go untested, at the diagonal step cost.
    map[cell_index(100, 100, 0)] = code_village;
    // A new begin is needed because the first expansion turned the unit's 11 into a 1; mode 0 then
    // marks the units afresh. Seven pushes are the eight neighbours less the cell marked 10.
    begin_path_search(0, 100, 100, 120, 100, 0, 32);
    set_path_direction_order(4);
    step_path_search_weighted(1);
    ASSERT_EQ(path_last, 7);
    EXPECT_EQ(node_x[2], 101);
    EXPECT_EQ(node_y[2], 101);
    EXPECT_EQ(node_cost[2], (1.0f + 1.4142f) + 2.0f);
}

TEST_F(PathVariantsTest, WeightedFindsAnAdjacentTargetBeforeStopping)
{
    lay(90, 90, 110, 110, 0, 3);
    // The target is plain land, where an expansion would stop the search with path_found 2. The
    // test fixes that reaching the target is noticed first and gives path_found 1.
    map[cell_index(101, 100, 0)] = code_plain_land;
    begin_path_search(1, 100, 100, 101, 100, 0, 32);
    const int32_t r = step_path_search_weighted(10);
    EXPECT_TRUE(r == 1 || r == 2);
    EXPECT_EQ(path_found, 1);
    EXPECT_EQ(copy_path_first_step_to_result(), 0);
    EXPECT_EQ(path_result_x, 101);
}

TEST_F(PathVariantsTest, HeuristicTermFollowsTheSignedDifferencesFromTheGoal)
{
    struct h_case {
        int32_t gx, gy, cx, cy;
        float term;
    };
    // The term is 8 - 8 / (dx + dy), with the differences taken from the node being expanded. For
    // (3, 1) that is 8 - 8 / 4 = 6, for (-2, -1) it is 8 + 8 / 3, and for (1, 0) it is 0. A
    // negative sum thus raises the cost above 8.
    const h_case cases[] = {
        {0, 0, 3, 1, 6.0f},
        {100, 100, 98, 99, 8.0f - 8.0f / -3.0f},
        {10, 20, 14, 20, 6.0f},
        {0, 5, 1, 5, 0.0f},
    };
    for (const h_case& c : cases) {
        begin_path_search(3, c.cx, c.cy, c.cx + 10, c.cy + 10, 0, 16);
        path_goal_x = c.gx;
        path_goal_y = c.gy;
        cell_extra_cost[0] = 3;
        // Changed from the usual 1.0 so that the parent's share is visible in the sum. The new
        // cost is parent, term and extra cost; no 1.0 or 1.4142 for the step is added.
        node_cost[0] = 1.5f;
        add_path_node_heuristic(0);
        EXPECT_EQ(path_h_dx, c.cx - c.gx);
        EXPECT_EQ(path_h_dy, c.cy - c.gy);
        EXPECT_EQ(path_h, c.term);
        EXPECT_EQ(node_cost[1], (1.5f + c.term) + 3.0f);
        EXPECT_EQ(node_parent[1], 0);
        EXPECT_EQ(grid_of(node_x[1], node_y[1]), 1);
    }
}

TEST_F(PathVariantsTest, HeuristicAtZeroSumCostsMinusInfinityAndIsChosenFirst)
{
    path_goal_x = 103;
    path_goal_y = 97;
    begin_path_search(3, 100, 100, 110, 110, 0, 16);   // differences -3 and 3
    set_path_direction_order(0);
    add_path_node(1);
    add_path_node_heuristic(2);
    // The differences add up to 0, so 8 / 0 is infinite in floating point and the term becomes
    // minus infinity. Adding the parent's cost does not change that, and both selection pairs then
    // prefer this node even to the start at 1.0.
    EXPECT_EQ(node_cost[2], -std::numeric_limits<float>::infinity());
    select_best_open_node();
    EXPECT_EQ(path_best_node, 2);
    find_min_open_cost();
    EXPECT_EQ(pick_next_node_at_best_cost(), 2);
}

TEST_F(PathVariantsTest, MinimumCostPairPicksTheEarliestOfEqualCosts)
{
    begin_path_search(3, 100, 100, 110, 110, 0, 16);
    // This pick looks for a node whose cost equals path_best_cost, so find_min_open_cost must run
    // first. No node costs 0.0 here, and the answer is path_last + 1, the sign of exhaustion.
    EXPECT_EQ(pick_next_node_at_best_cost(), 1);   // straight after a begin the best cost is 0.0
    set_path_direction_order(0);
    add_path_node(0);   // cost 2.0
    add_path_node(1);   // cost 2.4142
    add_path_node(2);   // cost 2.0
    // Pushing does not close the parent. Left open, the start at 1.0 would be the minimum.
    node_state[0] = 9;
    find_min_open_cost();
    EXPECT_EQ(path_best_cost, 2.0f);
    EXPECT_EQ(pick_next_node_at_best_cost(), 1);
    EXPECT_EQ(path_first_open, 1);
    select_best_open_node();
    EXPECT_EQ(path_best_node, 3);   // the other pair takes the later one
    // Nothing at or below 8.0: the pair reports exhaustion.
    for (int32_t i = 1; i <= 3; ++i) node_cost[i] = 9.0f;
    find_min_open_cost();
    EXPECT_EQ(path_best_cost, 8.0f);
    EXPECT_EQ(pick_next_node_at_best_cost(), 4);
    node_state[1] = 9;
    // The first open mark advances past the closed node 1 even though this pick finds no node at
    // the best cost.
    pick_next_node_at_best_cost();
    EXPECT_EQ(path_first_open, 2);
}

TEST_F(PathVariantsTest, FifoPickLeavesTheFirstOpenMarkWhenNothingIsOpen)
{
    begin_path_search(3, 100, 100, 110, 110, 0, 16);
    add_path_node(0);
    add_path_node(1);
    node_state[0] = 9;
    EXPECT_EQ(pick_next_node_fifo(), 1);
    EXPECT_EQ(path_first_open, 1);
    node_state[1] = 9;
    node_state[2] = 9;
    // With nodes 0 to 2 closed the answer is path_last + 1, which is 3, and not a usable node.
    EXPECT_EQ(pick_next_node_fifo(), 3);
    EXPECT_EQ(path_first_open, 1);
}

TEST_F(PathVariantsTest, BeginAtTakesTheGivenOriginClamped)
{
    struct origin_case {
        int32_t ox, oy, w, want_ox, want_oy;
    };
    // The origin is held to 0..1023 - w, so for a window of 64 both 1000 and 990 become 959. The
    // start is kept at 60 even where it then lies outside the window.
    const origin_case cases[] = {
        {40, 50, 64, 40, 50}, {-3, -9, 64, 0, 0}, {1000, 990, 64, 959, 959}, {5, 700, 256, 5, 700}};
    for (const origin_case& c : cases) {
        EXPECT_EQ(begin_path_search_at(1, c.ox, c.oy, 60, 60, 70, 70, 0, c.w), 0);
        EXPECT_EQ(path_origin_x, c.want_ox);
        EXPECT_EQ(path_origin_y, c.want_oy);
        EXPECT_EQ(path_start_x, 60);
        EXPECT_EQ(path_target_x, 70);
    }
    begin_path_search_at(1, 50, 50, 60, 60, 64, 62, 0, 32);
    set_path_direction_order(0);
    EXPECT_EQ(grid_of(50, 50), 1);
    EXPECT_EQ(grid_of(81, 60), 1);
    EXPECT_EQ(grid_of(60, 60), 0);
    step_path_search(100000);
    EXPECT_EQ(path_found, 1);
}

TEST_F(PathVariantsTest, BeginAtWithTheStartOutsideTheWindowWritesNoGridCell)
{
    lay(0, 0, 300, 300, 0, code_plain_land);
    // Fills the grid with a value the search does not write, so that clearing the mark of a start
    // outside the window would be noticed if it landed in the cells checked.
    std::memset(path_grid, 0x44, static_cast<size_t>(MAP_W) * MAP_H);
    // Window 10..25; the start lies beyond its last row and column.
    begin_path_search_at(1, 10, 10, 40, 40, 50, 50, 0, 16);
    for (int32_t i = 16 * 16; i < 16 * 16 + 4096; ++i) ASSERT_EQ(path_grid[i], 0x44) << i;
    EXPECT_EQ(step_path_search(20), 0);
    EXPECT_EQ(path_last, 0);
    for (int32_t i = 16 * 16; i < 16 * 16 + 4096; ++i) ASSERT_EQ(path_grid[i], 0x44) << i;
}

TEST_F(PathVariantsTest, BlockingEveryRecordMarksRecordsNotInUse)
{
    // Mode 3 leaves the grid without unit marks, so those found below come from the blocking call.
    begin_path_search(3, 100, 100, 110, 110, 0, 16);
    units[0].x = 95;
    units[0].y = 96;
    units[8399].x = 97;
    units[8399].y = 98;
    units[8399].layer = 33;
    units[17].x = 92;    // on the ring
    units[17].y = 99;
    units[18].x = 96;
    units[18].y = 96;
    units[18].stepping = 1;
    units[18].next_x = 97;
    units[18].next_y = 97;
    // Here in_use, present, state and layer are ignored and the ring is still respected. The next
    // cell of a stepping record gets no mark, unlike in a begin. Untouched records sit at (0, 0),
    // outside this window.
    block_all_unit_cells();
    EXPECT_EQ(grid_of(95, 96), 11);
    EXPECT_EQ(grid_of(97, 98), 11);
    EXPECT_EQ(grid_of(92, 99), 1);
    EXPECT_EQ(grid_of(96, 96), 11);
    EXPECT_EQ(grid_of(97, 97), 0);
}

}  // namespace
}  // namespace wyrmhold
