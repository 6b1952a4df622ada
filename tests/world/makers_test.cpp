// The dungeon makers over the big world: where each kind builds, its draws,
// its kind globals and the link to a surface site. Most cases run the
// generator with a quit already requested, so that it lays out nothing and
// writes only its report, which shows the arguments the maker passed.
#include "base/input.h"
#include "base/rand.h"
#include "tests/support/reference_rand.h"
#include "tests/support/test_support.h"
#include "tests/support/world_tables.h"
#include "tests/world/dungeon_test_fixture.h"
#include "world/dimensions.h"
#include "world/map.h"
#include "world/records.h"
#include "worldgen/dungeon_layout.h"
#include "worldgen/makers.h"
#include "worldgen/stamping.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace wyrmhold {
namespace {

using test::lcg;
using test::seed_where;

// What one generation appends to the report: "\r\n" reaches the file as 13 13 10.
std::string report(const std::string& title, int dgsx, int dgsy, int size, int base, int depth)
{
    // The doubled carriage return is part of the expected bytes, so the comparison needs the
    // file's raw content.
    const std::string nl = "\r\r\n";
    std::string out;
    // An empty title leaves out the title block, including the blank line after it.
    if (!title.empty()) out += nl + title + nl + nl;
    char line[128];
    // The fixed text takes 30 characters and five 32-bit ints at most 55 more, so 128 bytes are
    // enough.
    std::snprintf(line, sizeof line, "dgsx=%d dgsy=%d size=%d base=%d depth=%d", dgsx, dgsy, size, base, depth);
    return out + line + nl + nl;
}

// Shared start for the maker tests: a plain surface without entrances, no structure records and a
// pending quit. A test adds the sites it needs and predicts the random draws with its own lcg.
class MakersTest : public test::dungeon_fixture {
protected:
    void SetUp() override
    {
        // The base fixture has to run first, since the lines below overwrite parts of the world
        // with this test's own start state.
        dungeon_fixture::SetUp();
        // Plain land removes entrance codes from the surface, so the sites a maker can link are
        // those a test places with site().
        std::memset(map + cell_index(0, 0, 0), code_plain_land, LAYER_CELLS);
        // Zeroed records all point at cell (0, 0) of layer 0, which is plain land here, so unused
        // records do not turn into link candidates.
        std::memset(structures, 0, sizeof(structure) * structure_count);
        quit_requested = 1;
    }

    std::string report_text()
    {
        std::vector<uint8_t> bytes = test::read_file(dir.path() / "output.txt");
        return {bytes.begin(), bytes.end()};
    }

    // Generations append to the report, so loops call this before each run. Removing a file that
    // does not exist merely returns an error, which is ignored, so the first pass may call it too.
    void clear_report() { std::remove((dir.path() / "output.txt").string().c_str()); }

