// The controlled unit, the party of four and its moves, attributes and status bars.
#include "base/rand.h"
#include "base/view.h"
#include "render/screen.h"
#include "tests/support/reference_rand.h"
#include "tests/support/world_tables.h"
#include "units/party.h"
#include "world/dimensions.h"
#include "world/map.h"
#include "world/records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace wyrmhold {
namespace {

using rgb = std::array<uint8_t, 3>;

// Fixture for tests that write straight into the global unit and structure records. SetUp zeroes
// both arrays, so a test sets just the fields it needs and record numbers from an earlier test
// cannot leak in.
class PartyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(units, 0, sizeof(unit) * unit_count);
        std::memset(structures, 0, sizeof(structure) * structure_count);
        current_unit = 0;
    }
    void TearDown() override
    {
        // The view globals are put back here because some tests move the view or leave a current
        // unit selected.
        current_unit = 0;
        map_sx = map_sy = 0;
        current_layer = 0;
    }
    // Makes record i the controlled unit and places it. The number passes through the leader byte
    // of record 0, so i has to lie in 0 to 255.
    void make_current(int32_t i, int32_t x, int32_t y, int32_t layer)
    {
        units[0].leader = static_cast<uint8_t>(i);
        select_party_leader();
        set_unit_position(i, static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(layer));
    }
    // As a member it is constructed before SetUp runs and destroyed after TearDown, so both can
    // use the world arrays.
    test::world_tables_scope world;
};

// Writing the leader byte has no effect on current_unit until select_party_leader copies it. The
// probe at x 15 tells the two states apart: it lies right of record 0 at x 10 (answer 1) but left
// of record 3 at x 20 (answer 3).
TEST_F(PartyTest, TheLeaderCountsOnlyOnceSelected)
{
    units[0].leader = 3;
    EXPECT_EQ(current_unit, 0);
    units[0].x = 10;
    units[3].x = 20;
    EXPECT_EQ(coord_direction_from_current(15, 0, 0), 1);   // still record 0's view
    select_party_leader();
    EXPECT_EQ(current_unit, 3);
    EXPECT_EQ(coord_direction_from_current(15, 0, 0), 3);
    units[0].leader = 200;
    EXPECT_EQ(current_unit, 3);
}

TEST_F(PartyTest, FindUnitAtTakesTheFirstLiveRecordAfterRecordZero)
{
    auto put = [](int32_t i, uint8_t in_use, int32_t x, int32_t y, int32_t layer) {
        units[i].in_use = in_use;
        set_unit_position(i, static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(layer));
    };
    // Record 0 is live and stands on the queried cell, yet the answer stays 0, so a result of 0
    // can be read as "no unit".
    put(0, 1, 5, 5, 0);
    put(9, 1, 7, 8, 2);
    // Record 4 is filled after record 9 on the same cell and still wins: the lowest index decides,
    // not the order of writing.
    put(4, 1, 7, 8, 2);
    // An in_use value of 2 does not count as live. Otherwise record 2 would hide record 4 here,
    // and record 3 would be found at 9,9.
    put(2, 2, 7, 8, 2);
    put(3, 2, 9, 9, 0);
    put(8399, 1, 1023, 1023, 109);
    EXPECT_EQ(find_unit_at(7, 8, 2), 4);
    EXPECT_EQ(find_unit_at(7, 8, 3), 0);
    EXPECT_EQ(find_unit_at(5, 5, 0), 0);
    EXPECT_EQ(find_unit_at(9, 9, 0), 0);
    EXPECT_EQ(find_unit_at(1023, 1023, 109), 8399);
}

TEST_F(PartyTest, DirectionQueriesOfUnitsAndCells)
{
    make_current(1, 100, 200, 5);
    // Expected answers for one position, asked once through a unit record and once through bare
    // coordinates. 1 means greater x, 2 greater y, 3 smaller x, 4 smaller y, and 0 that the
    // position is the same or differs on both axes.
    struct dir_case {
        int32_t x, y, layer;
        int32_t as_unit, as_coord;
    };
    // Distance plays no part: x 101 and x 900 both give 1. The last three rows change the layer,
    // which the unit query ignores and the coordinate query answers with 0.
    const dir_case cases[] = {
        {101, 200, 5, 1, 1}, {900, 200, 5, 1, 1}, {100, 201, 5, 2, 2}, {0, 200, 5, 3, 3},
        {100, 0, 5, 4, 4},   {100, 200, 5, 0, 0}, {101, 201, 5, 0, 0}, {99, 199, 5, 0, 0},
        {300, 200, 6, 1, 0}, {50, 200, 0, 3, 0},  {100, 300, 9, 2, 0},
    };
    for (const dir_case& c : cases) {
        set_unit_position(7, static_cast<uint16_t>(c.x), static_cast<uint16_t>(c.y), static_cast<uint16_t>(c.layer));
        EXPECT_EQ(unit_direction_from_current(7), c.as_unit) << c.x << "," << c.y << "," << c.layer;
        EXPECT_EQ(coord_direction_from_current(c.x, c.y, c.layer), c.as_coord) << c.x << "," << c.y << "," << c.layer;
    }
}

