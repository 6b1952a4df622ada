// The race option keys: difficulty, F1 and F2 with their pauses, the track
// switch with its full reset; and the switched-off blocks staying off.
#include "base/input.h"
#include "base/rand.h"
#include "base/view.h"
#include "platform/headless.h"
#include "race/keys.h"
#include "race/laps.h"
#include "race/race.h"
#include "race/switches.h"
#include "tests/support/race_state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace wyrmhold {
namespace {

// Sets key table entries or sends key-down messages, runs handle_race_option_keys alone or inside
// run_race_frame, and compares the globals left behind: difficulty, flags, track map, race state
// and the key entries themselves. Pauses are read from the headless sleep total, which keeps
// growing through a test, and random draws are predicted by a second generator started from
// rand_state. The track switch tests build on the same fixture, adding a scratch folder and a race
// already under way so that a reset has something to undo.
class RaceKeysTest : public ::testing::Test {
protected:
    void SetUp() override { test::reset_race_state(0); }
    void TearDown() override { test::reset_race_state(); }
};

struct difficulty_case {
    std::vector<int> held;
    int32_t before, after;
};

TEST_F(RaceKeysTest, DifficultyKeysLastOneWins)
{
    // A higher digit overrides a lower one, so {'1', '3'} ends at 3. Wherever a key should act,
    // before differs from after, so a handler that did nothing would fail the row.
    const difficulty_case cases[] = {
        {{'1'}, 3, 1}, {{'2'}, 3, 2}, {{'3'}, 1, 3}, {{'1', '3'}, 2, 3},
        {{'1', '2'}, 3, 2}, {{'1', '2', '3'}, 1, 3}, {{}, 2, 2}, {{'4'}, 1, 1},
    };
    for (const auto& c : cases) {
        // Digit entries survive the handler. Without this, the '3' of the fourth row would still
        // be held in the fifth, which expects 2.
        std::memset(keys, 0, sizeof keys);
        for (int k : c.held) keys[k] = 1;
        race_difficulty = c.before;
        handle_race_option_keys();
        EXPECT_EQ(race_difficulty, c.after);
        for (int k : c.held) EXPECT_EQ(keys[k], 1) << "difficulty keys keep their entries";
    }
    EXPECT_EQ(headless_sleep_total_ms(), 0u);
}

TEST_F(RaceKeysTest, DifficultyChoiceCountsInTheSameFramesResetTest)
{
    car_x[player_car] = 5000.0f;
    car_y[player_car] = 5000.0f;
    set_probe_offsets(180.0f);
    track_map[static_cast<int32_t>(5000.0f + probe_dy[1]) * track_side + static_cast<int32_t>(5000.0f + probe_dx[1])] = 1;
    test::lcg draws{rand_state};
    run_race_frame();   // difficulty 3, one hit: no draw
    EXPECT_EQ(rand_state, draws.state);
    keys['1'] = 1;
    car_idle_frames[player_car] = -5;   // no turn-history draw in this frame
    // At difficulty 1 the single hit costs one draw modulo 260, and a result of 1 puts the car
    // back at 2400.
    int r = draws.next() % 260;
    run_race_frame();
    EXPECT_EQ(race_difficulty, 1);
    EXPECT_EQ(rand_state, draws.state);
    EXPECT_EQ(car_x[player_car], r == 1 ? 2400.0f : 5000.0f);
}

struct function_key_case {
    int key;
    uint8_t toggle_before;
    int32_t counter_before;
    uint8_t toggle_after;
    int32_t counter_after;
    uint64_t pause;
};

TEST_F(RaceKeysTest, FunctionKeysFlipTheirFlagsAndPause)
{
    // Turning F1 on also sets the counter to 1; turning it off leaves the counter at 5. A toggle
    // of 7 goes to 0, so nonzero counts as on and the flip is not a change of the lowest bit. F2
    // just adds 1, from negative values too.
    const function_key_case cases[] = {
        {vk_f1, 0, 5, 1, 1, 400},  {vk_f1, 1, 5, 0, 5, 400},   {vk_f1, 7, 5, 0, 5, 400},
        {vk_f2, 0, 5, 0, 1, 300},  {vk_f2, 0, -3, 0, -2, 300}, {vk_f2, 0, 0, 0, 1, 300},
    };
    for (const auto& c : cases) {
        f1_toggle = c.toggle_before;
        f2_counter = c.counter_before;
        keys[c.key] = 1;
        uint64_t slept = headless_sleep_total_ms();
        handle_race_option_keys();
        EXPECT_EQ(f1_toggle, c.toggle_after) << c.key;
        EXPECT_EQ(f2_counter, c.counter_after) << c.key;
        EXPECT_EQ(headless_sleep_total_ms() - slept, c.pause);
        EXPECT_EQ(keys[c.key], 0);
    }
}

TEST_F(RaceKeysTest, EachF1KeyDownFlipsOnceInTheFrameLoop)
{
    for (int repeat = 0; repeat < 3; ++repeat) headless_press(vk_f1);
    for (int frame = 0; frame < 4; ++frame) run_race_frame();
    // Three flips end at 1, but so would a single flip; the 1200 ms, three pauses of 400, prove
    // that each key-down was handled in a frame of its own. The fourth frame finds the entry
    // cleared.
    EXPECT_EQ(f1_toggle, 1);
    EXPECT_EQ(headless_sleep_total_ms(), 1200u);
}

class TrackSwitchTest : public RaceKeysTest {
protected:
    void SetUp() override
    {
        RaceKeysTest::SetUp();
        std::memset(track_map, 1, track_bytes);
        track_map[5 * track_side + 5] = 7;   // a mark a reload would not touch
        // Race 1 on disk: 20 track cells, the rest of the file missing.
        test::write_file(scratch.path() / "data" / "race1.map", std::vector<uint8_t>(20, 0));
        // The planted lap entries lie in different tables, rows and positions, so a reset that
        // covers only part of them is noticed.
        lap_x[1][10] = 1.0f;
        lap_y[4][999999] = 2.0f;
        lap_angle[19][0] = 3.0f;
        car_x[player_car] = 3000.0f;
        car_cycle[player_car] = 400;
        car_last[player_car] = 800;
        car_best[player_car] = 700;
        car_gear[player_car] = 3;
        car_penalty[player_car] = 9.0f;
    }

