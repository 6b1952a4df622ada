// The race frame and the car model: throttle and brake bands, gears, steering
// and its turn history, drift, probes, camera, cursor and the frame's end.
#include "base/input.h"
#include "base/rand.h"
#include "base/view.h"
#include "platform/headless.h"
#include "race/hud.h"
#include "race/laps.h"
#include "race/race.h"
#include "render/bitmap.h"
#include "render/screen.h"
#include "tests/support/race_state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace wyrmhold {
namespace {

// Puts the car, its turn history, the keys and the track map into a chosen state, runs one step of
// the car model or a whole run_race_frame, and compares the result, mostly for exact
// single-precision equality. These steps share global state, so each test starts from a reset race
// and tables of cases set again whatever the previous row changed. Tests that involve chance
// advance a generator of their own alongside the program's, which checks how many draws were made
// as well as their effect. Picture checks read either the screen being drawn or the last frame
// presented.
constexpr double deg = 0.017453292516666667;

class RaceTest : public ::testing::Test {
protected:
    // On an all-track map no probe hits, so nothing resets the car behind a test's back.
    void SetUp() override { test::reset_race_state(0); }
    void TearDown() override { test::reset_race_state(); }

    // Reads the frame that was handed over for display, unlike the two-argument
    // test::logical_pixel, which can be used when nothing has been presented.
    static std::array<uint8_t, 3> presented(int x, int y) { return test::logical_pixel(headless_last_frame(), x, y); }
};

// Speed before and after a single call. The brake test sets the gear itself and ignores the gear
// given here.
struct speed_case {
    int32_t gear;
    float speed;
    float expected;
};

TEST_F(RaceTest, ThrottleActsOnlyInsideTheGearsBand)
{
    // Expected values are the single-precision results; double constants give others.
    const speed_case cases[] = {
        {0, 0.0f, 0.0f},           {0, 0.5f, 0.5f},
        {1, 0.0f, 0.105999999f},   {1, 0.05f, 0.105999999f},  {1, 0.11f, 0.116599992f},
        {1, 0.5999f, 0.5999f * 1.06f}, {1, 0.6f, 0.6f},
        {2, 0.0f, 0.0f},           {2, 0.05f, 0.05f},         {2, 0.3f, 0.3f},
        {2, 0.32f, 0.329599977f},  {2, 1.0f, 1.0f},
        {3, 0.4f, 0.4f},           {3, 0.42f, 0.424199969f},  {3, 1.6f, 1.6f},
        {4, 0.5f, 0.5f},           {4, 0.56f, 0.563360035f},  {4, 2.1f, 2.1f},
        {5, 0.6f, 0.6f},           {5, 0.71f, 0.71213001f},   {5, 2.7f, 2.7f},
        {6, 0.7f, 0.7f},           {6, 0.73f, 0.730730057f},  {6, 3.3f, 3.3f},
    };
    keys[vk_up] = 1;
    for (const auto& c : cases) {
        car_gear[player_car] = c.gear;
        car_speed[player_car] = c.speed;
        apply_throttle();
        EXPECT_EQ(car_speed[player_car], c.expected) << "gear " << c.gear << " speed " << c.speed;
    }
    // Speed 0.2 in first gear lies inside the band, so only the released key keeps it unchanged.
    keys[vk_up] = 0;
    car_gear[player_car] = 1;
    car_speed[player_car] = 0.2f;
    apply_throttle();
    EXPECT_EQ(car_speed[player_car], 0.2f);
}

TEST_F(RaceTest, BrakeUsesTheFirstBandThatHoldsTheSpeed)
{
    // Braking divides by 1.06 between 0 and 0.3, then by 1.04 up to 1, 1.02 up to 2, 1.01 up to 3
    // and 1.005 up to 4; speeds exactly on a limit stay. One call applies one band: 1.01 / 1.02
    // gives 0.990, which lies in the next band down but is not divided again.
    const speed_case cases[] = {
        {0, 0.0f, 0.0f},          {0, 0.03f, 0.0283018872f}, {0, 0.3f, 0.3f},
        {0, 0.32f, 0.307692319f}, {0, 1.0f, 1.0f},           {0, 1.01f, 0.990196109f},
        {0, 2.0f, 2.0f},          {0, 2.01f, 1.99009907f},   {0, 3.0f, 3.0f},
        {0, 3.55f, 3.53233838f},  {0, 4.0f, 4.0f},           {0, 5.0f, 5.0f},
    };
    keys[vk_down] = 1;
    // The same results in neutral and in top gear show that the brake ignores the gear.
    for (int32_t gear : {0, 6}) {
        for (const auto& c : cases) {
            car_gear[player_car] = gear;
            car_speed[player_car] = c.speed;
            apply_brake();
            EXPECT_EQ(car_speed[player_car], c.expected) << "speed " << c.speed;
        }
    }
    // Braking never reaches 0.
    car_speed[player_car] = 0.01f;
    // At 1.06 a call, 500 calls shrink 0.01 to about 2e-15, still far above the smallest float.
    for (int i = 0; i < 500; ++i) apply_brake();
    EXPECT_GT(car_speed[player_car], 0.0f);
}

TEST_F(RaceTest, FirstGearStartsTheCarAndOnlyFirstGear)
{
    keys[vk_up] = 1;
    run_race_frame();
    EXPECT_EQ(car_speed[player_car], 0.0f);   // gear 0
    headless_press('A');
    run_race_frame();
    EXPECT_EQ(car_gear[player_car], 1);
    // The shift frame's UP came before the gear keys, so the car is still at rest.
    EXPECT_EQ(car_speed[player_car], 0.0f);
    run_race_frame();
    EXPECT_EQ(car_speed[player_car], 0.105999999f);
}

struct gear_case {
    int32_t gear_before;
    int key;
    int32_t gear_after;
};

TEST_F(RaceTest, GearKeysShiftPauseAndClearTheirEntry)
{
    // The gear stops at 6 and at 0, yet a press that cannot shift still pauses 300 ms and clears
    // its entry.
    const gear_case cases[] = {
        {0, 'A', 1}, {5, 'A', 6}, {6, 'A', 6}, {1, 'Z', 0}, {0, 'Z', 0}, {6, 'Z', 5},
    };
    for (const auto& c : cases) {
        car_gear[player_car] = c.gear_before;
        uint64_t slept = headless_sleep_total_ms();
        headless_press(c.key);
        run_race_frame();
        EXPECT_EQ(car_gear[player_car], c.gear_after) << static_cast<char>(c.key) << " from " << c.gear_before;
        EXPECT_EQ(headless_sleep_total_ms() - slept, 300u);
        EXPECT_EQ(keys[c.key], 0);
        // Still held, but without a new key-down message nothing happens.
        slept = headless_sleep_total_ms();
        run_race_frame();
        EXPECT_EQ(car_gear[player_car], c.gear_after);
        EXPECT_EQ(headless_sleep_total_ms(), slept);
        headless_release(c.key);
        // This frame takes the release message out of the queue, so that the next row's press is
        // the first message its frame meets.
        run_race_frame();
    }
}

TEST_F(RaceTest, HeldAAtTopGearPausesForEveryKeyDown)
{
    car_gear[player_car] = 6;
    for (int repeat = 0; repeat < 3; ++repeat) headless_post(msg_key_down, 'A');
    // One key-down is taken per frame, so three repeats cost three pauses of 300 ms although the
    // gear cannot rise.
    for (int frame = 0; frame < 3; ++frame) run_race_frame();
    EXPECT_EQ(car_gear[player_car], 6);
    EXPECT_EQ(headless_sleep_total_ms(), 900u);
}

TEST_F(RaceTest, SteeringFrameShiftsTheHistoryLeavingOneEntryTwice)
{
    const float a = 10.0f, b = 20.0f, c = 30.0f, h = 45.5f;
    turn_history[0] = a;
    turn_history[1] = b;
    turn_history[2] = c;
    turn_count[player_car] = 3;
    car_angle[player_car] = h;
    car_speed[player_car] = 0.5f;
    car_idle_frames[player_car] = 7;
    keys[vk_left] = 1;
    steer_car();
    EXPECT_EQ(turn_count[player_car], 4);
    // Each entry takes its successor's value, but the last old one has none to take and keeps c.
    // The heading from before the turn, h, is then stored at index 3, the old count.
    const float expected[] = {b, c, c, h};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(turn_history[i], expected[i]) << i;
    // The turn grows with speed: 1.2 degrees plus 0.5 here. LEFT adds it and RIGHT subtracts it.
    EXPECT_EQ(car_angle[player_car], h + (1.2f + 0.5f));
    EXPECT_EQ(car_idle_frames[player_car], 0);

    keys[vk_left] = 0;
    keys[vk_right] = 1;
    float before = car_angle[player_car];
    steer_car();
    EXPECT_EQ(car_angle[player_car], before - 1.7f);
    EXPECT_EQ(turn_history[4], before);
    EXPECT_EQ(turn_count[player_car], 5);
}

TEST_F(RaceTest, TurnCountStopsAt59)
{
    keys[vk_left] = keys[vk_right] = 1;
    // Each call stores two headings, one per key. From 57 they go to entries 57 and 58; from 58,
    // LEFT fills 58 and RIGHT 59; from 59 both write entry 59, so RIGHT's value is the one that
    // stays.
    for (int32_t start : {57, 58, 59}) {
        turn_count[player_car] = start;
        float angle = car_angle[player_car];
        steer_car();
        EXPECT_EQ(turn_count[player_car], 59) << start;
        // At the cap RIGHT writes entry 59 again: the heading after LEFT's turn.
        if (start >= 58) {
            EXPECT_EQ(turn_history[59], angle + 1.2f) << start;
        }
    }
}

TEST_F(RaceTest, BothSteeringKeysTurnBackAndFillTheHistoryTwiceAsFast)
{
    keys[vk_left] = keys[vk_right] = 1;
    test::lcg expected_rand{rand_state};
    // Frame 20 reaches 40, which is still allowed; frame 21 would make it 42, so the count goes
    // back to 0. Frame 25 then ends at 8.
    for (int frame = 1; frame <= 25; ++frame) {
        run_race_frame();
        // Two headings a frame; past 40 the history restarts with one (unused) draw.
        int32_t count = frame <= 20 ? 2 * frame : frame == 21 ? 0 : 2 * (frame - 21);
        if (frame == 21) expected_rand.next();
        EXPECT_EQ(turn_count[player_car], count) << "frame " << frame;
        EXPECT_EQ(rand_state, expected_rand.state) << "frame " << frame;
        // At speed 0 the two turns of 1.2 degrees cancel except for rounding, hence the tolerance.
        EXPECT_NEAR(car_angle[player_car], 180.0f, 1e-3f);
        EXPECT_EQ(car_idle_frames[player_car], 0);
    }
}

TEST_F(RaceTest, IdleFramesRestartTheHistoryWithOneDrawEach)
{
    // A count of 30 is below the limit of 40, so only the idle rule can clear it.
    turn_count[player_car] = 30;
    test::lcg expected_rand{rand_state};
    run_race_frame();   // idle 1: nothing
    EXPECT_EQ(turn_count[player_car], 30);
    EXPECT_EQ(rand_state, expected_rand.state);
    for (int frame = 2; frame <= 4; ++frame) {
        run_race_frame();
        expected_rand.next();
        EXPECT_EQ(turn_count[player_car], 0);
        EXPECT_EQ(rand_state, expected_rand.state) << "frame " << frame;
    }
}

struct probe_offset_case {
    float heading;
    float dx[5], dy[5];
};

TEST_F(RaceTest, ProbeOffsetsUseTheSystemsDegreeAndSinglePrecisionSums)
{
    // All five points lie 6 units from the car: the nose at the heading, points 1 and 2 at 45 and
    // 135 degrees below it, points 3 and 4 at 45 and 135 above it. At 180 the nose's dx is 3.5e-9
    // rather than nearly 0 because the degree constant comes from pi cut to 3.141592653; a more
    // exact pi would fail these comparisons.
    const probe_offset_case cases[] = {
        {0.1f,
         {0.0104719708f, -4.23522949f, -4.25003958f, 4.2500391f, 4.23522902f},
         {5.99999094f, 4.2500391f, -4.23522902f, 4.23522949f, -4.25003958f}},
        {33.3f,
         {3.29413676f, -1.2167238f, -5.87533712f, 5.87533712f, 1.21672344f},
         {5.01484442f, 5.87533665f, -1.21672344f, 1.21672344f, -5.87533712f}},
        {180.0f,
         {3.53875929e-09f, 4.2426405f, 4.2426405f, -4.2426405f, -4.2426405f},
         {-6.0f, -4.2426405f, 4.2426405f, -4.2426405f, 4.2426405f}},
        {-77.7f,
         {-5.86227322f, -5.04906464f, 3.24144173f, -3.24144173f, 5.04906464f},
         {1.27818263f, -3.24144173f, -5.04906464f, 5.04906464f, 3.24144173f}},
    };
    for (const auto& c : cases) {
        set_probe_offsets(c.heading);
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(probe_dx[k], c.dx[k]) << c.heading << " point " << k;
            EXPECT_EQ(probe_dy[k], c.dy[k]) << c.heading << " point " << k;
        }
    }
}

