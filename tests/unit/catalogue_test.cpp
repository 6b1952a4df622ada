// The graphics catalogue: 196 ids from the picture files under .\bitmap\.
#include "platform/headless.h"
#include "render/bitmap.h"
#include "render/catalogue.h"
#include "tests/support/bitmap_store.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace wyrmhold {
namespace {

// Ties a store id to a picture name without folder or extension. Ids are unique, but a name may
// serve several ids. The rows must stay in ascending id order, because the missing folder test
// matches row k with the k-th message box.
struct named_id {
    int32_t id;
    const char* name;
};

// Every id and its file, in ascending id order.
const named_id catalogue_ids[] = {
    {0, "blank"}, {1, "clutch"}, {10, "speed"}, {11, "forest"}, {12, "forest_fruit"},
    {13, "forest_gray"}, {14, "water"}, {15, "water_deep"}, {16, "swamp_a"}, {17, "desert_a"},
    {18, "hills_a"}, {19, "mountain"}, {20, "mountain_high_a"}, {21, "forest_leaf"},
    {22, "forest_bush"}, {30, "start_end"}, {40, "village_a"}, {41, "temple"}, {42, "castle_a"},
    {43, "stronghold_a"}, {44, "mage_tower_a"}, {46, "temple_f"}, {47, "temple_w"}, {48, "temple_e"},
    {49, "temple_a"}, {60, "floor"}, {61, "wall"}, {62, "wall_palace_gray"}, {63, "wall_palace_red"},
    {64, "wall_palace_green"}, {65, "wall_palace_blue"}, {66, "wall_celest"}, {70, "door"},
    {71, "door_opened"}, {76, "stairsu"}, {77, "stairsd"}, {79, "source"}, {80, "spawn"}, {82, "trap"},
    {83, "trap_disabled"}, {84, "fountain"}, {86, "candelabrum"}, {87, "candelabrum_extinct"},
    {88, "coffin"}, {89, "coffin_open"}, {90, "chest"}, {91, "chest_open"}, {100, "torch"},
    {101, "torch_extinct"}, {108, "circle"}, {109, "circle_aflamed"}, {110, "circle_celest"},
    {111, "circle_golden"}, {112, "altar"}, {113, "altar_dark"}, {114, "altar_lowest"},
    {115, "altar_highest"}, {116, "altar_jeweled"}, {120, "dungeon_a"}, {121, "temple_pillar_a"},
    {123, "ruin_a"}, {140, "mine"}, {141, "oak_forest_a"}, {142, "dust_spot_a"}, {143, "plant_spot_a"},
    {160, "pillar"}, {161, "floor_bones"}, {162, "floor_bones_cleaned"}, {163, "pillar_red"},
    {164, "wall_ruin1"}, {165, "wall_ruin2"}, {166, "wall_ruin3"}, {180, "dirt1"}, {181, "mud1"},
    {182, "mount1"}, {183, "step1"}, {190, "mc0"}, {191, "mc1"}, {192, "mc2"}, {193, "mc3"},
    {194, "mc4"}, {195, "mc5"}, {196, "mc6"}, {197, "mc7"}, {198, "mc8"}, {199, "mc9"}, {200, "mc10"},
    {201, "mc11"}, {202, "mc12"}, {203, "mc13"}, {210, "unit_beatle"}, {211, "blank"},
    {218, "geer_mecanism"}, {219, "lever"}, {220, "magic_blue"}, {221, "magic_red"}, {230, "rift_a"},
    {231, "lighttower_a"}, {250, "cursor_sword"}, {600, "item_knife"}, {601, "item_dagger"},
    {602, "item_short_sword"}, {603, "item_long_sword"}, {604, "item_bastard_sword"},
    {605, "item_broad_sword"}, {606, "item_glaive"}, {607, "item_two_handed_sword"}, {630, "item_maul"},
    {631, "item_morningstar"}, {632, "item_war_mace"}, {640, "item_staff"}, {641, "item_rod"},
    {642, "item_wand"}, {650, "item_hand_axe"}, {651, "item_axe"}, {652, "item_battle_axe"},
    {680, "item_potion_red"}, {681, "item_potion_blue"}, {701, "unit_fighter"}, {702, "unit_cleric"},
    {703, "unit_mage"}, {704, "unit_bandit"}, {706, "unit_lutin"}, {707, "unit_lutin_white"},
    {801, "unit_giant_rat"}, {802, "unit_green_slime"}, {803, "unit_dog"}, {804, "unit_land_dog"},
    {805, "unit_serpent"}, {806, "unit_fungus"}, {810, "unit_goblin"}, {811, "unit_kobold"},
    {812, "unit_orc"}, {820, "unit_beatle"}, {821, "unit_gor_dog"}, {822, "unit_giant_spider"},
    {823, "unit_serpent_fire"}, {824, "unit_beatle_fire"}, {830, "unit_rust_monster"},
    {831, "unit_giant_worm"}, {832, "unit_gelatinous_cube"}, {840, "unit_polar_geer"},
    {841, "unit_squeletton"}, {842, "unit_squeletton_zombi_wounded"}, {843, "unit_squeletton_zombi"},
    {850, "unit_elf"}, {851, "unit_human"}, {852, "unit_squeletton_sturdy"}, {853, "unit_dwarf"},
    {854, "unit_squeletton_monster"}, {860, "unit_mantos"}, {861, "unit_squeletton_brave"},
    {862, "unit_floating_eye"}, {863, "unit_sirian"}, {864, "unit_squeletton_floating"},
    {870, "unit_minotor"}, {871, "unit_floating_eye"}, {872, "unit_squeletton_fire"},
    {873, "unit_pleidian"}, {874, "unit_mage_eye"}, {875, "unit_squeletton_ogre"}, {876, "unit_ogre"},
    {878, "unit_squeletton_armored"}, {880, "unit_ibis"}, {881, "unit_medusa"},
    {882, "unit_squeletton_warrior"}, {883, "unit_mantis"}, {890, "unit_squeletton_evil"},
    {891, "unit_high_cleric"}, {892, "unit_majir"}, {893, "unit_warlock"}, {894, "unit_sir"},
    {900, "unit_lockmaster"}, {901, "unit_druid"}, {902, "unit_lich"}, {903, "unit_dragon"},
    {904, "unit_dragon_hydra"}, {906, "unit_dragon_basilic"}, {908, "unit_lord"}, {960, "unit_fire"},
    {961, "unit_fire_fire"}, {962, "unit_fire_fire_fire"}, {963, "unit_water"},
    {964, "unit_water_water"}, {965, "unit_water_water_water"}, {966, "unit_earth"},
    {967, "unit_earth_earth"}, {968, "unit_earth_earth_earth"}, {969, "unit_air"},
    {970, "unit_air_air"}, {971, "unit_air_air_air"}, {1001, "intro1"}, {1002, "intro2"},
    {1003, "intro3"}, {1004, "intro4"}, {1005, "intro5"},
};

// Ids that have no row in the table: three lie in gaps between used ids and two lie above the last
// one, 1005. A new catalogue row for one of them would break the sentinel check.
constexpr int32_t untouched_ids[] = {2, 45, 212, 1006, 1399};

using test::empty_store;

// Stores x lowest byte first over bytes that already exist; the vector must reach at least to at +
// 4.
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    for (int k = 0; k < 4; ++k) v[at + k] = static_cast<uint8_t>(x >> (8 * k));
}

