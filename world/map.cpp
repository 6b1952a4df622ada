/*
 * Owns the pointers to the map planes and cell tables, and fills, clears and searches the world's
 * records. Allocation comes first: init_cell_tables needs both start-up allocations, and
 * reset_world needs alloc_world_tables as well as records84, which is not allocated here. Cells
 * are addressed through cell_index, so a layer is one unbroken run of bytes in each plane.
 */
#include "world/map.h"

#include "base/memory.h"
#include "world/dimensions.h"
#include "world/random_bits.h"
#include "world/records.h"

#include <cstring>

namespace wyrmhold {

uint8_t* map = nullptr;
uint8_t* map_b = nullptr;
uint8_t* map_c = nullptr;
uint8_t* map_d = nullptr;
int32_t* move_cost = nullptr;
int32_t* cell_graphic = nullptr;
int32_t* cell_extra_cost = nullptr;

namespace {

constexpr int32_t default_move_cost = 5;

struct terrain_cost {
    uint8_t code;
    int32_t cost;
};
// Codes absent from this list, such as code_bush_forest, keep the default cost of 5.
constexpr terrain_cost terrain_costs[] = {
    {code_plain_land, 16}, {code_forest, 32},   {code_fruit_forest, 18}, {code_grey_forest, 42},
    {code_water, 16},      {code_deep_water, 50}, {code_swamp, 28},      {code_desert, 30},
    {code_hills, 24},      {code_mountain, 48}, {code_high_mountain, 108}, {code_leaf_forest, 15},
};

// Inclusive ranges of the codes drawn with their own picture; 197-199, 202, 203,
// 220 and 221 have pictures too but are drawn as id 0.
struct code_range {
    int32_t first, last;
};
constexpr code_range pictured_codes[] = {
    {10, 22},   {40, 44},   {46, 49},   {60, 66},   {70, 71},   {76, 77},   {79, 80},
    {82, 84},   {86, 91},   {100, 101}, {108, 116}, {120, 121}, {123, 123}, {140, 143},
    {160, 166}, {180, 183}, {190, 196}, {200, 201}, {210, 211}, {218, 219}, {230, 231},
    {250, 250},
};

constexpr int32_t pictured_code_count()
{
    int32_t n = 0;
    for (const code_range& r : pictured_codes) n += r.last - r.first + 1;
    return n;
}
// Adding or removing a pictured code stops the build until this total is changed too. Both ends
// count, so {10, 22} contributes 13.
static_assert(pictured_code_count() == 89);

}  // namespace

void alloc_cell_graphic() { cell_graphic = alloc_zeroed<int32_t>(cell_graphic_entries, "cell_graphic"); }

void alloc_cost_tables()
{
    move_cost = alloc_zeroed<int32_t>(move_cost_entries, "move_cost");
    cell_extra_cost = alloc_zeroed<int32_t>(cell_extra_cost_entries, "cell_extra_cost");
}

void alloc_world_tables()
{
    const auto cells = static_cast<size_t>(WORLD_CELLS);
    map = alloc_zeroed<uint8_t>(cells, "map");
    map_b = alloc_zeroed<uint8_t>(cells, "map_b");
    map_c = alloc_zeroed<uint8_t>(cells, "map_c");
    map_d = alloc_zeroed<uint8_t>(cells, "map_d");
    units = alloc_zeroed<unit>(unit_count, "units");
    units_old = alloc_zeroed<unit_old>(unit_count, "units_old");
    structures = alloc_zeroed<structure>(structure_count, "structures");
    area_440000 = alloc_zeroed<uint8_t>(area_440000_size, "area_440000");
    descriptors = alloc_zeroed<descriptor>(descriptor_count_max, "descriptors");
    random_table = alloc_zeroed<uint8_t>(random_table_size, "random_table");
}

void init_cell_tables()
{
    // The default goes in first, since the terrain costs overwrite single entries of it.
    for (int32_t c = 0; c < move_cost_entries; ++c) move_cost[c] = default_move_cost;
    for (const terrain_cost& t : terrain_costs) move_cost[t.code] = t.cost;

    for (int32_t c = 0; c < cell_graphic_entries; ++c) cell_graphic[c] = 0;
    for (const code_range& r : pictured_codes)
        for (int32_t c = r.first; c <= r.last; ++c) cell_graphic[c] = c;
}

// Leaves units_old, random_table and the cell tables as they are.
void reset_world()
{
    std::memset(units, 0, sizeof(unit) * unit_count);
    std::memset(structures, 0, sizeof(structure) * structure_count);
    std::memset(area_440000, 0, area_440000_size);
    std::memset(descriptors, 0, sizeof(descriptor) * descriptor_count_max);
    std::memset(records84, 0, static_cast<size_t>(record84_count) * record84_size);

    const auto layer_bytes = static_cast<size_t>(LAYER_CELLS);
    for (int32_t layer = 0; layer < LAYERS; ++layer) {
        // With 1024 x 1024 cells, layer 1 starts at byte 1048576, directly after layer 0.
        const size_t at = static_cast<size_t>(cell_index(0, 0, layer));
        std::memset(map + at, layer == 0 ? code_plain_land : code_empty, layer_bytes);
        std::memset(map_b + at, 0, layer_bytes);
        std::memset(map_c + at, 0, layer_bytes);
        std::memset(map_d + at, 0, layer_bytes);
    }
}

// The search starts at 1 because 0 is the answer for a full table, so slot 0 is never given out.
// Nothing is reserved: until the caller sets in_use, another call returns the same index.
int32_t find_free_structure()
{
    for (int32_t i = 1; i < structure_count; ++i)
        if (structures[i].in_use == 0) return i;
    return 0;
}

// Records are raw bytes, so the index is scaled by record84_size to reach byte 0, the in-use mark.
// As with structures, the caller has to set it to claim the slot.
int32_t find_free_record84()
{
    for (int32_t i = 1; i < record84_count; ++i)
        if (records84[static_cast<size_t>(i) * record84_size] == 0) return i;
    return 0;
}

// A castle whose index ends in 0 also gives 0, so the result alone does not tell whether a castle
// is there. With a width of 1024, (5, 2) on layer 0 has index 2053 and gives 3.
int32_t castle_variant_mod10(int32_t x, int32_t y, int32_t layer)
{
    const int32_t i = cell_index(x, y, layer);
    if (map[i] != code_castle) return 0;
    return i % 10;
}

// Depends on position alone, so a cell keeps its variant whatever its code; index 2053 gives 53.
int32_t cell_variant_mod100(int32_t x, int32_t y, int32_t layer)
{
    return cell_index(x, y, layer) % 100;
}

int32_t cell_variant_mod3(int32_t x, int32_t y, int32_t layer)
{
    return cell_index(x, y, layer) % 3;
}

}  // namespace wyrmhold