TEST_F(RaceTest, SlowCarMovesAlongItsHeadingWithoutDrawing)
{
    car_x[player_car] = 5000.0f;
    car_y[player_car] = 5000.0f;
    car_angle[player_car] = 30.0f;
    car_speed[player_car] = 0.4f;
    // With 30 headings held and an old one of 270 in entry 15, the history would allow a drift;
    // only the speed below 0.5 prevents it.
    turn_count[player_car] = 30;
    turn_history[15] = 270.0f;
    car_idle_frames[player_car] = -5;   // keeps the history through this frame
    uint32_t state = rand_state;
    run_race_frame();
    // 0.4 along 30 degrees is 0.2 in x and 0.3464 in y, rounded to the floats nearest 5000.2 and
    // 5000.3464.
    EXPECT_EQ(car_x[player_car], 5000.2002f);
    EXPECT_EQ(car_y[player_car], 5000.34619f);
    EXPECT_EQ(rand_state, state);
}

// The drift rule against the draws predicted by hand.
TEST_F(RaceTest, FastCarDriftsAlongTheOldHeadingIn27Of30Frames)
{
    // The step along the heading and the drift step differ in both axes, so the position shows
    // which was taken.
    const float vx = 0.5f, vy = 0.866025388f, dx = -1.0f, dy = 0.25f;
    // Drift uses history entry 15, which is filled only once 16 headings are held; 15 and 16 test
    // both sides of that limit.
    for (int32_t held : {15, 16, 40}) {
        srand(777);
        test::lcg draws{777};
        car_x[player_car] = 3000.0f;
        car_y[player_car] = 3000.0f;
        car_speed[player_car] = 1.0f;
        turn_count[player_car] = held;
        float x = 3000.0f, y = 3000.0f;
        int drifted = 0;
        for (int frame = 0; frame < 300; ++frame) {
            // This draw is made even when too few headings are held. Results 0 to 26 mean drift,
            // 27 of the 30.
            int r = draws.next() % 30;
            if (r <= 26 && held >= 16) {
                x += dx;
                y += dy;
                // A drifting frame makes a second draw whose value does not affect the position.
                // Leaving it out here would put every later prediction out of step.
                draws.next();
                ++drifted;
            } else {
                x += vx;
                y += vy;
            }
            move_car(vx, vy, dx, dy);
            ASSERT_EQ(car_x[player_car], x) << "held " << held << " frame " << frame;
            ASSERT_EQ(car_y[player_car], y) << "held " << held << " frame " << frame;
            ASSERT_EQ(rand_state, draws.state);
        }
        if (held >= 16) {
            // About 270 of 300 frames should drift; the bounds only make sure that both outcomes
            // occurred.
            EXPECT_GT(drifted, 240);
            EXPECT_LT(drifted, 300);
        } else {
            EXPECT_EQ(drifted, 0);
        }
    }
    // Below 0.5 no draw at all.
    car_speed[player_car] = 0.49999f;
    uint32_t state = rand_state;
    move_car(vx, vy, dx, dy);
    EXPECT_EQ(rand_state, state);
}