// A 2 x 1 picture whose first pixel tells the file apart: (k, k >> 8, 99) as R, G, B.
std::vector<uint8_t> marked_bmp(int k)
{
    // 54 header bytes and 2 * 1 * 3 bytes of pixels. The file size, data offset and header size
    // fields stay 0, so these fixtures load only while the reader does not check them.
    std::vector<uint8_t> f(60, 0);
    f[0] = 'B';
    f[1] = 'M';
    put32(f, 18, 2);
    put32(f, 22, 1);
    f[26] = 1;
    f[28] = 24;
    // File order is B, G, R, so the low byte of k stands third here and comes first in the loaded
    // record. With 193 names k >> 8 is still 0; it keeps marks distinct beyond 255.
    const uint8_t pixels[6] = {99, static_cast<uint8_t>(k >> 8), static_cast<uint8_t>(k), 1, 2, 3};
    std::memcpy(f.data() + 54, pixels, sizeof pixels);
    return f;
}

// A 1 x 1 picture in a record the catalogue must leave alone.
void set_sentinel(int32_t id)
{
    bitmap& b = bitmaps[id];
    // Releases the record's earlier array first, so calling this for an id that already has a
    // picture does not leak it.
    delete[] b.pixels;
    b.pixels = new uint8_t[3]{7, 7, 7};
    b.width = b.height = 1;
    b.bpp = 3;
}

