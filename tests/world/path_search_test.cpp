// The best-first path search over windows of the 1024 x 1024 world.
#include "base/rand.h"
#include "tests/support/world_tables.h"
#include "units/path_search.h"
#include "world/dimensions.h"
#include "world/map.h"
#include "world/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

namespace wyrmhold {
namespace {

// Paints map cells and unit records, runs the best-first search on them and compares its globals
// with expected values. A begin call sets the start, target, window, grid marks and node 0;
// step_path_search then expands nodes within a budget, and the copy or mark calls read the
// finished chain back through node_parent. Map, units, grid and nodes are globals shared by these
// calls, so a test must paint the map and place units before it begins a search. A begin also
// draws a direction order, so a test that needs a fixed one sets it afterwards.
void lay(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t layer, uint8_t code)
{
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) map[cell_index(x, y, layer)] = code;
}

// Takes map coordinates, but the byte it reads depends on the window of the latest begin. A value
// read after another begin belongs to the new window.
int8_t grid_of(int32_t x, int32_t y)
{
    return path_grid[path_grid_index(x, y)];
}

// Gives the record the three values that make it block: in_use, present and state 1. The stepping
// fields are left alone, so the unit stands still only because the records were zeroed beforehand.
void place_unit(int32_t i, int32_t x, int32_t y, int32_t layer)
{
    unit& u = units[i];
    u.in_use = 1;
    u.present = 1;
    u.state = 1;
    u.x = static_cast<uint16_t>(x);
    u.y = static_cast<uint16_t>(y);
    u.layer = static_cast<uint16_t>(layer);
}

// Begins on the layer with direction order 0 in place of the drawn one.
void begin_in_order_0(int32_t mode, int32_t sx, int32_t sy, int32_t tx, int32_t ty, int32_t layer, int32_t w)
{
    // The order of these two calls matters: the begin draws an order of its own and would
    // overwrite one set earlier.
    begin_path_search(mode, sx, sy, tx, ty, layer, w);
    set_path_direction_order(0);
}

class PathSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Zeroed records have in_use 0, so no unit blocks a cell until a test places one.
        std::memset(units, 0, sizeof(unit) * unit_count);
        lay(0, 0, 300, 300, 0, code_plain_land);
        lay(700, 0, 1023, 1023, 0, code_plain_land);
    }
    // As a member it is constructed before SetUp writes to the units and the map, and destroyed
    // after the test has finished.
    test::world_tables_scope world;
};

struct clamp_case {
    int32_t sx, sy, tx, ty, w;
    int32_t want_sx, want_sy, want_tx, want_ty, want_ox, want_oy;
};

TEST_F(PathSearchTest, BeginClampsStartTargetAndWindowOntoTheMap)
{
    // The start is held to 1..1022. The origin is the start less half the window, held to 0..1023
    // - w: 500 - 16 gives 484, 1022 - 16 = 1006 is cut to 991, and 10 - 128 is raised to 0. For
    // the target, 0 and -5 become 2, 1023 becomes 1, and 1022 is kept.
    const clamp_case cases[] = {
        {0, 0, 0, 0, 32, 1, 1, 2, 2, 0, 0},
        {1023, 1023, 1023, 1023, 32, 1022, 1022, 1, 1, 991, 991},
        {500, 40, -5, 1023, 32, 500, 40, 2, 1, 484, 24},
        {500, 40, 1022, 1022, 32, 500, 40, 1022, 1022, 484, 24},
        {1022, 10, 1021, 900, 256, 1022, 10, 1021, 900, 767, 0},
        {130, 131, 7, 8, 256, 130, 131, 7, 8, 2, 3},
    };
    for (const clamp_case& c : cases) {
        begin_path_search(3, c.sx, c.sy, c.tx, c.ty, 0, c.w);
        EXPECT_EQ(path_start_x, c.want_sx) << c.sx;
        EXPECT_EQ(path_start_y, c.want_sy) << c.sy;
        EXPECT_EQ(path_target_x, c.want_tx) << c.tx;
        EXPECT_EQ(path_target_y, c.want_ty) << c.ty;
        EXPECT_EQ(path_origin_x, c.want_ox) << c.sx;
        EXPECT_EQ(path_origin_y, c.want_oy) << c.sy;
        EXPECT_EQ(path_window, c.w);
    }
}

