// Stamping and carving the room in room_grid into one layer of the large world.
#include "tests/support/world_tables.h"
#include "world/dimensions.h"
#include "world/map.h"
#include "worldgen/buffers.h"
#include "worldgen/rooms.h"
#include "worldgen/stamping.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace wyrmhold {
namespace {

// Fills patches of the map with wall, puts a room template at a chosen cell, runs a stamp or the
// carve, and compares the cells read back as text, one string per map row. The fixture's place
// sets what the room code works from (the grid, room_x, room_y and gen_layer), so it has to come
// before the stamp or carve. Carve tests also set contact_ratio. These are globals, as is the map,
// so the fixture restores the room position, layer and ratio and clears two layers after each
// test.
constexpr int32_t L = 7;   // the layer these tests stamp on

using picture = std::vector<std::string>;

// A code outside this list prints as '?', which no expected picture contains, so a stray write
// fails the comparison instead of passing for a known cell.
char cell_char(uint8_t code)
{
    switch (code) {
    case 0: return '.';
    case 60: return '<';
    case 61: return '=';
    case 70: return 'F';
    case 160: return 'P';
    case 163: return 'R';
    default: return '?';
    }
}

// Rows come in order of rising y. Coordinates go straight to cell_index without a bounds check, so
// callers must keep the whole rectangle inside the map.
picture region(int32_t x, int32_t y, int32_t w, int32_t h, int32_t layer = L)
{
    picture rows;
    for (int32_t r = 0; r < h; ++r) {
        std::string row;
        for (int32_t c = 0; c < w; ++c) row += cell_char(map[cell_index(x + c, y + r, layer)]);
        rows.push_back(row);
    }
    return rows;
}

void put(int32_t x, int32_t y, uint8_t code, int32_t layer = L)
{
    map[cell_index(x, y, layer)] = code;
}

void fill(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t code, int32_t layer = L)
{
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c) put(x + c, y + r, code, layer);
}

class StampingTest : public ::testing::Test {
protected:
    // Declared first, so it is built before the saved globals below are read and destroyed after
    // TearDown, which still writes to the map.
    test::world_tables_scope world;

    void SetUp() override { clear_layers(); }
    void TearDown() override
    {
        clear_layers();
        room_x = saved_x_;
        room_y = saved_y_;
        gen_layer = saved_layer_;
        contact_ratio = saved_ratio_;
    }
    // Layers lie one after another in map, so one memset from the first cell of layer 6 covers
    // layers 6 and 7.
    static void clear_layers() { std::memset(map + cell_index(0, 0, L - 1), 0, 2 * static_cast<size_t>(LAYER_CELLS)); }

    // The room of template t, turn 0, with grid row 0, column 0 on (x, y) of layer L.
    static void place(int32_t t, int32_t x, int32_t y, int32_t turn = 0)
    {
        build_room_grid(t, turn);
        room_x = x;
        room_y = y;
        gen_layer = L;
    }

private:
    int32_t saved_x_ = room_x, saved_y_ = room_y, saved_layer_ = gen_layer;
    float saved_ratio_ = contact_ratio;
};

TEST_F(StampingTest, StampsWriteFloorAndTheirPillarCodeAndLeaveNoCellsAlone)
{
    struct variant {
        void (*stamp)();
        char pillar;
    };
    for (const variant v : {variant{stamp_room, 'P'}, variant{stamp_room_red, 'R'}}) {
        clear_layers();
        // The wall reaches one cell beyond the 7 x 5 grid on each side, so a write outside the
        // room shows up as well as one on a grid cell of 0.
        fill(99, 199, 9, 7, 61);
        place(25, 100, 200);   // 00dpd00 / pdddddp / ddddddd / 00ddd00 / 00ddd00
        v.stamp();
        const std::string p(1, v.pillar);
        EXPECT_EQ(region(99, 199, 9, 7), (picture{
                                             "=========",
                                             "===<" + p + "<===",
                                             "=" + p + "<<<<<" + p + "=",
                                             "=<<<<<<<=",
                                             "===<<<===",
                                             "===<<<===",
                                             "=========",
                                         }));
    }
}

