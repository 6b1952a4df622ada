// The unit tick: steps, action times and the walk and follow orders.
#include "base/rand.h"
#include "tests/support/reference_rand.h"
#include "tests/support/world_tables.h"
#include "units/path_search.h"
#include "units/unit_tick.h"
#include "world/dimensions.h"
#include "world/map.h"
#include "world/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace wyrmhold {
namespace {

// Lays terrain on layer 0, writes unit records straight into the units table, runs tick_units and
// checks the fields it changes. Rectangles include both end coordinates. The helpers set only some
// fields of a record and rely on the rest being zero, so the table must be cleared before a record
// is used again. Several tests also compare rand_state, because a path search draws one random
// number: an unchanged state shows that no search was made. Action timer and step progress both
// grow with the unit's speed, which is how a speed of 0 freezes a unit in place.
void lay(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t layer, uint8_t code)
{
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) map[cell_index(x, y, layer)] = code;
}

// A corridor of plain land along y from x0 to x1, mountains all round.
void corridor(int32_t x0, int32_t x1, int32_t y)
{
    // The mountains go down first over the whole block and the road is then cut into them; the
    // other way round would bury it.
    lay(x0 - 1, y - 1, x1 + 1, y + 1, 0, code_mountain);
    lay(x0, y, x1, y, 0, code_plain_land);
}

// Fields not set here, such as stepping and the offsets, keep what the record held before. The
// reference points into the units table, so it shows the changes of later ticks.
unit& walker(int32_t i, int32_t x, int32_t y, int32_t dest_x, int32_t dest_y, float speed)
{
    unit& u = units[i];
    u.in_use = 1;
    u.present = 1;
    u.state = 1;
    u.x = static_cast<uint16_t>(x);
    u.y = static_cast<uint16_t>(y);
    u.order = order_walk;
    u.dest_x = static_cast<uint16_t>(dest_x);
    u.dest_y = static_cast<uint16_t>(dest_y);
    u.speed = speed;
    u.action_timer = action_time;   // acts on the first tick
    return u;
}

unit& follower(int32_t i, int32_t x, int32_t y, int32_t followed, float speed)
{
    unit& u = walker(i, x, y, 0, 0, speed);
    u.order = order_follow;
    u.follow_unit = static_cast<uint16_t>(followed);
    return u;
}

using test::lcg_after;

class UnitTickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(units, 0, sizeof(unit) * unit_count);
        lay(0, 0, 300, 300, 0, code_plain_land);
    }
    test::world_tables_scope world;
};

struct pacing_case {
    float speed;
    std::vector<int> step_starts, arrivals;
};

// Progress gains 0.4 per tick at speed 1 and a cell takes 16.0. At speed 2 a step begun in tick 1
// gains 0.8 in each of the next 20 ticks and arrives in tick 21. At speed 1 rounding costs one
// tick more, and tick 42 holds both the arrival and the next start.
TEST_F(UnitTickTest, StepsAndActionsKeepTheirPace)
{
    const pacing_case cases[] = {
        {1.0f, {1, 42, 83}, {42, 83}},    // no pause: the next step starts as the last ends
        {2.0f, {1, 22, 43}, {21, 42}},    // one tick of rest
        {4.0f, {1, 12, 23}, {11, 22}},
    };
    for (const pacing_case& c : cases) {
        std::memset(units, 0, sizeof(unit) * unit_count);
        corridor(100, 130, 100);
        // The dead end behind the walker is always within the best-first costs.
        unit& u = walker(1, 100, 100, 110, 100, c.speed);
        std::vector<int> starts, arrivals;
        int32_t last_x = u.x;
        for (int t = 1; t <= 90; ++t) {
            tick_units();
            // Progress is zero only in the tick that begins a step: it grows from the next tick
            // on, and after arrival it keeps its final value.
            if (u.stepping == 1 && u.step_progress == 0.0f) starts.push_back(t);
            if (u.x != last_x) arrivals.push_back(t);
            last_x = u.x;
        }
        // Cuts the lists to the steps under test, as faster units make more in 90 ticks. A list
        // that is too short is padded with zeros and so fails to match.
        starts.resize(c.step_starts.size());
        arrivals.resize(c.arrivals.size());
        EXPECT_EQ(starts, c.step_starts) << c.speed;
        EXPECT_EQ(arrivals, c.arrivals) << c.speed;
        // Even at speed 4, with an arrival every 11 ticks, the unit has covered 8 of its 10 cells
        // by tick 90, so the walk must still be on.
        EXPECT_EQ(u.order, order_walk);
    }
}

