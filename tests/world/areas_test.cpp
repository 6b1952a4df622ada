// Rectangle tests, fills, lines, outlines and diagonal junctions on one layer
// of the large world.
#include "base/view.h"
#include "render/shapes.h"
#include "tests/support/reference_areas.h"
#include "tests/support/world_tables.h"
#include "world/dimensions.h"
#include "world/map.h"
#include "worldgen/areas.h"
#include "worldgen/buffers.h"
#include "worldgen/stamping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace wyrmhold {
namespace {

// Checks the rectangle, line and junction functions on one layer of the large world, first with
// cases worked out by hand and then with random rectangles compared against plain reference
// versions. Results come back in three ways: the return value, the cells of map, and the globals
// rect_x and rect_y, which show where a scan stopped. A test clears the layers, lays walls (61)
// and floors (60), calls a function and then often counts a whole layer to catch stray writes. The
// return values of the scans and of the conditional fill are 0 or 1, and for the fill 1 means that
// it refused.
constexpr int32_t L = 9;   // the layer these tests work on; L - 1 and L + 1 are cleared too

using cell_set = std::set<std::pair<int32_t, int32_t>>;

// Does no bounds check: x = MAP_W lands on the first cell of the next row, and y = MAP_H on the
// next layer. Callers must stay inside the map.
uint8_t& at(int32_t x, int32_t y, int32_t layer = L)
{
    return map[cell_index(x, y, layer)];
}

// Both corners are included, so 0, 0 to 9, 9 writes 100 cells. It writes through at() instead of
// fill_map_area, which keeps the set-up independent of the code under test.
void fill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t code, int32_t layer = L)
{
    for (int32_t y = y1; y <= y2; ++y)
        for (int32_t x = x1; x <= x2; ++x) at(x, y, layer) = code;
}

// Cells of the window holding code.
cell_set cells_holding(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t code)
{
    // Pairs sort by x and then by y, so for a full rectangle the first element is its top left
    // cell and the last its bottom right.
    cell_set s;
    for (int32_t y = y1; y <= y2; ++y)
        for (int32_t x = x1; x <= x2; ++x)
            if (at(x, y) == code) s.insert({x, y});
    return s;
}

// Counts in map unless another plane is given. Compared with the count in a small window, it shows
// whether anything was written elsewhere in the layer.
size_t count_in_layer(uint8_t code, int32_t layer, const uint8_t* plane = nullptr)
{
    const uint8_t* p = (plane ? plane : map) + cell_index(0, 0, layer);
    return static_cast<size_t>(std::count(p, p + LAYER_CELLS, code));
}

// Gives each test three empty layers and puts the view, door and generator globals back
// afterwards. Their old values are taken by the member initialisers when the fixture object is
// built, which is before SetUp and the test body can change them.
class AreasTest : public ::testing::Test {
protected:
    test::world_tables_scope world;

    void SetUp() override { clear(); }
    void TearDown() override
    {
        clear();
        map_sx = sx_;
        map_sy = sy_;
        current_layer = layer_;
        door_x = door_x_;
        door_y = door_y_;
        gen_layer = gen_layer_;
    }
    // Relies on layers lying one after another in a plane: a single run of three layers from L - 1
    // covers L and L + 1. Some tests also call it between cases to start from an empty layer.
    static void clear()
    {
        std::memset(map + cell_index(0, 0, L - 1), 0, 3 * static_cast<size_t>(LAYER_CELLS));
        std::memset(map_b + cell_index(0, 0, L - 1), 0, 3 * static_cast<size_t>(LAYER_CELLS));
    }

private:
    int32_t sx_ = map_sx, sy_ = map_sy, layer_ = current_layer;
    int32_t door_x_ = door_x, door_y_ = door_y, gen_layer_ = gen_layer;
};

// Corners are inclusive. The result is 0 when every cell holds value and 1 at the first one that
// does not or lies outside the map.
struct differs_case {
    const char* what;
    int32_t x1, y1, x2, y2, value, result;
};

