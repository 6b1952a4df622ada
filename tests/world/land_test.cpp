// The land generator over the big world: heights, terrain bands, discs,
// sites, progress lines and the quit paths.
#include "base/input.h"
#include "base/rand.h"
#include "base/view.h"
#include "platform/headless.h"
#include "render/font.h"
#include "tests/support/reference_rand.h"
#include "tests/support/world_tables.h"
#include "world/dimensions.h"
#include "world/map.h"
#include "world/records.h"
#include "worldgen/dungeon_layout.h"
#include "worldgen/land.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace wyrmhold {
namespace {

using test::lcg;
using test::seed_where;

// Heights are stored row by row in track_map with MAP_W cells to a row. There is no bounds check,
// and the reference allows both reading and setting.
uint8_t& height(int32_t x, int32_t y) { return track_map[x + MAP_W * y]; }

// Gives each test the world tables and an empty start. Heights are the state most easily carried
// over: a height already set is not displaced again, so leftovers from one test would change the
// draws of the next.
class LandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(track_map, 0, static_cast<size_t>(MAP_W) * MAP_H);
        current_layer = 0;
        quit_requested = 0;
        while (headless_pending_messages() > 0) pump_message();
        headless_on_present({});
    }
    void TearDown() override
    {
        // The callbacks the tests install capture their local variables by reference. One left in
        // place would write to variables that no longer exist at the next frame presented.
        headless_on_present({});
        current_layer = 0;
    }

    uint8_t& cell(int32_t x, int32_t y, int32_t layer = 0) { return map[cell_index(x, y, layer)]; }
    void fill_layer(int32_t layer, uint8_t code) { std::memset(map + cell_index(0, 0, layer), code, LAYER_CELLS); }

    test::world_tables_scope world;
};

TEST_F(LandTest, HeightBandsGiveTheirTerrain)
{
    // The index is the height: 0 and 1 give 18, 2 and 3 give 10, 4 to 9 give 11, 10 to 14 give 18,
    // 15 to 18 give 19, and 19 to 25 give 20.
    const uint8_t want[26] = {18, 18, 10, 10, 11, 11, 11, 11, 11, 11, 18, 18, 18, 18, 18,
                              19, 19, 19, 19, 20, 20, 20, 20, 20, 20, 20};
    for (int h = 0; h < 26; ++h) {
        height(500, 400) = static_cast<uint8_t>(h);
        // The cell is emptied for each height, as neighbouring heights share a code and a call
        // that wrote nothing would otherwise pass on the previous result.
        cell(500, 400) = 0;
        set_land_cell_terrain(500, 400);
        EXPECT_EQ(cell(500, 400), want[h]) << "height " << h;
    }
    // Border cells keep what they held.
    const int32_t border[][2] = {{0, 5}, {5, 0}, {MAP_W - 1, 5}, {5, MAP_H - 1}, {0, 0}};
    // Height 3 would give terrain 10 inside the map, so a 77 that survives shows the border was
    // refused rather than given the same code by chance.
    for (const auto& b : border) {
        height(b[0], b[1]) = 3;
        cell(b[0], b[1]) = 77;
        set_land_cell_terrain(b[0], b[1]);
        EXPECT_EQ(cell(b[0], b[1]), 77) << b[0] << "," << b[1];
    }
}

// One visit of a disc to a cell. The modulus for first_draw follows the type, 12 for type 12 and 3
// for type 13, and the other types are listed with -1.
struct disc_cell_case {
    int type, h;
    int first_draw;   // the cell's draw as rand() % 3 or % 12 (-1: no draw wanted)
    uint8_t want;
};

