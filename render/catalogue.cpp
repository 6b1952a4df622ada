/*
 * Fills the bitmap store from a fixed table that pairs graphics ids with picture names. The table
 * is checked during compilation for order and range, so the loader can walk it without checks of
 * its own. For each entry it builds a path, hands it to load_bitmap with the id, and reports a
 * failure before going on to the next. The store must be allocated first, since load_bitmap
 * refuses every id while it is null.
 */
#include "render/catalogue.h"

#include "base/input.h"
#include "render/bitmap.h"
#include "render/bmp_file.h"

#include <cstdint>
#include <cstdio>

namespace wyrmhold {

namespace {

// One id and its picture. Names may repeat while ids may not: "blank" serves ids 0 and 211, and
// "unit_floating_eye" serves 862 and 871. Each such id loads the file again and owns a separate
// copy of the pixels.
struct catalogue_entry {
    int32_t id;
    const char* name;   // the file .\bitmap\<name>.bmp
};

// Must match the number of entries. Too many initialisers do not compile, and missing ones become
// id 0 at the end, which breaks the ascending order and fails the static_assert below.
inline constexpr int catalogue_count = 196;

// In load order, which is ascending id order.
constexpr catalogue_entry catalogue[catalogue_count] = {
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

// Checks the table at compile time. Strict ascent also rules out duplicates, so no entry can
// replace the picture loaded by another.
constexpr bool ascending_ids()
{
    // Starts at 1 because each entry is compared with the one before it.
    for (int k = 1; k < catalogue_count; ++k)
        if (catalogue[k - 1].id >= catalogue[k].id) return false;
    // Given the ascent, the two ends bound everything between them: the first id is 0 and the last
    // 1005, below the 1400 records of the store.
    return catalogue[0].id >= 0 && catalogue[catalogue_count - 1].id < bitmap_count;
}
// A new entry has to go in at its place by id, or the build stops here.
static_assert(ascending_ids(), "catalogue ids must ascend within the store");

}  // namespace

void load_graphics_catalogue()
{
    // Ids absent from the table, such as 2 to 9, are not touched, so their records keep what they
    // held.
    for (const catalogue_entry& e : catalogue) {
        // Ample for the present names: the longest, "unit_squeletton_zombi_wounded", has 29
        // characters, and with 9 for the folder, 4 for the extension and the closing zero it takes
        // 43 bytes.
        char filename[100];
        // The path is relative, so the pictures are found from the current directory of the
        // process. A name too long for the buffer would be cut, not written past its end.
        std::snprintf(filename, sizeof filename, ".\\bitmap\\%s.bmp", e.name);
        // The box gives the id rather than the name, so the table above is needed to find the
        // file.
        if (!load_bitmap(filename, e.id)) show_error_box("Unable to load graphics (%d)", e.id);
    }
}

}  // namespace wyrmhold