TEST_F(AreasTest, AreaDiffersAtTheFirstCellOutsideTheMapOrOfAnotherCode)
{
    fill(0, 0, 9, 9, 61);
    fill(MAP_W - 10, 100, MAP_W - 1, 109, 61);
    // One row below the "all wall" rectangle, which ends at y = 6, and inside the one that runs to
    // y = 9.
    at(5, 7) = 60;
    // The 61 + 256 case fails if value is cut to a byte, since that would leave 61. For x = -1, y
    // = 20 an unchecked index would read the end of row 19, which holds the wanted 0, so the
    // result 1 proves a bounds check. The empty rectangles give 0 although no cell holds 99.
    const differs_case cases[] = {
        {"all wall", 0, 0, 9, 6, 61, 0},
        {"one floor cell", 0, 0, 9, 9, 61, 1},
        {"the floor cell alone", 5, 7, 5, 7, 60, 0},
        {"a value above 255 never matches", 0, 0, 3, 3, 61 + 256, 1},
        // Outside cells whose unchecked index would land on cells holding value.
        {"left of the map", -1, 20, 3, 23, 0, 1},
        {"above the map", 20, -1, 23, 3, 0, 1},
        {"right edge inside", MAP_W - 10, 100, MAP_W - 1, 109, 61, 0},
        {"one column past the right edge", MAP_W - 10, 100, MAP_W, 109, 61, 1},
        {"one row past the bottom", 0, MAP_H - 2, 3, MAP_H, 0, 1},
        {"bottom rows inside", 0, MAP_H - 2, 3, MAP_H - 1, 0, 0},
        {"empty: x1 > x2", 9, 0, 0, 9, 99, 0},
        {"empty: y1 > y2", 0, 9, 9, 0, 99, 0},
    };
    for (const differs_case& c : cases) EXPECT_EQ(map_area_differs(c.x1, c.y1, c.x2, c.y2, L, c.value), c.result) << c.what;
}

TEST_F(AreasTest, AreaTestStopsAtTheFirstFailingCellInRowOrder)
{
    fill(10, 10, 20, 20, 61);
    // Row order meets (18, 12) before (12, 15); a scan by columns would stop at (12, 15) instead.
    at(18, 12) = 0;
    at(12, 15) = 0;
    ASSERT_EQ(map_area_differs(10, 10, 20, 20, L, 61), 1);
    EXPECT_EQ(rect_x, 18);
    EXPECT_EQ(rect_y, 12);
}

TEST_F(AreasTest, FillIfFreeWritesAllOrNothing)
{
    // A single occupied cell inside 30, 40 to 39, 49 is enough to refuse the whole fill.
    at(33, 44) = 61;
    EXPECT_EQ(fill_map_area_if_free(30, 40, 39, 49, L, 61), 1);
    EXPECT_EQ(cells_holding(25, 35, 45, 55, 61), (cell_set{{33, 44}}));

    EXPECT_EQ(fill_map_area_if_free(30, 50, 39, 59, L, 61), 0);
    const cell_set walls = cells_holding(25, 45, 45, 65, 61);
    EXPECT_EQ(walls.size(), 100u);
    EXPECT_EQ(*walls.begin(), std::make_pair(30, 50));
    EXPECT_EQ(*walls.rbegin(), std::make_pair(39, 59));

    // The same fill now meets the walls it wrote itself, so repeating it is refused.
    EXPECT_EQ(fill_map_area_if_free(30, 50, 39, 59, L, 61), 1);

    // Partly outside the map: nothing at all is written, not even the cells inside.
    EXPECT_EQ(fill_map_area_if_free(MAP_W - 3, 0, MAP_W, 2, L, 61), 1);
    EXPECT_EQ(fill_map_area_if_free(-1, 0, 2, 2, L, 61), 1);
    // 100 cells from the successful fill and the one wall set by hand.
    EXPECT_EQ(count_in_layer(61, L), 101u);

    // An empty rectangle has no cell that could refuse, so it reports success and writes nothing.
    EXPECT_EQ(fill_map_area_if_free(5, 5, 4, 9, L, 61), 0);
    EXPECT_EQ(count_in_layer(61, L), 101u);
}