TEST_F(LandTest, DiscCellTerrainByTypeAndHeight)
{
    // Several rows are pairs on either side of a limit. Type 14 gives 15 at height 5, 14 at
    // heights 6 and 7, and 11 at height 8. For type 12, draw 0 gives 11 and draw 1 gives 12 at
    // height 0, but at height 9 both listed draws give 11.
    const disc_cell_case cases[] = {
        {14, 5, -1, 15}, {14, 6, -1, 14}, {14, 7, -1, 14}, {14, 0, -1, 15}, {14, 8, -1, 11},
        {16, 3, -1, 16}, {16, 9, -1, 11}, {16, 7, -1, 16}, {10, 18, -1, 17}, {10, 20, -1, 17},
        {17, 16, -1, 19}, {17, 17, -1, 19}, {21, 11, -1, 18}, {21, 15, -1, 18}, {18, 10, -1, 11},
        {12, 0, 0, 11}, {12, 0, 1, 12}, {12, 7, 11, 12}, {12, 9, 0, 11}, {12, 9, 5, 11},
        {13, 4, 1, 13}, {13, 4, 0, 11}, {13, 4, 2, 11}, {13, 19, 1, 17},
    };
    for (const disc_cell_case& c : cases) {
        const int modulus = c.type == 12 ? 12 : 3;
        uint32_t seed = 1;
        // The seed is searched for instead of written down: its first draw must leave the wanted
        // remainder. Rows that want no draw run with seed 1.
        if (c.first_draw >= 0) seed = seed_where([&](lcg& g) { return g.next() % modulus == c.first_draw; });
        srand(seed);
        height(300, 300) = static_cast<uint8_t>(c.h);
        cell(300, 300) = 99;
        set_disc_cell_terrain(300, 300, c.type);
        EXPECT_EQ(cell(300, 300), c.want) << "type " << c.type << " height " << c.h << " draw " << c.first_draw;
        // Types 12 and 13 draw once on every visit, whatever the height; the others never.
        EXPECT_EQ(rand_state, test::lcg_after(seed, c.type == 12 || c.type == 13 ? 1 : 0)) << "type " << c.type;
    }
}

TEST_F(LandTest, DiscCellOutsideTheInteriorIsLeftAndDrawsNothing)
{
    const int32_t outside[][2] = {{0, 10}, {10, 0}, {MAP_W - 1, 10}, {10, MAP_H - 1}};
    for (const auto& o : outside) {
        cell(o[0], o[1]) = 99;
        srand(5);
        // Type 12 draws on a visit to an interior cell, so an unchanged state shows that the
        // position is tested before the draw is made.
        set_disc_cell_terrain(o[0], o[1], 12);
        EXPECT_EQ(cell(o[0], o[1]), 99);
        EXPECT_EQ(rand_state, 5u);
    }
    srand(5);
    // These positions have no cell to read back, so the random state is the one thing that can be
    // checked.
    set_disc_cell_terrain(-3, 40, 13);
    set_disc_cell_terrain(40, MAP_H + 7, 13);
    EXPECT_EQ(rand_state, 5u);
}

// The cells a disc covers, from the half width of each of its rows.
std::set<std::pair<int, int>> disc_cells(int cx, int cy, const std::vector<int>& half)
{
    // half[y] is the last column offset of row y, and offsets start at y because the mirrored
    // points cover the rest. The set drops repeats: for y = 0 and j = 24 the eight points are just
    // four cells, each named twice.
    std::set<std::pair<int, int>> cells;
    for (int y = 0; y < static_cast<int>(half.size()); ++y)
        for (int j = y; j <= half[y]; ++j) {
            const int pts[8][2] = {{cx + j, cy - y}, {cx + y, cy - j}, {cx - y, cy - j}, {cx - j, cy - y},
                                   {cx - j, cy + y}, {cx - y, cy + j}, {cx + y, cy + j}, {cx + j, cy + y}};
            for (const auto& p : pts) cells.insert({p[0], p[1]});
        }
    return cells;
}

std::set<std::pair<int, int>> written_cells(const uint8_t* layer, int x0, int y0, int side)
{
    // A non-zero code counts as written, so the layer must be filled with 0 before the disc is
    // stamped. The window may reach past the map, since cells outside it are skipped and not read.
    std::set<std::pair<int, int>> cells;
    for (int y = y0; y < y0 + side; ++y)
        for (int x = x0; x < x0 + side; ++x)
            if (x >= 0 && y >= 0 && x < MAP_W && y < MAP_H && layer[x + MAP_W * y] != 0) cells.insert({x, y});
    return cells;
}

TEST_F(LandTest, DiscOfRadiusTwentyFiveWalksItsKnownRows)
{
    const std::vector<int> half = {24, 24, 24, 24, 24, 24, 24, 24, 23, 23, 22, 22, 21, 21, 20, 20, 19, 18};
    int visits = 0;
    // Row y makes half[y] - y + 1 steps of eight visits. Row 0 makes 25 and row 17 makes 2; the 18
    // rows together make 266 steps, or 2128 visits.
    for (int y = 0; y < static_cast<int>(half.size()); ++y) visits += 8 * (half[y] - y + 1);

    fill_layer(0, 0);
    srand(77);
    // Type 13 is used because it draws on each visit, which makes the random state a counter of
    // visits. The set of written cells alone could not show the repeated ones.
    stamp_land_disc(400, 500, 25, 13);   // heights 0: every visited cell takes 13 or 11
    EXPECT_EQ(written_cells(map, 350, 450, 100), disc_cells(400, 500, half));
    EXPECT_EQ(rand_state, test::lcg_after(77, visits)) << "one draw per visit, repeated visits included";
}

