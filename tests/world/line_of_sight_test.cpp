// Sight lines over the big world: which cells a line walks, which codes
// block it, and lines that leave the map.
#include "render/screen.h"
#include "render/shapes.h"
#include "tests/support/world_tables.h"
#include "units/line_of_sight.h"
#include "world/dimensions.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace wyrmhold {
namespace {

using cell = std::pair<int32_t, int32_t>;

// The layer needs a neighbour on both sides, because SetUp turns layers 6 and 8 into solid wall.
constexpr int32_t sight_layer = 7;

// Sight tests share one prepared layer of floor. Helpers change single cells of it, and SetUp lays
// the floor again before the next test.
class LineOfSightTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One memset fills a whole layer, which relies on a layer being LAYER_CELLS consecutive
        // one-byte cells starting at its cell (0, 0). The wall on both neighbours makes a read
        // from the wrong layer show up as a blocked line.
        std::memset(map + cell_index(0, 0, sight_layer), code_floor, LAYER_CELLS);
        std::memset(map + cell_index(0, 0, sight_layer - 1), code_wall, LAYER_CELLS);
        std::memset(map + cell_index(0, 0, sight_layer + 1), code_wall, LAYER_CELLS);
    }

    void put(int32_t x, int32_t y, uint8_t code) { map[cell_index(x, y, sight_layer)] = code; }

    // The cells of the box around both ends whose wall blocks the line, one at a time.
    std::set<cell> tested_cells(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        // An end cell that blocked would land in this set too, so comparing it with the inner
        // cells alone also checks that the ends are ignored.
        std::set<cell> seen;
        for (int32_t y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
            for (int32_t x = std::min(x0, x1); x <= std::max(x0, x1); ++x) {
                // Lines may start or end off the map, but put writes without a bounds check, so
                // those cells have to be passed over here.
                if (x < 0 || y < 0 || x >= MAP_W || y >= MAP_H) continue;
                put(x, y, code_wall);
                if (is_map_line_blocked(x0, y0, sight_layer, x1, y1) == 1) seen.insert({x, y});
                // Floor goes back before the next probe, so one wall at a time stands in the box.
                // A cell that held another code beforehand ends up as floor, so call this before
                // placing obstacles in the box.
                put(x, y, code_floor);
            }
        return seen;
    }

    // As a member it is constructed before SetUp writes to the map and destroyed after the test
    // body has finished.
    test::world_tables_scope world;
};

struct walk_case {
    int32_t x0, y0, x1, y1;
    std::vector<cell> cells;
};

TEST_F(LineOfSightTest, WalksExactlyTheCellsBetweenTheEnds)
{
    // The shorter axis moves once a whole step has built up, counted from the start. From (0, 0)
    // to (4, 2), y gains a half per x step: 0.5, 1, 1.5 give y = 0, 1, 1. Starting at (4, 2) the
    // same fractions give y = 2, 1, 1, hence the different cells.
    const walk_case cases[] = {
        {0, 0, 4, 2, {{1, 0}, {2, 1}, {3, 1}}},
        {1, 0, 2, 4, {{1, 1}, {1, 2}, {1, 3}}},   // the x step comes with the last step only
        {0, 0, 3, 3, {{1, 1}, {2, 2}}},
        {4, 2, 0, 0, {{3, 2}, {2, 1}, {1, 1}}},   // backwards is not the mirror of forwards
        {10, 10, 10, 14, {{10, 11}, {10, 12}, {10, 13}}},
        {14, 10, 10, 10, {{13, 10}, {12, 10}, {11, 10}}},
        {5, 5, 5, 5, {}},
        {5, 5, 6, 5, {}},
        {5, 5, 6, 6, {}},
        {5, 5, 4, 6, {}},
    };
    for (const walk_case& c : cases) {
        // A set drops the walking order, so the cells are compared but not the sequence in which
        // they are visited.
        std::set<cell> want(c.cells.begin(), c.cells.end());
        EXPECT_EQ(tested_cells(c.x0, c.y0, c.x1, c.y1), want) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
    }
}

