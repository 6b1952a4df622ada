// Laps, ghost laps and resets: the lap square, lap results and the best lap,
// the slot shift, the difficulty's reset rule, the start marker and the ghosts.
#include "base/rand.h"
#include "base/view.h"
#include "platform/headless.h"
#include "race/keys.h"
#include "race/laps.h"
#include "race/race.h"
#include "render/screen.h"
#include "tests/support/race_state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>

namespace wyrmhold {
namespace {

// Drives the lap code through its global car and lap arrays, partly by whole frames and partly by
// single calls, and checks counters, recorded points and drawn pixels. In a frame the position is
// sampled into slot 1 at the current cycle, the lap and reset rules run, and the cycle counts up
// while a lap is running. A finished lap is shifted from slot 1 to slot 2 and on, and slots 2 to 6
// are drawn as ghosts. Unrecorded entries hold 111 for the position and 180 for the angle, which
// lets tests tell them from recorded ones.
class LapsTest : public ::testing::Test {
protected:
    void SetUp() override { test::reset_race_state(0); }
    void TearDown() override { test::reset_race_state(); }

    // Reads the last presented frame, not the framebuffer that is being drawn.
    static std::array<uint8_t, 3> presented(int x, int y) { return test::logical_pixel(headless_last_frame(), x, y); }

    // Marks the cells under the first `count` probes (1, 2, ...) of a car at (x, y) heading 180.
    static void put_probes_off_track(float x, float y, int count)
    {
        // Fills probe_dx and probe_dy, which must match the car's heading; for another angle the
        // marked cells would lie beside the probes.
        set_probe_offsets(180.0f);
        // Starts at 1, so the point at index 0 is never marked, and a count of 0 marks nothing.
        for (int k = 1; k <= count; ++k) {
            auto col = static_cast<int32_t>(x + probe_dx[k]);
            auto row = static_cast<int32_t>(y + probe_dy[k]);
            track_map[row * track_side + col] = 1;
        }
    }

