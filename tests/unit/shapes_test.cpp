// Lines, circles, rectangles, the info box, tile corners and the rectangle fills.
#include "base/trig.h"
#include "render/font.h"
#include "render/screen.h"
#include "render/shapes.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace wyrmhold {
namespace {

using point = std::pair<int, int>;
using points = std::vector<point>;
using colour = std::array<uint8_t, 3>;

// Shapes are compared as lists of logical pixels, so a test that uses lit() has to draw in a
// non-black colour on a black screen. Clearing at both ends keeps one test's drawing out of the
// next.
class ShapesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ensure_globals();
        clear_screen();
    }
    void TearDown() override
    {
        // Info lines are global and draw_info_box reads them, so text left behind would appear in
        // a later box. A leading NUL is enough to make a line empty.
        for (int k = 0; k < info_line_count; ++k) info_lines[k][0] = '\0';
        clear_screen();
    }
    // Logical pixels that are no longer black, sorted by x, then y.
    static points lit()
    {
        points at;
        // With x in the outer loop the points come out in the order std::pair sorts by, so they
        // compare directly with a sorted list. Each pixel appears once, so expected lists must
        // hold no duplicates.
        for (int x = 0; x < logical_width; ++x)
            for (int y = 0; y < logical_height; ++y)
                if (test::logical_pixel(x, y) != colour{0, 0, 0}) at.push_back({x, y});
        return at;
    }
    static points sorted(points p)
    {
        std::sort(p.begin(), p.end());
        return p;
    }
    static void fill_logical(int x0, int y0, int x1, int y1, colour c)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) plot_2x2(x, y, c[0], c[1], c[2]);
    }
};

TEST_F(ShapesTest, LineStepperPlotsExactlyThesePoints)
{
    struct line_case {
        int x0, y0, x1, y1;
        points want;
    };
    // Both endpoints are plotted, so a line whose ends coincide gives one point. From (0, 0) to
    // (5, 2) the line passes (1, 0) and (4, 1); backwards it passes (4, 2) and (1, 1). The line
    // from (-2, 0) keeps three of its five points, as those left of the screen are dropped.
    const line_case cases[] = {
        {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
        {0, 0, 7, 3, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 2}, {7, 3}}},
        {0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}}},
        // Reversed, the error term starts at the other end: not the same points.
        {5, 2, 0, 0, {{5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 1}, {0, 0}}},
        {2, 5, 0, 0, {{2, 5}, {2, 4}, {1, 3}, {1, 2}, {1, 1}, {0, 0}}},
        {3, 3, 3, 3, {{3, 3}}},
        {5, 0, 0, 0, {{5, 0}, {4, 0}, {3, 0}, {2, 0}, {1, 0}, {0, 0}}},
        {4, 1, 4, 5, {{4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}}},
        {6, 2, 2, 6, {{6, 2}, {5, 3}, {4, 4}, {3, 5}, {2, 6}}},
        {10, 10, 13, 7, {{10, 10}, {11, 9}, {12, 8}, {13, 7}}},
        {-2, 0, 2, 0, {{0, 0}, {1, 0}, {2, 0}}},
    };
    for (const line_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1);
        clear_screen();
        draw_line(c.x0, c.y0, c.x1, c.y1, 255, 255, 255);
        EXPECT_EQ(lit(), sorted(c.want));
        for (const point& p : c.want) EXPECT_TRUE(test::logical_block_is(p.first, p.second, {255, 255, 255}));
    }
}