TEST_F(AreasTest, FillPassesOverCellsOutsideTheMap)
{
    fill_map_area(MAP_W - 2, 5, MAP_W + 2, 6, L, 61);
    fill_map_area(-2, MAP_H - 1, 1, MAP_H + 1, L, 61);
    // The first fill keeps 2 of its 5 columns in 2 rows, and the second keeps columns 0 and 1 of
    // the last row: 4 + 2 cells.
    EXPECT_EQ(count_in_layer(61, L), 6u);
    EXPECT_EQ(cells_holding(MAP_W - 4, 4, MAP_W - 1, 7, 61), (cell_set{{MAP_W - 2, 5}, {MAP_W - 1, 5}, {MAP_W - 2, 6}, {MAP_W - 1, 6}}));
    EXPECT_EQ(cells_holding(0, MAP_H - 2, 3, MAP_H - 1, 61), (cell_set{{0, MAP_H - 1}, {1, MAP_H - 1}}));
    // Row MAP_H without a bounds check would be the first row of layer L + 1.
    EXPECT_EQ(count_in_layer(61, L - 1) + count_in_layer(61, L + 1), 0u);

    fill_map_area(10, 10, 9, 20, L, 61);
    EXPECT_EQ(count_in_layer(61, L), 6u);
}

// Points are relative to an origin the test adds. The order of the cells does not matter, as they
// are compared as a set.
struct line_case {
    int32_t x1, y1, x2, y2;
    std::vector<std::pair<int32_t, int32_t>> cells;
};

TEST_F(AreasTest, LinesStepLikeTheScreenLines)
{
    // The direction counts: from (0, 0) to (5, 2) the line passes (1, 0) and (4, 1), but drawn
    // backwards it passes (1, 1) and (4, 2). Swapping the ends to simplify the painting would
    // therefore change the result. The steep line to (2, 5) is the first one with x and y
    // exchanged.
    const line_case cases[] = {
        {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
        {5, 2, 0, 0, {{5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 1}, {0, 0}}},
        {0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}}},
        {0, 0, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},
        {3, 0, 0, 3, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},
        {4, 4, 4, 4, {{4, 4}}},
        {0, 3, 4, 3, {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}}},
        {2, 5, 2, 1, {{2, 5}, {2, 4}, {2, 3}, {2, 2}, {2, 1}}},
    };
    const int32_t ox = 200, oy = 300;
    for (const line_case& c : cases) {
        clear();
        paint_map_line(ox + c.x1, oy + c.y1, ox + c.x2, oy + c.y2, L, 61);
        cell_set expected;
        for (const auto& [x, y] : c.cells) expected.insert({ox + x, oy + y});
        EXPECT_EQ(cells_holding(ox - 2, oy - 2, ox + 8, oy + 8, 61), expected) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
        EXPECT_EQ(count_in_layer(61, L), expected.size());
    }
}

TEST_F(AreasTest, OutlineIsTheFourSidesOnly)
{
    fill(10, 10, 14, 13, 60);
    paint_map_rect_outline(10, 10, 14, 13, L, 61);
    EXPECT_EQ(cells_holding(8, 8, 16, 15, 60), (cell_set{{11, 11}, {12, 11}, {13, 11}, {11, 12}, {12, 12}, {13, 12}}));
    // A rectangle of 5 by 4 cells has 2 * (5 + 4) - 4 = 14 on its border, leaving 3 by 2 floors
    // inside. The same total for the whole layer rules out writes beyond it.
    EXPECT_EQ(cells_holding(8, 8, 16, 15, 61).size(), 14u);
    EXPECT_EQ(count_in_layer(61, L), 14u);

    clear();
    // With x1 equal to x2 the left and right sides fall together, and the outline is a plain
    // column of 4 cells.
    paint_map_rect_outline(20, 20, 20, 23, L, 61);
    EXPECT_EQ(cells_holding(18, 18, 22, 25, 61), (cell_set{{20, 20}, {20, 21}, {20, 22}, {20, 23}}));
}