    // A structure record on a surface cell that holds the code.
    void site(int32_t i, int32_t x, int32_t y, uint8_t code, uint16_t link = 0, uint8_t in_use = 1)
    {
        // Coordinates are narrowed to 16 bits and must not be negative. The record and the map
        // cell are written together because a maker recognises a site by the code in the cell its
        // record points to.
        structures[i].x = static_cast<uint16_t>(x);
        structures[i].y = static_cast<uint16_t>(y);
        structures[i].layer = 0;
        structures[i].in_use = in_use;
        structures[i].dungeon = link;
        map[cell_index(x, y, 0)] = code;
    }
};

// The slot is ordinal + slot_base. It decides the position and the first layer, while the ordinal
// alone decides the dungeon's number.
struct slot_case {
    int ordinal, slot_base;
    int x, y, base;
};

TEST_F(MakersTest, SlotsChooseRingSiteAndLayerBand)
{
    // Slot % 12 picks one of twelve sites around the map's edge, and slot / 12 * 10 + 1 is the
    // first layer. Ordinal 0 with base 107 gives site 11 at (128, 384) and layer 8 * 10 + 1 = 81.
    // Ordinal 2 with base 10 gives slot 12, which is back at site 0 but one band deeper, on layer
    // 11.
    const slot_case cases[] = {
        {0, 0, 128, 128, 1},   {0, 13, 384, 128, 11}, {0, 23, 128, 384, 11}, {0, 24, 128, 128, 21},
        {2, 10, 128, 128, 11}, {5, 0, 896, 640, 1},   {3, 4, 640, 896, 1},   {90, 6, 128, 128, 81},
        {1, 1, 640, 128, 1},   {0, 3, 896, 128, 1},   {0, 4, 896, 384, 1},   {0, 6, 896, 896, 1},
        {0, 8, 384, 896, 1},   {0, 9, 128, 896, 1},   {0, 10, 128, 640, 1},  {0, 107, 128, 384, 81},
    };
    for (const slot_case& c : cases) {
        clear_report();
        srand(11);
        // A reference generator with the maker's seed predicts its draws. They must be taken in
        // the same order, size first (32 to 64), then depth (1 to 9).
        lcg g{11};
        const int size = g.next() % 33 + 32;
        const int depth = g.next() % 9 + 1;
        make_castle_dungeon(c.ordinal, c.slot_base);
        EXPECT_EQ(GenType, 38);
        // The number follows the ordinal and not the slot: ordinal 2 with base 10 is dungeon 3,
        // although its slot is 12.
        EXPECT_EQ(dungeon_number, c.ordinal + 1);
        EXPECT_EQ(report_text(), report("Castle Dungeon " + std::to_string(c.ordinal + 1), c.x, c.y, size, c.base, depth))
            << c.ordinal << " + " << c.slot_base;
    }
}

TEST_F(MakersTest, SlotsWhoseBandLeavesTheWorldBuildNothing)
{
    // Slot 131 is the last whose deepest dungeon (layers 101 to 109) fits in the world's 110 layers.
    site(1, 100, 100, code_castle);
    srand(5);
    make_castle_dungeon(131, 0);
    // The space after 101 closes the number, so a longer one that begins with 101 cannot match.
    EXPECT_NE(report_text().find("base=101 "), std::string::npos);
    // A link stores slot + 1, which keeps 0 free to mean that the site leads nowhere.
    EXPECT_EQ(structures[1].dungeon, 132);

    // The slots are 132, 140, -1, -1, 200 and -13. Negative ones need a test on the slot itself:
    // -1 / 12 is 0 in C++, so the division alone would put slot -1 in the first band.
    const std::vector<std::function<void()>> makers = {
        [] { make_castle_dungeon(132, 0); }, [] { make_ruin(0, 140); },     [] { make_grottus(-1, 0); },
        [] { make_dark_castle(5, -6); },     [] { make_cavern_mine(200, 0); }, [] { make_elemental_palace(-13, 0); },
    };
    for (const auto& make : makers) {
        clear_report();
        // Marker values that differ from what these makers would store, so that an early write to
        // the globals shows up.
        GenType = 77;
        dungeon_number = 66;
        structures[1].dungeon = 0;
        srand(5);
        make();
        // The state still equals the seed, so the slot is rejected before the first draw and a
        // refused call does not shift later random numbers.
        EXPECT_EQ(rand_state, 5u);
        EXPECT_EQ(GenType, 77);
        EXPECT_EQ(dungeon_number, 66);
        EXPECT_EQ(structures[1].dungeon, 0);
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "output.txt"));
    }
}

// Expected results for one kind of maker. Size and depth are each a draw % mod + add, so 33 and 32
// mean 32 to 64, and the mine's 129 and 64 mean 64 to 192.
struct maker_case {
    const char* name;
    std::function<void()> make;
    int gen_type;
    std::string title;   // with the number of ordinal 4
    int size_mod, size_add, depth_mod, depth_add;
    // A negative value works as a marker here because the ratios that makers set in these tests
    // are positive.
    float contact_after;   // < 0: left as it was
};