TEST_F(PathSearchTest, BeginSetsNodeZeroAndDrawsOneValueForTheOrder)
{
    for (uint32_t seed : {1u, 77u, 123456u, 0xDEADBEEFu}) {
        // The seed is used twice. The first pass takes one value by hand and notes the generator's
        // state; the second lets the begin draw from the same point. Equal states afterwards show
        // that exactly one value was consumed, so later random results do not shift.
        srand(seed);
        const int expected_order = rand() % 8;
        const uint32_t after_one_draw = rand_state;
        srand(seed);
        EXPECT_EQ(begin_path_search(1, 100, 100, 110, 100, 0, 32), 0);
        EXPECT_EQ(rand_state, after_one_draw);
        EXPECT_EQ(path_mode, expected_order);
    }
    EXPECT_EQ(node_x[0], 100);
    EXPECT_EQ(node_y[0], 100);
    // Costs build up from 1.0, not from 0, so a first orthogonal step costs 2.0. The selection
    // ceiling of 8.0 is measured on the same scale.
    EXPECT_EQ(node_cost[0], 1.0f);
    EXPECT_EQ(node_state[0], 0);
    EXPECT_EQ(path_last, 0);
    EXPECT_EQ(path_current, 0);
    EXPECT_EQ(path_found, 0);
    EXPECT_EQ(path_exhausted, 0);
}

TEST_F(PathSearchTest, DirectionOrdersMatchTheirTable)
{
    // A row is one walk round the eight neighbours, and an odd row is the even row before it read
    // backwards. Even rows therefore begin with an orthogonal step and odd rows with a diagonal
    // one.
    const int32_t want[8][8][2] = {
        {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}},
        {{-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}},
        {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}},
        {{-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}},
        {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}},
        {{1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}},
        {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}},
        {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}},
    };
    for (int32_t m = 0; m < 8; ++m) {
        set_path_direction_order(m);
        for (int32_t p = 0; p < 8; ++p) {
            EXPECT_EQ(dir_dx[p], want[m][p][0]) << m << " " << p;
            EXPECT_EQ(dir_dy[p], want[m][p][1]) << m << " " << p;
            // Diagonals cost 1.4142. They sit at odd positions in even orders and at even
            // positions in odd orders, so position 0 costs 1.0 in order 0 and 1.4142 in order 1.
            EXPECT_EQ(dir_cost[p], p % 2 == (m % 2 == 0 ? 1 : 0) ? 1.4142f : 1.0f) << m << " " << p;
        }
    }
    // A number above 7 is recorded in path_mode but leaves the direction tables as they were, here
    // with the last order the loop set.
    set_path_direction_order(12);
    EXPECT_EQ(path_mode, 12);
    EXPECT_EQ(dir_dx[0], -1);   // order 7 stays in the tables
    EXPECT_EQ(dir_dy[0], -1);
}