TEST_F(RaceTest, DriftInsideARealFrameWhileSteering)
{
    // LEFT held keeps the idle count at 0; gear 0 keeps the speed at 1.0.
    car_x[player_car] = 5000.0f;
    car_y[player_car] = 5000.0f;
    car_speed[player_car] = 1.0f;
    turn_count[player_car] = 20;
    // The fifteen frames take the count from 20 to 35, so the restart past 40 never interferes.
    for (int i = 0; i < 20; ++i) turn_history[i] = 90.0f;
    keys[vk_left] = 1;
    test::lcg draws{rand_state};
    for (int frame = 0; frame < 15; ++frame) {
        float x = car_x[player_car], y = car_y[player_car];
        // Steering comes before the move, so the step already uses the heading turned by 2.2
        // degrees.
        float heading = car_angle[player_car] + (1.2f + 1.0f);
        float drift = turn_history[16];   // becomes entry 15 after this frame's shift
        run_race_frame();
        int r = draws.next() % 30;
        float along = r <= 26 ? drift : heading;
        if (r <= 26) draws.next();
        // The angle is computed in double with the shortened degree constant and narrowed to float
        // only before the addition. Another order could change the last digit and fail the exact
        // comparison.
        EXPECT_EQ(car_x[player_car], x + static_cast<float>(1.0 * std::sin(along * deg))) << frame;
        EXPECT_EQ(car_y[player_car], y + static_cast<float>(1.0 * std::cos(along * deg))) << frame;
        EXPECT_EQ(rand_state, draws.state) << frame;
    }
}