struct block_case {
    uint8_t a, b, c, d;   // top left, top right, bottom left, bottom right
    int32_t result;
};

TEST_F(AreasTest, DiagonalJunctionPairsWallsAndFloorsAcrossTheDiagonals)
{
    // A junction needs exactly 61 on one diagonal and 60 on the other. Any other code in a corner,
    // such as 70, 0 or 160, gives 0 even when the remaining cells fit.
    const block_case cases[] = {
        {61, 60, 60, 61, 1}, {60, 61, 61, 60, 1}, {60, 60, 60, 61, 0}, {61, 61, 61, 61, 0},
        {60, 60, 60, 60, 0}, {61, 60, 60, 70, 0}, {0, 60, 60, 0, 0},   {160, 61, 61, 60, 0},
    };
    for (const block_case& c : cases) {
        at(50, 50) = c.a;
        at(51, 50) = c.b;
        at(50, 51) = c.c;
        at(51, 51) = c.d;
        EXPECT_EQ(is_diagonal_junction(50, 50, L), c.result) << int(c.a) << " " << int(c.b) << " / " << int(c.c) << " " << int(c.d);
    }
}

TEST_F(AreasTest, JunctionSearchNeedsOnlyTheTopLeftCellInTheRectangle)
{
    fill(100, 100, 110, 110, 61);
    at(106, 105) = 60;
    at(105, 106) = 60;   // a junction starting at (105, 105)
    // The rectangle ends at the block's top left cell, while the other three cells lie outside it
    // and are still read. Ending at x = 104 or starting at x = 106 misses the block.
    EXPECT_EQ(map_area_has_diagonal_junction(100, 100, 105, 105, L), 1);
    EXPECT_EQ(map_area_has_diagonal_junction(105, 105, 105, 105, L), 1);
    EXPECT_EQ(map_area_has_diagonal_junction(100, 100, 104, 110, L), 0);
    EXPECT_EQ(map_area_has_diagonal_junction(106, 100, 110, 110, L), 0);
    EXPECT_EQ(map_area_has_diagonal_junction(105, 105, 104, 110, L), 0);
}

TEST_F(AreasTest, JunctionSearchNeverReadsPastTheMapEdge)
{
    // Right column: a block starting there would take its right half from the next row's start.
    at(MAP_W - 1, 200) = 61;
    // Without an edge check, the block at (MAP_W - 1, 200) would be read as 61, 60 over 60, 61,
    // its right half being (0, 201) and (0, 202). That is a junction, so the search has to leave
    // out the last column.
    at(MAP_W - 1, 201) = 60;
    at(0, 201) = 60;
    at(0, 202) = 61;
    ASSERT_EQ(is_diagonal_junction(MAP_W - 1, 200, L), 1);   // what an unchecked read would see
    EXPECT_EQ(map_area_has_diagonal_junction(MAP_W - 5, 198, MAP_W - 1, 203, L), 0);
    EXPECT_EQ(map_area_has_diagonal_junction(MAP_W - 5, 198, MAP_W + 3, 203, L), 0);

    // Bottom row: its lower half would come from the next layer.
    at(300, MAP_H - 1) = 61;
    // The same trap for the last row: its lower neighbours by index are the two cells of layer L +
    // 1 set below.
    at(301, MAP_H - 1) = 60;
    at(300, 0, L + 1) = 60;
    at(301, 0, L + 1) = 61;
    EXPECT_EQ(map_area_has_diagonal_junction(295, MAP_H - 3, 305, MAP_H + 2, L), 0);

    // Left of and above the map: passed over, not failures; the block at (0, 0) still counts.
    at(0, 0) = 61;
    at(1, 0) = 60;
    at(0, 1) = 60;
    at(1, 1) = 61;
    // Here outside cells are skipped, unlike in map_area_differs, where one of them makes the
    // result 1.
    EXPECT_EQ(map_area_has_diagonal_junction(-3, -3, 0, 0, L), 1);
}