TEST_F(StampingTest, AnEmptyGridWritesNothing)
{
    fill(50, 50, 14, 11, 61);
    // One cell that differs from the wall around it: a stamp that wrote wall here would go
    // unnoticed in a uniform patch.
    put(55, 55, 70);
    const picture before = region(50, 50, 14, 11);
    place(40, 51, 51);
    stamp_room();
    stamp_room_red();
    EXPECT_EQ(region(50, 50, 14, 11), before);
}

TEST_F(StampingTest, RoomsOverTheMapEdgesWriteOnlyCellsInTheMap)
{
    // Cells that an unchecked index would reach: the next row's start, the layer below's last row.
    fill(0, 0, 8, 20, 61);
    fill(MAP_W - 8, 0, 8, 20, 61);
    fill(MAP_W - 8, MAP_H - 3, 8, 3, 61, L - 1);
    fill(0, 0, 8, 3, 61, L + 1);

    place(13, MAP_W - 2, 10);
    stamp_room();
    EXPECT_EQ(region(MAP_W - 3, 9, 3, 7), (picture{"===", "=<<", "=<<", "=<<", "=<<", "=<<", "==="}));
    EXPECT_EQ(region(0, 10, 4, 7), picture(7, "===="));

    // Grid cell (0, 0) now falls on (-2, -2). Unchecked, its index would be that of column MAP_W -
    // 2 in row MAP_H - 3 of layer 6, and the grid rows that land on y = 0 and above would reach
    // back into the right end of the row before. The patches filled with wall there must stay
    // whole.
    place(13, -2, -2);
    stamp_room();
    EXPECT_EQ(region(0, 0, 4, 4), (picture{"<<<=", "<<<=", "<<<=", "===="}));
    EXPECT_EQ(region(MAP_W - 8, 0, 8, 3), picture(3, "========"));
    EXPECT_EQ(region(MAP_W - 8, MAP_H - 3, 8, 3, L - 1), picture(3, "========"));
}

struct ring_cell {
    int32_t dx, dy;   // from room_x, room_y
    uint8_t code;
};

// The ring cells are laid into solid wall before the carve. A result of 0 means the room stays, 1
// that it was taken back; floors and walls are the two counters the carve leaves behind.
struct carve_case {
    const char* what;
    float ratio;
    std::vector<ring_cell> ring;
    int32_t result, floors, walls;
};

// The 5 x 3 area has 15 cells, with the room's own three counted as wall. The room goes when
// floors times ratio is more than walls: 4 * 3.5 = 14 against 11 takes it back, 3 * 4.0 = 12
// against 12 does not. The corner case passes that sum, 3.5 against 14, yet fails because its
// floor touches the room only diagonally.
TEST_F(StampingTest, CarveWeighsTheFloorAroundTheRoomAgainstItsWalls)
{
    // Template 1: a 3 x 1 room, box and ring 5 x 3; the rest of the area is wall.
    const carve_case cases[] = {
        {"one door cell", 3.5f, {{-1, 0, 60}}, 0, 1, 14},
        {"four floor cells", 3.5f, {{-1, 0, 60}, {0, -1, 60}, {1, -1, 60}, {2, -1, 60}}, 1, 4, 11},
        {"product equals walls", 4.0f, {{-1, 0, 60}, {3, 0, 60}, {1, -1, 60}}, 0, 3, 12},
        {"product just above", 4.5f, {{-1, 0, 60}, {3, 0, 60}, {1, -1, 60}}, 1, 3, 12},
        {"a door in the ring counts for neither", 3.5f, {{-1, 0, 60}, {3, 0, 70}}, 0, 1, 13},
        {"floor only at a corner of the box", 3.5f, {{-1, -1, 60}}, 1, 1, 14},
    };
    const int32_t rx = 300, ry = 300;
    for (const carve_case& c : cases) {
        clear_layers();
        fill(rx - 5, ry - 5, 13, 11, 61);
        for (const ring_cell& r : c.ring) put(rx + r.dx, ry + r.dy, r.code);
        const picture ring_only = region(rx - 1, ry - 1, 5, 3);
        contact_ratio = c.ratio;
        place(1, rx, ry);

        EXPECT_EQ(try_carve_room(), c.result) << c.what;
        EXPECT_EQ(carve_floors_seen, c.floors) << c.what;
        EXPECT_EQ(carve_walls_seen, c.walls) << c.what;
        picture expected = ring_only;
        // Row 1, columns 1 to 3 of the picture are the room itself. After a room is taken back,
        // the area must equal the picture made before the carve.
        if (c.result == 0) expected[1].replace(1, 3, "<<<");
        EXPECT_EQ(region(rx - 1, ry - 1, 5, 3), expected) << c.what;
    }
}