class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ensure_globals();
        // The tests demand null pixels in every id that was not loaded, so the store has to start
        // empty. It is emptied again in TearDown to keep the fixtures' pictures away from later
        // tests.
        empty_store();
    }
    void TearDown() override { empty_store(); }

    // One marked file per distinct name; returns the mark of each name.
    static std::map<std::string, int> write_fixtures()
    {
        // The folder is relative to the working directory, so each caller sets up its scratch_dir
        // before this call.
        std::filesystem::create_directory("bitmap");
        std::map<std::string, int> mark;
        for (const named_id& e : catalogue_ids) {
            // A repeated name keeps its first mark and its file is written once. "blank" gets mark
            // 1 at id 0, and id 211 adds nothing.
            if (mark.count(e.name)) continue;
            // Taken before the name is inserted, so marks run 1, 2, 3 without gaps. None is 0,
            // which keeps a mark apart from a zeroed pixel.
            int k = static_cast<int>(mark.size()) + 1;
            mark[e.name] = k;
            test::write_file(std::filesystem::path("bitmap") / (std::string(e.name) + ".bmp"), marked_bmp(k));
        }
        return mark;
    }
    // Sentinels in the given ids; returns their arrays.
    template <size_t N> static std::vector<const uint8_t*> place_sentinels(const int32_t (&ids)[N])
    {
        std::vector<const uint8_t*> at;
        for (int32_t id : ids) {
            set_sentinel(id);
            // Addresses are kept in the order of the ids, the order in which expect_sentinels
            // pairs them up again.
            at.push_back(bitmaps[id].pixels);
        }
        return at;
    }
    // Looks at width and first byte besides the address, because an array that was freed and
    // replaced could land at the same address.
    template <size_t N> static void expect_sentinels(const int32_t (&ids)[N], const std::vector<const uint8_t*>& at)
    {
        for (size_t k = 0; k < N; ++k) {
            const bitmap& b = bitmaps[ids[k]];
            EXPECT_EQ(b.pixels, at[k]) << "id " << ids[k];
            EXPECT_EQ(b.width, 1) << "id " << ids[k];
            EXPECT_EQ(b.pixels[0], 7) << "id " << ids[k];
        }
    }
};

TEST_F(CatalogueTest, MissingFolderShowsOneBoxPerIdInOrder)
{
    test::scratch_dir dir;
    // All three ids are in the catalogue: the first, one from the middle and the last. Their loads
    // fail, and the pictures they held before must survive that.
    constexpr int32_t kept[] = {0, 30, 1005};
    std::vector<const uint8_t*> before = place_sentinels(kept);
    // The list of boxes is not cleared between tests, so the boxes of this run are those from
    // index shown onward.
    size_t shown = headless_message_boxes().size();
    load_graphics_catalogue();
    const auto& boxes = headless_message_boxes();
    // Both sizes are asserted before the loop, since a shorter table or list would send its
    // indexing past the end.
    ASSERT_EQ(std::size(catalogue_ids), 196u);
    ASSERT_EQ(boxes.size() - shown, 196u);
    for (size_t k = 0; k < 196; ++k) {
        EXPECT_EQ(boxes[shown + k].text, "Unable to load graphics (" + std::to_string(catalogue_ids[k].id) + ")");
        EXPECT_EQ(boxes[shown + k].caption, "M");
    }
    EXPECT_EQ(boxes[shown].text, "Unable to load graphics (0)");
    EXPECT_EQ(boxes.back().text, "Unable to load graphics (1005)");
    expect_sentinels(kept, before);
    // Starts at 1 because id 0 holds a sentinel, as do the two ids skipped below. A failed load
    // must leave every other record without pixels.
    for (int32_t id = 1; id < bitmap_count; ++id)
        if (id != 30 && id != 1005) {
            ASSERT_EQ(bitmaps[id].pixels, nullptr) << id;
        }
}