TEST_F(PartyTest, AdjacentCellDirectionComparesCellIndicesOnly)
{
    // At x 1023 the next index belongs to x 0 of row 11, so a check on coordinates would reject k
    // + 1 while the index comparison accepts it.
    make_current(2, 1023, 10, 3);
    const int32_t k = cell_index(1023, 10, 3);
    EXPECT_EQ(adjacent_cell_direction_from_current(k + 1), 1);   // first cell of the next row
    EXPECT_EQ(adjacent_cell_direction_from_current(k + MAP_W), 2);
    EXPECT_EQ(adjacent_cell_direction_from_current(k - 1), 3);
    EXPECT_EQ(adjacent_cell_direction_from_current(k - MAP_W), 4);
    EXPECT_EQ(adjacent_cell_direction_from_current(k), 0);
    EXPECT_EQ(adjacent_cell_direction_from_current(k + MAP_W + 1), 0);
    EXPECT_EQ(adjacent_cell_direction_from_current(k + 2), 0);
    // The last row's k + MAP_W lies on the next layer.
    make_current(2, 7, 1023, 3);
    EXPECT_EQ(adjacent_cell_direction_from_current(cell_index(7, 0, 4)), 2);
}

// The level is layer minus dungeon_base plus one: 40 - 38 + 1 = 3, and 40 - 45 + 1 = -4 with no
// clamp at zero. Any non-zero in_dungeon tried here selects this formula; with 0 the plain layer
// 40 comes back.
TEST_F(PartyTest, DungeonLevelCountsFromTheDungeonsFirstLayer)
{
    make_current(1, 5, 5, 40);
    units[1].dungeon_base = 38;
    units[1].in_dungeon = 1;
    EXPECT_EQ(current_unit_dungeon_level(), 3);
    units[1].in_dungeon = 7;
    units[1].dungeon_base = 45;
    EXPECT_EQ(current_unit_dungeon_level(), -4);
    units[1].in_dungeon = 0;
    EXPECT_EQ(current_unit_dungeon_level(), 40);
}

TEST_F(PartyTest, DungeonEntranceNeedsAStructureRecordAndTheEntranceCell)
{
    make_current(1, 300, 400, 0);
    map[cell_index(300, 400, 0)] = code_dungeon_entrance;
    // The map code alone is not enough. The structure records are still zeroed, so none of them
    // lies at 300,400.
    EXPECT_EQ(current_unit_on_dungeon_entrance(), 0);
    structures[299].x = 300;
    structures[299].y = 400;
    structures[299].layer = 0;
    // The record matches by position even though it is marked as not in use.
    structures[299].in_use = 0;
    EXPECT_EQ(current_unit_on_dungeon_entrance(), 120);
    map[cell_index(300, 400, 0)] = code_castle;
    EXPECT_EQ(current_unit_on_dungeon_entrance(), 0);
    map[cell_index(300, 400, 0)] = code_dungeon_entrance;
    structures[299].layer = 1;
    EXPECT_EQ(current_unit_on_dungeon_entrance(), 0);
    // SetUp itself clears units and structures but not map cells, so the test puts this cell back
    // by hand.
    map[cell_index(300, 400, 0)] = code_plain_land;
}

TEST_F(PartyTest, CreatePartyWritesItsFieldsAndNothingElse)
{
    // A non-zero fill exposes both a field that create_party fails to set and a byte it should
    // leave alone. Six records cover the header record, the four members and record 5, which must
    // keep the fill.
    std::memset(units, 0xA7, sizeof(unit) * 6);
    std::vector<unit> want(units, units + 6);
    want[0].layout_version = 3;
    want[0].file_mark = 5;
    want[0].header_byte = 0;
    for (int32_t i = 1; i <= 4; ++i) {
        want[i].in_use = 1;
        want[i].present = 1;
        want[i].member_word_a = want[i].member_word_b = want[i].member_word_c = 9999;
        std::memset(want[i].attributes, 0, sizeof want[i].attributes);
        want[i].member_byte = 255;
        want[i].graphic = static_cast<uint16_t>(700 + i);
    }
    create_party();
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(std::memcmp(&units[i], &want[i], sizeof(unit)), 0) << i;
}