TEST_F(LandTest, DiscOfRadiusOneVisitsItsCentreEightTimes)
{
    fill_layer(0, 0);
    srand(9);
    stamp_land_disc(600, 600, 1, 12);
    // All eight mirrored points fall on the centre, so one step makes eight visits to the same
    // cell and eight draws.
    EXPECT_EQ(rand_state, test::lcg_after(9, 8));
    EXPECT_EQ(written_cells(map, 590, 590, 20), (std::set<std::pair<int, int>>{{600, 600}}));
    // The eighth visit decides the cell.
    lcg g{9};
    int last = 0;
    // Each visit overwrites the one before, so the last of the eight draws is the one that counts.
    // Remainder 0 leaves 11 and the other eleven leave 12.
    for (int i = 0; i < 8; ++i) last = g.next() % 12;
    EXPECT_EQ(cell(600, 600), last == 0 ? 11 : 12);
}

TEST_F(LandTest, DiscPastTheEdgeWritesOnlyInteriorCells)
{
    // The same disc in the open and over the top left corner.
    fill_layer(0, 0);
    // Type 16 makes no draws, so both discs write the same shape without a seed. Heights are 0 all
    // over the map, which leaves the position as the one difference between them.
    stamp_land_disc(500, 500, 149, 16);
    std::set<std::pair<int, int>> open = written_cells(map, 300, 300, 400);
    ASSERT_FALSE(open.empty());

    fill_layer(0, 0);
    stamp_land_disc(40, 60, 149, 16);
    std::set<std::pair<int, int>> want;
    for (const auto& [x, y] : open) {
        // The second centre is 460 columns and 440 rows away from the first, so each cell of the
        // open disc is moved by that much and kept if it lies inside the border.
        const int sx = x - 460, sy = y - 440;
        if (sx >= 1 && sy >= 1 && sx <= MAP_W - 2 && sy <= MAP_H - 2) want.insert({sx, sy});
    }
    EXPECT_EQ(written_cells(map, -200, -200, 600), want);

    // Wholly off the map: no write, no draw.
    fill_layer(0, 0);
    srand(3);
    // A disc of radius 60 around (-200, -300) ends well before column 0, and one of radius 140
    // around MAP_W + 150 stays right of the last column. Both types draw on each interior visit,
    // so even one visit would change the state.
    stamp_land_disc(-200, -300, 60, 12);
    stamp_land_disc(MAP_W + 150, 500, 140, 13);
    EXPECT_EQ(rand_state, 3u);
    EXPECT_TRUE(written_cells(map, 0, 0, MAP_W).empty());
}

// One call of place_land_feature. s is -1 when the first draw leads to no second one, and equal
// before and want mean that the cell must be left alone.
struct site_case {
    int r, s;          // the draw % 4200, and for a temple the draw % 7
    uint8_t before;
    int x, y;
    uint8_t want;
};