TEST_F(ShapesTest, BlendedLineMixesIntoEachPoint)
{
    // A coloured ground is needed here: over black, a blend could not show that the old colour
    // takes part.
    fill_logical(0, 0, 20, 20, {0, 0, 100});
    draw_line_blend(0, 0, 5, 2, 255, 0, 0);
    for (point p : points{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}})
        EXPECT_TRUE(test::logical_block_is(p.first, p.second, {127, 0, 50})) << p.first << "," << p.second;
    EXPECT_TRUE(test::logical_block_is(1, 1, {0, 0, 100}));
    EXPECT_TRUE(test::logical_block_is(6, 2, {0, 0, 100}));
    // Points left of the screen all blend into column 0.
    draw_line_blend(-2, 10, 1, 10, 255, 0, 0);
    // Columns -2, -1 and 0 are mixed into column 0 one after another: red goes 0, 127, 191, 223
    // and blue 100, 50, 25, 12. Column 1 is mixed once.
    EXPECT_TRUE(test::logical_block_is(0, 10, {223, 0, 12}));
    EXPECT_TRUE(test::logical_block_is(1, 10, {127, 0, 50}));
}

TEST_F(ShapesTest, FilledCircleOfRadiusSixteen)
{
    // The disc is 32 pixels across, from centre - 16 to centre + 15 both ways, so it is symmetric
    // about 99.5 and not 100. The spans agree: 84 + 115 and 94 + 105 both make 199.
    draw_circle(100, 100, 16, 255, 255, 255, 1);
    std::set<int> rows;
    for (const point& p : lit()) rows.insert(p.second);
    EXPECT_EQ(*rows.begin(), 84);
    EXPECT_EQ(*rows.rbegin(), 115);
    EXPECT_EQ(rows.size(), 32u);
    // Finds the outermost lit columns of a row, then walks between them so that a gap fails as
    // well. An empty row would skip the walk and return {1000, -1}.
    auto span = [](int y) {
        int lo = 1000, hi = -1;
        for (int x = 0; x < logical_width; ++x)
            if (test::logical_pixel(x, y) != colour{0, 0, 0}) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
        for (int x = lo; x <= hi; ++x) EXPECT_TRUE(test::logical_block_is(x, y, {255, 255, 255})) << x << "," << y;
        return std::pair{lo, hi};
    };
    EXPECT_EQ(span(100), (std::pair{84, 115}));
    EXPECT_EQ(span(84), (std::pair{94, 105}));
    EXPECT_EQ(span(115), (std::pair{94, 105}));
}

// The outline as the tables define it, with angle steps of `index_step` thousandths of a degree.
points outline_model(int cx, int cy, int radius, int steps, int index_step)
{
    // The set drops points that several steps or mirrored quadrants share, and keeps the rest in
    // the order lit() returns.
    std::set<point> at;
    // Steps begin at 1 and the callers stop short of 90 degrees: 89 * 1000 is 89 degrees, 899 *
    // 100 is 89.9. The casts cut toward zero, so radius 10 reaches an offset of 9 at most, from 10
    // * sin(89 degrees) = 9.998.
    for (int t = 1; t <= steps; ++t) {
        int dx = static_cast<int>(static_cast<float>(radius) * sin_table[t * index_step]);
        int dy = static_cast<int>(static_cast<float>(radius) * cos_table[t * index_step]);
        for (point p : {point{cx + dx, cy + dy}, point{cx - dx, cy + dy}, point{cx + dx, cy - dy},
                        point{cx - dx, cy - dy}})
            at.insert(p);
    }
    return {at.begin(), at.end()};
}

TEST_F(ShapesTest, OutlineOfRadiusTen)
{
    draw_circle(100, 100, 10, 255, 0, 0, 0);
    points got = lit();
    // 89 steps in four quadrants give 356 points, of which 64 are distinct.
    EXPECT_EQ(got.size(), 64u);
    for (const point& p : got) {
        EXPECT_GE(p.first, 91);
        EXPECT_LE(p.first, 109);
        EXPECT_GE(p.second, 91);
        EXPECT_LE(p.second, 109);
    }
    // The axis points are never visited.
    for (point p : points{{110, 100}, {90, 100}, {100, 110}, {100, 90}})
        EXPECT_FALSE(std::binary_search(got.begin(), got.end(), p));
    EXPECT_TRUE(std::binary_search(got.begin(), got.end(), point{100, 109}));
    EXPECT_EQ(got, outline_model(100, 100, 10, 89, 1000));
    // Any value but 1 means the outline.
    clear_screen();
    draw_circle(100, 100, 10, 255, 0, 0, 2);
    EXPECT_EQ(lit(), got);
}