TEST_F(AreasTest, VerifyFailureLogsAndTouchesNothingElse)
{
    fill(40, 40, 45, 45, 61);
    map_b[cell_index(41, 41, L)] = 128;
    map_sx = 123;
    map_sy = 456;
    current_layer = 2;
    door_x = 42;
    door_y = 43;
    gen_layer = L;
    // Column 46 is one past the filled walls, so the check fails. The view globals and the mark in
    // map_b were set to odd values beforehand to show that a failure leaves them alone.
    EXPECT_EQ(verify_map_area(40, 40, 46, 45, L, 61), 1);
    EXPECT_STREQ(gen_log, "Verify returns. ");
    EXPECT_EQ(map_sx, 123);
    EXPECT_EQ(map_sy, 456);
    EXPECT_EQ(current_layer, 2);
    EXPECT_EQ(map_b[cell_index(41, 41, L)], 128);
}

TEST_F(AreasTest, VerifySuccessMovesTheViewToTheDoorAndClearsTheMarks)
{
    fill(40, 40, 45, 45, 61);
    map_b[cell_index(41, 41, L)] = 128;
    map_b[cell_index(46, 41, L)] = 128;   // outside the rectangle
    door_x = 3;
    door_y = 50;
    gen_layer = L;
    current_layer = 0;
    EXPECT_EQ(verify_map_area(40, 40, 45, 45, L, 61), 0);
    EXPECT_STREQ(gen_log, "Verify space. ");
    // The origin is the door less 6 on both axes, 3 - 6 and 50 - 6, and it may go below 0.
    EXPECT_EQ(map_sx, -3);
    EXPECT_EQ(map_sy, 44);
    EXPECT_EQ(current_layer, L);
    EXPECT_EQ(map_b[cell_index(41, 41, L)], 0);
    // Marks are cleared inside the rectangle alone; this one is a column beyond it.
    EXPECT_EQ(map_b[cell_index(46, 41, L)], 128);
    EXPECT_EQ(count_in_layer(15, L, map_b), 0u);
    EXPECT_EQ(count_in_layer(61, L), 36u);
}

TEST_F(AreasTest, VerifyOfAnEmptyRectanglePasses)
{
    std::strcpy(gen_log, "before");
    door_x = 600;
    door_y = 700;
    // Differs from the layer passed in the call, which shows that the view takes its layer from
    // gen_layer and not from the argument.
    gen_layer = 5;
    EXPECT_EQ(verify_map_area(10, 10, 9, 20, L, 61), 0);
    EXPECT_STREQ(gen_log, "Verify space. ");
    EXPECT_EQ(map_sx, 594);
    EXPECT_EQ(map_sy, 694);
    EXPECT_EQ(current_layer, 5);
}

// ------------------------------------------------------------ word-wide against cell by cell

// Walls and floors with a sprinkle of other codes, in patches at the map's four
// corners and in its middle, on the last layer too, so that rows end at the
// edges of the map and of the whole plane.
class AreaScansTest : public AreasTest {
protected:
    struct patch {
        int32_t x, y, layer;
    };
    static constexpr int32_t side = 48;
    // The last patch ends at the very last cell of the plane, where a scan that reads a whole word
    // too far would leave the map.
    const patch patches[5] = {{0, 0, L}, {MAP_W - side, 0, L}, {500, 600, L}, {0, MAP_H - side, L},
                              {MAP_W - side, MAP_H - side, LAYERS - 1}};