TEST_F(LandTest, SiteByDraw)
{
    // The rows test both ends of each range. On 19, draws 40 and 59 give 140 but 39 gives nothing;
    // on 11, draws 60 and 79 give 141 but 80 gives nothing; and 100 and 110 give 120 where 99 and
    // 111 do not. The entrance also needs both coordinates from 11 to 249, so 10 and 250 are
    // refused.
    const site_case cases[] = {
        {1, -1, 10, 500, 500, 42},   {3, 0, 10, 500, 500, 41},    {3, 1, 10, 500, 500, 46},
        {3, 2, 10, 500, 500, 47},    {3, 3, 18, 500, 500, 48},    {3, 4, 20, 500, 500, 49},
        {3, 5, 10, 500, 500, 41},    {3, 6, 10, 500, 500, 41},    {6, -1, 10, 500, 500, 40},
        {7, -1, 11, 500, 500, 43},   {8, -1, 10, 500, 500, 143},  {9, -1, 10, 500, 500, 143},
        {10, -1, 10, 500, 500, 142}, {11, -1, 10, 500, 500, 142}, {20, -1, 10, 500, 500, 44},
        {21, -1, 10, 500, 500, 231}, {22, -1, 10, 500, 500, 230}, {23, -1, 10, 500, 500, 201},
        {24, -1, 10, 500, 500, 200}, {26, -1, 10, 500, 500, 123}, {27, -1, 10, 500, 500, 121},
        {0, -1, 10, 500, 500, 10},   {2, -1, 10, 500, 500, 10},   {25, -1, 10, 500, 500, 10},
        {28, -1, 10, 500, 500, 10},  {4199, -1, 10, 500, 500, 10},
        {40, -1, 19, 500, 500, 140}, {59, -1, 19, 500, 500, 140}, {45, -1, 11, 500, 500, 11},
        {60, -1, 11, 500, 500, 141}, {79, -1, 11, 500, 500, 141}, {70, -1, 19, 500, 500, 19},
        {80, -1, 11, 500, 500, 11},  {39, -1, 19, 500, 500, 19},
        {100, -1, 19, 100, 100, 120}, {110, -1, 19, 11, 249, 120}, {105, -1, 19, 249, 11, 120},
        {105, -1, 19, 10, 100, 19},  {105, -1, 19, 250, 100, 19}, {105, -1, 19, 100, 10, 19},
        {105, -1, 19, 100, 250, 19}, {105, -1, 18, 100, 100, 18}, {111, -1, 19, 100, 100, 19},
        {99, -1, 19, 100, 100, 19},
    };
    for (const site_case& c : cases) {
        // The second remainder is tested just for rows that name one. For those, one seed has to
        // satisfy two draws in sequence, the first modulo 4200 and the next modulo 7.
        const uint32_t seed = seed_where([&](lcg& g) {
            if (g.next() % 4200 != c.r) return false;
            return c.s < 0 || g.next() % 7 == c.s;
        });
        srand(seed);
        cell(c.x, c.y) = c.before;
        place_land_feature(c.x, c.y);
        EXPECT_EQ(cell(c.x, c.y), c.want) << "r " << c.r << " s " << c.s << " on " << int(c.before) << " at "
                                          << c.x << "," << c.y;
        // Remainder 3 is the one that draws again, to choose among the temples. A draw too many or
        // too few would move the site of each cell that comes later in a generation.
        EXPECT_EQ(rand_state, test::lcg_after(seed, c.r == 3 ? 2 : 1)) << "r " << c.r;
    }
}

TEST_F(LandTest, NoSiteOnWaterOrBorderAndNoDraw)
{
    const int32_t places[][3] = {{500, 500, 14}, {500, 500, 15}, {0, 500, 19}, {500, 0, 10},
                                 {MAP_W - 1, 500, 10}, {500, MAP_H - 1, 11}};
    // On open land this first draw would place a castle, as the row with r = 1 in SiteByDraw
    // shows. An unchanged cell is therefore due to the place and not to an unlucky draw.
    const uint32_t castle_seed = seed_where([](lcg& g) { return g.next() % 4200 == 1; });
    for (const auto& p : places) {
        cell(p[0], p[1]) = static_cast<uint8_t>(p[2]);
        srand(castle_seed);
        place_land_feature(p[0], p[1]);
        EXPECT_EQ(cell(p[0], p[1]), p[2]) << p[0] << "," << p[1];
        EXPECT_EQ(rand_state, castle_seed);
    }
}

TEST_F(LandTest, LayerBeyondTheWorldTakesNoTerrainAndNoSites)
{
    const uint32_t castle_seed = seed_where([](lcg& g) { return g.next() % 4200 == 1; });
    // The first value is one past the last layer. There is no cell to inspect on such a layer, so
    // the test watches the random state; an unguarded write would land outside the map.
    for (int32_t layer : {LAYERS, 199, -1}) {
        current_layer = layer;
        height(500, 500) = 9;
        srand(castle_seed);
        set_land_cell_terrain(500, 500);
        set_disc_cell_terrain(500, 500, code_grey_forest);
        place_land_feature(500, 500);
        EXPECT_EQ(rand_state, castle_seed) << layer;
    }
}

std::vector<uint8_t> layer_copy(int32_t layer)
{
    // The copy is needed because a later generation writes over the same layer, and a pointer into
    // the map would compare the new land with itself.
    const uint8_t* from = map + cell_index(0, 0, layer);
    return {from, from + LAYER_CELLS};
}

std::vector<uint8_t> heights_copy() { return {track_map, track_map + LAYER_CELLS}; }