TEST_F(PathSearchTest, BorderRingAndUnitMarksOfTheModes)
{
    // (100, 100) start, (104, 100) target, a window of 16 from (92, 92).
    struct mode_case {
        int32_t mode;
        int8_t start, target, other;
    };
    // Mode 0 clears the mark on the start alone, modes 1 and 2 clear the target as well, and mode
    // 3 places no unit marks. The ring value 1 holds in all four, so a unit standing on the ring
    // does not replace it with 11.
    const mode_case cases[] = {
        {0, 0, 11, 11},
        {1, 0, 0, 11},
        {2, 0, 0, 11},
        {3, 0, 0, 0},
    };
    for (const mode_case& c : cases) {
        std::memset(units, 0, sizeof(unit) * unit_count);
        place_unit(5, 100, 100, 0);    // on the start
        // The search runs on layer 0, yet this unit still marks its cell in mode 0: the layer of a
        // unit is not compared.
        place_unit(6, 104, 100, 7);    // on the target, on another layer
        place_unit(7, 95, 95, 0);
        place_unit(8, 92, 96, 0);      // on the border ring
        begin_path_search(c.mode, 100, 100, 104, 100, 0, 16);
        EXPECT_EQ(grid_of(100, 100), c.start) << c.mode;
        EXPECT_EQ(grid_of(104, 100), c.target) << c.mode;
        EXPECT_EQ(grid_of(95, 95), c.other) << c.mode;
        EXPECT_EQ(grid_of(92, 96), 1) << c.mode;
    }
    for (int32_t k = 0; k < 16; ++k) {
        EXPECT_EQ(grid_of(92 + k, 92), 1);
        EXPECT_EQ(grid_of(92 + k, 107), 1);
        EXPECT_EQ(grid_of(92, 92 + k), 1);
        EXPECT_EQ(grid_of(107, 92 + k), 1);
    }
    EXPECT_EQ(grid_of(93, 93), 0);
}

TEST_F(PathSearchTest, ModeTwoRemovesOnlyAUnitsOwnMark)
{
    // This unit stands at (90, 90), outside the window that starts at 92, so its next cell is the
    // one mark it can leave. Mode 2 removes an 11 from the target but keeps this 10; mode 1 clears
    // the target whatever its mark.
    place_unit(1, 90, 90, 0);
    units[1].stepping = 1;
    units[1].next_x = 104;   // the target: marked 10, not 11
    units[1].next_y = 100;
    begin_path_search(2, 100, 100, 104, 100, 0, 16);
    EXPECT_EQ(grid_of(104, 100), 10);
    begin_path_search(1, 100, 100, 104, 100, 0, 16);
    EXPECT_EQ(grid_of(104, 100), 0);
    // A start on the window's ring keeps its ring mark in mode 2 and loses it in mode 0.
    lay(980, 480, 1023, 520, 0, code_plain_land);
    // With a window of 32 the origin is cut to 991, so column 1022 is both the start's column and
    // the window's last, which carries the ring mark.
    begin_path_search(2, 1022, 500, 1015, 500, 0, 32);
    EXPECT_EQ(grid_of(1022, 500), 1);
    begin_path_search(0, 1022, 500, 1015, 500, 0, 32);
    EXPECT_EQ(grid_of(1022, 500), 0);
}

TEST_F(PathSearchTest, OnlyActiveUnitsBlockAndSteppingOnesMarkTheirNextCell)
{
    // Records 1 to 3 each fail a single condition, so a free cell points to the one that was
    // tested. State must be exactly 1, since 2 does not block, while in_use need only be non-zero.
    // A stepping unit holds two cells: 11 where it stands and 10 where it is going.
    place_unit(1, 95, 95, 0);
    units[1].in_use = 0;
    place_unit(2, 96, 95, 0);
    units[2].present = 0;
    place_unit(3, 97, 95, 0);
    units[3].state = 2;
    place_unit(4, 98, 95, 0);
    units[4].stepping = 1;
    units[4].next_x = 99;
    units[4].next_y = 96;
    place_unit(0, 95, 97, 0);         // record 0 counts like any other
    units[0].in_use = 2;              // any non-zero value is in use here
    place_unit(9, 96, 97, 0);         // stepping away: its next cell is on the ring
    units[9].stepping = 1;
    units[9].next_x = 92;
    units[9].next_y = 97;
    begin_path_search(0, 100, 100, 104, 100, 0, 16);
    EXPECT_EQ(grid_of(95, 95), 0);
    EXPECT_EQ(grid_of(96, 95), 0);
    EXPECT_EQ(grid_of(97, 95), 0);
    EXPECT_EQ(grid_of(98, 95), 11);
    EXPECT_EQ(grid_of(99, 96), 10);
    EXPECT_EQ(grid_of(95, 97), 11);
    EXPECT_EQ(grid_of(96, 97), 11);
    EXPECT_EQ(grid_of(92, 97), 1);
}