struct probe_case {
    std::vector<int> off_points;   // the probes placed on off-track cells
    int32_t hits;
};

TEST_F(RaceTest, ProbesOneToFourCountPenaltyTheNoseDoesNot)
{
    // An off-track nose alone gives 0, and all five points off give 4.
    const probe_case cases[] = {
        {{}, 0}, {{0}, 0}, {{1}, 1}, {{2, 4}, 2}, {{1, 2, 3}, 3}, {{0, 1, 2, 3, 4}, 4},
    };
    // The half keeps each point well inside a cell, for example 5000.5 + 4.24 = 5004.74, so
    // rounding cannot move it into a neighbour.
    const float cx = 5000.5f, cy = 5000.5f;
    for (const auto& c : cases) {
        // Clears rows 4990 to 5009, which hold every point of a car at 5000.5, so marks from the
        // previous row do not count again.
        std::memset(track_map + 4990 * track_side, 0, 20 * track_side);
        car_x[player_car] = cx;
        car_y[player_car] = cy;
        // Starting from 2 rather than 0 shows that hits are added to the penalty, not stored over
        // it.
        car_penalty[player_car] = 2.0f;
        set_probe_offsets(180.0f);
        for (int k : c.off_points) {
            auto col = static_cast<int32_t>(cx + probe_dx[k]);
            auto row = static_cast<int32_t>(cy + probe_dy[k]);
            track_map[row * track_side + col] = 1;
        }
        map_sx = 4900;
        map_sy = 4950;
        clear_screen();
        EXPECT_EQ(test_probes(), c.hits);
        EXPECT_EQ(car_penalty[player_car], 2.0f + static_cast<float>(c.hits));
        // All five points are plotted white, at their truncated screen positions.
        for (int k = 0; k < 5; ++k) {
            auto lx = static_cast<int32_t>((cx + probe_dx[k]) - 4900.0f);
            auto ly = static_cast<int32_t>((cy + probe_dy[k]) - 4950.0f);
            EXPECT_TRUE(test::logical_block_is(lx, ly, {255, 255, 255})) << k;
        }
    }
}