TEST_F(LandTest, GenerationIsRepeatableAndKeepsItsBounds)
{
    // 99 is no terrain or site code, so wherever it remains the generator did not write.
    fill_layer(0, 99);
    std::memset(structures, 0, sizeof(structure) * structure_count);
    // The displaced square is far smaller than the height map, so a clear that ran too long would
    // go unnoticed without these marked bytes directly behind it.
    std::memset(track_map + LAYER_CELLS, 7, 1000);   // past the height map: not cleared
    srand(20261219);
    generate_land();
    const std::vector<uint8_t> heights = heights_copy(), land = layer_copy(0);
    const std::vector<structure> made(structures, structures + structure_count);
    const uint32_t state_after = rand_state;

    // The displaced square: heights 1 to 20 except its far corner; nothing beyond it.
    for (int32_t y = 0; y < MAP_H; ++y)
        for (int32_t x = 0; x < MAP_W; ++x) {
            const int h = heights[x + MAP_W * y];
            // The square runs from 0 to 256 on both axes, 257 cells a side. Its near corners begin
            // at 0 too, and receive a height when they become midpoints of the smallest squares.
            if (x <= 256 && y <= 256 && !(x == 256 && y == 256)) {
                ASSERT_TRUE(h >= 1 && h <= 20) << x << "," << y << " " << h;
            } else {
                ASSERT_EQ(h, 0) << x << "," << y;
            }
        }
    EXPECT_EQ(track_map[LAYER_CELLS], 7);
    EXPECT_EQ(track_map[LAYER_CELLS + 999], 7);

    // Border cells keep their code; every interior cell got one of the land or site codes.
    const std::set<int> allowed = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 40, 41, 42, 43, 44, 46, 47,
                                   48, 49, 120, 121, 123, 140, 141, 142, 143, 200, 201, 230, 231};
    int sites = 0;
    for (int32_t y = 0; y < MAP_H; ++y)
        for (int32_t x = 0; x < MAP_W; ++x) {
            const uint8_t code = land[x + MAP_W * y];
            if (x == 0 || y == 0 || x == MAP_W - 1 || y == MAP_H - 1) {
                ASSERT_EQ(code, 99) << x << "," << y;
                continue;
            }
            ASSERT_TRUE(allowed.count(code)) << x << "," << y << " " << int(code);
            if (code == code_dungeon_entrance) {
                EXPECT_TRUE(x > 10 && x < 250 && y > 10 && y < 250) << x << "," << y;
            }
            if (is_site_code(code)) ++sites;
        }
    EXPECT_GT(sites, 0);
    // Beyond the square the heights are 0, so the land there is hills unless a disc or a site changed it.
    int hills_far = 0;
    // This window is far outside the 257 x 257 square, so its land comes from height 0, which
    // gives hills before discs and sites are applied.
    for (int32_t y = 900; y < 1000; ++y)
        for (int32_t x = 900; x < 1000; ++x) hills_far += land[x + MAP_W * y] == code_hills;
    EXPECT_GT(hills_far, 0);

    // The sites of layer 0 became structures.
    int in_use = 0;
    // Slot 0 is left out here and in the limit below, so the table can hold structure_count - 1
    // sites and any beyond that get no structure.
    for (int i = 1; i < structure_count; ++i)
        if (made[i].in_use) {
            ++in_use;
            EXPECT_TRUE(is_site_code(land[made[i].x + MAP_W * made[i].y])) << i;
        }
    EXPECT_EQ(in_use, std::min(sites, structure_count - 1));

    // The same seed, the same world.
    fill_layer(0, 99);
    std::memset(structures, 0, sizeof(structure) * structure_count);
    // The heights are filled with 5 this time, not 0. A height already set is kept, so the second
    // world can match the first only if the generator clears the map itself.
    std::memset(track_map, 5, LAYER_CELLS);
    srand(20261219);
    generate_land();
    EXPECT_TRUE(heights == heights_copy());
    EXPECT_TRUE(land == layer_copy(0));
    EXPECT_EQ(std::memcmp(made.data(), structures, sizeof(structure) * structure_count), 0);
    EXPECT_EQ(rand_state, state_after);
}