TEST_F(MakersTest, EachRingKindDrawsSizeThenDepthAndRunsItsGenerator)
{
    const maker_case cases[] = {
        {"castle", [] { make_castle_dungeon(4, 20); }, 38, "Castle Dungeon 5", 33, 32, 9, 1, -1},
        {"ruin", [] { make_ruin(4, 20); }, 9, "Ruin 5", 33, 32, 9, 1, -1},
        {"grottus", [] { make_grottus(4, 20); }, 7, "Grottus 5", 33, 32, 9, 1, 5.5f},
        {"dark castle", [] { make_dark_castle(4, 20); }, 5, "Dark Castle 5", 33, 32, 9, 1, -1},
        {"cavern mine", [] { make_cavern_mine(4, 20); }, 11, "Cavern Mine 5", 129, 64, 8, 1, 4.5f},
    };
    // Seeds at both ends of the ranges and one between.
    for (const maker_case& c : cases) {
        // The first seed gives both minimums and the second both maximums, such as size 32 with
        // depth 1 and size 64 with depth 9 for a castle. && runs left to right, so size takes the
        // first draw and depth the second.
        const uint32_t seeds[] = {
            seed_where([&](lcg& g) { return g.next() % c.size_mod == 0 && g.next() % c.depth_mod == 0; }),
            seed_where([&](lcg& g) {
                return g.next() % c.size_mod == c.size_mod - 1 && g.next() % c.depth_mod == c.depth_mod - 1;
            }),
            1234567u,
        };
        for (uint32_t seed : seeds) {
            clear_report();
            // 2.25 is not a ratio that a maker in the table sets, so it tells an untouched value
            // from one that was written again.
            contact_ratio = 2.25f;
            srand(seed);
            lcg g{seed};
            const int size = g.next() % c.size_mod + c.size_add;
            const int depth = g.next() % c.depth_mod + c.depth_add;
            c.make();
            EXPECT_EQ(GenType, c.gen_type) << c.name;
            EXPECT_EQ(dungeon_number, 5) << c.name;
            // Slot 24: site 0, layers from 21.
            EXPECT_EQ(report_text(), report(c.title, 128, 128, size, 21, depth)) << c.name << " seed " << seed;
            // Exact comparison works because 2.25, 4.5 and 5.5 have exact float representations.
            EXPECT_EQ(contact_ratio, c.contact_after < 0 ? 2.25f : c.contact_after) << c.name;
            EXPECT_EQ(rand_state, test::lcg_after(seed, 2)) << c.name << ": no site, no third draw";
        }
    }
}

TEST_F(MakersTest, BabilonMakersBuildInTheMiddle)
{
    // These two makers take no ordinal and must leave the number of the last ring dungeon alone,
    // whatever it was.
    const int number = dungeon_number;
    srand(8);
    // Starting from 5.5 shows that the first maker leaves the ratio alone, while the second sets
    // 3.5 itself.
    contact_ratio = 5.5f;
    make_babilon_dungeon_celest();
    EXPECT_EQ(GenType, 30);
    EXPECT_EQ(contact_ratio, 5.5f);
    // Base 103 with depth 7 covers layers 103 to 109, the last ones of the 110-layer world.
    EXPECT_EQ(report_text(), report("Babilon Dungeon Celest", 512, 512, 512, 103, 7));

    clear_report();
    make_babilon_dungeon();
    EXPECT_EQ(GenType, 1);
    EXPECT_EQ(contact_ratio, 3.5f);
    EXPECT_EQ(report_text(), report("Babilon Dungeon", 512, 512, 512, 1, 7));

    EXPECT_EQ(dungeon_number, number);
    // The state is still the seed: size, depth and position are fixed here, so neither maker
    // draws.
    EXPECT_EQ(rand_state, 8u);
}