struct edge_case {
    float x, y, angle;
    int32_t hits;
};

TEST_F(RaceTest, ProbesPastTheMapEdgeAreOffTheTrackAndNeverReadOutside)
{
    // The map is all track, so only the edge rule can count a hit.
    const edge_case cases[] = {
        {9997.0f, 5000.0f, 90.0f, 2},      // two points beyond column 9999
        {9996.0f, 9996.0f, 0.0f, 3},       // past the last row and column
        {9999.5f, 9999.5f, 0.0f, 3},       // on the last cell, one point back on the map
        {2.0f, 5000.0f, 270.0f, 2},        // left of column 0
        {3.5f, 5000.0f, 270.0f, 0},        // -0.74 truncates to column 0, on the map
        {5000.0f, 2.0f, 180.0f, 2},        // above row 0
        {-60000.0f, 1.0e9f, 0.0f, 4},      // far away
    };
    for (const auto& c : cases) {
        car_x[player_car] = c.x;
        car_y[player_car] = c.y;
        set_probe_offsets(c.angle);
        EXPECT_EQ(test_probes(), c.hits) << c.x << ", " << c.y;
    }
}

struct camera_case {
    float x, y;
    int32_t free;
    int32_t sx_before, sy_before;
    int32_t sx, sy;
};