TEST_F(LandTest, DiscsAndSitesFollowTheHeightsInTheirDrawOrder)
{
    // The draws left after the height stage, taken in order: the disc count; type, radius, cy and cx
    // of each disc; then the sites row by row. Rebuilt here from the single steps.
    uint32_t after_heights = 0;
    bool seen = false;
    headless_on_present([&](int) {
        // The finished line is shown twice in a run, and the first showing is the one wanted: the
        // height stage has ended and the disc count has not been drawn. The flag keeps the second
        // from replacing the saved state.
        if (!seen && std::string(text_buffer) == "Land Generation 1000/1000") {
            seen = true;
            after_heights = rand_state;
        }
    });
    fill_layer(0, 99);
    std::memset(structures, 0, sizeof(structure) * structure_count);
    srand(777);
    generate_land();
    ASSERT_TRUE(seen);
    const std::vector<uint8_t> land = layer_copy(0);
    const std::vector<structure> made(structures, structures + structure_count);
    const uint32_t state_after = rand_state;

    fill_layer(0, 99);
    std::memset(structures, 0, sizeof(structure) * structure_count);
    // track_map still holds the heights of the run above, so the terrain can be laid again without
    // repeating the height stage. Border cells stay 99 because the call leaves them alone.
    for (int32_t y = 0; y < MAP_H; ++y)
        for (int32_t x = 0; x < MAP_W; ++x) set_land_cell_terrain(x, y);
    lcg g{after_heights};
    // The ranges follow from remainder and offset: 5 to 9 discs, radius 25 to 149, and centres
    // from 100 to 899. cy is drawn ahead of cx.
    const int count = g.next() % 5 + 5;
    std::set<std::pair<int, int>> centres;
    for (int i = 0; i < count; ++i) {
        const int type = land_type_selection[g.next() % 8];
        const int radius = g.next() % 125 + 25;
        const int cy = g.next() % 800 + 100;
        const int cx = g.next() % 800 + 100;
        centres.insert({cx, cy});
        // Some disc types draw while they are stamped, so the state is handed to rand before the
        // disc and taken back after it. Without both steps the next disc would start from the
        // wrong draw.
        srand(g.state);
        stamp_land_disc(cx, cy, radius, type);
        g.state = rand_state;
    }
    srand(g.state);
    // Rows are the outer loop because each interior land cell uses up draws; going column by
    // column would give the same draws to other cells.
    for (int32_t y = 0; y < MAP_H; ++y)
        for (int32_t x = 0; x < MAP_W; ++x) place_land_feature(x, y);
    create_structures_from_map();

    EXPECT_TRUE(land == layer_copy(0));
    EXPECT_EQ(std::memcmp(made.data(), structures, sizeof(structure) * structure_count), 0);
    EXPECT_EQ(rand_state, state_after);
    // The seed's discs are not symmetric about the diagonal, so swapped centres would show.
    bool asymmetric = false;
    for (const auto& [cx, cy] : centres) asymmetric |= cx != cy && !centres.count({cy, cx});
    EXPECT_TRUE(asymmetric);
}

TEST_F(LandTest, OtherLayerTakesTheLandAndLayerZeroMakesTheStructures)
{
    fill_layer(0, 10);
    fill_layer(4, 0);
    std::memset(structures, 0, sizeof(structure) * structure_count);
    // This is the one site on layer 0. Layer 4 receives the new land, so a single structure at
    // (700, 700) shows which layer the structures were read from.
    cell(700, 700, 0) = code_castle;
    current_layer = 4;
    srand(42);
    generate_land();
    EXPECT_EQ(cell(350, 350, 4) != 0, true);
    EXPECT_EQ(cell(0, 350, 4), 0);
    int in_use = 0;
    for (int i = 1; i < structure_count; ++i) in_use += structures[i].in_use;
    EXPECT_EQ(in_use, 1);
    EXPECT_EQ(structures[1].x, 700);
    EXPECT_EQ(structures[1].y, 700);
    EXPECT_EQ(cell(700, 701, 0), 10);
}

TEST_F(LandTest, ProgressLinesCountDisplacementsAcrossGenerations)
{
    std::vector<std::string> lines;
    headless_on_present([&](int) { lines.emplace_back(text_buffer); });
    const uint64_t slept = headless_sleep_total_ms();
    land_progress = 0;
    srand(1);
    generate_land();

    std::vector<std::string> want;
    // The first run shows counts 0 to 62, and the second goes on from 63 because land_progress is
    // not set back between generations. The finished line follows twice each time.
    for (int k = 0; k <= 62; ++k) want.push_back("Land Generation " + std::to_string(k) + "/1000");
    want.push_back("Land Generation 1000/1000");
    want.push_back("Land Generation 1000/1000");
    EXPECT_EQ(lines, want);
    // The squares of sides 256, 128 and so on down to 1 number 87381, and each tries four edge
    // midpoints: 4 * 87381 = 349524. Tries on cells already set are therefore counted too.
    EXPECT_EQ(land_progress, 349524);
    EXPECT_EQ(headless_sleep_total_ms() - slept, 3000u);

    lines.clear();
    generate_land();
    want.clear();
    for (int k = 63; k <= 124; ++k) want.push_back("Land Generation " + std::to_string(k) + "/1000");
    want.push_back("Land Generation 1000/1000");
    want.push_back("Land Generation 1000/1000");
    EXPECT_EQ(lines, want);
}