TEST_F(PathSearchTest, StartEqualToTargetExpandsNothing)
{
    begin_path_search(1, 50, 60, 50, 60, 0, 32);
    // The result must be stable: a repeated call gives 4 again, with path_found 3 and node 0 still
    // unexpanded. That sets this case apart from an ordinary find, where path_found is 1.
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(step_path_search(100), 4);
        EXPECT_EQ(path_found, 3);
        EXPECT_EQ(path_last, 0);
        EXPECT_EQ(node_state[0], 0);
    }
}

TEST_F(PathSearchTest, OpenLandFirstExpansionPushesTheEightNeighboursInOrder)
{
    begin_in_order_0(1, 100, 100, 120, 120, 0, 32);
    EXPECT_EQ(step_path_search(1), 0);
    // Asserted rather than expected, because the loop below would otherwise read node entries left
    // by an earlier search.
    ASSERT_EQ(path_last, 8);
    for (int32_t k = 0; k < 8; ++k) {
        EXPECT_EQ(node_x[k + 1], 100 + dir_dx[k]);
        EXPECT_EQ(node_y[k + 1], 100 + dir_dy[k]);
        EXPECT_EQ(node_parent[k + 1], 0);
        // Written as a sum of floats so that it rounds as the search's own addition does; the
        // comparison is exact.
        EXPECT_EQ(node_cost[k + 1], k % 2 == 0 ? 2.0f : 1.0f + 1.4142f);
        // A pushed cell gets the same mark as the border ring, and the expanded one changes to 9.
        EXPECT_EQ(grid_of(node_x[k + 1], node_y[k + 1]), 1);
    }
    EXPECT_EQ(node_state[0], 9);
    EXPECT_EQ(grid_of(100, 100), 9);
    // Of the four at 2.0 the last pushed goes next: (-1, 0).
    EXPECT_EQ(path_current, 7);
    EXPECT_EQ(node_x[7], 99);
    EXPECT_EQ(node_y[7], 100);
    EXPECT_EQ(path_best_cost, 2.0f);
    EXPECT_EQ(path_best_node, 7);
}

TEST_F(PathSearchTest, DiagonalStepsNeedPlainLandOnBothSides)
{
    struct corner_case {
        uint8_t ground;
        int32_t pushes;
    };
    // Painting the whole area with one code makes the count tell the rule: 8 when the side cells
    // are plain land, 4 when they are not and just the orthogonal steps remain.
    const corner_case cases[] = {{code_plain_land, 8}, {code_floor, 4}, {code_forest, 4}};
    for (const corner_case& c : cases) {
        lay(90, 90, 110, 110, 0, c.ground);
        begin_in_order_0(1, 100, 100, 105, 105, 0, 16);
        step_path_search(1);
        EXPECT_EQ(path_last, c.pushes) << int(c.ground);
    }
    // One side of plain land is not enough.
    lay(90, 90, 110, 110, 0, code_floor);
    // The sides of a diagonal are the two orthogonal cells it passes between. For (1, 1) these are
    // (101, 100) and (100, 101), both plain land here. For (-1, -1) they are still floor, so that
    // step stays barred although its own cell is plain land.
    map[cell_index(101, 100, 0)] = code_plain_land;
    map[cell_index(100, 101, 0)] = code_plain_land;
    map[cell_index(99, 99, 0)] = code_plain_land;   // a corner cell is not a side
    begin_in_order_0(1, 100, 100, 105, 105, 0, 16);
    step_path_search(1);
    EXPECT_EQ(path_last, 5);   // four orthogonal and (1, 1)
}