TEST_F(StampingTest, AnyDiagonalJunctionInTheTestedAreaTakesTheRoomBack)
{
    const int32_t rx = 400, ry = 400;
    // Tested area: (rx - 1, ry - 1) to (rx + 3, ry + 1). A junction whose top left cell is
    // the area's last cell counts; one starting a column further right does not.
    struct junction_case {
        int32_t x, y, result;
    };
    // The two floor cells of the junction lie outside the 5 x 3 area in both cases, so the counts
    // stay at 1 and 14, and 3.5 against 14 would keep the room. Only the junction can change the
    // result.
    for (const junction_case j : {junction_case{rx + 3, ry + 1, 1}, junction_case{rx + 4, ry + 1, 0}}) {
        clear_layers();
        fill(rx - 5, ry - 5, 14, 11, 61);
        put(rx - 1, ry, 60);
        put(j.x + 1, j.y, 60);
        put(j.x, j.y + 1, 60);
        contact_ratio = 3.5f;
        place(1, rx, ry);
        EXPECT_EQ(try_carve_room(), j.result) << j.x;
        EXPECT_EQ(carve_floors_seen, 1);
        EXPECT_EQ(carve_walls_seen, 14);
        EXPECT_EQ(region(rx, ry, 3, 1)[0], j.result ? "===" : "<<<") << j.x;
    }
}

TEST_F(StampingTest, CarvedPillarsStayAndTakenBackPillarsBecomeWall)
{
    const int32_t rx = 500, ry = 500;
    // The area is 5 x 5 with one floor cell, so 24 walls: 3.5 stays below that and keeps the room,
    // 100 exceeds it. The floor cell west of the room must survive either way.
    for (const float ratio : {3.5f, 100.0f}) {
        clear_layers();
        fill(rx - 3, ry - 3, 9, 9, 61);
        put(rx - 1, ry + 1, 60);
        contact_ratio = ratio;
        place(21, rx, ry);   // pdp / ddd / pdp
        const int32_t result = try_carve_room();
        EXPECT_EQ(carve_floors_seen, 1);
        EXPECT_EQ(carve_walls_seen, 24);
        if (ratio < 10.0f) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(region(rx - 1, ry - 1, 5, 5), (picture{"=====", "=P<P=", "<<<<=", "=P<P=", "====="}));
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(region(rx - 1, ry - 1, 5, 5), (picture{"=====", "=====", "<====", "=====", "====="}));
        }
    }
}

TEST_F(StampingTest, CarveAtTheMapCornerCountsOnlyCellsInTheMap)
{
    // Floor where an unchecked ring would wrap to: the right column and the layer below.
    fill(0, 0, 6, 4, 61);
    fill(MAP_W - 1, 0, 1, 4, 60);
    // Unchecked, ring cell (-1, 0) would read the last cell of layer 6 and (-1, 1) the right end
    // of row 0, both floor here, so the floor count would be 2 instead of 0.
    fill(MAP_W - 6, MAP_H - 1, 6, 1, 60, L - 1);
    contact_ratio = 3.5f;
    place(1, 0, 0);
    EXPECT_EQ(try_carve_room(), 0);
    EXPECT_EQ(carve_floors_seen, 0);
    EXPECT_EQ(carve_walls_seen, 8);   // the box, (3, 0) and (0..3, 1)
    EXPECT_EQ(region(0, 0, 5, 2), (picture{"<<<==", "====="}));
}

}  // namespace
}  // namespace wyrmhold