TEST_F(LandTest, RedrawRequestDrawsAtTheNextDisplacement)
{
    land_progress = 10;
    redraw_request = 1;
    std::vector<std::string> lines;
    headless_on_present([&](int) { lines.emplace_back(text_buffer); });
    srand(1);
    // The two calls set different midpoints, (2, 0) and (3, 0), so both are real displacements.
    // One line for the two shows that the first used up the request.
    displace_land_midpoint(0, 0, 2, 0, 4, 0, 3.4f, 20.0f);
    displace_land_midpoint(0, 0, 3, 0, 4, 0, 3.4f, 20.0f);
    EXPECT_EQ(lines, std::vector<std::string>{"Land Generation 0/1000"});
    EXPECT_EQ(redraw_request, 0);
    EXPECT_EQ(land_progress, 12);
}

TEST_F(LandTest, DisplacementFromKnownDraws)
{
    // t = r / 32767 - 0.5; v = (h(a) + h(b)) / 2 + d * t * roughness, clamped to 1 .. max, truncated.
    struct displace_case {
        int r, ha, hb, d;
        float roughness, max_height;
        int want;
    };
    // In the last row t is 0.25, so the result is 10.5 + 1.7 = 12.2, cut to 12. In the fourth the
    // mean 19 plus 13.6 goes well past the maximum and becomes 20.
    const displace_case cases[] = {
        {16383, 6, 9, 4, 3.4f, 20.0f, 7},       // t just below 0: 7.5 - tiny
        {32767, 6, 9, 4, 3.4f, 20.0f, 14},      // 7.5 + 6.8
        {0, 6, 9, 4, 3.4f, 20.0f, 1},           // 7.5 - 6.8 = 0.7, raised to 1
        {32767, 18, 20, 8, 3.4f, 20.0f, 20},    // clamped to the maximum
        {32767, 0, 0, 2, 3.4f, 4.0f, 3},        // 3.4
        {24575, 10, 11, 2, 3.4f, 20.0f, 12},    // 10.5 + 2 * 0.25 * 3.4
    };
    for (const displace_case& c : cases) {
        const uint32_t seed = seed_where([&](lcg& g) { return g.next() == c.r; });
        // Several rows use the same midpoint. Without clearing, it would still hold the previous
        // row's height and the call would return false without a draw.
        std::memset(track_map, 0, 64 * MAP_W);
        height(10, 20) = static_cast<uint8_t>(c.ha);
        height(10 + c.d, 20) = static_cast<uint8_t>(c.hb);
        srand(seed);
        land_progress = 2;
        EXPECT_TRUE(displace_land_midpoint(10, 20, 10 + c.d / 2, 20, 10 + c.d, 20, c.roughness, c.max_height));
        EXPECT_EQ(height(10 + c.d / 2, 20), c.want) << "r " << c.r;
        // A height once set stays, and no draw is made for it.
        const uint32_t state = rand_state;
        EXPECT_FALSE(displace_land_midpoint(10, 20, 10 + c.d / 2, 20, 10 + c.d, 20, c.roughness, c.max_height));
        EXPECT_EQ(rand_state, state);
        EXPECT_EQ(height(10 + c.d / 2, 20), c.want);
    }
}

TEST_F(LandTest, SubdivisionSetsTheCentreToTheCornerMean)
{
    // Every cell of the 3 x 3 square but its centre is set: no draw, the centre is the truncated mean.
    const uint8_t around[3][3] = {{3, 9, 4}, {9, 0, 9}, {5, 9, 7}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) height(40 + x, 60 + y) = around[y][x];
    srand(17);
    EXPECT_TRUE(subdivide_land(40, 60, 42, 62, 3.4f, 20.0f));
    EXPECT_EQ(height(41, 61), 4);   // (3 + 4 + 5 + 7) / 4 = 4.75
    EXPECT_EQ(rand_state, 17u);

    // A square of side 1 is not split; its midpoints are its own corners.
    height(70, 70) = 2;
    height(71, 70) = 2;
    height(70, 71) = 2;
    // The midpoint of 70 and 71 is cut to 70, so the midpoints fall on three corners that are
    // already set. Nothing changes, and the fourth corner stays 0.
    EXPECT_FALSE(subdivide_land(70, 70, 71, 71, 3.4f, 20.0f));
    EXPECT_EQ(rand_state, 17u);
    EXPECT_EQ(height(71, 71), 0);

    // A whole square fills every cell but its far corner, which is never a midpoint.
    srand(17);
    quit_requested = 0;
    EXPECT_TRUE(subdivide_land(100, 100, 104, 104, 3.4f, 20.0f));
    EXPECT_EQ(height(104, 104), 0);
    for (int y = 100; y <= 104; ++y)
        for (int x = 100; x <= 104; ++x)
            if (x != 104 || y != 104) {
                EXPECT_NE(height(x, y), 0) << x << "," << y;
            }
}