    void SetUp() override
    {
        AreasTest::SetUp();
        // The base class clears L - 1 to L + 1, so the last layer needs its own copy before
        // scatter writes to it.
        saved_last_.assign(map + cell_index(0, 0, LAYERS - 1), map + cell_index(0, 0, LAYERS - 1) + LAYER_CELLS);
    }
    void TearDown() override
    {
        std::copy(saved_last_.begin(), saved_last_.end(), map + cell_index(0, 0, LAYERS - 1));
        AreasTest::TearDown();
    }

    // Mostly runs of one code, so that long equal stretches end at every place of a word.
    void scatter(uint32_t seed)
    {
        std::mt19937 gen(seed);
        const uint8_t codes[] = {61, 61, 61, 60, 60, 0, 70, 160};
        for (const patch& p : patches)
            for (int32_t y = 0; y < side; ++y)
                for (int32_t x = 0; x < side; ++x) {
                    // Three of four cells repeat their left neighbour, which is already written
                    // because x ascends. Column 0 has no neighbour in the patch and always draws a
                    // new code.
                    const bool run = gen() % 4 != 0 && x > 0;
                    uint8_t& c = at(p.x + x, p.y + y, p.layer);
                    c = run ? at(p.x + x - 1, p.y + y, p.layer) : codes[gen() % 8];
                }
    }

    struct box {
        int32_t x1, y1, x2, y2, layer;
    };
    // The cells of the rectangle and one cell around it, in the map.
    template <typename Visit> static void each_near(const box& b, Visit visit)
    {
        // Clamped because at() does not check bounds and random rectangles reach past the map. The
        // fixed row order matters: snapshot and restore match bytes to cells by position.
        for (int32_t y = std::max(b.y1 - 1, 0); y <= std::min(b.y2 + 1, MAP_H - 1); ++y)
            for (int32_t x = std::max(b.x1 - 1, 0); x <= std::min(b.x2 + 1, MAP_W - 1); ++x) visit(at(x, y, b.layer));
    }
    // Those cells and the loop globals after an operation.
    static std::vector<uint8_t> snapshot(const box& b)
    {
        std::vector<uint8_t> v;
        each_near(b, [&](uint8_t& c) { v.push_back(c); });
        // The two globals follow the cells as four bytes each, lowest first, so one vector
        // comparison covers both: -99 becomes 9D FF FF FF.
        for (int32_t g : {rect_x, rect_y})
            for (int k = 0; k < 4; ++k) v.push_back(static_cast<uint8_t>(static_cast<uint32_t>(g) >> (8 * k)));
        return v;
    }
    // Needs the same box that the snapshot was taken with. It writes back cells only, and the
    // bytes of the globals at the end of v are left unused.
    static void restore(const box& b, const std::vector<uint8_t>& v)
    {
        size_t i = 0;
        each_near(b, [&](uint8_t& c) { c = v[i++]; });
    }

    // Runs op and plain from the same state; false with the rectangle on any difference.
    static ::testing::AssertionResult same(const box& b, const std::function<int32_t()>& op,
                                           const std::function<int32_t()>& plain)
    {
        const std::vector<uint8_t> before = snapshot(b);
        // No rectangle in these tests starts below -4, so -99 shows whether a function wrote the
        // loop globals at all.
        rect_x = rect_y = -99;
        const int32_t got = op();
        // Kept for the failure message, since the plain run overwrites both globals.
        const int32_t got_x = rect_x, got_y = rect_y;
        const std::vector<uint8_t> after = snapshot(b);
        restore(b, before);
        rect_x = rect_y = -99;
        const int32_t want = plain();
        const std::vector<uint8_t> want_after = snapshot(b);
        // The map is as it was before the call, so the next comparison in the test works on the
        // same scattered cells.
        restore(b, before);
        if (got == want && after == want_after) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "(" << b.x1 << ", " << b.y1 << ")-(" << b.x2 << ", " << b.y2
                                             << ") layer " << b.layer << ": result " << got << " at " << got_x << ", "
                                             << got_y << "; plain " << want << " at " << rect_x << ", " << rect_y;
    }

    std::vector<uint8_t> saved_last_;
};