    // A first seed whose first draw modulo `range` is (or is not) `wanted`.
    static uint32_t seed_with_first_draw(int range, bool wanted_one)
    {
        // Returns the lowest seed that fits. The loop has no upper end and relies on such a seed
        // existing; with wanted_one false it looks for a draw of exactly 0.
        for (uint32_t seed = 1;; ++seed) {
            test::lcg g{seed};
            int r = g.next() % range;
            if (wanted_one ? r == 1 : r == 0) return seed;
        }
    }
};

TEST_F(LapsTest, ACarStandingInTheSquareFinishesALapEvery301Frames)
{
    // Stops at two hits, because three are enough for a reset at difficulty 3.
    for (int hits : {0, 1, 2}) {
        test::reset_race_state(0);
        car_x[player_car] = 2400.0f;
        car_y[player_car] = 2400.0f;
        put_probes_off_track(2400.0f, 2400.0f, hits);

        run_race_frame();   // F0: the lap starts and the count raises it to 2
        EXPECT_EQ(car_cycle[player_car], 2);
        EXPECT_EQ(car_penalty[player_car], 0.0f);   // F0's own hits were wiped by the start
        int frames = 1;
        // The bound of 400 ends the loop if the lap never finishes; the frame count below then
        // reports it.
        while (car_cycle[player_car] != 0 && frames < 400) {
            run_race_frame();
            ++frames;
        }
        EXPECT_EQ(frames, 301) << hits;
        // The cycle reads 2 after the first frame and 301 after the 300th, so frame 301 ends the
        // lap. The 300 frames after the first each add one penalty point per hit: two hits give
        // 301 + 600 = 901.
        EXPECT_EQ(car_last[player_car], 301 + 300 * hits);
        EXPECT_EQ(car_best[player_car], 301 + 300 * hits);
        // Recorded at cycles 2 to 301, now shifted into slot 2; entries 0 and 1 never recorded.
        for (int slot : {1, 2}) {
            EXPECT_EQ(lap_x[slot][0], 111.0f);
            EXPECT_EQ(lap_y[slot][1], 111.0f);
            EXPECT_EQ(lap_angle[slot][1], 180.0f);
            for (int32_t c : {2, 150, 301}) {
                EXPECT_EQ(lap_x[slot][c], 2400.0f) << slot << " " << c;
                EXPECT_EQ(lap_y[slot][c], 2400.0f);
                EXPECT_EQ(lap_angle[slot][c], 180.0f);
            }
            EXPECT_EQ(lap_x[slot][302], 111.0f);
        }
        // One finished lap means one shift, so slot 3 is still unrecorded.
        EXPECT_EQ(lap_x[3][150], 111.0f);

        run_race_frame();   // still in the square: the next lap starts at once
        EXPECT_EQ(car_cycle[player_car], 2);
        // Takes the cycle past 2, where slot 2 holds recorded points instead of the 111 of its
        // first two entries.
        run_race_frame();
        // The ghost of the last lap stands where the car stands, over its white points.
        EXPECT_EQ(presented(160, 114), (std::array<uint8_t, 3>{255, 0, 0})) << hits;
        EXPECT_EQ(car_last[player_car], 301 + 300 * hits);
    }
}

// The state before one run_lap_test inside the square, and the last lap, best lap and cycle
// expected after it.
struct lap_end_case {
    int32_t cycle;
    float penalty;
    int32_t best_before;
    int32_t last_after, best_after, cycle_after;
};

TEST_F(LapsTest, LapResultIsCyclesPlusTruncatedPenalty)
{
    // A lap needs more than 300 cycles: 301 is accepted, 300 is not. The penalty is cut before
    // adding, so 1500 and 12.9 give 1512, and a result of 1511 replaces a best of 1512.
    const lap_end_case cases[] = {
        {1500, 12.0f, 999999, 1512, 1512, 0},
        {1500, 12.0f, 1512, 1512, 1512, 0},
        {1499, 12.0f, 1512, 1511, 1511, 0},
        {1500, 12.9f, 999999, 1512, 1512, 0},
        {301, 0.0f, 999999, 301, 301, 0},
        {300, 5.0f, 999999, -1, 999999, 300},   // too short: the lap goes on
        {1, 5.0f, 999999, -1, 999999, 1},
    };
    for (const auto& c : cases) {
        car_x[player_car] = 2400.0f;
        car_y[player_car] = 2400.0f;
        car_cycle[player_car] = c.cycle;
        car_penalty[player_car] = c.penalty;
        car_best[player_car] = c.best_before;
        // No lap can give -1, so it shows that the result was left alone.
        car_last[player_car] = -1;
        run_lap_test();
        EXPECT_EQ(car_last[player_car], c.last_after) << c.cycle;
        EXPECT_EQ(car_best[player_car], c.best_after) << c.cycle;
        EXPECT_EQ(car_cycle[player_car], c.cycle_after) << c.cycle;
        // Ending a lap leaves the penalty as it is; it goes back to 0 when the next lap starts.
        EXPECT_EQ(car_penalty[player_car], c.penalty);
    }
}

struct square_case {
    float x, y;
    bool inside;
};

TEST_F(LapsTest, TheLapSquareHasStrictBounds)
{
    // The lap starts for 2392 < x < 2408 and the same range of y. The last case is the place
    // reset_car uses, 72 below the lower bound, so a car just reset has to drive before its lap
    // starts.
    const square_case cases[] = {
        {2400.0f, 2400.0f, true},    {2392.001f, 2392.001f, true}, {2407.999f, 2407.999f, true},
        {2392.0f, 2400.0f, false},   {2408.0f, 2400.0f, false},    {2400.0f, 2392.0f, false},
        {2400.0f, 2408.0f, false},   {2400.0f, 2480.0f, false},
    };
    for (const auto& c : cases) {
        car_x[player_car] = c.x;
        car_y[player_car] = c.y;
        car_cycle[player_car] = 0;
        // A start inside the square wipes this value, and outside it must survive.
        car_penalty[player_car] = 7.0f;
        run_lap_test();
        EXPECT_EQ(car_cycle[player_car], c.inside ? 1 : 0) << c.x << ", " << c.y;
        EXPECT_EQ(car_penalty[player_car], c.inside ? 0.0f : 7.0f);
    }
}

// Slot 1 keeps its values after a shift. The copies must be separate memory, or recording the next
// lap would change the ghost of the one just finished.
TEST_F(LapsTest, ShiftMovesEveryLapDownOneSlotAndKeepsTheArraysApart)
{
    for (int slot = 1; slot <= 6; ++slot) {
        std::fill_n(lap_x[slot], lap_length, 10.0f * slot);
        std::fill_n(lap_y[slot], lap_length, 10.0f * slot + 1.0f);
        std::fill_n(lap_angle[slot], lap_length, 10.0f * slot + 2.0f);
        // A marker in the last entry shows whether the shift covers the full length of the array.
        lap_x[slot][lap_length - 1] = -static_cast<float>(slot);
    }
    shift_lap_slots();
    shift_lap_slots();
    // Slot s now holds what slot max(1, s - 2) held.
    for (int slot = 1; slot <= 6; ++slot) {
        // After two shifts slot 6 holds the lap of slot 4, while slots 1, 2 and 3 all hold that of
        // slot 1.
        int from = std::max(1, slot - 2);
        EXPECT_TRUE(std::all_of(lap_x[slot], lap_x[slot] + lap_length - 1, [&](float v) { return v == 10.0f * from; }))
            << slot;
        EXPECT_TRUE(std::all_of(lap_y[slot], lap_y[slot] + lap_length, [&](float v) { return v == 10.0f * from + 1; }))
            << slot;
        EXPECT_TRUE(
            std::all_of(lap_angle[slot], lap_angle[slot] + lap_length, [&](float v) { return v == 10.0f * from + 2; }))
            << slot;
        EXPECT_EQ(lap_x[slot][lap_length - 1], -static_cast<float>(from));
    }
    // Writing the driven lap changes no other slot.
    lap_x[1][1234] = 5.0f;
    for (int slot = 2; slot <= 6; ++slot) EXPECT_NE(lap_x[slot][1234], 5.0f);
    std::set<float*> arrays;
    for (int slot = 0; slot < lap_slots; ++slot) {
        arrays.insert(lap_x[slot]);
        arrays.insert(lap_y[slot]);
        arrays.insert(lap_angle[slot]);
    }
    // Three arrays for each of 20 slots, and no two may start at the same address.
    EXPECT_EQ(arrays.size(), 60u);
}

TEST_F(LapsTest, ClearLapRecordsRestoresEverySlot)
{
    test::fill_lap_slots(1.0f, 2.0f, 3.0f);
    // Shifting first makes sure that clearing also works on slots that have been moved.
    shift_lap_slots();
    clear_lap_records();
    for (int slot = 0; slot < lap_slots; ++slot) {
        ASSERT_TRUE(std::all_of(lap_x[slot], lap_x[slot] + lap_length, [](float v) { return v == 111.0f; })) << slot;
        ASSERT_TRUE(std::all_of(lap_y[slot], lap_y[slot] + lap_length, [](float v) { return v == 111.0f; })) << slot;
        ASSERT_TRUE(std::all_of(lap_angle[slot], lap_angle[slot] + lap_length, [](float v) { return v == 180.0f; }))
            << slot;
    }
}

// Each field gets a value that differs from its start value, so a field the reset forgets shows
// up. The best lap is the exception and has to survive.
TEST_F(LapsTest, ResetCarPutsTheCarAtTheStartAndKeepsTheBest)
{
    car_x[player_car] = 1.0f;
    car_y[player_car] = 2.0f;
    car_angle[player_car] = 3.0f;
    car_speed[player_car] = 2.5f;
    car_idle_frames[player_car] = 9;
    turn_count[player_car] = 30;
    car_cycle[player_car] = 77;
    car_last[player_car] = 1234;
    car_best[player_car] = 1200;
    car_gear[player_car] = 4;
    car_penalty[player_car] = 8.0f;
    reset_car();
    EXPECT_EQ(car_x[player_car], 2400.0f);
    EXPECT_EQ(car_y[player_car], 2480.0f);
    EXPECT_EQ(car_angle[player_car], 180.0f);
    EXPECT_EQ(car_speed[player_car], 0.0f);
    EXPECT_EQ(car_idle_frames[player_car], 0);
    EXPECT_EQ(turn_count[player_car], 0);
    EXPECT_EQ(car_cycle[player_car], 0);
    EXPECT_EQ(car_last[player_car], 0);
    EXPECT_EQ(car_gear[player_car], 0);
    EXPECT_EQ(car_penalty[player_car], 0.0f);
    EXPECT_EQ(car_best[player_car], 1200);
}

// One call of apply_reset_rule: its input, the random draw it should make and whether the car goes
// back to the start.
struct reset_case {
    int32_t difficulty;
    int32_t hits;
    int32_t cycle;
    int draw_range;       // 0: no draw expected
    bool draw_hits_one;   // seed chosen so that the draw gives 1 (or 0)
    bool resets;
};

TEST_F(LapsTest, EachDifficultysResetRule)
{
    // Difficulty 3 resets from three hits on, without a draw. Difficulties 2 and 1 draw once when
    // there is a hit, modulo 160 or 260, and reset if the result is 1, so even four hits may pass.
    // A cycle above 990000 resets at each of the three, before any draw: difficulty 2 with three
    // hits at 990001 leaves the random state alone.
    const reset_case cases[] = {
        {3, 0, 50, 0, false, false},     {3, 1, 50, 0, false, false},    {3, 2, 50, 0, false, false},
        {3, 3, 50, 0, false, true},      {3, 4, 50, 0, false, true},     {2, 0, 50, 0, false, false},
        {2, 1, 50, 160, true, true},     {2, 4, 50, 160, false, false},  {1, 0, 50, 0, false, false},
        {1, 2, 50, 260, true, true},     {1, 4, 50, 260, false, false},  {3, 0, 990000, 0, false, false},
        {3, 0, 990001, 0, false, true},  {1, 0, 990001, 0, false, true}, {2, 3, 990001, 0, false, true},
        {3, 1, 990000, 0, false, false},
    };
    for (const auto& c : cases) {
        race_difficulty = c.difficulty;
        uint32_t seed = c.draw_range ? seed_with_first_draw(c.draw_range, c.draw_hits_one) : 99;
        srand(seed);
        // A second generator from the same seed, moved on by one step if a draw is expected. Equal
        // states at the end prove the number of draws, which matters because an extra one would
        // shift later random results.
        test::lcg expected{seed};
        if (c.draw_range) expected.next();
        car_x[player_car] = 3000.0f;
        car_cycle[player_car] = c.cycle;
        car_best[player_car] = 4321;
        car_last[player_car] = 555;
        apply_reset_rule(c.hits);
        EXPECT_EQ(rand_state, expected.state) << c.difficulty << " hits " << c.hits << " cycle " << c.cycle;
        // The position 3000 stands for a car that was not reset, since the start has x = 2400.
        EXPECT_EQ(car_x[player_car], c.resets ? 2400.0f : 3000.0f) << c.difficulty << " hits " << c.hits;
        EXPECT_EQ(car_cycle[player_car], c.resets ? 0 : c.cycle);
        EXPECT_EQ(car_last[player_car], c.resets ? 0 : 555);
        EXPECT_EQ(car_best[player_car], 4321);
    }
}

TEST_F(LapsTest, ResetInTheMiddleOfALapKeepsTheBestAndTheFinishedLaps)
{
    lap_x[2][10] = 42.0f;
    lap_x[1][400] = 43.0f;
    car_x[player_car] = 6000.0f;
    car_y[player_car] = 6000.0f;
    car_cycle[player_car] = 500;
    car_best[player_car] = 900;
    car_last[player_car] = 950;
    // Three hits, enough for a reset at difficulty 3. The fixture leaves the car heading 180, the
    // angle the helper assumes.
    put_probes_off_track(6000.0f, 6000.0f, 3);
    run_race_frame();
    EXPECT_EQ(car_x[player_car], 2400.0f);
    EXPECT_EQ(car_cycle[player_car], 0);
    EXPECT_EQ(car_last[player_car], 0);
    EXPECT_EQ(car_best[player_car], 900);
    EXPECT_EQ(lap_x[2][10], 42.0f);
    // A reset does not clear the driven lap: its entries stay until they are recorded over.
    EXPECT_EQ(lap_x[1][400], 43.0f);
    EXPECT_EQ(lap_x[1][500], 6000.0f);   // sampled before the reset
}

TEST_F(LapsTest, LapSampleRecordsThePositionBeforeTheCarMoves)
{
    car_x[player_car] = 5000.0f;
    car_y[player_car] = 5000.0f;
    car_angle[player_car] = 30.0f;
    car_speed[player_car] = 0.4f;
    car_cycle[player_car] = 5;
    run_race_frame();
    // The car has speed and moves in this frame, so an unchanged 5000 shows that the sample is
    // taken first, at the cycle before it counts up to 6.
    EXPECT_EQ(lap_x[1][5], 5000.0f);
    EXPECT_EQ(lap_y[1][5], 5000.0f);
    EXPECT_EQ(lap_angle[1][5], 30.0f);
    EXPECT_EQ(car_cycle[player_car], 6);
    EXPECT_EQ(lap_x[1][6], 111.0f);
    // No lap running: nothing is recorded, not even at entry 0.
    car_cycle[player_car] = 0;
    run_race_frame();
    EXPECT_EQ(lap_x[1][0], 111.0f);
}

TEST_F(LapsTest, GhostsStandAtTheCurrentCycleInTheirSlotsColours)
{
    car_cycle[player_car] = 777;
    map_sx = 1000;
    map_sy = 2000;
    // On screen the ghosts stand at x = 40 * slot and y = 100, from 80 for slot 2 to 240 for slot
    // 6, far enough apart to keep their points separate.
    for (int slot = 2; slot <= 6; ++slot) {
        lap_x[slot][777] = 1000.0f + 40.0f * slot;
        lap_y[slot][777] = 2100.0f;
        lap_angle[slot][777] = 90.0f * slot;
    }
    float penalty = car_penalty[player_car];
    clear_screen();
    draw_ghost_laps();
    for (int slot = 2; slot <= 6; ++slot) {
        // The offsets are global and change with the angle, so they are set again for each ghost
        // before its five points are looked up.
        set_probe_offsets(90.0f * slot);
        const std::array<uint8_t, 3> colour = {static_cast<uint8_t>(ghost_colour[slot][0]),
                                               static_cast<uint8_t>(ghost_colour[slot][1]),
                                               static_cast<uint8_t>(ghost_colour[slot][2])};
        for (int k = 0; k < 5; ++k) {
            // The view origin is taken off after the offset is added and before the cut to a whole
            // number; another order could round to a neighbouring pixel.
            auto x = static_cast<int32_t>((1000.0f + 40.0f * slot + probe_dx[k]) - 1000.0f);
            auto y = static_cast<int32_t>((2100.0f + probe_dy[k]) - 2000.0f);
            EXPECT_TRUE(test::logical_block_is(x, y, colour)) << "slot " << slot << " point " << k;
        }
    }
    // Drawing ghosts on the map must not count as hits of the player's car.
    EXPECT_EQ(car_penalty[player_car], penalty);
}

TEST_F(LapsTest, StartMarkerIsCentredOnTheSquareAndSmearsOntoTheLeftEdge)
{
    test::make_square_sprite(start_marker_id, 16, 200, 100, 50);
    const std::array<uint8_t, 3> marker = {200, 100, 50};
    map_sx = 2240;
    map_sy = 2360;
    draw_start_marker();
    // The marker covers 2392 to 2407 both ways, so it starts at 2392 - 2240 = 152 and 2392 - 2360
    // = 32 and ends at 167 and 47.
    EXPECT_TRUE(test::logical_block_is(152, 32, marker));
    EXPECT_TRUE(test::logical_block_is(167, 47, marker));
    EXPECT_FALSE(test::logical_block_is(151, 32, marker));
    EXPECT_FALSE(test::logical_block_is(168, 47, marker));

    // Left of the view: the columns at -8 to -1 all land on column 0.
    clear_screen();
    // Now the marker starts at column -8. Its right half covers columns 0 to 7, and row 40 is
    // still inside it.
    map_sx = 2400;
    draw_start_marker();
    EXPECT_TRUE(test::logical_block_is(0, 40, marker));
    EXPECT_TRUE(test::logical_block_is(7, 40, marker));
    EXPECT_FALSE(test::logical_block_is(8, 40, marker));

    // Right of the view: nothing.
    clear_screen();
    map_sx = 0;
    draw_start_marker();
    // Column 319 is where a marker clamped to the right edge would show. Steps of 5 meet its rows
    // 32 to 47 at 35, 40 and 45.
    for (int y = 0; y < 240; y += 5) EXPECT_FALSE(test::logical_block_is(319, y, marker));
}

}  // namespace
}  // namespace wyrmhold