TEST_F(RaceTest, CameraFollowsTheCarInsideTheMapLimits)
{
    // The view puts the car at its centre, 160 columns and 120 rows in: 2400 gives 2240. It is
    // then held within 0 to 9680 and 0 to 9760, so that 320 by 240 cells always fit on the map. A
    // nonzero free_camera skips the following but not the limits: 20000 and -3 become 9680 and 0.
    const camera_case cases[] = {
        {2400.0f, 2480.0f, 0, 0, 0, 2240, 2360},
        {100.0f, 50.0f, 0, 7, 7, 0, 0},
        {5000.9f, 5000.2f, 0, 0, 0, 4840, 4880},
        {9840.0f, 9880.0f, 0, 0, 0, 9680, 9760},
        {9841.0f, 9881.0f, 0, 0, 0, 9680, 9760},
        {9999.0f, 9999.0f, 0, 0, 0, 9680, 9760},
        {-500.0f, 20000.0f, 0, 0, 0, 0, 9760},
        {5000.0f, 5000.0f, 1, 123, 456, 123, 456},
        {5000.0f, 5000.0f, 10, 20000, -3, 9680, 0},
    };
    for (const auto& c : cases) {
        car_x[player_car] = c.x;
        car_y[player_car] = c.y;
        free_camera = c.free;
        map_sx = c.sx_before;
        map_sy = c.sy_before;
        move_camera();
        EXPECT_EQ(map_sx, c.sx) << c.x;
        EXPECT_EQ(map_sy, c.sy) << c.y;
    }
}

TEST_F(RaceTest, FirstFrameShowsTheViewAtOriginAndMovesItAfterwards)
{
    // A diagonal pattern of off-track cells, so a shifted view cannot match.
    for (int32_t y = 0; y < 2700; ++y)
        for (int32_t x = 0; x < 2700; ++x) track_map[y * track_side + x] = ((x + 2 * y) % 7 == 0) ? 1 : 0;
    // The view is drawn before the camera moves, so this frame still shows the map from (0, 0).
    run_race_frame();
    ASSERT_EQ(headless_frames_presented(), 1);
    // The frame left the offsets of whatever it handled last. The ghosts' lap entries hold heading
    // 180, so their points are worked out again for it.
    set_probe_offsets(180.0f);
    auto is_ghost_point = [](int x, int y) {
        for (int k = 0; k < 5; ++k)
            if (x == static_cast<int>(111.0f + probe_dx[k]) && y == static_cast<int>(111.0f + probe_dy[k])) return true;
        return false;
    };
    // Rows 60 to 209 hold no text.
    for (int y = 60; y < 210; ++y)
        for (int x = 0; x < 320; ++x) {
            std::array<uint8_t, 3> want = track_map[y * track_side + x] == 1 ? std::array<uint8_t, 3>{0, 200, 0}
                                                                              : std::array<uint8_t, 3>{60, 60, 60};
            // All five ghosts stand at entry 0, (111, 111); slot 6 is drawn last.
            if (is_ghost_point(x, y)) want = {0, 255, 255};
            ASSERT_EQ(presented(x, y), want) << x << ", " << y;
        }
    EXPECT_EQ(map_sx, 2240);
    EXPECT_EQ(map_sy, 2360);
    run_race_frame();
    // The ghosts near (111, 111) are far outside this view. The car's own white points stand in
    // columns 155, 160 and 164, which the steps of 3 pass over.
    for (int y = 60; y < 210; y += 7)
        for (int x = 0; x < 320; x += 3) {
            bool off = track_map[(y + 2360) * track_side + x + 2240] == 1;
            EXPECT_EQ(presented(x, y), off ? (std::array<uint8_t, 3>{0, 200, 0}) : (std::array<uint8_t, 3>{60, 60, 60}));
        }
}