TEST_F(PathSearchTest, AnOrderNumberBeyondSevenDropsTheCornerRule)
{
    lay(90, 90, 110, 110, 0, code_floor);
    begin_path_search(1, 100, 100, 105, 105, 0, 16);
    // On floor the corner rule would leave 4 pushes. The order number itself switches it off,
    // since the directions in the tables are unchanged.
    set_path_direction_order(9);   // the tables keep the drawn order
    step_path_search(1);
    EXPECT_EQ(path_last, 8);
}

TEST_F(PathSearchTest, MountainsAndBushForestAreNeverEntered)
{
    struct code_case {
        uint8_t code;
        bool entered;
    };
    const code_case cases[] = {
        {code_mountain, false}, {code_high_mountain, false}, {code_bush_forest, false},
        {code_wall, true},      {code_water, true},          {code_deep_water, true},
        {code_empty, true},     {code_hills, true},          {code_door, true},
    };
    for (const code_case& c : cases) {
        lay(90, 90, 110, 110, 0, c.code);
        // The paint above also covers the start, so it is put back for each code. Enterable codes
        // give 4 pushes and not 8 because none of them is plain land, which bars the diagonals.
        map[cell_index(100, 100, 0)] = code_plain_land;
        begin_in_order_0(1, 100, 100, 105, 105, 0, 16);
        step_path_search(1);
        EXPECT_EQ(path_last, c.entered ? 4 : 0) << int(c.code);
    }
}

TEST_F(PathSearchTest, FindsTheWayAroundAWallAndReportsItsFirstStep)
{
    // A mountain wall at x = 101, y 99..101; the way runs round one of its ends.
    lay(101, 99, 101, 101, 0, code_mountain);
    for (int32_t m = 0; m < 8; ++m) {
        begin_path_search(1, 100, 100, 102, 100, 0, 32);
        set_path_direction_order(m);
        int32_t r = step_path_search(100000);
        EXPECT_EQ(r, 1) << m;
        ASSERT_EQ(path_found, 1) << m;
        EXPECT_EQ(node_x[path_current], 102);
        EXPECT_EQ(node_y[path_current], 100);
        // This gives 1 here, where the target's parent is a node beyond the start, and 0 for a
        // target right beside the start. It is checked before the first-step call, which
        // overwrites the same result fields.
        EXPECT_EQ(copy_path_current_to_result(), 1);
        EXPECT_EQ(path_result_x, 102);
        EXPECT_EQ(path_result_y, 100);
        const int32_t links = copy_path_first_step_to_result();
        EXPECT_GT(links, 0);
        EXPECT_LE(std::abs(path_result_x - 100), 1);
        EXPECT_LE(std::abs(path_result_y - 100), 1);
        EXPECT_NE(path_result_x, 101);   // never into the wall
        // Every link of the chain is one step between neighbours, none on the wall.
        int32_t n = path_current;
        // The walk ends at node 0, the start, so it relies on the target having been found; the
        // assertion above guards that.
        while (n != 0) {
            const int32_t p = node_parent[n];
            EXPECT_LE(std::abs(node_x[n] - node_x[p]), 1);
            EXPECT_LE(std::abs(node_y[n] - node_y[p]), 1);
            EXPECT_NE(map[cell_index(node_x[n], node_y[n], 0)], code_mountain);
            n = p;
        }
    }
}

TEST_F(PathSearchTest, ATargetBesideTheStartIsItsOwnFirstStep)
{
    begin_path_search(1, 200, 200, 201, 201, 0, 32);
    step_path_search(1000);
    ASSERT_EQ(path_found, 1);
    EXPECT_EQ(copy_path_current_to_result(), 0);
    // The count is of links between the target and the first step, one less than the steps of the
    // route, so a single diagonal step gives 0.
    EXPECT_EQ(copy_path_first_step_to_result(), 0);
    EXPECT_EQ(path_result_x, 201);
    EXPECT_EQ(path_result_y, 201);
}