TEST_F(PartyTest, MovePartyWrapsIn16BitsAndKeepsTheOldCells)
{
    create_party();
    // Member i starts at x = i - 1, so member 1 stands at 0 and a step of -1 takes it to 65535
    // while the others stay in range.
    for (int32_t i = 1; i <= 4; ++i) set_unit_position(i, static_cast<uint16_t>(i - 1), 50, 2);
    make_current(3, 2, 50, 2);
    move_party(-1, 0, 0);
    EXPECT_EQ(units[1].x, 65535);
    EXPECT_EQ(units[1].prev_x, 0);
    EXPECT_EQ(units[4].x, 2);
    EXPECT_EQ(units[4].prev_x, 3);
    EXPECT_EQ(current_layer, 2);
    // Worked through in 16 bits: 65535 + 2 gives 1, 50 - 60 gives 65526, and layer 2 + 5 gives 7.
    // The previous cell is the one left by this move, not by the one before.
    move_party(2, -60, 5);
    EXPECT_EQ(units[1].x, 1);
    EXPECT_EQ(units[1].prev_x, 65535);
    EXPECT_EQ(units[2].y, 65526);
    EXPECT_EQ(units[2].prev_y, 50);
    EXPECT_EQ(units[2].layer, 7);
    EXPECT_EQ(units[2].prev_layer, 2);
    EXPECT_EQ(current_layer, 7);
    map_sx = 33;
    move_party(1, 1, 0);
    EXPECT_EQ(map_sx, 33);   // the view stays
}

TEST_F(PartyTest, TeleportPutsTheViewOnTheCurrentUnit)
{
    struct view_case {
        uint16_t x, y, layer;
        int32_t want_sx, want_sy;
    };
    // The view origin is the unit's cell minus 7, held within 0 to 1010 on both axes. So 500 gives
    // 493, 3 gives 0 and 1020 gives 1010 instead of 1013.
    const view_case cases[] = {
        {3, 3, 0, 0, 0}, {1020, 500, 0, 1010, 493}, {7, 1023, 12, 0, 1010}, {500, 7, 1, 493, 0}};
    make_current(2, 0, 0, 0);
    for (const view_case& c : cases) {
        for (int32_t i = 1; i <= 4; ++i) set_unit_position(i, 11, 12, 13);
        teleport_party(c.x, c.y, c.layer);
        EXPECT_EQ(map_sx, c.want_sx) << c.x;
        EXPECT_EQ(map_sy, c.want_sy) << c.y;
        EXPECT_EQ(current_layer, c.layer);
        for (int32_t i = 1; i <= 4; ++i) {
            EXPECT_EQ(units[i].x, c.x);
            EXPECT_EQ(units[i].layer, c.layer);
            EXPECT_EQ(units[i].prev_x, 11);
            EXPECT_EQ(units[i].prev_y, 12);
            EXPECT_EQ(units[i].prev_layer, 13);
        }
    }
    // Placing a unit directly leaves its previous cell alone; the moves are what record it.
    set_unit_position(1, 1, 2, 3);
    EXPECT_EQ(units[1].prev_x, 11);
}

// The system generator written out, to know the draws to come.
using test::lcg;

TEST_F(PartyTest, RaiseDrawsUntilAnAttributeBelowTheCapGainsThePoint)
{
    for (uint32_t seed : {1u, 2u, 3u, 99u, 4242u}) {
        // Five attributes sit at the cap of 12, so a draw of 5 is the one that can be used and the
        // others are drawn again.
        const uint8_t start[6] = {12, 12, 12, 12, 12, 11};
        std::memcpy(units[5].attributes, start, 6);
        srand(seed);
        lcg g{seed};
        // Starts at 1 because the loop below stops on the successful draw without counting it.
        int draws = 1;
        while (g.next() % 6 != 5) ++draws;
        raise_unit_attribute(5);
        for (uint8_t a : units[5].attributes) EXPECT_EQ(a, 12);
        EXPECT_EQ(unit_attribute_total(5), 72);
        // Equal generator states prove that the function drew exactly as often as predicted, since
        // one draw more or less would leave another state.
        EXPECT_EQ(rand_state, g.state) << seed << " after " << draws << " draws";
    }
}