TEST_F(AreaScansTest, EveryRectangleGivesThePlainResultCellsAndLoopGlobals)
{
    // Three seeds, five patches and 1500 rectangles give 22,500 rectangles, each run through four
    // functions. Fixed seeds make a failure repeatable.
    for (uint32_t seed : {1u, 2u, 3u}) {
        scatter(seed);
        std::mt19937 gen(seed * 77);
        for (const patch& p : patches) {
            for (int k = 0; k < 1500; ++k) {
                // Widths 1 to 40 and a few empty ones, reaching a little past the patch (and the map).
                const int32_t x1 = p.x + static_cast<int32_t>(gen() % (side + 4)) - 4;
                const int32_t y1 = p.y + static_cast<int32_t>(gen() % (side + 4)) - 4;
                // x2 - x1 runs from -1 to 40, and -1 makes the rectangle empty.
                const int32_t x2 = x1 + static_cast<int32_t>(gen() % 42) - 1;
                const int32_t y2 = y1 + static_cast<int32_t>(gen() % 12) - 1;
                // 0 is looked for at k = 0, 9, 18 and so on, and 300, which no byte can hold, at k
                // = 1, 10, 19. The rest alternate between wall and floor.
                const int32_t value = k % 9 == 0 ? 0 : k % 9 == 1 ? 300 : k % 2 ? 61 : 60;
                const uint8_t fill_value = static_cast<uint8_t>(k % 2 ? 61 : 17);
                const int32_t l = p.layer;
                const box b{x1, y1, x2, y2, l};
                ASSERT_TRUE(same(b, [&] { return map_area_differs(x1, y1, x2, y2, l, value); },
                                 [&] { return test::reference_map_area_differs(x1, y1, x2, y2, l, value); }));
                ASSERT_TRUE(same(b, [&] { return map_area_has_diagonal_junction(x1, y1, x2, y2, l); },
                                 [&] { return test::reference_map_area_has_diagonal_junction(x1, y1, x2, y2, l); }));
                ASSERT_TRUE(same(b, [&] { return fill_map_area_if_free(x1, y1, x2, y2, l, fill_value); },
                                 [&] { return test::reference_fill_map_area_if_free(x1, y1, x2, y2, l, fill_value); }));
                // fill_map_area is called for its effect, so the comma gives both sides the result
                // 0 and the comparison rests on the cells and loop globals.
                ASSERT_TRUE(same(b, [&] { return fill_map_area(x1, y1, x2, y2, l, fill_value), 0; },
                                 [&] { return test::reference_fill_map_area(x1, y1, x2, y2, l, fill_value), 0; }));
            }
        }
    }
}

// A row of 513: the first difference and the first junction at every place of it.
TEST_F(AreaScansTest, AWideRowStopsAtItsFirstDifference)
{
    fill(200, 300, 712, 310, 61);
    // One floor moves along row 306, so the first difference falls at every offset of the 513
    // cells in turn.
    for (int32_t x = 200; x <= 712; ++x) {
        at(x, 306) = 60;
        ASSERT_EQ(map_area_differs(200, 300, 712, 310, L, 61), 1);
        ASSERT_EQ(rect_x, x);
        ASSERT_EQ(rect_y, 306);
        // At x = 712 the block would need column 713, which lies outside the walls laid above.
        if (x < 712) {
            at(x + 1, 307) = 60;   // floor meeting floor across the block at (x, 306)
            ASSERT_EQ(map_area_has_diagonal_junction(200, 300, 712, 310, L), 1);
            ASSERT_EQ(rect_x, x);
            ASSERT_EQ(rect_y, 306);
            at(x + 1, 307) = 61;
        }
        // The wall goes back before the next step, or the scan would stop at this earlier cell
        // again.
        at(x, 306) = 61;
    }
    EXPECT_EQ(map_area_differs(200, 300, 712, 310, L, 61), 0);
    EXPECT_EQ(map_area_has_diagonal_junction(200, 300, 712, 310, L), 0);
}

}  // namespace
}  // namespace wyrmhold