TEST_F(PathSearchTest, AWalledOffTargetKeepsEveryCallSearching)
{
    lay(148, 148, 152, 152, 0, code_mountain);
    map[cell_index(150, 150, 0)] = code_plain_land;
    begin_path_search(1, 140, 140, 150, 150, 0, 32);
    // The window has 30 x 30 cells inside its ring, far fewer than the 8000 passes allowed here.
    // The best-first step still returns 0 and does not report exhaustion, so a caller needs its
    // own limit on calls.
    for (int call = 0; call < 4; ++call) EXPECT_EQ(step_path_search(2000), 0);
    EXPECT_EQ(path_found, 0);
    EXPECT_EQ(path_exhausted, 0);
}

TEST_F(PathSearchTest, AUnitOnTheTargetBlocksItInModeZeroOnly)
{
    // The target is one step away over open land, so the unit's mark alone decides the outcome.
    // Modes 1 and 2 remove that mark at the begin.
    place_unit(3, 201, 200, 0);
    begin_path_search(0, 200, 200, 201, 200, 0, 32);
    step_path_search(5000);
    EXPECT_EQ(path_found, 0);
    begin_path_search(1, 200, 200, 201, 200, 0, 32);
    step_path_search(5000);
    EXPECT_EQ(path_found, 1);
    begin_path_search(2, 200, 200, 201, 200, 0, 32);
    step_path_search(5000);
    EXPECT_EQ(path_found, 1);
}

TEST_F(PathSearchTest, ALongCorridorIsFollowedPastTheCostCeiling)
{
    // Mountains above and below x 101..130 at y = 100; the chain of last pushes runs along it.
    lay(95, 99, 135, 99, 0, code_mountain);
    lay(95, 101, 135, 101, 0, code_mountain);
    lay(99, 100, 99, 100, 0, code_mountain);
    lay(131, 100, 131, 100, 0, code_mountain);
    // Node k lies at x = 100 + k and costs 1 + k, so node 7 reaches the ceiling of 8.0. Beyond it
    // no open node qualifies and the last node pushed is taken instead, which in a corridor one
    // cell wide is its far end.
    begin_path_search(1, 100, 100, 130, 100, 0, 64);
    EXPECT_EQ(step_path_search(10), 0);   // the budget bounds one call
    // When the target is found and the search is exhausted in the same call, the result is 2 and
    // not 1. Callers should therefore test path_found or accept both values.
    EXPECT_EQ(step_path_search(100), 2);  // the target is the last node pushed
    EXPECT_EQ(path_found, 1);
    EXPECT_EQ(path_exhausted, 1);
    // The route has 30 steps from x = 100 to 130, hence 29 links back to the first of them, which
    // has cost 2.0 and state 9 because it was expanded.
    EXPECT_EQ(copy_path_first_step_to_result(), 29);
    EXPECT_EQ(path_result_x, 101);
    EXPECT_EQ(path_result_y, 100);
    EXPECT_EQ(path_result_cost, 2.0f);
    EXPECT_EQ(path_result_state, 9);
}

TEST_F(PathSearchTest, AStartOnTheWindowsLastColumnStaysInsideTheWindow)
{
    // Start at x = 1022: the window ends at column 1022, its border ring.
    lay(980, 480, 1023, 520, 0, code_plain_land);
    // Fills the whole grid with a value that the search does not write, so a stray write beyond
    // the 32 x 32 cells of the window shows up below.
    std::memset(path_grid, 0x55, static_cast<size_t>(MAP_W) * MAP_H);
    begin_path_search(1, 1022, 500, 1015, 500, 0, 32);
    EXPECT_EQ(path_origin_x, 991);
    const int32_t beyond = 32 * 32;
    step_path_search(10000);
    EXPECT_EQ(path_found, 1);
    // Column 991 is the ring on the other side, so pushed nodes stay at 992 or more. Of column
    // 1022, itself ring, the start is the expected exception.
    for (int32_t i = 0; i <= path_last; ++i) {
        EXPECT_LE(node_x[i], 1022) << i;
        EXPECT_GE(node_x[i], 992) << i;
    }
    // Nothing was written past the window's cells.
    for (int32_t i = beyond; i < beyond + 4096; ++i) ASSERT_EQ(path_grid[i], 0x55) << i;
}