TEST_F(PartyTest, RaiseGivesOnePointToTheDrawnAttribute)
{
    srand(777);
    lcg g{777};
    const int k = g.next() % 6;
    raise_unit_attribute(6);
    for (int j = 0; j < 6; ++j) EXPECT_EQ(units[6].attributes[j], j == k ? 1 : 0);
    EXPECT_EQ(unit_attribute_total(6), 1);
    EXPECT_EQ(rand_state, g.state);
}

TEST_F(PartyTest, RaiseCutsAnAttributeAboveTheCapAndRaisesOnceMore)
{
    // One point goes to a drawn attribute, then the cut from 20 to 12 triggers a second raise: 12
    // + 1 + 1 = 14 in total, for two draws.
    const uint8_t start[6] = {0, 0, 20, 0, 0, 0};
    std::memcpy(units[6].attributes, start, 6);
    srand(5);
    lcg g{5};
    g.next();
    g.next();
    raise_unit_attribute(6);
    EXPECT_EQ(units[6].attributes[2], 12);
    EXPECT_EQ(unit_attribute_total(6), 14);
    EXPECT_EQ(rand_state, g.state);
}

TEST_F(PartyTest, RaiseAtTheFullCapReturnsWithoutADraw)
{
    std::memset(units[6].attributes, 12, 6);
    srand(5);
    raise_unit_attribute(6);
    EXPECT_EQ(unit_attribute_total(6), 72);
    // The state still equals the seed, so the check for six attributes at 12 comes before the
    // first draw. Without it the redraw loop could not end.
    EXPECT_EQ(rand_state, 5u);
    const uint8_t over[6] = {12, 30, 12, 12, 12, 12};
    std::memcpy(units[6].attributes, over, 6);
    raise_unit_attribute(6);
    EXPECT_EQ(unit_attribute_total(6), 72);
    // The total is wider than a byte: five times 12 plus 255 is 315.
    units[6].attributes[0] = 255;
    EXPECT_EQ(unit_attribute_total(6), 72 - 12 + 255);
}

TEST_F(PartyTest, RaiseAboveTheCapOnEntryDrawsAndCutsInOrder)
{
    // One starting set with its seed, the attributes expected afterwards, and the number of draws
    // summed over the nested raises.
    struct raise_case {
        uint8_t start[6];
        uint32_t seed;
        uint8_t want[6];
        int draws;
    };
    const raise_case cases[] = {
        // Draws 0 then 2: the cut of attribute 1 raises once more, and 255 wraps to 0.
        {{11, 13, 255, 12, 12, 12}, 3, {12, 12, 0, 12, 12, 12}, 2},
        // Several above the cap: four nested raises, the last finding all six at 12.
        {{13, 200, 12, 12, 12, 40}, 1, {12, 12, 12, 12, 12, 12}, 5},
        {{13, 200, 12, 12, 12, 40}, 7, {12, 12, 12, 12, 12, 12}, 5},
        // The draw lands on the 13; the raise after its cut finds all six at 12.
        {{12, 12, 12, 12, 12, 13}, 1, {12, 12, 12, 12, 12, 12}, 1},
        {{12, 12, 12, 12, 12, 13}, 2, {12, 12, 12, 12, 12, 12}, 4},
        {{12, 30, 12, 12, 12, 12}, 5, {12, 12, 12, 12, 12, 12}, 2},
        {{255, 255, 255, 255, 255, 255}, 9, {12, 1, 0, 12, 12, 0}, 6},
    };
    for (const raise_case& c : cases) {
        std::memcpy(units[6].attributes, c.start, 6);
        srand(c.seed);
        raise_unit_attribute(6);
        for (int j = 0; j < 6; ++j) EXPECT_EQ(units[6].attributes[j], c.want[j]) << "seed " << c.seed << " attribute " << j;
        EXPECT_EQ(rand_state, test::lcg_after(c.seed, c.draws)) << "seed " << c.seed;
    }
}

class StatusBarTest : public PartyTest {
protected:
    // Overriding hides the base SetUp, so it is called explicitly to get zeroed units before the
    // screen is cleared.
    void SetUp() override
    {
        PartyTest::SetUp();
        clear_screen();
    }
    // Checks one row of logical pixels, with both x0 and x1 included.
    static void expect_row(int32_t x0, int32_t x1, int32_t y, rgb colour)
    {
        for (int32_t x = x0; x <= x1; ++x) EXPECT_EQ(test::logical_pixel(x, y), colour) << x << "," << y;
    }
};