TEST_F(MakersTest, GrottusThenCelestKeepsTheGrottusRatio)
{
    // contact_ratio is a global that outlives a generation, so the result depends on the order of
    // the calls. The seed does not matter, as the drawn size and depth are not compared.
    make_grottus(0, 0);
    EXPECT_EQ(contact_ratio, 5.5f);
    make_babilon_dungeon_celest();
    EXPECT_EQ(contact_ratio, 5.5f);
    make_babilon_dungeon();
    EXPECT_EQ(contact_ratio, 3.5f);
}

TEST_F(MakersTest, LinkGoesToThePickedSiteInIndexOrder)
{
    // Candidates are records whose cell holds the maker's code, whether or not they are in use or
    // already linked. Records 3, 7 and 9 qualify, while 5 and 6 lie between them in index order
    // but carry other codes.
    site(3, 100, 100, code_castle);
    site(7, 200, 100, code_castle, 0, 0);   // not in use: counts all the same
    site(9, 300, 100, code_castle, 44);
    site(5, 400, 100, code_ruin);
    site(6, 500, 100, code_mine);
    for (int pick = 1; pick <= 3; ++pick) {
        // Two draws go to size and depth. The third, % 3 + 1 for three candidates, says which of
        // them gets the link.
        const uint32_t seed = seed_where([&](lcg& g) {
            g.next();
            g.next();
            return g.next() % 3 + 1 == pick;
        });
        // The previous pass linked one of these, so all three go back to their starting links
        // before the maker runs again.
        structures[3].dungeon = 0;
        structures[7].dungeon = 0;
        structures[9].dungeon = 44;
        srand(seed);
        // Ordinal 2 with base 10 is slot 12, so the picked record receives link 13.
        make_castle_dungeon(2, 10);
        EXPECT_EQ(rand_state, test::lcg_after(seed, 3));
        // Pick 1 is record 3, pick 2 is record 7 and pick 3 is record 9, whose old link 44 is then
        // overwritten.
        const int linked = pick == 1 ? 3 : pick == 2 ? 7 : 9;
        for (int i : {3, 7, 9})
            EXPECT_EQ(structures[i].dungeon, i == linked ? 13 : (i == 9 ? 44 : 0)) << "pick " << pick << " record " << i;
        EXPECT_EQ(structures[5].dungeon, 0);
        EXPECT_EQ(structures[6].dungeon, 0);
    }
}

TEST_F(MakersTest, EachKindLinksItsOwnEntrance)
{
    struct link_case {
        const char* name;
        std::function<void()> make;
        uint8_t code;
    };
    const link_case cases[] = {
        {"castle", [] { make_castle_dungeon(0, 30); }, code_castle},
        {"ruin", [] { make_ruin(0, 30); }, code_ruin},
        {"grottus", [] { make_grottus(0, 30); }, code_grottus_entrance},
        {"dark castle", [] { make_dark_castle(0, 30); }, code_dark_castle_entrance},
        {"cavern mine", [] { make_cavern_mine(0, 30); }, code_mine},
    };
    // The last two codes belong to no maker in the table, so those sites must stay unlinked
    // throughout.
    const uint8_t codes[] = {code_castle, code_ruin, code_grottus_entrance, code_dark_castle_entrance, code_mine,
                             code_dungeon_entrance, code_temple};
    for (const link_case& c : cases) {
        // site() also sets the link back to 0, which clears what the previous maker wrote. With
        // one site per code there is a single candidate, so no special seed is needed.
        for (int i = 0; i < 7; ++i) site(i + 1, 50 + 10 * i, 60, codes[i]);
        c.make();
        // Slot 30 gives link 31 on the matching site, and the other six keep 0.
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(structures[i + 1].dungeon, codes[i] == c.code ? 31 : 0) << c.name << " on code " << int(codes[i]);
    }
}