TEST_F(PathSearchTest, SelectionTakesTheLastCheapestOpenNodeUpToTheCeiling)
{
    struct select_case {
        int32_t first_open, last;
        float cost[5];
        int8_t state[5];
        int32_t want_node;
        float want_cost;
        int32_t want_first_open;   // after the pick
    };
    // Reading the fourth case: the scan starts at node 1, skips closed nodes 1 and 2, and prefers
    // node 3 at 4.0 to node 4 at 6.0. The first open mark then moves from 1 to 3, the lowest node
    // still open.
    const select_case cases[] = {
        // Nothing open at 8.0 or less: the last node, though closed.
        {1, 3, {1.0f, 8.5f, 9.0f, 3.0f, 0.0f}, {9, 0, 0, 9, 0}, 3, 8.0f, 1},
        // Exactly 8.0 is taken, above it is not.
        {0, 2, {1.0f, 8.0f, 8.0001f, 0.0f, 0.0f}, {9, 0, 0, 0, 0}, 1, 8.0f, 1},
        // Ties go to the later node; a cheaper closed node does not count.
        {1, 4, {1.0f, 2.0f, 1.5f, 2.0f, 9.0f}, {9, 0, 9, 0, 0}, 3, 2.0f, 1},
        // Nodes below the first open mark are not looked at; the pick moves the mark.
        {1, 4, {1.0f, 1.0f, 5.0f, 4.0f, 6.0f}, {9, 9, 9, 0, 0}, 3, 4.0f, 3},
        {2, 4, {1.0f, 1.0f, 5.0f, 4.0f, 6.0f}, {9, 0, 0, 0, 0}, 3, 4.0f, 2},
        // No open node at all: the mark stays.
        {2, 4, {1.0f, 1.0f, 5.0f, 4.0f, 6.0f}, {9, 9, 9, 9, 9}, 4, 8.0f, 2},
    };
    int32_t k = 0;
    for (const select_case& c : cases) {
        for (int32_t i = 0; i < 5; ++i) {
            // The node arrays and marks are written by hand without a begin, so a case must set
            // everything that the selection reads.
            node_cost[i] = c.cost[i];
            node_state[i] = c.state[i];
        }
        path_first_open = c.first_open;
        path_last = c.last;
        // The selection has to run first: it stores the best node and cost that are checked before
        // the pick.
        select_best_open_node();
        EXPECT_EQ(path_best_node, c.want_node) << k;
        EXPECT_EQ(path_best_cost, c.want_cost) << k;
        EXPECT_EQ(pick_next_node_best(), c.want_node) << k;
        EXPECT_EQ(path_first_open, c.want_first_open) << k;
        ++k;
    }
}

TEST_F(PathSearchTest, TiesGoToTheLastPushedSoTheOrderDecidesTheRoute)
{
    // Two equal routes round a single mountain, over it or under it (the corner
    // rule bars the diagonals beside it); the order picks one.
    map[cell_index(101, 100, 0)] = code_mountain;
    std::set<std::pair<int32_t, int32_t>> first_steps;
    for (int32_t m = 0; m < 8; ++m) {
        // Both routes take four orthogonal steps and end at cost 5.0, for example (100, 99), (101,
        // 99), (102, 99), (102, 100). Cost cannot separate them, which leaves the push order.
        begin_path_search(1, 100, 100, 102, 100, 0, 32);
        set_path_direction_order(m);
        step_path_search(1000);
        ASSERT_EQ(path_found, 1);
        copy_path_first_step_to_result();
        first_steps.insert({path_result_x, path_result_y});
    }
    // A size of two together with both expected members rules out a third first step.
    EXPECT_EQ(first_steps.size(), 2u);
    EXPECT_TRUE(first_steps.count({100, 99}) == 1 && first_steps.count({100, 101}) == 1);
}

