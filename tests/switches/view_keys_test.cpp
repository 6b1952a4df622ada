// The race with its build-time switches on: the view keys, the free camera
// and the track editor, each at its place in the frame.
#include "base/view.h"
#include "platform/headless.h"
#include "race/hud.h"
#include "race/keys.h"
#include "race/race.h"
#include "race/switches.h"
#include "render/font.h"
#include "tests/support/race_state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace wyrmhold {
namespace {

class ViewKeysTest : public ::testing::Test {
protected:
    void SetUp() override { test::reset_race_state(0); }
    void TearDown() override { test::reset_race_state(); }

    static std::array<uint8_t, 3> presented(int x, int y) { return test::logical_pixel(headless_last_frame(), x, y); }
};

struct view_key_case {
    int key;
    int32_t sx, sy, value, layer;                          // before
    int32_t sx_after, sy_after, value_after, layer_after;
    uint64_t pause;
};

TEST_F(ViewKeysTest, ViewKeysScrollAndChangeTheViewValuesWithinTheirLimits)
{
    const view_key_case cases[] = {
        {vk_up, 5, 5, 0, 0, 5, 4, 0, 0, 0},          {vk_up, 5, 0, 0, 0, 5, 0, 0, 0, 0},
        {vk_down, 5, 9758, 0, 0, 5, 9759, 0, 0, 0},  {vk_down, 5, 9759, 0, 0, 5, 9760, 0, 0, 0},
        {vk_down, 5, 9760, 0, 0, 5, 9760, 0, 0, 0},  {vk_left, 3, 5, 0, 0, 2, 5, 0, 0, 0},
        {vk_left, 0, 5, 0, 0, 0, 5, 0, 0, 0},        {vk_right, 9679, 5, 0, 0, 9680, 5, 0, 0, 0},
        {vk_right, 9680, 5, 0, 0, 9680, 5, 0, 0, 0}, {vk_oem_plus, 0, 0, 999, 0, 0, 0, 1000, 0, 0},
        {vk_oem_plus, 0, 0, 1000, 0, 0, 0, 1000, 0, 0}, {vk_oem_minus, 0, 0, 1, 0, 0, 0, 0, 0, 0},
        {vk_oem_minus, 0, 0, 0, 0, 0, 0, 0, 0, 0},   {vk_add, 0, 0, 0, 198, 0, 0, 0, 199, 200},
        {vk_add, 0, 0, 0, 199, 0, 0, 0, 199, 200},   {vk_subtract, 0, 0, 0, 1, 0, 0, 0, 0, 200},
        {vk_subtract, 0, 0, 0, 0, 0, 0, 0, 0, 200},
    };
    for (const auto& c : cases) {
        std::memset(keys, 0, sizeof keys);
        keys[c.key] = 1;
        map_sx = c.sx;
        map_sy = c.sy;
        view_value = c.value;
        current_layer = c.layer;
        uint64_t slept = headless_sleep_total_ms();
        handle_view_keys();
        EXPECT_EQ(map_sx, c.sx_after) << c.key;
        EXPECT_EQ(map_sy, c.sy_after) << c.key;
        EXPECT_EQ(view_value, c.value_after) << c.key;
        EXPECT_EQ(current_layer, c.layer_after) << c.key;
        EXPECT_EQ(headless_sleep_total_ms() - slept, c.pause) << c.key;
        bool cleared = c.key == vk_add || c.key == vk_subtract;
        EXPECT_EQ(keys[c.key], cleared ? 0 : 1) << c.key;
    }
}

TEST_F(ViewKeysTest, ArrowsScrollAfterTheViewIsDrawnAndStillDrive)
{
    for (int32_t y = 0; y < 400; ++y) std::memset(track_map + y * track_side, (y % 2) ? 1 : 0, 400);
    free_camera = 1;
    map_sx = 0;
    map_sy = 100;
    car_gear[player_car] = 1;
    keys[vk_up] = 1;
    run_race_frame();
    EXPECT_EQ(map_sy, 99);
    // This frame's view was drawn from row 100 (even: track), before the keys scrolled it.
    EXPECT_EQ(presented(200, 100), (std::array<uint8_t, 3>{60, 60, 60}));
    EXPECT_EQ(car_speed[player_car], 0.105999999f);
    run_race_frame();
    EXPECT_EQ(map_sy, 98);
    EXPECT_EQ(presented(200, 100), (std::array<uint8_t, 3>{0, 200, 0}));   // row 199
}

TEST_F(ViewKeysTest, FreeCameraKeysHoldTheViewAndShowTheOrigin)
{
    mouse_x = mouse_y = 5000;   // the editor's circle off the screen
    keys[vk_control] = keys[vk_shift] = 1;
    keys[vk_divide] = 1;   // without the first step it does nothing
    handle_race_option_keys();
    EXPECT_EQ(free_camera, 0);
    keys[vk_divide] = 0;
    keys[vk_return] = 1;
    map_sx = 1000;
    map_sy = 2000;
    run_race_frame();   // set in this frame's option keys: the camera already stays
    EXPECT_EQ(free_camera, 10);
    EXPECT_EQ(map_sx, 1000);
    EXPECT_EQ(map_sy, 2000);
    keys[vk_return] = 0;
    keys[vk_divide] = 1;
    run_race_frame();
    EXPECT_EQ(free_camera, 1);
    keys[vk_divide] = 0;
    keys[vk_shift] = 0;
    keys[vk_return] = 1;
    run_race_frame();
    EXPECT_EQ(free_camera, 1);   // Ctrl and Return without Shift
    EXPECT_EQ(map_sx, 1000);

    if (font_small['m'] == nullptr) return;
    // The free-camera line is drawn in white at (130, 64), between the view and the fixed texts.
    std::vector<uint8_t> got(headless_last_frame());
    clear_screen();
    draw_track_view();
    draw_state_texts();
    draw_free_camera_text();
    draw_fixed_texts();
    std::vector<uint8_t> want(framebuffer, framebuffer + framebuffer_bytes);
    EXPECT_EQ(got, want);
}

TEST_F(ViewKeysTest, TrackEditorPaintsRightAfterTheOptionKeys)
{
    test::scratch_dir dir;
    // Race 2 on disk: rows 0 to 19 all off the track.
    test::write_file(dir.path() / "data" / "race2.map", std::vector<uint8_t>(20 * 10000, 1));
    keys[vk_oem_6] = 1;
    mouse_buttons[1] = 1;   // paint track
    // Cells within the disc whether the pointer is taken in window or in logical pixels.
    mouse_x = 20;
    mouse_y = 20;
    run_race_frame();
    EXPECT_EQ(race_track, 2);
    // The map was loaded first, then the disc painted over it.
    EXPECT_EQ(track_map[15 * track_side + 15], 0);
    EXPECT_EQ(track_map[10 * track_side + 100], 1);
    keys[vk_oem_6] = 0;
    mouse_buttons[1] = 0;
    mouse_buttons[0] = 1;   // paint off-track
    mouse_x = 40;
    mouse_y = 40;
    run_race_frame();
    EXPECT_EQ(track_map[(30 + map_sy) * track_side + 30 + map_sx], 1);
}

}  // namespace
}  // namespace wyrmhold