TEST_F(UnitTickTest, AStepMovesTheOffsetsTowardsTheNextCell)
{
    unit& u = walker(1, 50, 50, 200, 200, 1.0f);
    u.action_timer = 0.0f;
    u.stepping = 1;
    u.next_x = 51;
    u.next_y = 49;
    tick_units();
    EXPECT_EQ(u.offset_x, 0.4f);
    EXPECT_EQ(u.offset_y, -0.4f);
    EXPECT_EQ(u.step_progress, 0.4f);
    // The unit belongs to its old cell during the whole step; only the offsets show the movement
    // until x and y change together at the end.
    EXPECT_EQ(u.x, 50);
    for (int t = 2; t <= 40; ++t) tick_units();
    EXPECT_EQ(u.stepping, 1);   // forty additions of 0.4 stay below 16.0
    EXPECT_LT(u.step_progress, 16.0f);
    tick_units();
    EXPECT_EQ(u.stepping, 0);
    EXPECT_EQ(u.x, 51);
    EXPECT_EQ(u.y, 49);
    EXPECT_EQ(u.offset_x, 0.0f);
    EXPECT_EQ(u.offset_y, 0.0f);
    EXPECT_GE(u.step_progress, 16.0f);   // kept until the next step begins
}

TEST_F(UnitTickTest, AtSpeedZeroNothingEverHappens)
{
    unit& idle = walker(1, 50, 50, 60, 50, 0.0f);
    // walker leaves the timer at the action time, which would let the unit act at once; from 0, a
    // speed of 0 can never fill it.
    idle.action_timer = 0.0f;
    unit& stuck = walker(2, 70, 70, 80, 70, 0.0f);
    stuck.stepping = 1;
    stuck.next_x = 71;
    stuck.next_y = 70;
    stuck.action_timer = 0.0f;
    const uint32_t before = rand_state;
    for (int t = 0; t < 200; ++t) tick_units();
    EXPECT_EQ(idle.stepping, 0);
    EXPECT_EQ(idle.order, order_walk);
    EXPECT_EQ(stuck.stepping, 1);
    EXPECT_EQ(stuck.x, 70);
    EXPECT_EQ(rand_state, before);
}

// Even this walk costs a search, hence the single draw, before the order is dropped.
TEST_F(UnitTickTest, AWalkToTheOwnCellEndsWithoutAMove)
{
    unit& u = walker(1, 50, 50, 50, 50, 1.0f);
    const uint32_t before = rand_state;
    tick_units();
    EXPECT_EQ(u.order, order_none);
    EXPECT_EQ(u.stepping, 0);
    EXPECT_EQ(u.x, 50);
    EXPECT_EQ(rand_state, lcg_after(before, 1));
}

TEST_F(UnitTickTest, AWalkToTheNextCellEndsOnArrival)
{
    unit& u = walker(1, 50, 50, 51, 51, 4.0f);
    tick_units();
    EXPECT_EQ(u.stepping, 1);
    EXPECT_EQ(u.next_x, 51);
    EXPECT_EQ(u.next_y, 51);
    EXPECT_EQ(u.order, order_walk);
    // At speed 4 a tick adds 1.6, so the step begun in tick 1 has 14.4 after tick 10 and is
    // complete in tick 11. The order ends in that same tick and does not wait for another action
    // time.
    for (int t = 2; t <= 10; ++t) tick_units();
    EXPECT_EQ(u.stepping, 1);
    tick_units();
    EXPECT_EQ(u.stepping, 0);
    EXPECT_EQ(u.x, 51);
    EXPECT_EQ(u.y, 51);
    EXPECT_EQ(u.order, order_none);
}

