// The path search and the party in the program's own world of 2 x 2 cells.
#include "base/view.h"
#include "tests/support/world_tables.h"
#include "units/party.h"
#include "units/path_search.h"
#include "units/unit_tick.h"
#include "world/dimensions.h"
#include "world/records.h"

#include <gtest/gtest.h>

#include <cstring>

namespace wyrmhold {
namespace {

// Runs the path search, the party and the unit tick on a world of four cells, where their usual
// windows do not fit. Everything passes through globals: a test fills units, calls the functions
// and reads the path, view and unit values they leave. SetUp zeroes the units so that no order,
// leader or timer remains from another test, and TearDown puts the view globals back to 0.
class SmallWorldUnitsTest : public ::testing::Test {
protected:
    void SetUp() override { std::memset(units, 0, sizeof(unit) * unit_count); }
    void TearDown() override
    {
        current_unit = 0;
        map_sx = map_sy = 0;
        current_layer = 0;
    }
    test::world_tables_scope world;
};

TEST_F(SmallWorldUnitsTest, EveryStartIsTheFirstCellAndEveryTargetTheLast)
{
    // Points outside the world are included, and so are starts beyond their target: even start (1,
    // 1) with target (0, 0) must give start 0, 0 and target 1, 1.
    const int32_t points[][2] = {{0, 0}, {1, 1}, {-5, 9}, {1, 0}, {400, -400}};
    for (const auto& s : points) {
        for (const auto& t : points) {
            begin_path_search(1, s[0], s[1], t[0], t[1], 0, 1);
            EXPECT_EQ(path_start_x, 0);
            EXPECT_EQ(path_start_y, 0);
            EXPECT_EQ(path_target_x, 1);
            EXPECT_EQ(path_target_y, 1);
            EXPECT_EQ(path_origin_x, 0);
            EXPECT_EQ(path_origin_y, 0);
            // The one-cell window is full from the start: no call expands a node.
            EXPECT_EQ(step_path_search(100), 0);
            EXPECT_EQ(path_last, 0);
            EXPECT_EQ(path_found, 0);
        }
    }
}

TEST_F(SmallWorldUnitsTest, TeleportLeavesTheViewOriginNegative)
{
    create_party();
    units[0].leader = 1;
    select_party_leader();
    teleport_party(1, 1, 0);
    // 2 - 14 gives -12: the origin is not raised to 0 when the map is narrower than 14 cells.
    EXPECT_EQ(map_sx, MAP_W - 14);
    EXPECT_EQ(map_sy, MAP_H - 14);
    EXPECT_EQ(map_sx, -12);
    EXPECT_EQ(current_layer, 0);
}

TEST_F(SmallWorldUnitsTest, TheNeighbouringRowIsTheNextLayerInAOneLayerWorld)
{
    units[2].x = 1;
    units[2].y = 0;
    // The leader field holds a unit index, so unit 2 at (1, 0), cell index 1, is the point of
    // comparison. The directions follow from index differences alone: +1, +2, -1 and -2 give 1, 2,
    // 3 and 4.
    units[0].leader = 2;
    select_party_leader();
    EXPECT_EQ(adjacent_cell_direction_from_current(2), 1);   // index 2 is the cell (0, 1)
    EXPECT_EQ(adjacent_cell_direction_from_current(3), 2);
    EXPECT_EQ(adjacent_cell_direction_from_current(0), 3);
    EXPECT_EQ(adjacent_cell_direction_from_current(-1), 4);
}

TEST_F(SmallWorldUnitsTest, TheTickRunsTimersWithoutOrders)
{
    units[3].in_use = 1;
    units[3].speed = 10.0f;
    // 35 + 10 gives 45, which is kept. The next step would reach 55, and the timer goes to 0
    // without carrying a remainder.
    units[3].action_timer = 35.0f;
    tick_units();
    EXPECT_EQ(units[3].action_timer, 45.0f);
    tick_units();
    EXPECT_EQ(units[3].action_timer, 0.0f);
}

TEST_F(SmallWorldUnitsTest, OrdersSearchNothingWhereTheirWindowsDoNotFit)
{
    for (int32_t i : {1, 2}) {
        units[i].in_use = 1;
        units[i].speed = 1.0f;
        units[i].action_timer = 40.0f;
    }
    units[1].order = order_walk;
    units[1].dest_x = 1;
    units[1].dest_y = 1;
    units[2].order = order_follow;
    units[2].follow_unit = 1;
    // An unchanged generator state shows that the tick drew no random number. The walk order is
    // dropped, while the follow order stays in place.
    const uint32_t before = rand_state;
    tick_units();
    EXPECT_EQ(units[1].order, order_none);
    EXPECT_EQ(units[2].order, order_follow);
    EXPECT_EQ(units[1].stepping, 0);
    EXPECT_EQ(units[2].stepping, 0);
    EXPECT_EQ(rand_state, before);
}

}  // namespace
}  // namespace wyrmhold