constexpr rgb black{0, 0, 0};

// The bar spans 15 pixels, 50 to 64, and the last is shared. The red background blends there first
// to 127, then the green fill halves it to 63 and adds its own 127. When highlighted, blue goes
// from 75 to 75 / 2 + 75, which is 112.
TEST_F(StatusBarTest, AFullFirstBarBlendsTwiceOverItsLastPoint)
{
    units[1].gauge1_max = 10;
    units[1].gauge1_cur = 10;
    draw_unit_bars(1, 50, 60, 0);
    expect_row(50, 63, 60, {0, 127, 0});
    expect_row(64, 64, 60, {63, 127, 0});
    expect_row(65, 66, 60, black);
    expect_row(49, 49, 60, black);
    expect_row(50, 64, 61, black);   // no other bar
    clear_screen();
    draw_unit_bars(1, 50, 60, 1);
    expect_row(50, 63, 60, {0, 127, 75});
    expect_row(64, 64, 60, {63, 127, 112});
}

TEST_F(StatusBarTest, AHalfFirstBarMeetsItsBackground)
{
    // 5 / 10 * 14 is 7, so green ends at 50 + 7 = 57 and red begins on the next pixel, with no
    // shared one.
    units[1].gauge1_max = 10;
    units[1].gauge1_cur = 5;
    draw_unit_bars(1, 50, 60, 3);   // only 1 highlights
    expect_row(50, 57, 60, {0, 127, 0});
    expect_row(58, 64, 60, {127, 0, 0});
    expect_row(65, 65, 60, black);
}

TEST_F(StatusBarTest, SecondBarIsOpaqueAndUncapped)
{
    units[2].gauge2_max = 10;
    units[2].gauge2_cur = 20;
    draw_unit_bars(2, 10, 20, 0);
    // 20 / 10 * 14 is 28, so the fill runs from 10 to 38, well past the normal end at 24. The bar
    // lies one row below the given y.
    expect_row(10, 38, 21, {0, 0, 255});
    expect_row(39, 39, 21, black);
    units[2].gauge2_cur = 3;
    units[2].gauge2_max = 7;   // 3 / 7 * 14 rounds to 6.0 in single precision, not 5.99...
    draw_unit_bars(2, 10, 30, 0);
    expect_row(10, 16, 31, {0, 0, 255});
    expect_row(17, 24, 31, {255, 100, 0});
    expect_row(25, 25, 31, black);
}

TEST_F(StatusBarTest, ThirdBarFillsUpwards)
{
    // The bar is one pixel wide and spans y + 5 to y + 10. With 3 of 5 the fill reaches three
    // pixels above the bottom one, 110 to 107, and the background takes the remaining two.
    units[3].gauge3_max = 5;
    units[3].gauge3_cur = 3;
    draw_unit_bars(3, 100, 100, 0);
    for (int32_t y = 107; y <= 110; ++y) EXPECT_EQ(test::logical_pixel(100, y), (rgb{255, 255, 0})) << y;
    for (int32_t y = 105; y <= 106; ++y) EXPECT_EQ(test::logical_pixel(100, y), (rgb{255, 155, 0})) << y;
    EXPECT_EQ(test::logical_pixel(100, 104), black);
    EXPECT_EQ(test::logical_pixel(100, 111), black);
    EXPECT_EQ(test::logical_pixel(101, 108), black);
}

TEST_F(StatusBarTest, BarsWithNothingToShowDrawNothing)
{
    // Each pair is a maximum followed by a current value. Zero and negative values are tried on
    // either side; a zero maximum would otherwise be the divisor of the fill ratio.
    const int16_t pairs[][2] = {{10, 0}, {10, -4}, {0, 5}, {-3, 5}};
    for (const auto& p : pairs) {
        unit& u = units[4];
        u.gauge1_max = u.gauge2_max = u.gauge3_max = p[0];
        u.gauge1_cur = u.gauge2_cur = u.gauge3_cur = p[1];
        draw_unit_bars(4, 50, 60, 1);
        // The scanned block surrounds the places of all three bars, so a stray pixel from any of
        // them is caught.
        for (int32_t y = 58; y <= 72; ++y) expect_row(48, 80, y, black);
    }
}

}  // namespace
}  // namespace wyrmhold