TEST_F(UnitTickTest, AnUnreachableDestinationEndsTheWalk)
{
    // A 5 x 5 block of mountains with one open cell in its middle: the destination itself can be
    // walked on, but nothing leads to it.
    lay(148, 148, 152, 152, 0, code_mountain);
    map[cell_index(150, 150, 0)] = code_plain_land;
    unit& u = walker(1, 140, 140, 150, 150, 1.0f);
    tick_units();
    EXPECT_EQ(u.order, order_none);
    EXPECT_EQ(u.stepping, 0);
    // So does a destination beyond the 256-cell window.
    unit& far = walker(2, 10, 10, 290, 10, 1.0f);
    tick_units();
    EXPECT_EQ(far.order, order_none);
    EXPECT_EQ(far.stepping, 0);
}

TEST_F(UnitTickTest, AWalkAlongAPathLongerThanTheFirstStepReaderEndsInPlace)
{
    // A serpentine of one-cell corridors on the rows 1, 3, ..., 253 of the window at (0, 0).
    lay(0, 0, 260, 260, 0, code_mountain);
    // The gap to the next row is at x = 254 after row 1, at x = 1 after row 3 and so on, which
    // forces the full length of each row: 253 steps along and 2 down make 255 for each turn.
    for (int32_t y = 1; y <= 253; y += 2) {
        lay(1, y, 254, y, 0, code_plain_land);
        if (y < 253) {
            const int32_t x = ((y - 1) / 2) % 2 == 0 ? 254 : 1;
            map[cell_index(x, y + 1, 0)] = code_plain_land;
        }
    }
    // Row 81 begins 40 turns of 255 steps from (1, 1): more than 10,000 links.
    unit& u = walker(1, 1, 1, 1, 81, 1.0f);
    tick_units();
    // The search does succeed. The order ends because the way, 40 * 255 = 10,200 links, is too
    // long for reading its first step.
    EXPECT_EQ(path_found, 1);
    EXPECT_EQ(u.order, order_none);
    EXPECT_EQ(u.stepping, 0);
    // Two turns, 510 links, on the same map: this walk starts normally, so the length alone ended
    // the first one.
    unit& v = walker(2, 1, 1, 1, 5, 1.0f);
    tick_units();
    EXPECT_EQ(v.order, order_walk);
    EXPECT_EQ(v.stepping, 1);
    EXPECT_EQ(v.next_x, 2);
    EXPECT_EQ(v.next_y, 1);
}

TEST_F(UnitTickTest, AFollowerBesideItsUnitStays)
{
    const int32_t beside[][2] = {{101, 100}, {99, 101}, {100, 99}, {101, 101}};
    for (const auto& b : beside) {
        std::memset(units, 0, sizeof(unit) * unit_count);
        unit& leader = walker(1, b[0], b[1], 0, 0, 0.0f);
        leader.order = order_none;
        unit& f = follower(2, 100, 100, 1, 4.0f);
        // At speed 4 an action time comes every 11 ticks, so the follower gets several chances to
        // move and must pass up each one. Diagonal neighbours count as beside too.
        for (int t = 0; t < 50; ++t) tick_units();
        EXPECT_EQ(f.x, 100) << b[0] << "," << b[1];
        EXPECT_EQ(f.y, 100) << b[0] << "," << b[1];
        EXPECT_EQ(f.stepping, 0);
        EXPECT_EQ(f.order, order_follow);
    }
}

TEST_F(UnitTickTest, AFollowerTwoCellsAwayStepsOnceAndStopsBeside)
{
    unit& leader = walker(1, 102, 100, 0, 0, 0.0f);
    leader.order = order_none;
    unit& f = follower(2, 100, 100, 1, 4.0f);
    tick_units();
    EXPECT_EQ(f.stepping, 1);
    EXPECT_EQ(f.next_x, 101);
    EXPECT_EQ(f.next_y, 100);
    for (int t = 0; t < 60; ++t) tick_units();
    EXPECT_EQ(f.x, 101);
    EXPECT_EQ(f.y, 100);
    EXPECT_EQ(f.stepping, 0);
    EXPECT_EQ(f.order, order_follow);
}

// The follower goes by the leader's x and y, not by next_x and next_y. Measured from (103, 100),
// its final cell (101, 100) would still be two cells away.
TEST_F(UnitTickTest, AFollowerHeadsForTheCellItsUnitIsLeaving)
{
    unit& leader = walker(1, 102, 100, 0, 0, 0.0f);   // frozen in a step towards (103, 100)
    leader.order = order_none;
    leader.stepping = 1;
    leader.next_x = 103;
    leader.next_y = 100;
    unit& f = follower(2, 100, 100, 1, 4.0f);
    for (int t = 0; t < 80; ++t) tick_units();
    EXPECT_EQ(f.x, 101);
    EXPECT_EQ(f.y, 100);
    EXPECT_EQ(f.stepping, 0);
}

