// Cell tables, world reset, free-slot finders and cell variants in the
// program's 2 x 2 x 1 world.
#include "tests/support/world_tables.h"
#include "world/dimensions.h"
#include "world/map.h"
#include "world/random_bits.h"
#include "world/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace wyrmhold {
namespace {

// Checks the cell tables, the world reset, the searches for free records and the cell variants on
// a world small enough to verify every cell. Most tests first spoil the global tables with values
// the code under test would not produce, then call it and look for leftovers. The tables are
// shared by the whole program, so a test that spoils something reset_world does not rebuild has to
// put it back itself. The fixture's one member keeps the world tables in scope for the length of a
// test.
class WorldMapTest : public ::testing::Test {
protected:
    test::world_tables_scope world;
};

// Returns a copy, not a view, so a result taken before a second reset can still be compared after
// it.
std::vector<uint8_t> bytes_of(const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return {b, b + n};
}

// Overwrites the arrays that reset_world is expected to clear or refill. An array added to the
// reset needs a line here too, or the all-zero checks could pass on memory that was zero already.
void scribble_world(uint8_t value)
{
    std::memset(units, value, sizeof(unit) * unit_count);
    std::memset(structures, value, sizeof(structure) * structure_count);
    std::memset(area_440000, value, area_440000_size);
    std::memset(descriptors, value, sizeof(descriptor) * descriptor_count_max);
    std::memset(records84, value, static_cast<size_t>(record84_count) * record84_size);
    std::memset(map, value, WORLD_CELLS);
    std::memset(map_b, value, WORLD_CELLS);
    std::memset(map_c, value, WORLD_CELLS);
    std::memset(map_d, value, WORLD_CELLS);
}

TEST(ProgramWorldTest, TwoByTwoCellsOnOneLayer)
{
    // The literal indices and cell numbers in the tests below hold for this size alone, so a
    // change of dimensions stops the build here.
    static_assert(MAP_W == 2 && MAP_H == 2 && LAYERS == 1);
    EXPECT_EQ(cell_index(1, 0, 0), 1);
    EXPECT_EQ(cell_index(0, 1, 0), 2);
    EXPECT_EQ(cell_index(1, 1, 0), 3);
    EXPECT_EQ(WORLD_CELLS, 4);
}

TEST_F(WorldMapTest, MoveCostIsFiveExceptTheTerrainCodes)
{
    std::fill(move_cost, move_cost + move_cost_entries, -1);
    // init_cell_tables does not fill the extra costs, so the -7s written next would stay for later
    // tests. The copy is put back after the check, which is an EXPECT and not an ASSERT so that
    // the restore runs even when it fails.
    const std::vector<int32_t> extra(cell_extra_cost, cell_extra_cost + cell_extra_cost_entries);
    std::fill(cell_extra_cost, cell_extra_cost + cell_extra_cost_entries, -7);
    init_cell_tables();
    EXPECT_TRUE(std::all_of(cell_extra_cost, cell_extra_cost + cell_extra_cost_entries, [](int32_t v) { return v == -7; }))
        << "the extra costs are filled by nothing";
    std::copy(extra.begin(), extra.end(), cell_extra_cost);
    const std::pair<int, int> terrain[] = {{10, 16}, {11, 32}, {12, 18}, {13, 42}, {14, 16}, {15, 50},
                                           {16, 28}, {17, 30}, {18, 24}, {19, 48}, {20, 108}, {21, 15}};
    // Going through all 256 codes catches both a wrong cost and an entry never written, which
    // would still hold the -1 from above. Code 10, for example, expects 16, while code 9 is not in
    // the list and expects 5.
    for (int c = 0; c < 256; ++c) {
        int expected = 5;
        for (auto [code, cost] : terrain)
            if (code == c) expected = cost;
        EXPECT_EQ(move_cost[c], expected) << "code " << c;
    }
    EXPECT_EQ(move_cost[22], 5);    // bush forest is never entered, but costs the default
    EXPECT_EQ(move_cost[255], 5);
}

TEST_F(WorldMapTest, CellGraphicIsIdentityForThePicturedCodesOnly)
{
    std::fill(cell_graphic, cell_graphic + cell_graphic_entries, -1);
    init_cell_tables();
    struct probe {
        int code, graphic;
    } probes[] = {{0, 0},     {9, 0},     {10, 10},   {22, 22},   {23, 0},    {45, 0},    {46, 46},
                  {66, 66},   {67, 0},    {72, 0},    {78, 0},    {81, 0},    {85, 0},    {91, 91},
                  {92, 0},    {117, 0},   {122, 0},   {123, 123}, {124, 0},   {166, 166}, {183, 183},
                  {190, 190}, {196, 196}, {197, 0},   {199, 0},   {200, 200}, {201, 201}, {202, 0},
                  {203, 0},   {211, 211}, {218, 218}, {219, 219}, {220, 0},   {221, 0},   {231, 231},
                  {250, 250}, {251, 0},   {255, 0},   {256, 0},   {300, 0},   {511, 0}};
    for (const probe& p : probes) EXPECT_EQ(cell_graphic[p.code], p.graphic) << "code " << p.code;

    int identities = 0;
    for (int c = 0; c < cell_graphic_entries; ++c) {
        // With every entry either 0 or its own index, one count is enough to describe the size of
        // the pictured set; the probes above pin its members near the edges of the ranges.
        ASSERT_TRUE(cell_graphic[c] == 0 || cell_graphic[c] == c) << "code " << c;
        // Entry 0 is left out because there 0 is both "no picture" and the code itself.
        if (c != 0 && cell_graphic[c] == c) ++identities;
    }
    // Giving a further code its own picture, or taking one away, changes this total.
    EXPECT_EQ(identities, 89);
}

TEST_F(WorldMapTest, ResetClearsTheModelAndLaysPlainLand)
{
    scribble_world(0xA7);
    // From here to the call, state outside the world model is marked, to show afterwards that the
    // reset leaves it alone.
    std::memset(units_old, 0x5C, sizeof(unit_old) * unit_count);
    random_table[0] = 1;
    random_table[random_table_size - 1] = 1;
    rnd_position = 12345;
    move_cost[7] = -3;
    cell_graphic[300] = -4;

    reset_world();

    for (int i = 0; i < WORLD_CELLS; ++i) {
        // 10 is the terrain code whose move cost is 16 in the table test above; the other three
        // planes go to 0.
        EXPECT_EQ(map[i], 10) << "cell " << i;
        EXPECT_EQ(map_b[i], 0);
        EXPECT_EQ(map_c[i], 0);
        EXPECT_EQ(map_d[i], 0);
    }
    auto all_zero = [](const void* p, size_t n) {
        auto b = bytes_of(p, n);
        return std::all_of(b.begin(), b.end(), [](uint8_t v) { return v == 0; });
    };
    EXPECT_TRUE(all_zero(units, sizeof(unit) * unit_count));
    EXPECT_TRUE(all_zero(structures, sizeof(structure) * structure_count));
    EXPECT_TRUE(all_zero(area_440000, area_440000_size));
    EXPECT_TRUE(all_zero(descriptors, sizeof(descriptor) * descriptor_count_max));
    EXPECT_TRUE(all_zero(records84, static_cast<size_t>(record84_count) * record84_size));

    // Not part of the world model's reset.
    EXPECT_EQ(units_old[unit_count - 1].reserved_234[165], 0x5C);
    EXPECT_EQ(random_table[random_table_size - 1], 1);
    EXPECT_EQ(rnd_position, 12345u);
    EXPECT_EQ(move_cost[7], -3);
    EXPECT_EQ(cell_graphic[300], -4);
    // Replaces the -3 and -4 planted in the two cell tables, which the reset left there, with the
    // regular values 5 and 0.
    init_cell_tables();
}

TEST_F(WorldMapTest, ResetTwiceEqualsResetOnce)
{
    scribble_world(0x33);
    reset_world();
    // The scribble comes before the first reset only, so the second one starts from an already
    // clean world and must change nothing.
    auto units_once = bytes_of(units, sizeof(unit) * unit_count);
    auto map_once = bytes_of(map, WORLD_CELLS);
    reset_world();
    EXPECT_EQ(bytes_of(units, sizeof(unit) * unit_count), units_once);
    EXPECT_EQ(bytes_of(map, WORLD_CELLS), map_once);
}

TEST_F(WorldMapTest, FreeStructureSkipsRecordZero)
{
    reset_world();
    EXPECT_EQ(find_free_structure(), 1);

    // Record 0 stays free after the reset, so a result of 0 means that no record was found and can
    // never be a usable index.
    for (int i = 1; i < structure_count; ++i) structures[i].in_use = 1;
    EXPECT_EQ(find_free_structure(), 0) << "record 0 is free but never handed out";

    structures[5].in_use = 0;
    EXPECT_EQ(find_free_structure(), 5);
    structures[5].in_use = 2;   // any non-zero byte is in use
    structures[299].in_use = 0;
    EXPECT_EQ(find_free_structure(), 299);
}

TEST_F(WorldMapTest, FreeRecord84TestsOnlyTheFirstByteOfEachRecord)
{
    reset_world();
    EXPECT_EQ(find_free_record84(), 1);

    // A record starts every record84_size bytes, and its first byte alone decides whether it is
    // used. Below, record 7 has first byte 0 and second byte 1 and still counts as free.
    for (int i = 1; i < record84_count; ++i) records84[i * record84_size] = 1;
    EXPECT_EQ(find_free_record84(), 0);

    records84[7 * record84_size] = 0;
    records84[7 * record84_size + 1] = 1;   // later bytes do not mark a record used
    EXPECT_EQ(find_free_record84(), 7);
    records84[7 * record84_size] = 1;
    records84[999 * record84_size] = 0;
    EXPECT_EQ(find_free_record84(), 999);
}

TEST_F(WorldMapTest, VariantsFollowTheCellIndex)
{
    reset_world();
    EXPECT_EQ(castle_variant_mod10(1, 1, 0), 0) << "plain land is no castle";
    map[cell_index(1, 1, 0)] = code_castle;
    // Cell (1, 1, 0) has index 1 + 1 * 2 = 3, so the remainders by 10, 100 and 3 are 3, 3 and 0.
    // Cell (0, 1, 0) has index 2, which leaves 2 by 3.
    EXPECT_EQ(castle_variant_mod10(1, 1, 0), 3);
    EXPECT_EQ(cell_variant_mod100(1, 1, 0), 3);
    EXPECT_EQ(cell_variant_mod3(1, 1, 0), 0);
    EXPECT_EQ(cell_variant_mod3(0, 1, 0), 2);
    // The castle variant answers 0 for another building code too, although the index is still 3.
    map[cell_index(1, 1, 0)] = code_stronghold;
    EXPECT_EQ(castle_variant_mod10(1, 1, 0), 0);
}

}  // namespace
}  // namespace wyrmhold