TEST_F(CatalogueTest, EveryIdGetsItsOwnCopyOfItsFile)
{
    test::scratch_dir dir;
    std::map<std::string, int> mark = write_fixtures();
    // 196 ids less three repeats: "blank", "unit_beatle" and "unit_floating_eye" each serve two
    // ids.
    ASSERT_EQ(mark.size(), 193u);
    std::vector<const uint8_t*> before = place_sentinels(untouched_ids);
    size_t shown = headless_message_boxes().size();
    load_graphics_catalogue();
    // No new box means that no load was reported as failed.
    EXPECT_EQ(headless_message_boxes().size(), shown);

    // Marks the ids that are accounted for, so that the sweep at the end can demand null pixels in
    // all the others.
    std::vector<bool> named(bitmap_count, false);
    for (const named_id& e : catalogue_ids) {
        SCOPED_TRACE(e.name);
        named[e.id] = true;
        const bitmap& b = bitmaps[e.id];
        // Has to stop the test here, as the lines below read through the pointer.
        ASSERT_NE(b.pixels, nullptr);
        EXPECT_EQ(b.width, 2);
        EXPECT_EQ(b.height, 1);
        EXPECT_EQ(b.bpp, 3);
        // The mark shows that the picture came from this id's own file and not from a neighbour's;
        // size alone could not tell, as all fixtures are 2 x 1.
        int k = mark[e.name];
        EXPECT_EQ(b.pixels[0], static_cast<uint8_t>(k));
        EXPECT_EQ(b.pixels[1], static_cast<uint8_t>(k >> 8));
        EXPECT_EQ(b.pixels[2], 99);
    }
    // Shared files: the same picture, separate arrays; 211 shows what 0 shows.
    for (auto [a, b] : {std::pair{0, 211}, std::pair{210, 820}, std::pair{862, 871}}) {
        // Each record owns its array. If two ids shared one, freeing or replacing either picture
        // would leave the other with a dangling pointer.
        EXPECT_NE(bitmaps[a].pixels, bitmaps[b].pixels);
        EXPECT_EQ(std::memcmp(bitmaps[a].pixels, bitmaps[b].pixels, 6), 0);
    }
    EXPECT_EQ(mark["blank"], bitmaps[211].pixels[0]);
    expect_sentinels(untouched_ids, before);
    // The sentinels hold pixels too, so they are added before the sweep, which would otherwise
    // report them.
    for (int32_t id : untouched_ids) named[id] = true;
    for (int32_t id = 0; id < bitmap_count; ++id)
        if (!named[id]) {
            ASSERT_EQ(bitmaps[id].pixels, nullptr) << id;
        }
}

TEST_F(CatalogueTest, BadFilesDoNotStopTheLoading)
{
    test::scratch_dir dir;
    write_fixtures();
    // Only id 10 uses this name, so the missing file costs a single box.
    std::filesystem::remove("bitmap/speed.bmp");
    // Replaces the valid fixture with two bytes, far less than a 54-byte header. The name belongs
    // to 210 and 820, and the file is tried for each, giving two boxes.
    test::write_file("bitmap/unit_beatle.bmp", {'B', 'M'});   // cut short: both of its ids fail
    size_t shown = headless_message_boxes().size();
    load_graphics_catalogue();
    const auto& boxes = headless_message_boxes();
    ASSERT_EQ(boxes.size() - shown, 3u);
    // Failures are reported in catalogue order, so the damaged file's two boxes are not grouped by
    // name but follow their ids.
    EXPECT_EQ(boxes[shown].text, "Unable to load graphics (10)");
    EXPECT_EQ(boxes[shown + 1].text, "Unable to load graphics (210)");
    EXPECT_EQ(boxes[shown + 2].text, "Unable to load graphics (820)");
    EXPECT_EQ(bitmaps[10].pixels, nullptr);
    EXPECT_EQ(bitmaps[210].pixels, nullptr);
    // Id 11 comes right after the first failure and 1005 is the last of all, so pixels in both
    // show that loading carried on past each error to the end.
    EXPECT_NE(bitmaps[11].pixels, nullptr);
    EXPECT_NE(bitmaps[1005].pixels, nullptr);
}

}  // namespace
}  // namespace wyrmhold