    static void expect_race_reset()
    {
        EXPECT_EQ(car_x[player_car], 2400.0f);
        EXPECT_EQ(car_y[player_car], 2480.0f);
        EXPECT_EQ(car_cycle[player_car], 0);
        EXPECT_EQ(car_last[player_car], 0);
        EXPECT_EQ(car_gear[player_car], 0);
        EXPECT_EQ(car_penalty[player_car], 0.0f);
        EXPECT_EQ(car_best[player_car], 999999);
        EXPECT_EQ(lap_x[1][10], 111.0f);
        EXPECT_EQ(lap_y[4][999999], 111.0f);
        EXPECT_EQ(lap_angle[19][0], 180.0f);
    }

    // Constructed before SetUp runs, which already writes race1.map into it.
    test::scratch_dir scratch;
};

TEST_F(TrackSwitchTest, MissingRace2IsCreatedEmptyTheTrackStaysAndTheRaceResets)
{
    keys[vk_oem_6] = 1;
    handle_race_option_keys();
    EXPECT_EQ(race_track, 2);
    auto race2 = scratch.path() / "data" / "race2.map";
    ASSERT_TRUE(std::filesystem::exists(race2));
    EXPECT_EQ(std::filesystem::file_size(race2), 0u);
    EXPECT_EQ(track_map[0], 1);
    EXPECT_EQ(track_map[5 * track_side + 5], 7);
    expect_race_reset();
    EXPECT_EQ(keys[vk_oem_6], 1);   // neither cleared nor paused
    EXPECT_EQ(headless_sleep_total_ms(), 0u);

    // ']' at track 2 reloads track 2 and resets again, the best lap too.
    car_best[player_car] = 650;
    // The entry is still 1 from the first call, so the handler acts again without a new press.
    handle_race_option_keys();
    EXPECT_EQ(race_track, 2);
    EXPECT_EQ(car_best[player_car], 999999);
}

TEST_F(TrackSwitchTest, BracketAtTrack1ReloadsTrack1)
{
    keys[vk_oem_4] = 1;
    handle_race_option_keys();
    EXPECT_EQ(race_track, 1);
    // The file's 20 bytes replace cells 0 to 19 and no more: cell 20 keeps the 1 from SetUp.
    for (int x = 0; x < 20; ++x) EXPECT_EQ(track_map[x], 0) << x;
    EXPECT_EQ(track_map[20], 1);
    EXPECT_EQ(track_map[5 * track_side + 5], 7);
    expect_race_reset();

    // From track 2 back to track 1.
    race_track = 2;
    std::memset(track_map, 1, 20);
    handle_race_option_keys();
    EXPECT_EQ(race_track, 1);
    EXPECT_EQ(track_map[19], 0);
}

// 'A' and UP would have the car in gear and moving within these frames, so it stays at the start
// only if the reset repeats.
TEST_F(TrackSwitchTest, AHeldTrackKeyResetsTheRaceInEveryFrame)
{
    headless_press(vk_oem_6);
    headless_press('A');
    keys[vk_up] = 1;
    for (int frame = 0; frame < 5; ++frame) {
        run_race_frame();
        EXPECT_EQ(car_x[player_car], 2400.0f);
        EXPECT_EQ(car_y[player_car], 2480.0f);
    }
    EXPECT_EQ(race_track, 2);
    EXPECT_EQ(keys[vk_oem_6], 1);
}

TEST_F(RaceKeysTest, SwitchedOffBlocksDoNothingInTheProgram)
{
    // The expectations below hold only with these switches off, so turning one on stops the build
    // here.
    static_assert(!view_keys_switch && !free_camera_switch && !track_editor_switch);
    // Free camera keys.
    keys[vk_control] = keys[vk_shift] = keys[vk_return] = 1;
    handle_race_option_keys();
    EXPECT_EQ(free_camera, 0);
    // View keys: with the camera held, the arrows do not scroll.
    free_camera = 1;
    // A held camera no longer follows the car, so any change to these two values could only come
    // from scrolling.
    map_sx = 500;
    map_sy = 600;
    keys[vk_up] = keys[vk_right] = 1;
    run_race_frame();
    EXPECT_EQ(map_sx, 500);
    EXPECT_EQ(map_sy, 600);
    // Track editor: a held button paints nothing.
    mouse_buttons[0] = mouse_buttons[1] = 1;
    mouse_x = mouse_y = 40;
    run_race_frame();
    EXPECT_EQ(track_map[(600 + 40) * track_side + 500 + 40], 0);
    // Button 0 stays down, so the editor is tried with both buttons and then with one.
    mouse_buttons[1] = 0;
    run_race_frame();
    EXPECT_EQ(track_map[(600 + 40) * track_side + 500 + 40], 0);
}

}  // namespace
}  // namespace wyrmhold