TEST_F(MakersTest, StructureCellsAreReadOnTheirOwnLayer)
{
    site(2, 100, 100, code_castle);
    // Changed after site(), which always writes layer 0 into the record.
    structures[2].layer = 3;   // the castle code is on layer 0, the record points below it
    site(4, 120, 100, code_castle);
    structures[4].layer = 2;
    map[cell_index(120, 100, 2)] = code_castle;
    make_castle_dungeon(0, 0);
    EXPECT_EQ(structures[2].dungeon, 0);
    // Record 4 is the one candidate, so it gets slot 0 + 1 whatever the draw was.
    EXPECT_EQ(structures[4].dungeon, 1);
}

TEST_F(MakersTest, SecondLinkReplacesTheFirst)
{
    // With a single ruin both calls pick the same record. Slots 2 and 41 write links 3 and 42, so
    // an existing link does not protect a site.
    site(10, 100, 100, code_ruin);
    make_ruin(0, 2);
    EXPECT_EQ(structures[10].dungeon, 3);
    make_ruin(1, 40);
    EXPECT_EQ(structures[10].dungeon, 42);
}

TEST_F(MakersTest, PalaceOfEachElement)
{
    // One row per element. The maker's first draw chooses the row, and with it the generator kind,
    // the temple code to look for and the title.
    struct palace_case {
        int element;   // the first draw % 4
        int gen_type;
        uint8_t temple;
        const char* title;
    };
    const palace_case cases[] = {
        {0, 3, code_fire_temple, "Fire Palace"},
        {1, 20, code_water_temple, "Water Palace"},
        {2, 6, code_earth_temple, "Earth Palace"},
        {3, 8, code_air_temple, "Air Palace"},
    };
    for (const palace_case& c : cases) {
        // Clears the links of the previous element. The same five cells are then rewritten by
        // site(), so no old temple code remains under a record.
        std::memset(structures, 0, sizeof(structure) * structure_count);
        // The number is one more than the temples of this element that already have a link.
        // Records 1 and 3 have one and record 2 does not, so the palace is number 3. Records 4 and
        // 5 are linked too but hold other codes and do not count.
        site(1, 100, 100, c.temple, 5);      // already leads somewhere: counts for the number
        site(2, 110, 100, c.temple, 0, 0);   // unlinked
        site(3, 120, 100, c.temple, 9);
        // The code has to differ from the one under test, so fire is paired with an air temple and
        // the other elements with a fire temple.
        site(4, 130, 100, c.temple == code_fire_temple ? code_air_temple : code_fire_temple, 7);
        site(5, 140, 100, code_temple, 7);
        // The draws come in the order element, size, depth, link. The last is 1 of 0 to 2, which
        // picks the second candidate, record 2.
        const uint32_t seed = seed_where([&](lcg& g) {
            if (g.next() % 4 != c.element) return false;
            g.next();
            g.next();
            return g.next() % 3 == 1;   // the second of the three temples
        });
        lcg g{seed};
        // Skips the element draw, so that the next two values are the size (64 to 128) and the
        // depth (3 to 9).
        g.next();
        const int size = g.next() % 65 + 64;
        const int depth = g.next() % 7 + 3;
        clear_report();
        srand(seed);
        make_elemental_palace(6, 0);
        EXPECT_EQ(GenType, c.gen_type) << c.title;
        // Unlike the ring kinds, the number does not come from the ordinal, which would give 7
        // here.
        EXPECT_EQ(dungeon_number, 3) << c.title;
        // The title shows that the generator that knows the kind ran.
        EXPECT_EQ(report_text(), report(std::string(c.title) + " 3", 896, 896, size, 1, depth)) << c.title;
        // Ordinal 6 with base 0 is slot 6, so the link is 7, even though the palace is called
        // number 3.
        EXPECT_EQ(structures[2].dungeon, 7) << c.title;
        EXPECT_EQ(structures[1].dungeon, 5);
        EXPECT_EQ(structures[3].dungeon, 9);
        EXPECT_EQ(rand_state, test::lcg_after(seed, 4));
    }
}