// A walk that finds no way loses its order, but a follow order outlasts the distance, so the
// follower can set off once its unit is near.
TEST_F(UnitTickTest, AFollowerOfAFarUnitWaitsWithItsOrder)
{
    unit& leader = walker(1, 150, 100, 0, 0, 0.0f);
    leader.order = order_none;
    unit& f = follower(2, 100, 100, 1, 4.0f);
    for (int t = 0; t < 30; ++t) tick_units();
    EXPECT_EQ(f.x, 100);
    EXPECT_EQ(f.order, order_follow);
}

// The unchanged rand_state shows that the order is passed over before any search is made.
TEST_F(UnitTickTest, AFollowerOfARecordBeyondTheTableWaits)
{
    unit& f = follower(2, 100, 100, 8400, 4.0f);
    const uint32_t before = rand_state;
    tick_units();
    EXPECT_EQ(f.order, order_follow);
    EXPECT_EQ(f.stepping, 0);
    EXPECT_EQ(rand_state, before);
}

// The timer returns to 0 without a search, so the unit has to wait a full action time again, even
// if its step ends sooner.
TEST_F(UnitTickTest, AnActionTimeDuringAStepIsLost)
{
    unit& u = walker(1, 50, 50, 80, 50, 1.0f);
    u.stepping = 1;
    u.next_x = 51;
    u.next_y = 50;
    const uint32_t before = rand_state;
    tick_units();
    EXPECT_EQ(u.action_timer, 0.0f);
    EXPECT_EQ(u.stepping, 1);
    EXPECT_EQ(u.next_x, 51);
    EXPECT_EQ(rand_state, before);
}

TEST_F(UnitTickTest, RecordZeroIsTickedAndOnlyInUseOneCounts)
{
    units[0].in_use = 1;
    units[0].speed = 1.5f;
    units[5].in_use = 2;
    units[5].speed = 1.5f;
    units[6].in_use = 1;
    units[6].speed = 1.5f;
    units[6].stepping = 3;   // neither stepping nor free: the timer runs, nothing else
    units[6].order = order_walk;
    for (int t = 0; t < 3; ++t) tick_units();
    EXPECT_EQ(units[0].action_timer, 4.5f);
    EXPECT_EQ(units[5].action_timer, 0.0f);
    // After 33 ticks at 1.5 the timer has gained 49.5, enough for an action time. Position and
    // destination of record 6 are both (0, 0), so acting on the walk would have ended the order.
    for (int t = 0; t < 30; ++t) tick_units();
    EXPECT_EQ(units[6].order, order_walk);
    EXPECT_EQ(units[6].stepping, 3);
}

TEST_F(UnitTickTest, LaterUnitsSeeAStepBegunEarlierInTheSameTick)
{
    corridor(100, 120, 100);
    unit& a = walker(1, 105, 100, 106, 100, 1.0f);
    unit& b = walker(2, 103, 100, 110, 100, 1.0f);
    const uint32_t before = rand_state;
    tick_units();
    EXPECT_EQ(a.stepping, 1);
    EXPECT_EQ(a.next_x, 106);
    // The corridor is shut by a's cell and its next cell: b finds no way.
    EXPECT_EQ(b.order, order_none);
    EXPECT_EQ(b.stepping, 0);
    EXPECT_EQ(rand_state, lcg_after(before, 2));   // one draw per search, in record order
}

// The corridor leaves no room for a detour, so a step to x = 104 proves that the search went
// straight through the cell of the unit with state 0.
TEST_F(UnitTickTest, UnitsOfOtherStatesDoNotBlockTheWay)
{
    corridor(100, 120, 100);
    unit& a = walker(1, 105, 100, 105, 100, 1.0f);
    a.order = order_none;
    a.state = 0;
    unit& b = walker(2, 103, 100, 110, 100, 1.0f);
    tick_units();
    EXPECT_EQ(b.order, order_walk);
    EXPECT_EQ(b.next_x, 104);
}

}  // namespace
}  // namespace wyrmhold