TEST_F(RaceTest, EscapeFinishesTheFrameWithoutCursorOrPresentation)
{
    // The pointer is at (0, 0), so a drawn cursor would colour the pixel tested below.
    test::make_square_sprite(cursor_id, 2, 255, 0, 255);
    car_x[player_car] = 5000.0f;
    car_y[player_car] = 5000.0f;
    car_speed[player_car] = 0.4f;
    car_angle[player_car] = 30.0f;
    headless_set_async_key(vk_escape, true);
    run_race_frame();
    // Released before the second half, which must show that the key table alone does not quit.
    headless_set_async_key(vk_escape, false);
    EXPECT_EQ(quit_requested, 1);
    EXPECT_EQ(headless_frames_presented(), 0);
    EXPECT_EQ(car_x[player_car], 5000.2002f);   // the car still moved
    EXPECT_EQ(map_sx, 4840);                    // and the camera followed
    EXPECT_NE(test::logical_pixel(0, 0), (std::array<uint8_t, 3>{255, 0, 255}));
    // The key table's Escape entry is not what ends the race.
    quit_requested = 0;
    keys[vk_escape] = 1;
    run_race_frame();
    EXPECT_EQ(quit_requested, 0);
    EXPECT_EQ(headless_frames_presented(), 1);
}

TEST_F(RaceTest, TheViewIsNotDrawnOnceAQuitIsRequested)
{
    quit_requested = 1;
    run_race_frame();
    // The map is all track, so a drawn view would leave {60, 60, 60} here instead of black.
    EXPECT_TRUE(test::logical_block_is(100, 100, {0, 0, 0}));
    EXPECT_EQ(headless_frames_presented(), 0);
}

TEST_F(RaceTest, CursorStandsUnderThePointer)
{
    test::make_square_sprite(cursor_id, 2, 255, 0, 255);
    // The message carries y in the high 16 bits and x in the low 16, in window pixels, two to each
    // logical pixel.
    headless_post(msg_mouse_move, 0, (50 << 16) | 100);
    run_race_frame();
    // Window pixel (100, 50) lies in logical pixel (50, 25).
    EXPECT_EQ(presented(50, 25), (std::array<uint8_t, 3>{255, 0, 255}));
    EXPECT_EQ(presented(51, 26), (std::array<uint8_t, 3>{255, 0, 255}));
    // Would be coloured if window coordinates were used without halving them.
    EXPECT_NE(presented(100, 50), (std::array<uint8_t, 3>{255, 0, 255}));
    // The bottom-right window pixel stays on the screen.
    headless_post(msg_mouse_move, 0, (479 << 16) | 639);
    run_race_frame();
    // Only the sprite's top-left pixel still fits here; the others fall beyond the 320 by 240
    // screen.
    EXPECT_EQ(presented(319, 239), (std::array<uint8_t, 3>{255, 0, 255}));
}

}  // namespace
}  // namespace wyrmhold