TEST_F(PathSearchTest, FirstStepReaderStopsAtTenThousandLinks)
{
    // A chain built by hand: node k's parent is k - 1, node 1's the start.
    for (int32_t k = 0; k <= 10001; ++k) {
        // Here node_x serves as the node's own number, so the result tells which node was copied.
        // The values run past the map's width, which is harmless because this reader looks at
        // nodes and not at cells.
        node_x[k] = k;
        node_y[k] = 7;
        node_parent[k] = k > 0 ? k - 1 : 0;
        node_state[k] = 9;
        node_cost[k] = static_cast<float>(k);
    }
    path_result_x = -1;
    path_result_y = -1;
    path_current = 10001;
    // From node 10001 it takes 10000 links to reach node 1, which is the limit: the count is
    // returned and the result fields keep their -1. One link fewer succeeds with 9999.
    EXPECT_EQ(copy_path_first_step_to_result(), 10000);
    EXPECT_EQ(path_result_x, -1);
    EXPECT_EQ(path_result_y, -1);
    path_current = 10000;
    EXPECT_EQ(copy_path_first_step_to_result(), 9999);
    EXPECT_EQ(path_result_x, 1);
    EXPECT_EQ(path_result_cost, 1.0f);
    // From the start itself no link is followed, and the start is copied as its own first step.
    path_current = 0;
    EXPECT_EQ(copy_path_first_step_to_result(), 0);
    EXPECT_EQ(path_result_x, 0);
}

TEST_F(PathSearchTest, RouteMarksAtTheLinkLimitCoverTheNodesVisited)
{
    // Node k at (k % 200, 10 + k / 200); node k's parent is k - 1.
    for (int32_t k = 0; k <= 10001; ++k) {
        // Gives the 10002 nodes distinct cells, from (0, 10) to (1, 60), so a node that was
        // skipped shows as an unpainted cell.
        node_x[k] = k % 200;
        node_y[k] = 10 + k / 200;
        node_parent[k] = k > 0 ? k - 1 : 0;
    }
    path_result_x = -1;
    path_current = 10001;
    // Marking happens during the walk, so the cells are painted even when the limit stops the
    // first step from being reported.
    EXPECT_EQ(mark_path_route(), 10000);
    EXPECT_EQ(path_result_x, -1);
    EXPECT_EQ(map[cell_index(0, 10, 0)], code_plain_land);   // node 0 is never reached
    for (int32_t k = 1; k <= 10001; ++k)
        ASSERT_EQ(map[cell_index(k % 200, 10 + k / 200, 0)], code_forest) << k;
    lay(0, 10, 199, 60, 0, code_plain_land);
}

TEST_F(PathSearchTest, RouteMarksGoToLayerZeroWhateverTheLayerSearched)
{
    // The fixture paints layer 0 alone, so layer 5 needs its own land. The corridor exists only on
    // layer 5 and forces a straight route, which makes the cells to check known in advance.
    lay(0, 0, 300, 300, 5, code_plain_land);
    lay(95, 99, 135, 99, 5, code_mountain);
    lay(95, 101, 135, 101, 5, code_mountain);
    lay(99, 100, 99, 100, 5, code_mountain);
    begin_path_search(1, 100, 100, 110, 100, 5, 64);
    step_path_search(1000);
    ASSERT_EQ(path_found, 1);
    // The ten steps from x = 101 to 110 are painted, target included, and the return value is the
    // link count, 9.
    EXPECT_EQ(mark_path_route(), 9);
    EXPECT_EQ(path_result_x, 101);
    for (int32_t x = 101; x <= 110; ++x) {
        EXPECT_EQ(map[cell_index(x, 100, 0)], code_forest) << x;
        EXPECT_EQ(map[cell_index(x, 100, 5)], code_plain_land) << x;
    }
    EXPECT_EQ(map[cell_index(100, 100, 0)], code_plain_land);   // the start is not on the route
}

}  // namespace
}  // namespace wyrmhold
