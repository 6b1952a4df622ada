// The track brushes: line stepping, the disc of horizontal lines, the
// rectangle fill, and what the clamped cell write makes of them at the edges.
#include "base/view.h"
#include "race/brushes.h"
#include "race/race.h"
#include "tests/support/race_state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace wyrmhold {
namespace {

using cell = std::pair<int32_t, int32_t>;

// A window of the shared track map, set to one value for the test and put back afterwards.
class track_window {
public:
    track_window(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t value) : x0_(x0), y0_(y0), x1_(x1), y1_(y1)
    {
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) {
                saved_.push_back(track_map[y * track_side + x]);
                track_map[y * track_side + x] = value;
            }
    }
    ~track_window()
    {
        size_t i = 0;
        for (int32_t y = y0_; y <= y1_; ++y)
            for (int32_t x = x0_; x <= x1_; ++x) track_map[y * track_side + x] = saved_[i++];
    }
    // The cells of the window that no longer hold the value it was set to.
    std::set<cell> changed(uint8_t value) const
    {
        std::set<cell> out;
        for (int32_t y = y0_; y <= y1_; ++y)
            for (int32_t x = x0_; x <= x1_; ++x)
                if (track_map[y * track_side + x] != value) out.insert({x, y});
        return out;
    }

private:
    int32_t x0_, y0_, x1_, y1_;
    std::vector<uint8_t> saved_;
};

class BrushesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ensure_globals();
        kept_brush_ = track_brush;
    }
    void TearDown() override { track_brush = kept_brush_; }

private:
    int32_t kept_brush_ = 1;
};

