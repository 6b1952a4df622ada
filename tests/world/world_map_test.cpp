// The generators' 1024 x 1024 x 110 world: reset over every layer, variants
// and structures at positions the program's small world does not have.
#include "tests/support/world_tables.h"
#include "world/dimensions.h"
#include "world/map.h"
#include "world/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace wyrmhold {
namespace {

// Checks the world tables at full size, where cell indices run past 115 million. The tests call
// reset_world, write codes directly into map and then ask the lookup functions about chosen cells,
// among them the corners of the surface and the deepest layer. The reset has to come first, since
// each test counts on plain layers and no leftover sites.
class BigWorldTest : public ::testing::Test {
protected:
    test::world_tables_scope world;
};

bool all_are(const uint8_t* from, size_t n, uint8_t value)
{
    return std::all_of(from, from + n, [value](uint8_t b) { return b == value; });
}

TEST_F(BigWorldTest, ResetLaysLandOnLayerZeroAndEmptiesTheOthers)
{
    // No table starts with a value the reset should leave, so a layer it skipped cannot pass by
    // chance.
    std::memset(map, 0x61, WORLD_CELLS);
    std::memset(map_b, 0x80, WORLD_CELLS);
    std::memset(map_c, 0x01, WORLD_CELLS);
    std::memset(map_d, 0x02, WORLD_CELLS);
    reset_world();

    EXPECT_TRUE(all_are(map, 1024 * 1024, 10));
    EXPECT_TRUE(all_are(map + 1024 * 1024, static_cast<size_t>(1024) * 1024 * 109, 0));
    EXPECT_TRUE(all_are(map_b, WORLD_CELLS, 0));
    EXPECT_TRUE(all_are(map_c, WORLD_CELLS, 0));
    EXPECT_TRUE(all_are(map_d, WORLD_CELLS, 0));
}

struct variant_case {
    int x, y, layer;
    int mod10_on_castle, mod100, mod3;
};

TEST_F(BigWorldTest, VariantsOfKnownCells)
{
    reset_world();
    const variant_case cases[] = {
        {347, 0, 0, 7, 47, 2},               // index 347
        {0, 1, 0, 4, 24, 1},                 // index 1024
        {5, 7, 109, 7, 57, 1},               // index 114,301,957
        {1023, 1023, 109, 9, 59, 1},         // the last cell, 115,343,359
    };
    for (const variant_case& c : cases) {
        const int32_t i = cell_index(c.x, c.y, c.layer);
        // The castle variant is the cell index modulo 10, but only on a castle cell: index 347
        // gives 7 there and 0 on plain land. None of the chosen indices ends in 0, so the two
        // answers always differ.
        map[i] = code_plain_land;
        EXPECT_EQ(castle_variant_mod10(c.x, c.y, c.layer), 0) << i;
        map[i] = code_castle;
        EXPECT_EQ(castle_variant_mod10(c.x, c.y, c.layer), c.mod10_on_castle) << i;
        EXPECT_EQ(cell_variant_mod100(c.x, c.y, c.layer), c.mod100) << i;
        EXPECT_EQ(cell_variant_mod3(c.x, c.y, c.layer), c.mod3) << i;
    }
}

TEST_F(BigWorldTest, StructuresComeFromLayerZeroInRowOrderAcrossTheWholeSurface)
{
    reset_world();
    // The sites are written from the last cell backwards, so the expected order can come only from
    // the scan by rows. Numbering starts at 1, which makes (512, 512) structure 2.
    map[cell_index(1023, 1023, 0)] = code_lighttower;
    map[cell_index(0, 1023, 0)] = code_rift;
    map[cell_index(1023, 0, 0)] = code_castle;
    map[cell_index(512, 512, 0)] = code_mine;
    map[cell_index(3, 0, 1)] = code_castle;   // below the surface: not a site
    create_structures_from_map();

    const int want[][2] = {{1023, 0}, {512, 512}, {0, 1023}, {1023, 1023}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(structures[k + 1].x, want[k][0]) << k + 1;
        EXPECT_EQ(structures[k + 1].y, want[k][1]) << k + 1;
        EXPECT_EQ(structures[k + 1].in_use, 1);
    }
    EXPECT_EQ(structures[5].in_use, 0);
    EXPECT_EQ(find_structure_at(512, 512, 0), 2);
    structures[2].dungeon = 31;
    EXPECT_EQ(dungeon_link_at(512, 512, 0), 31u);
}

}  // namespace
}  // namespace wyrmhold