TEST_F(ShapesTest, OutlineStepsInTenthsAboveRadiusFifty)
{
    // The step size changes between radius 50 and 51, so both models are built for both radii. The
    // ASSERT_NE lines make sure the models differ there; if they were equal, the comparisons could
    // not tell which step was used.
    const points whole_50 = outline_model(150, 120, 50, 89, 1000), tenths_50 = outline_model(150, 120, 50, 899, 100);
    const points whole_51 = outline_model(150, 120, 51, 89, 1000), tenths_51 = outline_model(150, 120, 51, 899, 100);
    ASSERT_NE(whole_50, tenths_50);
    ASSERT_NE(whole_51, tenths_51);
    draw_circle(150, 120, 50, 255, 255, 255, 0);
    EXPECT_EQ(lit(), whole_50);
    clear_screen();
    draw_circle(150, 120, 51, 255, 255, 255, 0);
    EXPECT_EQ(lit(), tenths_51);
}

TEST_F(ShapesTest, RectangleOutlineInEitherCornerOrder)
{
    draw_rect(10, 20, 14, 23, 9, 9, 9);
    points want;
    for (int x = 10; x <= 14; ++x) want.insert(want.end(), {{x, 20}, {x, 23}});
    // Rows 20 and 23 already hold the corners, so the sides run from 21 to 22. A corner listed
    // twice would break the comparison with lit().
    for (int y = 21; y <= 22; ++y) want.insert(want.end(), {{10, y}, {14, y}});
    EXPECT_EQ(lit(), sorted(want));
    clear_screen();
    draw_rect(14, 23, 10, 20, 9, 9, 9);
    EXPECT_EQ(lit(), sorted(want));
}

TEST_F(ShapesTest, FillRectEndsAreExclusiveRightInclusiveBottom)
{
    fill_rect(0, 0, 10, 10, 1, 2, 3);
    points want;
    for (int x = 0; x <= 9; ++x)
        for (int y = 0; y <= 10; ++y) want.push_back({x, y});
    EXPECT_EQ(lit(), want);
    EXPECT_TRUE(test::logical_block_is(9, 10, {1, 2, 3}));
    clear_screen();
    // Equal x ends are empty because the right end is excluded, while equal y ends still fill one
    // row, as the call on row 4 shows. Reversed corners are not swapped as draw_rect does.
    fill_rect(5, 0, 5, 3, 1, 2, 3);
    fill_rect(10, 10, 0, 0, 1, 2, 3);
    fill_rect(0, 5, 3, 4, 1, 2, 3);
    EXPECT_TRUE(lit().empty());
    fill_rect(0, 4, 1, 4, 1, 2, 3);
    EXPECT_EQ(lit(), (points{{0, 4}}));
}

TEST_F(ShapesTest, DimRectTakesAThirdOfEachComponent)
{
    fill_logical(0, 0, 30, 30, {255, 128, 2});
    // The colour is read from the block's physical pixel (2x, 2y) only.
    put_pixel(2 * 12 + 1, 2 * 11, 0, 0, 0);
    put_pixel(2 * 12, 2 * 11 + 1, 9, 9, 9);
    dim_rect(10, 11, 12, 13);
    for (int y = 9; y <= 15; ++y)
        for (int x = 9; x <= 14; ++x) {
            // Both corners are included. Thirds are cut down: 255 / 3 = 85, 128 / 3 = 42, 2 / 3 =
            // 0.
            bool inside = x >= 10 && x <= 12 && y >= 11 && y <= 13;
            EXPECT_TRUE(test::logical_block_is(x, y, inside ? colour{85, 42, 0} : colour{255, 128, 2}))
                << x << "," << y;
        }
    dim_rect(20, 20, 19, 25);
    dim_rect(20, 20, 25, 19);
    EXPECT_TRUE(test::logical_block_is(20, 20, {255, 128, 2}));
}