TEST_F(MakersTest, PalaceWithoutTempleIsNumberedOneAndLinksNothing)
{
    // A fire temple while the seed draws air: there is a temple on the map, but no candidate for
    // this palace.
    site(1, 100, 100, code_fire_temple, 0);
    const uint32_t seed = seed_where([](lcg& g) { return g.next() % 4 == 3; });   // air
    srand(seed);
    make_elemental_palace(0, 11);
    EXPECT_EQ(GenType, 8);
    EXPECT_EQ(dungeon_number, 1);
    EXPECT_EQ(structures[1].dungeon, 0);
    // Element, size and depth are drawn. Without a candidate there is no fourth draw, so the state
    // depends on whether a site was found.
    EXPECT_EQ(rand_state, test::lcg_after(seed, 3));
}

TEST_F(MakersTest, FirePalaceCountsFireTemplesLinkedByAnyMaker)
{
    site(1, 100, 100, code_fire_temple);
    const uint32_t fire = seed_where([](lcg& g) { return g.next() % 4 == 0; });
    srand(fire);
    make_elemental_palace(0, 0);
    // The temples are counted before the new link is written. The count is 0 at that point and the
    // number 1, although the same call then links the temple.
    EXPECT_EQ(dungeon_number, 1);
    EXPECT_EQ(structures[1].dungeon, 1);
    // Seeding again makes the first draw choose fire once more.
    srand(fire);
    make_elemental_palace(0, 12);
    // The link from the first call now counts, so the number becomes 2, and slot 12 replaces that
    // link with 13.
    EXPECT_EQ(dungeon_number, 2);
    EXPECT_EQ(structures[1].dungeon, 13);
}

TEST_F(MakersTest, RealCastleClaimsItsSquareOnItsBandAndLinks)
{
    // This test needs the generator to build, so it withdraws the quit that SetUp requested.
    quit_requested = 0;
    // With layers 1 to 12 zeroed, a cell that is not 0 afterwards was written by the generation.
    for (int32_t layer = 1; layer <= 12; ++layer) std::memset(map + cell_index(0, 0, layer), 0, LAYER_CELLS);
    site(8, 700, 700, code_castle);
    // The smallest castle: 32 cells, one layer.
    const uint32_t seed = seed_where([](lcg& g) { return g.next() % 33 == 0 && g.next() % 9 == 0; });
    srand(seed);
    make_castle_dungeon(0, 13);   // site 1 (384, 128), layer 11

    EXPECT_EQ(structures[8].dungeon, 14);
    EXPECT_EQ(report_text(), report("Castle Dungeon 1", 384, 128, 32, 11, 1));
    // The square 368 .. 400 by 112 .. 144 on layer 11 holds the dungeon; nothing outside it or on other layers.
    for (int32_t y = 100; y < 160; ++y)
        for (int32_t x = 360; x < 410; ++x) {
            const uint8_t code = map[cell_index(x, y, 11)];
            // Half of 32 on both sides of the centre (384, 128), with both borders included, makes
            // 33 cells a side. The scanned window is larger, so writes just past the border are
            // noticed.
            const bool inside = x >= 368 && x <= 400 && y >= 112 && y <= 144;
            if (inside)
                ASSERT_NE(code, 0) << x << "," << y;
            else
                ASSERT_EQ(code, 0) << x << "," << y;
        }
    // The stairs up stand on the centre that the slot gave. Depth 1 means layer 11 alone is built,
    // so the same cell one layer above and one below must still be 0.
    EXPECT_EQ(map[cell_index(384, 128, 11)], code_stairs_up);
    EXPECT_EQ(map[cell_index(384, 128, 10)], 0);
    EXPECT_EQ(map[cell_index(384, 128, 12)], 0);
}

}  // namespace
}  // namespace wyrmhold
