// Room templates, their four turns in room_grid, and the room table.
#include "tests/support/reference_rooms.h"
#include "tests/support/test_support.h"
#include "worldgen/buffers.h"
#include "worldgen/rooms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace wyrmhold {
namespace {

class RoomGridTest : public ::testing::Test {
protected:
    // The tests write to room_grid and the size globals directly, so the globals must be set up
    // before any test body runs.
    void SetUp() override { test::ensure_globals(); }
};

// The shape in room_grid as rows of '.', 'd' and 'p' over room_sx x room_sy.
std::vector<std::string> grid_picture()
{
    std::vector<std::string> rows;
    for (int r = 0; r < room_sy; ++r) {
        std::string row;
        for (int c = 0; c < room_sx; ++c) {
            // The row stride is 30 whatever the room's size: row 2, column 3 is index 63. Using
            // room_sx as the stride would read the wrong cells.
            const uint8_t g = room_grid[r * 30 + c];
            // Any value other than 0, 1 or 3 becomes '?', so a leftover fill byte inside the room
            // makes the picture comparison fail.
            row += g == 0 ? '.' : g == 1 ? 'd' : g == 3 ? 'p' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

// Cells outside room_sx x room_sy that are not 0.
int stray_cells()
{
    // Scans all 30 x 30 cells, since what an earlier, larger room left behind would lie beyond the
    // current size, where grid_picture does not look.
    int n = 0;
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 30; ++c)
            if ((r >= room_sy || c >= room_sx) && room_grid[r * 30 + c] != 0) ++n;
    return n;
}

// w and h are the size before turning; floors counts cells of value 1 and pillars cells of value
// 3. Turning moves cells but neither adds nor drops any, so one pair of counts serves all four
// turns.
struct template_facts {
    int index;
    const char* header;
    int w, h, floors, pillars;
};

// The third and fourth header letters match the size with a = 1: "jkoi00" goes with 15 x 9. The
// size is not trimmed to the filled cells: 18 counts 8 rows though its last is empty, and 39 to 42
// measure 12 x 9 with no cells at all.
const template_facts all_templates[] = {
    {0, "jkcc00", 3, 3, 9, 0},    {1, "jkca00", 3, 1, 3, 0},    {2, "jkda00", 4, 1, 4, 0},
    {3, "jkea00", 5, 1, 5, 0},    {4, "jkcc00", 3, 3, 5, 0},    {5, "jkee00", 5, 5, 13, 0},
    {6, "jkdb00", 4, 2, 8, 0},    {7, "jkcb00", 3, 2, 6, 0},    {8, "jkeb00", 5, 2, 10, 0},
    {9, "jkec00", 5, 3, 13, 0},   {10, "jkec00", 5, 3, 15, 0},  {11, "jkhg00", 8, 7, 36, 0},
    {12, "jkdd00", 4, 4, 16, 0},  {13, "jkee00", 5, 5, 25, 0},  {14, "jkii00", 9, 9, 49, 0},
    {15, "jkhf00", 8, 6, 24, 0},  {16, "jkee00", 5, 5, 19, 0},  {17, "jkhd00", 8, 4, 26, 0},
    {18, "jkhh00", 8, 8, 36, 0},  {19, "jkii00", 9, 9, 60, 5},  {20, "jkgg00", 7, 7, 32, 13},
    {21, "jkcc00", 3, 3, 5, 4},   {22, "jkdd00", 4, 4, 12, 4},  {23, "jkee00", 5, 5, 21, 4},
    {24, "jkee00", 5, 5, 20, 5},  {25, "jkge00", 7, 5, 20, 3},  {26, "jkce00", 3, 5, 11, 4},
    {27, "jkgg00", 7, 7, 30, 3},  {28, "jkgg00", 7, 7, 30, 3},  {29, "jkgg00", 7, 7, 30, 3},
    {30, "jkaf00", 1, 6, 6, 0},   {31, "jkfa00", 6, 1, 6, 0},   {32, "jkdb00", 4, 2, 8, 0},
    {33, "jkbd00", 2, 4, 8, 0},   {34, "jkli00", 12, 9, 57, 0}, {35, "jkih00", 9, 8, 33, 0},
    {36, "jkoi00", 15, 9, 33, 0}, {37, "jkjk00", 10, 11, 31, 0}, {38, "jkoj00", 15, 10, 35, 0},
    {39, "jkli00", 12, 9, 0, 0},  {40, "jkli00", 12, 9, 0, 0},  {41, "jkli00", 12, 9, 0, 0},
    {42, "jkli00", 12, 9, 0, 0},
};

// The 6 header characters and 24 zeros make 30, the width of one grid row. The null check has to
// come first, because strlen on a null pointer is undefined.
TEST(RoomTemplates, TextsHaveTheirHeadersAndTheHeaderRowIsPaddedWithZeros)
{
    for (const template_facts& f : all_templates) {
        const char* text = room_templates[f.index];
        ASSERT_NE(text, nullptr) << f.index;
        EXPECT_GE(std::strlen(text), 990u) << f.index;
        EXPECT_EQ(std::string(text, 6), f.header) << f.index;
        EXPECT_EQ(std::string(text + 6, 24), std::string(24, '0')) << f.index;
    }
}

// Entry 43 holds "1" and entry 73 holds "31". From 74 to 127 the pointers are null, so code
// walking the whole array must test before it reads.
TEST(RoomTemplates, NumberTextsThenNulls)
{
    for (int i = 43; i <= 73; ++i) {
        ASSERT_NE(room_templates[i], nullptr) << i;
        EXPECT_STREQ(room_templates[i], std::to_string(i - 42).c_str());
    }
    for (int i = 74; i < 128; ++i) EXPECT_EQ(room_templates[i], nullptr) << i;
}

TEST_F(RoomGridTest, EveryTemplateAndTurnHasItsSizeAndCells)
{
    for (const template_facts& f : all_templates) {
        for (int turn = 0; turn < 4; ++turn) {
            // Turns 1 and 2 exchange width and height, not 1 and 3 as with successive quarter
            // turns. Template 2, 4 x 1, becomes 1 x 4 in turns 1 and 2 and stays 4 x 1 in turns 0
            // and 3.
            const bool swapped = turn == 1 || turn == 2;
            // No template has a size of -1, so the checks pass only if the call really assigns all
            // four values.
            room_sx = room_sy = tmpl_w = tmpl_h = -1;
            measure_room_template(f.index, turn);
            EXPECT_EQ(tmpl_w, f.w) << f.index;
            EXPECT_EQ(tmpl_h, f.h) << f.index;
            EXPECT_EQ(room_sx, swapped ? f.h : f.w) << f.index << " turn " << turn;
            EXPECT_EQ(room_sy, swapped ? f.w : f.h) << f.index << " turn " << turn;

            // 7 is not a cell value, so a build that skips clearing the grid leaves non-zero cells
            // outside the room for stray_cells to count.
            std::memset(room_grid, 7, 900);
            // Wiped again so that build_room_grid has to set the size itself and cannot live off
            // the measuring call above.
            room_sx = room_sy = -1;
            build_room_grid(f.index, turn);
            EXPECT_EQ(room_sx, swapped ? f.h : f.w) << f.index << " turn " << turn;
            EXPECT_EQ(room_sy, swapped ? f.w : f.h) << f.index << " turn " << turn;
            int floors = 0, pillars = 0;
            for (int i = 0; i < 900; ++i) {
                // Each comparison adds 1 when true and 0 when false, so the loop counts both kinds
                // of cell over the whole grid.
                floors += room_grid[i] == 1;
                pillars += room_grid[i] == 3;
            }
            EXPECT_EQ(floors, f.floors) << f.index << " turn " << turn;
            EXPECT_EQ(pillars, f.pillars) << f.index << " turn " << turn;
            EXPECT_EQ(stray_cells(), 0) << f.index << " turn " << turn;
        }
    }
}

// The rows are the full picture at turn 0, empty edges included, so comparing them with
// grid_picture checks the size together with the cells.
struct template_shape {
    int index;
    std::vector<std::string> rows;   // turn 0, '.' no cell
};

// Every character that the generators read, so a slip in one template shows.
const template_shape shapes_as_written[] = {
    {0, {"ddd", "ddd", "ddd"}},
    {1, {"ddd"}},
    {2, {"dddd"}},
    {3, {"ddddd"}},
    {4, {".d.", "ddd", ".d."}},
    {5, {"..d..", ".ddd.", "ddddd", ".ddd.", "..d.."}},
    {6, {"dddd", "dddd"}},
    {7, {"ddd", "ddd"}},
    {8, {"ddddd", "ddddd"}},
    {9, {"ddddd", "d.d.d", "ddddd"}},
    {10, {"ddddd", "ddddd", "ddddd"}},
    {11, {"...dd...", ".dddddd.", ".dddddd.", "dddddddd", ".dddddd.", ".dddddd.", "...dd..."}},
    {12, {"dddd", "dddd", "dddd", "dddd"}},
    {13, {"ddddd", "ddddd", "ddddd", "ddddd", "ddddd"}},
    {14, {"....d....", "..ddddd..", ".ddddddd.", ".ddddddd.", "ddddddddd", ".ddddddd.", ".ddddddd.", "..ddddd..", "....d...."}},
    {15, {"dddddddd", "dddddddd", "dd......", "dd......", "dd......", "dd......"}},
    {16, {".ddd.", "ddddd", "ddddd", ".ddd.", ".ddd."}},
    {17, {".dddddd.", ".dddddd.", "dddddddd", ".dddddd."}},
    {18, {"..dddd..", ".dddddd.", "ddd..ddd", "dd....dd", "ddd..ddd", ".dddddd.", "..dddd..", "........"}},
    {19, {"..ddddd..", "..ddddd..", "ddddddddd", "ddddpdddd", "dddpppddd", "ddddpdddd", "ddddddddd", "..ddddd..", "..ddddd.."}},
    {20, {".pdddp.", "pdddddp", "dddpddd", "ddpppdd", "dddpddd", "pdddddp", ".pdddp."}},
    {21, {"pdp", "ddd", "pdp"}},
    {22, {"pddp", "dddd", "dddd", "pddp"}},
    {23, {"pdddp", "ddddd", "ddddd", "ddddd", "pdddp"}},
    {24, {"pdddp", "ddddd", "ddpdd", "ddddd", "pdddp"}},
    {25, {"..dpd..", "pdddddp", "ddddddd", "..ddd..", "..ddd.."}},
    {26, {"dpd", "ddd", "pdp", "ddd", "dpd"}},
    {27, {"pdddddp", "ddddddd", "ddddddd", "ddd....", "ddd....", "ddd....", "pdd...."}},
    {28, {"....ddp", "....ddd", "....ddd", "....ddd", "ddddddd", "ddddddd", "pdddddp"}},
    {29, {"....ddp", "....ddd", "....ddd", "....ddd", "ddddddd", "ddddddd", "pdddddp"}},
    {30, {"d", "d", "d", "d", "d", "d"}},
    {31, {"dddddd"}},
    {32, {"dddd", "dddd"}},
    {33, {"dd", "dd", "dd", "dd"}},
    {34, {"............", "........dd..", ".....dddddd.", ".dddddd..ddd", "ddddd.....dd", "dddddd..dddd", ".ddddddddddd", "..ddddddddd.", "....ddd....."}},
    {35, {".....dd..", "....dddd.", "...dddd..", "...dddddd", "....ddd..", "...dddd..", "..dddddd.", "...dddd.."}},
    {36, {".....d.....d...", ".....dd....d...", "......d...dd...", ".....dddd.d....", ".....dddddddd..", "......ddd...ddd", "......d........", ".....dd........", "...ddd........."}},
    {37, {"........dd", "........d.", "......ddd.", "......d...", "....ddd...", "dddddddd..", "...ddddd..", "....ddd...", "......d...", "......ddd.", "........d."}},
    {38, {"...............", "...............", "......ddd......", "......dddd.....", ".......dd......", "....dd..d......", "..dddddddd.ddd.", "....ddd...ddddd", "............ddd", ".............d."}},
};

// Counts alone would miss a cell that moved, so each picture is compared whole. The templates
// without cells, 39 to 42, have a test of their own below.
TEST_F(RoomGridTest, TurnZeroLaysEachTemplateOutAsWritten)
{
    for (const template_shape& s : shapes_as_written) {
        build_room_grid(s.index, 0);
        EXPECT_EQ(grid_picture(), s.rows) << s.index;
    }
}

TEST_F(RoomGridTest, TheFourTurnsOfTheLShapedRoom)
{
    using picture = std::vector<std::string>;
    // Turn 1 is a quarter turn counter-clockwise: the right column becomes the top row. Turn 2
    // swaps rows and columns, so the left column becomes the top row. Turn 3 flips the rows top to
    // bottom and is no half turn, which would put the upright of the L on the right.
    const picture by_turn[4] = {
        {"dddddddd", "dddddddd", "dd......", "dd......", "dd......", "dd......"},
        {"dd....", "dd....", "dd....", "dd....", "dd....", "dd....", "dddddd", "dddddd"},
        {"dddddd", "dddddd", "dd....", "dd....", "dd....", "dd....", "dd....", "dd...."},
        {"dd......", "dd......", "dd......", "dd......", "dddddddd", "dddddddd"},
    };
    for (int turn = 0; turn < 4; ++turn) {
        build_room_grid(15, turn);
        EXPECT_EQ(grid_picture(), by_turn[turn]) << "turn " << turn;
    }
}

TEST_F(RoomGridTest, PillarsFollowTheTurn)
{
    // Template 27: pillars at the template's top corners and bottom left.
    using picture = std::vector<std::string>;
    build_room_grid(27, 1);
    // Turn 1: the template's right column, read top to bottom, is the top row.
    EXPECT_EQ(grid_picture(), (picture{"pdd....", "ddd....", "ddd....", "ddd....", "ddddddd", "ddddddd",
                                       "pdddddp"}));
    // Turn 2 takes the template's left column, p d d d d d p, as its top row and the right column
    // as its bottom row.
    build_room_grid(27, 2);
    EXPECT_EQ(grid_picture(), (picture{"pdddddp", "ddddddd", "ddddddd", "ddd....", "ddd....", "ddd....",
                                       "pdd...."}));
    // Turn 3 lists the template's rows from the bottom up, so the row with the single pillar comes
    // first.
    build_room_grid(27, 3);
    EXPECT_EQ(grid_picture(), (picture{"pdd....", "ddd....", "ddd....", "ddd....", "ddddddd", "ddddddd",
                                       "pdddddp"}));

    // Template 25: a pillar in the top row's middle and at both ends of the second row.
    build_room_grid(25, 1);
    EXPECT_EQ(grid_picture(), (picture{".pd..", ".dd..", "ddddd", "pdddd", "ddddd", ".dd..", ".pd.."}));
    build_room_grid(25, 3);
    EXPECT_EQ(grid_picture(), (picture{"..ddd..", "..ddd..", "ddddddd", "pdddddp", "..dpd.."}));
}

TEST_F(RoomGridTest, HolesAndEmptyEdgesStay)
{
    build_room_grid(9, 0);
    EXPECT_EQ(grid_picture()[1], "d.d.d");

    // The eighth row of template 18 is empty but still belongs to the room. Trimming it would
    // leave seven rows and put index 7 out of range.
    build_room_grid(18, 0);
    EXPECT_EQ(grid_picture()[7], "........");
    // Swapping rows and columns moves that empty bottom row to the right edge, so column 7 must be
    // blank in every row.
    build_room_grid(18, 2);
    for (const std::string& row : grid_picture()) EXPECT_EQ(row[7], '.');
}

// Turns 1 and 2 both lay template columns out as rows, turn 1 from the right and turn 2 from the
// left. If the template equals its own left-right mirror image, as 25 does, the order makes no
// difference; the L of template 15 has no such symmetry.
TEST_F(RoomGridTest, MirrorSymmetricTemplateGivesTheSameGridInTurnsOneAndTwo)
{
    build_room_grid(25, 1);
    const auto turn1 = grid_picture();
    build_room_grid(25, 2);
    EXPECT_EQ(grid_picture(), turn1);
    // And an asymmetric one does not.
    build_room_grid(15, 1);
    const auto asym1 = grid_picture();
    build_room_grid(15, 2);
    EXPECT_NE(grid_picture(), asym1);
}

// With no cells to look at, only the size tells the turns apart: 9 rows of 12 at turn 0 and 12
// rows of 9 at turn 2.
TEST_F(RoomGridTest, EmptyTemplatesGiveAGridOfZeros)
{
    for (int t = 39; t <= 42; ++t) {
        build_room_grid(t, 0);
        EXPECT_EQ(grid_picture(), std::vector<std::string>(9, std::string(12, '.'))) << t;
        build_room_grid(t, 2);
        EXPECT_EQ(grid_picture(), std::vector<std::string>(12, std::string(9, '.'))) << t;
    }
}

TEST_F(RoomGridTest, ATurnOutsideZeroToThreeClearsTheGridAndKeepsTheRoomSize)
{
    build_room_grid(36, 0);   // 15 x 9 of winding cave
    // 11 and 22 match neither the 15 x 9 of the cave nor the 5 x 5 of template 13, so finding them
    // afterwards proves that the bad turn left the room size alone.
    room_sx = 11;
    room_sy = 22;
    // With turn 4 the template is still measured and the cave's 33 cells are cleared, but nothing
    // is laid out. A caller that reads room_sx afterwards gets the size of an earlier room.
    build_room_grid(13, 4);
    EXPECT_EQ(tmpl_w, 5);
    EXPECT_EQ(tmpl_h, 5);
    EXPECT_EQ(room_sx, 11);
    EXPECT_EQ(room_sy, 22);
    for (int i = 0; i < 900; ++i) ASSERT_EQ(room_grid[i], 0) << i;

    // Measuring alone treats a negative turn the same way: the template size is updated and the
    // room size kept.
    measure_room_template(0, -1);
    EXPECT_EQ(tmpl_w, 3);
    EXPECT_EQ(room_sx, 11);
    EXPECT_EQ(room_sy, 22);
}

TEST_F(RoomGridTest, ASmallRoomAfterALargeOneLeavesNothingOfIt)
{
    // Leaves 35 floor cells spread over 15 x 10. Any of them that survive the next build lie
    // outside its 1 x 3 room, or would fill cells in it that belong to the new shape.
    build_room_grid(38, 0);
    build_room_grid(1, 1);   // 1 x 3
    EXPECT_EQ(grid_picture(), (std::vector<std::string>{"d", "d", "d"}));
    EXPECT_EQ(stray_cells(), 0);
}

// The grids are made once from the texts: every template and turn, and what
// the walk leaves in the shared loop globals, as the plain walk leaves them.
TEST_F(RoomGridTest, BuiltGridsAndLoopGlobalsAreThoseOfThePlainWalk)
{
    // Holds every global the walk may leave changed. The defaulted comparison covers all members,
    // so a global added here is compared without further code, but now and set must be extended
    // with it.
    struct globals {
        int32_t tmpl_w, tmpl_h, room_sx, room_sy, rect_x, rect_y, stamp_row, stamp_col, loop_counter;
        bool operator==(const globals&) const = default;
    };
    auto now = [] {
        return globals{tmpl_w, tmpl_h, room_sx, room_sy, rect_x, rect_y, stamp_row, stamp_col, loop_counter};
    };
    auto set = [](int32_t v) {
        tmpl_w = tmpl_h = room_sx = room_sy = rect_x = rect_y = stamp_row = stamp_col = loop_counter = v;
    };
    std::vector<uint8_t> want(900);
    for (int t = 0; t < room_template_count; ++t) {
        // Runs past the valid turns at both ends, because the state left by a rejected turn has to
        // match the plain walk too.
        for (int turn = -1; turn <= 5; ++turn) {
            // A global that is not written keeps its starting value. Two different starts expose a
            // build that writes a constant where the walk leaves the global alone, even if that
            // constant happens to equal one of them.
            for (int32_t before : {-7, 40}) {
                set(before);
                // 5 is no cell value, and both walks start from the same fill, so a cell that only
                // one of them writes shows up as a difference.
                std::memset(room_grid, 5, 900);
                test::reference_build_room_grid(t, turn);
                const globals plain = now();
                // Both builds write to the same room_grid, so the reference result must be copied
                // out before the second one overwrites it. The loop globals are saved above for
                // the same reason.
                std::memcpy(want.data(), room_grid, 900);
                set(before);
                std::memset(room_grid, 5, 900);
                build_room_grid(t, turn);
                EXPECT_TRUE(now() == plain) << t << " turn " << turn;
                EXPECT_EQ(std::memcmp(room_grid, want.data(), 900), 0) << t << " turn " << turn;
            }
        }
    }
}

TEST(RoomTable, ResetMarksEveryRecordFreeAndKeepsTheRest)
{
    alloc_room_table();
    room* const table = rooms;
    alloc_room_table();   // a second call keeps the table
    ASSERT_EQ(rooms, table);

    for (int i = 0; i < room_table_size; ++i) {
        // template_index gets i % 200, at most 199, so a 255 found later can only come from the
        // reset. The other fields vary or hold distinct values, which shows whether the reset
        // touched them.
        rooms[i] = room{static_cast<uint16_t>(i), static_cast<uint16_t>(i + 1), 7, 9, 3,
                        static_cast<uint32_t>(i) * 3u, static_cast<uint8_t>(i % 200)};
    }
    reset_room_table();
    for (int i = 0; i < room_table_size; ++i) {
        const room& r = rooms[i];
        ASSERT_EQ(r.template_index, 255) << i;
        ASSERT_EQ(r.x, static_cast<uint16_t>(i)) << i;
        ASSERT_EQ(r.y, static_cast<uint16_t>(i + 1)) << i;
        ASSERT_EQ(r.sx, 7) << i;
        ASSERT_EQ(r.sy, 9) << i;
        ASSERT_EQ(r.layer, 3) << i;
        ASSERT_EQ(r.index, static_cast<uint32_t>(i) * 3u) << i;
    }
    // Freeing also sets the pointer to null, so code that uses rooms afterwards needs
    // alloc_room_table first.
    free_room_table();
    EXPECT_EQ(rooms, nullptr);
}

}  // namespace
}  // namespace wyrmhold
