// The track editor with its build switch on: the mouse buttons choose the
// brush, the disc lands under the pointer, a circle shows the brush.
#include "base/input.h"
#include "base/view.h"
#include "race/brushes.h"
#include "race/race.h"
#include "render/screen.h"
#include "tests/support/race_state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <utility>

namespace wyrmhold {
namespace {

using cell = std::pair<int32_t, int32_t>;
using colour = std::array<uint8_t, 3>;

constexpr colour backdrop = {50, 50, 50};

// The pointer in window pixels, the view origin, and where that puts the disc.
constexpr int32_t pointer_x = 300, pointer_y = 150;
constexpr int32_t origin_x = 1000, origin_y = 2000;
constexpr int32_t logical_x = pointer_x / 2, logical_y = pointer_y / 2;
constexpr int32_t cell_x = origin_x + logical_x, cell_y = origin_y + logical_y;

constexpr int32_t win_x0 = cell_x - 40, win_x1 = cell_x + 40, win_y0 = cell_y - 40, win_y1 = cell_y + 40;

void set_window(uint8_t value)
{
    for (int32_t y = win_y0; y <= win_y1; ++y) std::memset(track_map + y * track_side + win_x0, value, win_x1 - win_x0 + 1);
}

std::set<cell> cells_not(uint8_t value)
{
    std::set<cell> out;
    for (int32_t y = win_y0; y <= win_y1; ++y)
        for (int32_t x = win_x0; x <= win_x1; ++x)
            if (track_map[y * track_side + x] != value) out.insert({x, y});
    return out;
}

// What the disc brush itself paints at the cell under the pointer.
std::set<cell> reference_disc(uint8_t before, int32_t brush)
{
    set_window(before);
    track_brush = brush;
    paint_track_disc(cell_x, cell_y, 16, 0, 0, 0, 1);
    std::set<cell> out = cells_not(before);
    set_window(before);
    return out;
}

class TrackEditorTest : public ::testing::Test {
protected:
    void SetUp() override { test::reset_race_state(); }
    void TearDown() override
    {
        test::reset_race_state();
        track_brush = 1;
    }
};

TEST_F(TrackEditorTest, ButtonsChooseTheBrushAndTheDiscLandsUnderThePointer)
{
    struct button_case {
        int32_t left, right;
        uint8_t before;       // the window's cells before the frame
        int32_t brush;        // track_brush afterwards
        bool paints;          // whether the disc changes the cells
        colour circle;
    };
    const button_case cases[] = {
        {1, 0, 0, 1, true, {255, 255, 255}},   // off the track
        {0, 1, 1, 0, true, {0, 0, 0}},         // track
        {1, 1, 1, 0, true, {0, 0, 0}},         // both: off the track, then track over it
        {0, 0, 0, 3, false, {128, 128, 128}},  // none: brush 3 paints nothing
        {0, 0, 1, 3, false, {128, 128, 128}},
    };
    for (const button_case& c : cases) {
        const std::set<cell> expected = c.paints ? reference_disc(c.before, c.brush) : std::set<cell>{};
        set_window(c.before);
        std::memset(framebuffer, backdrop[0], framebuffer_bytes);
        mouse_x = pointer_x, mouse_y = pointer_y;
        mouse_buttons[0] = c.left, mouse_buttons[1] = c.right;
        map_sx = origin_x, map_sy = origin_y;
        track_brush = 7;

        run_track_editor();

        SCOPED_TRACE(testing::Message() << "left " << c.left << " right " << c.right << " cells " << int{c.before});
        EXPECT_EQ(track_brush, c.brush);
        EXPECT_EQ(cells_not(c.before), expected);
        if (c.paints) {
            EXPECT_GE(expected.size(), 856u);
            EXPECT_TRUE(expected.count({cell_x, cell_y}));
        }
        EXPECT_EQ(test::logical_pixel(logical_x, logical_y), c.circle);
        EXPECT_EQ(test::logical_pixel(logical_x - 16, logical_y), c.circle);
        EXPECT_EQ(test::logical_pixel(logical_x + 15, logical_y), c.circle);
        EXPECT_EQ(test::logical_pixel(logical_x - 18, logical_y), backdrop);
        EXPECT_EQ(test::logical_pixel(logical_x + 18, logical_y), backdrop);
        // Nothing at the unhalved window position.
        EXPECT_EQ(test::logical_pixel(pointer_x, pointer_y), backdrop);
    }
}

TEST_F(TrackEditorTest, RaceFramePaintsUnderThePointer)
{
    // The view the camera leaves for a car at the start; the pointer in the middle of the window.
    map_sx = 2240, map_sy = 2360;
    mouse_x = 320, mouse_y = 240;
    mouse_buttons[1] = 1;
    run_race_frame();
    EXPECT_EQ(track_map[2480 * track_side + 2400], 0);
    EXPECT_EQ(track_map[2480 * track_side + 2384], 0);
    EXPECT_EQ(track_map[2480 * track_side + 2380], track_off);
    EXPECT_EQ(track_map[2464 * track_side + 2400], 0);
    EXPECT_EQ(track_map[2460 * track_side + 2400], track_off);
}

}  // namespace
}  // namespace wyrmhold
