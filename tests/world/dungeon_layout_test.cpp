// The layout phase of the four dungeon generators on the 1024 x 1024 x 110 world:
// first rooms and stairs, the squares, grown rooms, early returns, quit requests
// and the progress screen.
#include "tests/world/dungeon_test_fixture.h"

#include "platform/headless.h"
#include "render/font.h"
#include "render/screen.h"
#include "tests/support/reference_rnd.h"
#include "worldgen/areas.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace wyrmhold {
namespace {

using generator_fn = void (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);

// One generator paired with one GenType value, together with what that pairing must produce.
// first_stairs is the code expected in the centre of the base layer, and the template range
// applies to rooms after the first on a layer, because a layer's first room takes its template by
// another rule.
struct kind_case {
    const char* name;
    generator_fn generate;
    int32_t gen_type;
    bool cavern;
    uint8_t first_stairs;
    int32_t template_low, template_high;   // the templates grown rooms are drawn from
    uint8_t pillar_code;
};

// The order of the rows matters: AQuitDuringStepZeroEndsTheLayerAfterThatStep picks kinds[3], the
// castle, and kinds[7], babilon, by position. Put a new row at the end, or correct those two
// indexes with it.
const kind_case kinds[] = {
    {"celest", generate_dungeon_celest, gen_babilon_celest, false, code_stairs_down, 0, 18, code_pillar},
    {"water palace", generate_dungeon_celest_palace, gen_water_palace, false, code_stairs_down, 0, 28, code_pillar},
    {"air palace", generate_dungeon_celest_palace, gen_air_palace, false, code_stairs_down, 0, 28, code_pillar},
    {"castle", generate_dungeon, gen_castle, false, code_stairs_up, 0, 18, code_pillar},
    {"fire palace", generate_dungeon, gen_fire_palace, false, code_stairs_up, 0, 28, code_pillar},
    {"earth palace", generate_dungeon, gen_earth_palace, false, code_stairs_up, 0, 28, code_red_pillar},
    {"dark castle", generate_dungeon, gen_dark_castle, false, code_stairs_up, 0, 28, code_pillar},
    {"babilon", generate_dungeon_cavern, gen_babilon, true, code_stairs_up, 0, 18, code_pillar},
    {"cavern mine", generate_dungeon_cavern, gen_cavern_mine, true, code_stairs_up, 34, 35, code_pillar},
    {"grottus", generate_dungeon_cavern, gen_grottus, true, code_stairs_up, 36, 38, code_pillar},
};

// Floor and pillar cells of a template (the same in every turn).
void template_cells(int32_t t, int32_t& floors, int32_t& pillars)
{
    // This overwrites the shared room_grid, so a caller must not rely on a grid it built earlier.
    // Turn 0 is enough because turning a template moves its cells without changing how many there
    // are.
    build_room_grid(t, 0);
    floors = pillars = 0;
    for (int32_t i = 0; i < room_grid_size; ++i) {
        floors += room_grid[i] == grid_floor;
        pillars += room_grid[i] == grid_pillar;
    }
}

// Every cell of the square that is not wall can be reached from the centre through cells that are not wall.
bool square_is_connected(int32_t cx, int32_t cy, int32_t half, int32_t layer)
{
    // Cells are numbered within the square, row by row. With half = 20 the side is 41 and the
    // centre is 20 * 41 + 20 = 840, which i % side and i / side turn back into column 20 and row
    // 20.
    const int32_t side = 2 * half + 1;
    std::vector<uint8_t> seen(static_cast<size_t>(side) * side, 0);
    std::vector<int32_t> todo;
    // Code 0 counts as closed along with wall, so a cell the generator left unclaimed is neither
    // expected to be reached nor walked through.
    auto open = [&](int32_t x, int32_t y) {
        return test::cell(x, y, layer) != code_wall && test::cell(x, y, layer) != 0;
    };
    int32_t reached = 0, open_cells = 0;
    for (int32_t y = cy - half; y <= cy + half; ++y)
        for (int32_t x = cx - half; x <= cx + half; ++x) open_cells += open(x, y);
    // The fill starts at the centre and counts that cell without testing it, so the caller has to
    // pass a square whose centre is open. A layer's first room lies around that point.
    todo.push_back(half * side + half);
    seen[half * side + half] = 1;
    while (!todo.empty()) {
        const int32_t i = todo.back();
        todo.pop_back();
        ++reached;
        const int32_t x = i % side, y = i / side;
        const int32_t nx[4] = {x + 1, x - 1, x, x}, ny[4] = {y, y, y + 1, y - 1};
        for (int k = 0; k < 4; ++k) {
            // The bounds are tested before the two coordinates are joined into one index.
            // Otherwise a step right from the last column would come out as the first cell of the
            // next row and join cells that do not touch.
            if (nx[k] < 0 || ny[k] < 0 || nx[k] >= side || ny[k] >= side) continue;
            const int32_t j = ny[k] * side + nx[k];
            if (seen[j] || !open(cx - half + nx[k], cy - half + ny[k])) continue;
            // A cell is marked when it is pushed, not when it is popped. Two neighbours could
            // otherwise both push it, and reached would exceed open_cells.
            seen[j] = 1;
            todo.push_back(j);
        }
    }
    // open_cells was counted over the whole square beforehand, so a closed-off pocket leaves
    // reached smaller.
    return reached == open_cells;
}

class DungeonLayoutTest : public test::dungeon_fixture {};

TEST_F(DungeonLayoutTest, FirstRoomsStairsAndTheOnlyDrawsWithoutGrowth)
{
    for (const kind_case& k : kinds) {
        SCOPED_TRACE(k.name);
        test::clear_layers(0, 5);
        GenType = k.gen_type;
        rnd_position = 1234;
        // The reference starts at the same position as rnd_position and is advanced separately.
        // Equal positions after the run therefore show that the generator made the same number of
        // draws, not just that the templates agree.
        test::reference_rnd ref{random_table, 1234};
        // The base layer draws no template, since it takes first_room_template. The two draws
        // belong to layers 2 and 3, and rnd(13) gives 0 to 12.
        const int32_t want_t2 = static_cast<int32_t>(ref.rnd(13));
        const int32_t want_t3 = static_cast<int32_t>(ref.rnd(13));

        // The arguments are centre x, centre y, base layer, depth, square size and growth steps.
        // Size 32 gives a half width of 16, so the square spans 284 to 316, and zero steps leave
        // one room on each layer.
        k.generate(300, 300, 1, 3, 32, 0);

        // Two first-room templates are the only draws: one-room layers get no features.
        EXPECT_EQ(rnd_position, ref.position);
        EXPECT_EQ(room_count, 3);
        for (int32_t l = 1; l <= 3; ++l) {
            // A layer's rooms occupy the half-open range from level_first_room to level_end_room,
            // so one room on each layer gives 0 to 1, 1 to 2 and 2 to 3.
            EXPECT_EQ(level_first_room[l], l - 1);
            EXPECT_EQ(level_end_room[l], l);
        }
        EXPECT_EQ(rooms[0].template_index, first_room_template);
        EXPECT_EQ(rooms[1].template_index, want_t2);
        EXPECT_EQ(rooms[2].template_index, want_t3);

        // The base layer: the square is wall but for the 5 x 5 first room, stairs in its centre.
        EXPECT_EQ(test::cell(300, 300, 1), k.first_stairs);
        EXPECT_EQ(test::count_code(298, 298, 302, 302, 1, code_floor), 24);
        EXPECT_EQ(test::count_code(284, 284, 316, 316, 1, code_wall), 33 * 33 - 25);
        for (int32_t l = 1; l <= 3; ++l) {
            const room& r = rooms[l - 1];
            EXPECT_EQ(r.layer, l);
            EXPECT_EQ(r.index, static_cast<uint32_t>(l - 1));
            // The halving is an integer division: a room 5 wide starts at 300 - 2 = 298 and covers
            // 298 to 302, the same columns the floor count above uses.
            EXPECT_EQ(r.x, 300 - r.sx / 2);
            EXPECT_EQ(r.y, 300 - r.sy / 2);
            // Outside the square: nothing but, for the caverns, the closing ring.
            const uint8_t ring = k.cavern ? code_wall : 0;
            // The ring lies one cell outside the square, at 283 and 317. The two rows are counted
            // with their corners, 35 cells each, and the two columns without them, 33 each, so no
            // corner is counted twice.
            EXPECT_EQ(test::count_code(283, 283, 317, 283, l, ring), 35);
            EXPECT_EQ(test::count_code(283, 317, 317, 317, l, ring), 35);
            EXPECT_EQ(test::count_code(283, 284, 283, 316, l, ring), 33);
            EXPECT_EQ(test::count_code(317, 284, 317, 316, l, ring), 33);
            // The row beyond the ring, 37 cells from 282 to 318, must still be empty. This catches
            // a ring drawn too wide.
            EXPECT_EQ(test::count_code(282, 282, 318, 282, l, 0), 37);
        }
        EXPECT_EQ(test::count_code_in_layer(4, 0), LAYER_CELLS);
    }
}

TEST_F(DungeonLayoutTest, FirstRoomsOfLowerLayersSitLeftOfTheCentreByHalfTheirWidth)
{
    GenType = gen_castle;
    test::clear_layers(0, 12);
    // Size 20 gives the square 490 to 510 by 590 to 610 used below. With no growth steps every
    // floor cell in it belongs to the layer's first room.
    generate_dungeon(500, 600, 1, 10, 20, 0);
    for (int32_t l = 2; l <= 10; ++l) {
        const room& r = rooms[l - 1];
        ASSERT_LE(r.template_index, 12);
        int32_t floors = 0, pillars = 0;
        template_cells(r.template_index, floors, pillars);
        EXPECT_EQ(r.x, 500 - r.sx / 2);
        // Pillar cells carry another code, so the floor count alone has to match the template. A
        // room partly cut off or written over would come out short.
        EXPECT_EQ(test::count_code(490, 590, 510, 610, l, code_floor), floors) << "layer " << l;
    }
}

TEST_F(DungeonLayoutTest, GrownLayersKeepTheirRoomsInsideTheSquareAndConnected)
{
    constexpr int32_t cx = 400, cy = 420, size = 40, half = size / 2;
    for (const kind_case& k : kinds) {
        SCOPED_TRACE(k.name);
        test::clear_layers(0, 4);
        GenType = k.gen_type;
        contact_ratio = 3.5f;
        k.generate(cx, cy, 1, 2, size, 300);

        int32_t placed_total = 0;
        for (int32_t l = 1; l <= 2; ++l) {
            SCOPED_TRACE(l);
            const int32_t first = level_first_room[l], end = level_end_room[l];
            // With few rooms the overlap and connection checks below could pass without showing
            // anything, so a run that hardly grew fails here instead of passing quietly.
            ASSERT_GT(end - first, 3) << "too few rooms to tell anything";
            placed_total += end - first;
            // Rooms must lie inside the square, those behind doorways one cell inside its edge.
            const int32_t inset = k.cavern ? 0 : 1;
            int32_t floors_sum = 0, pillars_sum = 0;
            for (int32_t i = first; i < end; ++i) {
                const room& r = rooms[i];
                EXPECT_EQ(r.layer, l);
                EXPECT_EQ(r.index, static_cast<uint32_t>(i));
                EXPECT_GE(r.x, cx - half + inset);
                EXPECT_GE(r.y, cy - half + inset);
                EXPECT_LE(r.x + r.sx - 1, cx + half - inset);
                EXPECT_LE(r.y + r.sy - 1, cy + half - inset);
                // The first room is left out because its template comes from first_room_template
                // or from a draw of 0 to 12. For the cavern mine, whose grown rooms use 34 and 35,
                // it would fall outside the range.
                if (i > first) {
                    EXPECT_GE(r.template_index, k.template_low);
                    EXPECT_LE(r.template_index, k.template_high);
                }
                int32_t f = 0, p = 0;
                template_cells(r.template_index, f, p);
                floors_sum += f;
                pillars_sum += p;
            }
            // No room overlaps another; each room behind a doorway adds its doorway cell.
            const int32_t square_cells = (2 * half + 1) * (2 * half + 1);
            // Everything that is not wall is counted, rather than floor alone, because stairs,
            // doors and furnishings replace floor codes. The total of open cells stays comparable
            // with the templates whatever has been put in the rooms.
            const int32_t open =
                square_cells - test::count_code(cx - half, cy - half, cx + half, cy + half, l, code_wall);
            // The first room has no doorway, so there is one fewer than there are rooms. A
            // cavern's doorway is a cell of the new room itself and is already counted among the
            // template's floors.
            const int32_t doorways = k.cavern ? 0 : end - first - 1;
            EXPECT_EQ(open, floors_sum + pillars_sum + doorways);
            // Pillars are never furnished over, and only the earth palace paints them red.
            EXPECT_EQ(test::count_code(cx - half, cy - half, cx + half, cy + half, l, k.pillar_code), pillars_sum);
            EXPECT_TRUE(square_is_connected(cx, cy, half, l));
            if (k.cavern) {
                EXPECT_EQ(test::count_code(cx - half, cy - half, cx + half, cy + half, l, code_door), 0);
            }
            // Nothing is written beyond the square and the cavern's ring.
            const int32_t outside_nonzero = LAYER_CELLS - test::count_code_in_layer(l, 0) -
                (square_cells - test::count_code(cx - half, cy - half, cx + half, cy + half, l, 0));
            EXPECT_EQ(outside_nonzero, k.cavern ? 4 * (2 * half + 2) : 0);
        }
        EXPECT_EQ(room_count, placed_total);
        EXPECT_EQ(level_first_room[1], 0);
        // Rooms of successive layers lie one after another in the same table, so the second layer
        // has to start where the first ended.
        EXPECT_EQ(level_first_room[2], level_end_room[1]);
    }
}

// The first room grown on a castle's base layer, worked out try by try from the
// draws alone: around the 5 x 5 first room the square holds nothing but wall.
TEST_F(DungeonLayoutTest, FirstGrownRoomFollowsTheDrawOrderOfATry)
{
    constexpr int32_t cx = 500, cy = 500, size = 40, half = size / 2;
    // The four entries are in the order of the direction draw: 0 is y + 1, 1 is y - 1, 2 is x + 1
    // and 3 is x - 1. Reordering them would make the reference choose another cell for the same
    // draw.
    const int32_t dir_dx[4] = {0, 0, 1, -1}, dir_dy[4] = {1, -1, 0, 0};
    for (const uint32_t start : {0u, 5000u, 77777u}) {
        SCOPED_TRACE(start);
        test::reference_rnd ref{random_table, start};
        int32_t want_x = 0, want_y = 0, want_sx = 0, want_sy = 0, want_t = 0, s1x = 0, s1y = 0;
        bool want_door = false, found = false;
        for (int tries = 0; tries < 1000 && !found; ++tries) {
            const int32_t turn = static_cast<int32_t>(ref.rnd(4));
            const int32_t t = static_cast<int32_t>(ref.rnd(19));
            // A draw with a single possible result still moves the position on. Leaving it out
            // would shift each later draw of the try.
            ref.rnd(1);   // the parent: the first room is the only one
            const int32_t door_x = cx - 2 + static_cast<int32_t>(ref.rnd(5));
            const int32_t door_y = cy - 2 + static_cast<int32_t>(ref.rnd(5));
            const int32_t d = static_cast<int32_t>(ref.rnd(4));
            if (door_x == cx && door_y == cy) continue;   // the stairs
            auto in_first = [&](int32_t x, int32_t y) { return std::abs(x - cx) <= 2 && std::abs(y - cy) <= 2; };
            // The doorway is one step from the chosen cell and the new room is entered at two
            // steps. From (502, 500) in direction 2 the doorway is (503, 500) and the entry cell
            // (504, 500).
            const int32_t ax = door_x + 2 * dir_dx[d], ay = door_y + 2 * dir_dy[d];
            if (in_first(door_x + dir_dx[d], door_y + dir_dy[d]) || in_first(ax, ay)) continue;
            // The template has to be measured in its drawn turn before the next two draws, because
            // their ranges are the turned width and height. Tries refused above this point spend
            // neither draw.
            measure_room_template(t, turn);
            const int32_t sx = room_sx, sy = room_sy;
            const int32_t pdx = static_cast<int32_t>(ref.rnd(static_cast<uint32_t>(sx)));
            const int32_t pdy = static_cast<int32_t>(ref.rnd(static_cast<uint32_t>(sy)));
            // These corners enclose the room and a margin of one cell. With an entry at x = 504
            // and pdx = 0 the margin starts at 503, clear of the first room's last column 502;
            // with pdx = 1 it starts at 502 and the try is refused.
            const int32_t x1 = ax - pdx - 1, y1 = ay - pdy - 1, x2 = ax - pdx + sx, y2 = ay - pdy + sy;
            if (x1 < cx - half || y1 < cy - half || x2 > cx + half || y2 > cy + half) continue;
            if (x2 >= cx - 2 && x1 <= cx + 2 && y2 >= cy - 2 && y1 <= cy + 2) continue;   // margin meets the room
            build_room_grid(t, turn);
            // The grid is indexed with its fixed row length room_grid_side, not with the room's
            // width. The entry cell must be floor, or the doorway would lead into a wall or a
            // pillar.
            if (room_grid[pdy * room_grid_side + pdx] != grid_floor) continue;
            found = true;
            want_x = ax - pdx;
            want_y = ay - pdy;
            want_sx = sx;
            want_sy = sy;
            want_t = t;
            s1x = door_x + dir_dx[d];
            s1y = door_y + dir_dy[d];
            // The door draw is made once the room is kept, so refused tries must not spend it. One
            // result out of three sets a door.
            want_door = ref.rnd(3) == 1;
        }
        ASSERT_TRUE(found);

        test::clear_layers(0, 3);
        GenType = gen_castle;
        rnd_position = start;
        // Ten steps may grow more rooms, but rooms[1] is the first one grown, so the comparison
        // depends on the earliest draws alone.
        generate_dungeon(cx, cy, 1, 1, size, 10);
        ASSERT_GE(room_count, 2);
        EXPECT_EQ(rooms[1].template_index, want_t);
        EXPECT_EQ(rooms[1].x, want_x);
        EXPECT_EQ(rooms[1].y, want_y);
        EXPECT_EQ(rooms[1].sx, want_sx);
        EXPECT_EQ(rooms[1].sy, want_sy);
        if (want_door)
            EXPECT_EQ(test::cell(s1x, s1y, 1), code_door);
        else
            EXPECT_NE(test::cell(s1x, s1y, 1), code_door);
        EXPECT_NE(test::cell(s1x, s1y, 1), code_wall);
    }
}

TEST_F(DungeonLayoutTest, RuinLayersRepeatTheirFirstRoom)
{
    GenType = gen_ruin;
    test::clear_layers(0, 4);
    generate_dungeon(600, 300, 1, 2, 40, 200);
    // The second layer's template is drawn, so it is read back from that layer's first room
    // instead of being fixed in the test.
    const int32_t second_template = rooms[level_first_room[2]].template_index;
    for (int32_t l = 1; l <= 2; ++l) {
        ASSERT_GT(level_end_room[l] - level_first_room[l], 2);
        for (int32_t i = level_first_room[l]; i < level_end_room[l]; ++i)
            EXPECT_EQ(rooms[i].template_index, l == 1 ? first_room_template : second_template) << i;
    }
    // The base layer repeats the 5 x 5 first room, whose size is the same in all four turns, so
    // both sides can be checked exactly.
    for (int32_t i = level_first_room[1]; i < level_end_room[1]; ++i) {
        EXPECT_EQ(rooms[i].sx, 5);
        EXPECT_EQ(rooms[i].sy, 5);
    }
}

TEST_F(DungeonLayoutTest, CavernGrowsNoRoomFromMarkedCells)
{
    GenType = gen_babilon;
    test::clear_layers(0, 3);
    // Size 20 makes the square 290 to 310, so the marks in map_b cover each cell a room could be
    // grown from. The marks are set after clear_layers, which would wipe them.
    for (int32_t y = 290; y <= 310; ++y)
        for (int32_t x = 290; x <= 310; ++x) map_b[cell_index(x, y, 1)] = mark_no_growth;
    rnd_position = 0;
    generate_dungeon_cavern(300, 300, 1, 1, 20, 50);
    EXPECT_EQ(room_count, 1);
    EXPECT_EQ(test::count_code(290, 290, 310, 310, 1, code_floor), 24);
    // A marked door cell ends the try before its direction is drawn: turn, template,
    // parent and the door cell make five draws a try.
    EXPECT_EQ(rnd_position, 50u * 1000u * 5u * 32u);
}

// The first two rooms a cavern grows, worked out try by try from the draws: the
// room is set on the doorway, its box alone must be wall, the carve may refuse it,
// and a kept room's doorway draw is spent unused.
TEST_F(DungeonLayoutTest, CavernTriesFollowTheDrawOrder)
{
    constexpr int32_t cx = 500, cy = 500, size = 40, half = size / 2;
    const int32_t dir_dx[4] = {0, 0, 1, -1}, dir_dy[4] = {1, -1, 0, 0};
    GenType = gen_babilon;
    contact_ratio = 3.5f;
    for (const uint32_t start : {0u, 9000u, 123456u}) {
        SCOPED_TRACE(start);
        // The layer as its first step finds it: the square and the first room, no ring yet.
        test::clear_layers(0, 3);
        generate_dungeon_cavern(cx, cy, 1, 1, size, 0);
        // The zero-step run above has already closed the ring, while the growth steps work before
        // it exists. If it stayed, a box reaching one cell past the square would still count as
        // all wall and be accepted here.
        paint_map_rect_outline(cx - half - 1, cy - half - 1, cx + half + 1, cy + half + 1, 1, 0);
        std::vector<room> want = {rooms[0]};

        test::reference_rnd ref{random_table, start};
        for (int step = 0; step < 2; ++step) {
            bool placed = false;
            for (int tries = 0; tries < 1000 && !placed; ++tries) {
                const int32_t turn = static_cast<int32_t>(ref.rnd(4));
                const int32_t t = static_cast<int32_t>(ref.rnd(19));
                // The parent is drawn from the rooms kept so far: one in the first step, two in
                // the second. The kept list therefore has to stay in the same order as the
                // generator's table.
                const room p = want[ref.rnd(static_cast<uint32_t>(want.size()))];
                const int32_t door_x = p.x + static_cast<int32_t>(ref.rnd(p.sx));
                const int32_t door_y = p.y + static_cast<int32_t>(ref.rnd(p.sy));
                const int32_t d = static_cast<int32_t>(ref.rnd(4));
                const int32_t s1x = door_x + dir_dx[d], s1y = door_y + dir_dy[d];
                // The cells are tested after all six draws, so a try refused here has spent turn,
                // template, parent, door x, door y and direction. The stairs are not floor and are
                // turned down by the same test.
                if (test::cell(door_x, door_y, 1) != code_floor || test::cell(s1x, s1y, 1) != code_wall) continue;
                measure_room_template(t, turn);
                const int32_t sx = room_sx, sy = room_sy;
                const int32_t pdx = static_cast<int32_t>(ref.rnd(static_cast<uint32_t>(sx)));
                const int32_t pdy = static_cast<int32_t>(ref.rnd(static_cast<uint32_t>(sy)));
                // The doorway cell itself becomes cell (pdx, pdy) of the room. With s1x = 503 and
                // pdx = 0 the room starts at 503, directly against its parent, with no wall
                // between them.
                const int32_t left = s1x - pdx, top = s1y - pdy;
                if (test::count_code(left, top, left + sx - 1, top + sy - 1, 1, code_wall) != sx * sy) continue;
                build_room_grid(t, turn);
                if (room_grid[pdy * room_grid_side + pdx] != grid_floor) continue;
                // try_carve_room takes its input from shared variables, so the grid, the room's
                // corner and the layer all have to be set before the call. A result of 1 sends the
                // loop on to a fresh try.
                room_x = left;
                room_y = top;
                gen_layer = 1;
                if (try_carve_room() == 1) continue;
                map[cell_index(s1x, s1y, 1)] = code_floor;
                ref.rnd(3);
                // The room is recorded with its corner and size because the next step may draw it
                // as parent and pick its door cell from exactly these values.
                want.push_back(room{static_cast<uint16_t>(left), static_cast<uint16_t>(top), static_cast<uint16_t>(sx),
                                    static_cast<uint16_t>(sy), 1, static_cast<uint32_t>(want.size()),
                                    static_cast<uint8_t>(t)});
                placed = true;
            }
            ASSERT_TRUE(placed);
        }

        // The reference carved its rooms into the same layer, so the layer must be emptied before
        // the real run can claim the square there.
        test::clear_layers(0, 3);
        rnd_position = start;
        generate_dungeon_cavern(cx, cy, 1, 1, size, 10);
        ASSERT_GE(room_count, 3);
        for (int32_t i = 1; i <= 2; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(rooms[i].template_index, want[i].template_index);
            EXPECT_EQ(rooms[i].x, want[i].x);
            EXPECT_EQ(rooms[i].y, want[i].y);
            EXPECT_EQ(rooms[i].sx, want[i].sx);
            EXPECT_EQ(rooms[i].sy, want[i].sy);
        }
    }
}

TEST_F(DungeonLayoutTest, CavernRingOnTheMapsEdgeStaysInTheMap)
{
    GenType = gen_babilon;
    test::clear_layers(0, 3);
    generate_dungeon_cavern(15, 300, 1, 1, 30, 10);   // the square starts at column 0
    // With the centre at 15 and half = 15 the square covers columns 0 to 30 and rows 285 to 315.
    // The ring's right side is column 31 over 33 rows, and its top row keeps the 32 cells that lie
    // on the map.
    EXPECT_EQ(test::count_code(31, 284, 31, 316, 1, code_wall), 33);
    EXPECT_EQ(test::count_code(0, 284, 31, 284, 1, code_wall), 32);
    // Column -1 would be the last column of the row before.
    EXPECT_EQ(test::count_code(1023, 283, 1023, 316, 1, 0), 34);
}

TEST_F(DungeonLayoutTest, ATakenSquareStopsTheGenerationWithoutFeaturesOrReport)
{
    GenType = gen_castle;
    test::clear_layers(0, 6);
    // Layer 3's square spans 285 to 315, so this one cell is enough to make it taken. Layers 1 and
    // 2 are finished before it is found.
    map[cell_index(310, 310, 3)] = code_wall;   // the third layer's square is not free
    generate_dungeon(300, 300, 1, 4, 30, 100);

    EXPECT_FALSE(std::filesystem::exists("output.txt"));
    EXPECT_GT(level_end_room[1] - level_first_room[1], 1);
    EXPECT_EQ(level_first_room[2], level_end_room[1]);
    EXPECT_EQ(room_count, level_end_room[2]);
    EXPECT_GT(test::count_code_in_layer(2, code_floor), 0);
    // The planted cell is the one non-zero cell left on layer 3, so a refused claim must not have
    // written part of the square first.
    EXPECT_EQ(test::count_code_in_layer(3, 0), LAYER_CELLS - 1);
    EXPECT_EQ(test::count_code_in_layer(4, 0), LAYER_CELLS);
    // A full run would have lit candelabra on a layer of five rooms or more.
    ASSERT_GE(level_end_room[1] - level_first_room[1], 5);
    EXPECT_EQ(test::count_code_in_layer(1, code_candelabrum), 0);

    // A square reaching past the map's edge cannot be claimed either.
    test::clear_layers(0, 3);
    // The centre is at 5 and the half width 10, so the square would begin at column -5.
    generate_dungeon(5, 300, 1, 1, 20, 10);
    EXPECT_EQ(test::count_code_in_layer(1, 0), LAYER_CELLS);
    EXPECT_FALSE(std::filesystem::exists("output.txt"));
}

TEST_F(DungeonLayoutTest, AQuitBeforeTheStartClaimsNothingButStillReports)
{
    GenType = gen_castle;
    dungeon_number = 2;
    test::clear_layers(0, 3);
    quit_requested = 1;
    // 77 is a marker: if the run had started the layer, it would have put the table's first free
    // room, 0, here.
    level_first_room[1] = 77;
    generate_dungeon(300, 300, 1, 2, 30, 100);
    EXPECT_EQ(test::count_code_in_layer(1, 0), LAYER_CELLS);
    EXPECT_EQ(level_first_room[1], 77);
    const std::string want = "\r\r\nCastle Dungeon 2\r\r\n\r\r\ndgsx=300 dgsy=300 size=30 base=1 depth=2\r\r\n\r\r\n";
    const std::vector<uint8_t> got = test::read_file("output.txt");
    EXPECT_EQ(std::string(got.begin(), got.end()), want);
}

TEST_F(DungeonLayoutTest, AQuitDuringStepZeroEndsTheLayerAfterThatStep)
{
    for (const kind_case& k : {kinds[3], kinds[7]}) {
        SCOPED_TRACE(k.name);
        test::clear_layers(0, 4);
        GenType = k.gen_type;
        quit_requested = 0;
        // The message is posted before the call and waits for the generator's own pump, so the
        // quit arrives from inside the first step and not ahead of it.
        headless_post(msg_close);
        k.generate(300, 300, 1, 3, 30, 100);
        EXPECT_EQ(quit_requested, 1);
        // One room means step 0 found no place, two that it did. A third would mean the loop went
        // on after the quit.
        EXPECT_GE(room_count, 1);
        EXPECT_LE(room_count, 2);
        EXPECT_EQ(level_end_room[1], room_count);
        EXPECT_EQ(test::count_code_in_layer(2, 0), LAYER_CELLS);
        // The ring still closes the one layer begun.
        EXPECT_EQ(test::count_code(284, 284, 316, 284, 1, code_wall), k.cavern ? 33 : 0);
        EXPECT_TRUE(std::filesystem::exists("output.txt"));
        while (headless_pending_messages() > 0) pump_message();
    }
}

TEST_F(DungeonLayoutTest, ProgressScreenShowsTitleLayerAndStep)
{
    GenType = gen_fire_palace;
    dungeon_number = 4;
    test::clear_layers(0, 4);
    const int frames_before = headless_frames_presented();
    generate_dungeon(300, 300, 1, 2, 30, 20);
    // Period 2: steps 1, 3, ... 19 on each of the two layers.
    EXPECT_EQ(headless_frames_presented() - frames_before, 20);
    // The frame has to be copied before the lines below draw the expected picture, since that
    // drawing uses the same framebuffer.
    const std::vector<uint8_t> shown = headless_last_frame();

    clear_screen();
    const char* lines[] = {"Fire Palace 4", "Dungeon Level Generation 2/2", "Dungeon Room Generation 19/20"};
    const int32_t ys[] = {80, 100, 120};
    for (int i = 0; i < 3; ++i) {
        // draw_text takes its text from text_buffer, so each line is placed there before it is
        // drawn. The last frame is step 19 of 20 because steps count from zero.
        std::snprintf(text_buffer, text_buffer_size, "%s", lines[i]);
        draw_text(100, ys[i], 200, 200, 200);
    }
    const std::vector<uint8_t> want(framebuffer, framebuffer + framebuffer_bytes);
    EXPECT_TRUE(shown == want);
}

TEST_F(DungeonLayoutTest, ProgressIsNeverDrawnBelowTwentySteps)
{
    GenType = gen_castle;
    for (const int32_t steps : {0, 5, 10, 19}) {   // 1 to 9 steps have no period at all
        test::clear_layers(0, 3);
        const int frames_before = headless_frames_presented();
        generate_dungeon(300, 300, 1, 1, 30, steps);
        EXPECT_EQ(headless_frames_presented(), frames_before) << steps;
    }
    // A redraw request draws at the next step whatever the period, and is cleared.
    test::clear_layers(0, 3);
    redraw_request = 1;
    const int frames_before = headless_frames_presented();
    generate_dungeon(300, 300, 1, 1, 30, 10);
    // One frame out of ten steps shows that the request was cleared when it was served; left
    // standing, it would draw at each step that followed.
    EXPECT_EQ(headless_frames_presented() - frames_before, 1);
    EXPECT_EQ(redraw_request, 0);
}

TEST_F(DungeonLayoutTest, UnlistedKindGrowsOnlyTheFirstTemplateAndShowsNoTitle)
{
    GenType = gen_castle + 100;
    test::clear_layers(0, 3);
    generate_dungeon_celest(300, 300, 1, 1, 30, 40);
    for (int32_t i = 0; i < room_count; ++i) EXPECT_EQ(rooms[i].template_index, first_room_template);
    const std::vector<uint8_t> got = test::read_file("output.txt");
    // The report begins straight at the dgsx line. A listed kind has its title and number ahead of
    // it.
    EXPECT_EQ(std::string(got.begin(), got.end()), "dgsx=300 dgsy=300 size=30 base=1 depth=1\r\r\n\r\r\n");
}

}  // namespace
}  // namespace wyrmhold