TEST_F(ShapesTest, GreyRectSkipsTheFirstRowAndColumn)
{
    fill_logical(8, 8, 14, 14, {90, 60, 30});
    grey_rect(10, 10, 12, 12);
    for (int y = 8; y <= 14; ++y)
        for (int x = 8; x <= 14; ++x) {
            // The range starts one past the first corner and includes the second, so 10 to 12
            // covers 11 and 12. The grey is the mean of the components: (90 + 60 + 30) / 3 = 60.
            bool inside = x >= 11 && x <= 12 && y >= 11 && y <= 12;
            EXPECT_TRUE(test::logical_block_is(x, y, inside ? colour{60, 60, 60} : colour{90, 60, 30}))
                << x << "," << y;
        }
    plot_2x2(30, 30, 255, 255, 254);
    // Just one block is covered, (30, 30). Its mean, 764 / 3 = 254.67, is cut to 254.
    grey_rect(29, 29, 30, 30);
    EXPECT_TRUE(test::logical_block_is(30, 30, {254, 254, 254}));
    grey_rect(12, 12, 10, 10);
    EXPECT_TRUE(test::logical_block_is(11, 11, {60, 60, 60}));
}

TEST_F(ShapesTest, InfoBoxWithEmptyLinesIsOnlyItsFrame)
{
    draw_info_box(20, 30, 80, 60);
    // The copy has to be taken now, because clear_screen wipes the framebuffer before the
    // comparison picture is drawn into it.
    std::vector<uint8_t> box(framebuffer, framebuffer + framebuffer_bytes);
    clear_screen();
    draw_rect(20, 30, 80, 60, 255, 255, 255);
    EXPECT_TRUE(std::equal(box.begin(), box.end(), framebuffer));
    // Two blank pictures would be equal too; a lit pixel rules that out.
    EXPECT_FALSE(lit().empty());
}

TEST_F(ShapesTest, InfoBoxLinesStandSixPixelsApartInBlue)
{
    const char* lines[4] = {"ALPHA", "beta 2", "", "LAST"};
    for (int k = 0; k < 4; ++k) std::snprintf(info_lines[k], info_line_size, "%s", lines[k]);
    // Four lines are shown, so text in a fifth must neither change the picture nor reach
    // text_buffer, which still holds the last line drawn.
    std::snprintf(info_lines[4], info_line_size, "NOT SHOWN");
    draw_info_box(20, 30, 80, 60);
    std::vector<uint8_t> box(framebuffer, framebuffer + framebuffer_bytes);
    EXPECT_STREQ(text_buffer, "LAST");

    clear_screen();
    draw_rect(20, 30, 80, 60, 255, 255, 255);
    for (int k = 0; k < 4; ++k) {
        // draw_text takes its string from text_buffer, so each line is copied there first. Text
        // starts 3 right of and 1 below the box corner, and the empty third line keeps its place:
        // LAST stands at 31 + 18 = 49.
        std::snprintf(text_buffer, text_buffer_size, "%s", lines[k]);
        draw_text(23, 31 + 6 * k, 0, 0, 255);
    }
    EXPECT_TRUE(std::equal(box.begin(), box.end(), framebuffer));

    // A full line fits the text buffer.
    std::memset(info_lines[3], 'W', info_line_size - 1);
    info_lines[3][info_line_size - 1] = '\0';
    draw_info_box(0, 0, 10, 10);
    EXPECT_EQ(std::strlen(text_buffer), 99u);
}

TEST_F(ShapesTest, TileCornersAreFourLs)
{
    draw_tile_corners(20, 30);
    // The tile is 16 by 16, so its far corner is (35, 45). Each L is a corner pixel with one
    // neighbour along either side, twelve points in all.
    points want = {{20, 30}, {21, 30}, {20, 31}, {35, 45}, {34, 45}, {35, 44},
                   {20, 45}, {21, 45}, {20, 44}, {35, 30}, {34, 30}, {35, 31}};
    EXPECT_EQ(lit(), sorted(want));
    for (const point& p : want) EXPECT_TRUE(test::logical_block_is(p.first, p.second, {255, 255, 255}));
}

}  // namespace
}  // namespace wyrmhold