TEST_F(LandTest, SubdivisionSetsItsCellsInTheirOrderFromTheDraws)
{
    // Heights of a 5 x 5 square worked out apart from the code from the draws of seed 4242: edges top, right,
    // bottom, left, then the centre, then the quadrants top left, top right, bottom right, bottom left.
    const uint8_t want[5][5] = {{2, 4, 7, 13, 15}, {1, 5, 10, 13, 13}, {1, 3, 11, 11, 19},
                                {8, 8, 7, 15, 19}, {9, 10, 11, 12, 20}};
    height(200, 300) = 2;
    height(204, 300) = 15;
    height(200, 304) = 9;
    height(204, 304) = 20;
    srand(4242);
    EXPECT_TRUE(subdivide_land(200, 300, 204, 304, 3.4f, 20.0f));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(height(200 + x, 300 + y), want[y][x]) << x << "," << y;
    // The final state fixes the number of draws. Of the 25 cells, four corners are given and five
    // centres are means, which leaves 16 edge midpoints with one draw each. An edge shared by two
    // quadrants is drawn by whichever comes first.
    EXPECT_EQ(rand_state, 0x7fc695a2u);
}

TEST_F(LandTest, QuitDuringTheHeightsStopsEverythingAfterThem)
{
    fill_layer(0, 99);
    std::memset(structures, 0, sizeof(structure) * structure_count);
    land_progress = 0;
    const int frames = headless_frames_presented();
    const uint64_t slept = headless_sleep_total_ms();
    headless_post(msg_close);   // taken by the progress line of the second displacement
    srand(1234);
    generate_land();

    EXPECT_EQ(quit_requested, 1);
    EXPECT_EQ(headless_frames_presented() - frames, 1);
    EXPECT_EQ(headless_sleep_total_ms(), slept);
    // Two displacements drew and set their midpoints; the disc count is still drawn.
    EXPECT_EQ(rand_state, test::lcg_after(1234, 3));
    // (128, 0) and (256, 128) are the midpoints of the top and right edges, the first two in the
    // order. The count of two below shows that bottom, left and centre were not reached.
    EXPECT_NE(height(128, 0), 0);
    EXPECT_NE(height(256, 128), 0);
    int set = 0;
    for (int32_t i = 0; i < LAYER_CELLS; ++i) set += track_map[i] != 0;
    EXPECT_EQ(set, 2);
    const std::vector<uint8_t> land = layer_copy(0);
    for (int32_t i = 0; i < LAYER_CELLS; ++i) ASSERT_EQ(land[i], 99) << i;
    for (int i = 0; i < structure_count; ++i) ASSERT_EQ(structures[i].in_use, 0) << i;
}

TEST_F(LandTest, QuitDuringTheDiscsLeavesTheSitesAndStructures)
{
    fill_layer(0, 99);
    std::memset(structures, 0, sizeof(structure) * structure_count);
    land_progress = 0;
    // Posted at the last frame of the height stage: the first disc's pump takes it.
    headless_on_present([](int) {
        // The pending check keeps a second message from joining one that is still waiting when the
        // finished line is shown again.
        if (std::string(text_buffer) == "Land Generation 1000/1000" && headless_pending_messages() == 0)
            headless_post(msg_close);
    });
    srand(99);
    generate_land();
    EXPECT_EQ(quit_requested, 1);

    const std::vector<uint8_t> land = layer_copy(0);
    int terrain = 0;
    for (int32_t i = 0; i < LAYER_CELLS; ++i) {
        ASSERT_FALSE(is_site_code(land[i])) << i;
        terrain += land[i] != 99;
    }
    // Each interior cell has left 99, 1022 * 1022 = 1044484 of them, so the terrain pass was
    // complete before the quit took effect.
    EXPECT_EQ(terrain, (MAP_W - 2) * (MAP_H - 2));
    for (int i = 0; i < structure_count; ++i) ASSERT_EQ(structures[i].in_use, 0) << i;
}

}  // namespace
}  // namespace wyrmhold