TEST_F(LineOfSightTest, WalksThePointsDrawLinePlotsBetweenItsEnds)
{
    // All coordinates stay below 64 to fit the scan below. Several lines appear in both directions
    // because swapping the ends can change the cells.
    const int32_t lines[][4] = {{3, 4, 40, 17}, {40, 17, 3, 4}, {20, 30, 9, 2}, {9, 2, 20, 30},
                                {50, 5, 12, 44}, {12, 44, 50, 5}, {7, 7, 60, 7}, {30, 60, 30, 8},
                                {2, 50, 47, 5}, {11, 3, 15, 61}};
    for (const auto& l : lines) {
        // Without this, the blocks of the previous line would be counted as part of the next one.
        clear_screen();
        draw_line(l[0], l[1], l[2], l[3], 255, 255, 255);
        std::set<cell> plotted;
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x)
                if (test::logical_block_is(x, y, {255, 255, 255})) plotted.insert({x, y});
        // draw_line plots its ends as well, while a sight line does not test them.
        plotted.erase({l[0], l[1]});
        plotted.erase({l[2], l[3]});
        EXPECT_EQ(tested_cells(l[0], l[1], l[2], l[3]), plotted) << l[0] << "," << l[1] << " -> " << l[2] << "," << l[3];
    }
}

TEST_F(LineOfSightTest, OnlyWallsDoorsHillsAndMountainsBlock)
{
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int code = 0; code < 256; ++code) {
        // x = 102 is the middle of the inner cells 101 to 103, so it lies on the line from either
        // side.
        put(102, 100, static_cast<uint8_t>(code));
        const bool blocks = code == code_wall || code == code_door || code == code_hills || code == code_mountain;
        EXPECT_EQ(is_map_line_blocked(100, 100, sight_layer, 104, 100), blocks ? 1 : 0) << code;
        EXPECT_EQ(is_map_line_blocked(104, 100, sight_layer, 100, 100), blocks ? 1 : 0) << code;
    }
}

TEST_F(LineOfSightTest, TheEndsNeverBlock)
{
    put(200, 200, code_wall);
    put(205, 203, code_mountain);
    EXPECT_EQ(is_map_line_blocked(200, 200, sight_layer, 205, 203), 0);
    EXPECT_EQ(is_map_line_blocked(205, 203, sight_layer, 200, 200), 0);
    // A line of no length and a step to a diagonal neighbour have no inner cells, so the wall
    // under the start cannot matter.
    EXPECT_EQ(is_map_line_blocked(200, 200, sight_layer, 200, 200), 0);
    EXPECT_EQ(is_map_line_blocked(200, 200, sight_layer, 201, 201), 0);
}

TEST_F(LineOfSightTest, ReadsOnlyItsOwnLayer)
{
    // The layers around are solid wall: a line on the floor layer between them sees through.
    EXPECT_EQ(is_map_line_blocked(300, 300, sight_layer, 700, 900), 0);
    EXPECT_EQ(is_map_line_blocked(300, 300, sight_layer + 1, 700, 900), 1);
    // This is the exact midpoint: 300 of 600 y steps move x by 200 of 400, so the line crosses
    // (500, 600) without any rounding.
    put(500, 600, code_door);
    EXPECT_EQ(is_map_line_blocked(300, 300, sight_layer, 700, 900), 1);
}

TEST_F(LineOfSightTest, CellsOffTheMapAreSkipped)
{
    // From (-5, 3) to (6, 3): the cells x = -4 .. -1 lie off the map, 0 .. 5 on it.
    EXPECT_EQ(tested_cells(-5, 3, 6, 3), (std::set<cell>{{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}}));
    // Entirely outside, and past the far corner.
    EXPECT_EQ(is_map_line_blocked(-50, -50, sight_layer, -10, -30), 0);
    // In the next check the corner is an inner cell, with one end two cells before it and the
    // other two cells beyond, so it must still block after the line's far end has left the map.
    put(MAP_W - 1, MAP_H - 1, code_wall);
    EXPECT_EQ(is_map_line_blocked(MAP_W - 3, MAP_H - 3, sight_layer, MAP_W + 1, MAP_H + 1), 1);
    EXPECT_EQ(is_map_line_blocked(MAP_W - 1, MAP_H + 5, sight_layer, MAP_W - 1, MAP_H + 1), 0);
    // With the whole layer as wall, a coordinate clamped or wrapped back into it would hit
    // something and return 1.
    std::memset(map + cell_index(0, 0, sight_layer), code_wall, LAYER_CELLS);
    EXPECT_EQ(is_map_line_blocked(MAP_W + 2, 10, sight_layer, MAP_W + 40, 500), 0);
    EXPECT_EQ(is_map_line_blocked(10, -1, sight_layer, 600, -1), 0);
}

}  // namespace
}  // namespace wyrmhold