TEST_F(BrushesTest, LineStepsLikeTheLineDrawer)
{
    struct line_case {
        int32_t x0, y0, x1, y1;
        std::set<cell> cells;
    };
    const line_case cases[] = {
        {5, 5, 5, 5, {{5, 5}}},
        {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        // Walked from the other end the minor axis steps at other places.
        {4, 2, 0, 0, {{4, 2}, {3, 2}, {2, 1}, {1, 1}, {0, 0}}},
        {0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {6, 0, 0, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}},
    };
    track_brush = 0;
    for (const line_case& c : cases) {
        track_window w(0, 0, 10, 10, track_off);
        paint_track_line(c.x0, c.y0, c.x1, c.y1, 255, 255, 255);
        EXPECT_EQ(w.changed(track_off), c.cells) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
    }
}

TEST_F(BrushesTest, LineWritesTheLowByteOfTheBrush)
{
    struct brush_case {
        int32_t brush;
        uint8_t before, after;
    };
    const brush_case cases[] = {
        {1, 0, 1},    // off the track
        {0, 1, 0},    // track
        {3, 0, 0},    // refused by the cell write
        {256, 1, 0},  // low byte 0
        {257, 0, 1},  // low byte 1
    };
    for (const brush_case& c : cases) {
        track_window w(0, 0, 10, 0, c.before);
        track_brush = c.brush;
        paint_track_line(2, 0, 7, 0, 0, 0, 0);
        for (int32_t x = 0; x <= 10; ++x) {
            const uint8_t expected = (x >= 2 && x <= 7) ? c.after : c.before;
            EXPECT_EQ(track_map[x], expected) << "brush " << c.brush << " column " << x;
        }
    }
}

std::set<cell> disc_cells(int32_t cx, int32_t cy, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    track_window w(x0, y0, x1, y1, track_off);
    track_brush = 0;
    paint_track_disc(cx, cy, 16, 0, 0, 0, 1);
    return w.changed(track_off);
}

TEST_F(BrushesTest, DiscOfRadius16Writes856Cells)
{
    const std::set<cell> cells = disc_cells(100, 100, 60, 60, 140, 140);
    EXPECT_EQ(cells.size(), 856u);
    int32_t min_x = 9999, max_x = 0, min_y = 9999, max_y = 0;
    std::set<int32_t> top, bottom, middle;
    for (auto [x, y] : cells) {
        min_x = std::min(min_x, x), max_x = std::max(max_x, x);
        min_y = std::min(min_y, y), max_y = std::max(max_y, y);
        if (y == 84) top.insert(x);
        if (y == 115) bottom.insert(x);
        if (y == 100) middle.insert(x);
    }
    EXPECT_EQ(min_x, 84);
    EXPECT_EQ(max_x, 115);
    EXPECT_EQ(min_y, 84);
    EXPECT_EQ(max_y, 115);
    // Each row is one unbroken span.
    EXPECT_EQ(top.size(), 12u);
    EXPECT_EQ(*top.begin(), 94);
    EXPECT_EQ(*top.rbegin(), 105);
    EXPECT_EQ(bottom, top);
    EXPECT_EQ(middle.size(), 32u);
}

TEST_F(BrushesTest, DiscPaintsOnlyWhenEnableIsOne)
{
    for (uint8_t enable : {uint8_t{0}, uint8_t{2}, uint8_t{255}}) {
        track_window w(60, 60, 140, 140, track_off);
        track_brush = 0;
        paint_track_disc(100, 100, 16, 0, 0, 0, enable);
        EXPECT_TRUE(w.changed(track_off).empty()) << "enable " << int{enable};
    }
}

// Beyond the edge the cell write clamps each cell: the disc folds onto the edge row or column
// instead of wrapping into the neighbouring row.
TEST_F(BrushesTest, DiscAtTheCornerLandsInTheClampedCells)
{
    // Same float binade as the corner disc, so the shape is an exact translate (far from the
    // origin the single-precision sums round some spans one cell wider than at (100, 100)).
    const std::set<cell> open = disc_cells(9900, 9900, 9860, 9860, 9940, 9940);
    ASSERT_GE(open.size(), 856u);
    std::set<cell> expected;
    for (auto [x, y] : open) expected.insert({std::min(x + 95, 9999), std::min(y + 95, 9999)});
    track_window first_row(0, 0, 40, 0, track_off);
    EXPECT_EQ(disc_cells(9995, 9995, 9940, 9940, 9999, 9999), expected);
    EXPECT_TRUE(first_row.changed(track_off).empty());
}

TEST_F(BrushesTest, DiscOverTheLeftAndTopEdgesFoldsOntoThem)
{
    {
        track_window row_ends(9960, 4950, 9999, 5050, track_off);   // where a wrapped column would land
        const std::set<cell> cells = disc_cells(3, 5000, 0, 4950, 60, 5050);
        EXPECT_LT(cells.size(), 856u);
        for (int32_t y = 4984; y <= 5015; ++y) EXPECT_TRUE(cells.count({0, y})) << "row " << y;
        for (auto [x, y] : cells) EXPECT_TRUE(x <= 19 && y >= 4984 && y <= 5016) << x << "," << y;
        EXPECT_TRUE(row_ends.changed(track_off).empty());
    }
    {
        const std::set<cell> cells = disc_cells(5000, 2, 4950, 0, 5050, 60);
        EXPECT_LT(cells.size(), 856u);
        for (int32_t x = 4984; x <= 5015; ++x) EXPECT_TRUE(cells.count({x, 0})) << "column " << x;
        for (auto [x, y] : cells) EXPECT_TRUE(y <= 18 && x >= 4984 && x <= 5016) << x << "," << y;
    }
}

TEST_F(BrushesTest, RectFillExcludesTheRightEndAndIncludesTheBottom)
{
    struct rect_case {
        int32_t x0, y0, x1, y1;
        size_t cells;
        int32_t max_x, max_y;
    };
    const rect_case cases[] = {
        {0, 0, 10, 0, 10, 9, 0},
        {2, 3, 5, 6, 12, 4, 6},
        {5, 0, 5, 3, 0, 0, 0},   // x1 = x0
        {6, 0, 2, 3, 0, 0, 0},   // x1 < x0
        {0, 4, 3, 2, 0, 0, 0},   // y1 < y0
    };
    for (const rect_case& c : cases) {
        track_window w(0, 0, 12, 8, 0);
        fill_track_rect(c.x0, c.y0, c.x1, c.y1, 1);
        const std::set<cell> cells = w.changed(0);
        EXPECT_EQ(cells.size(), c.cells) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
        for (auto [x, y] : cells) {
            EXPECT_TRUE(x >= c.x0 && x <= c.max_x && y >= c.y0 && y <= c.max_y) << x << "," << y;
        }
    }
    // Only 0 and 1 reach the map.
    track_window w(0, 0, 12, 8, 0);
    fill_track_rect(0, 0, 4, 4, 7);
    EXPECT_TRUE(w.changed(0).empty());
}

// The editor is switched off in the program: a held button in a race frame paints nothing.
TEST(TrackEditorOffTest, RaceFrameDoesNotPaint)
{
    test::reset_race_state();
    map_sx = 2240, map_sy = 2360;
    mouse_x = 320, mouse_y = 240;
    mouse_buttons[1] = 1;
    run_race_frame();
    EXPECT_EQ(track_map[2480 * track_side + 2400], track_off);
    EXPECT_EQ(track_brush, 1);
    test::reset_race_state();
}

}  // namespace
}  // namespace wyrmhold
