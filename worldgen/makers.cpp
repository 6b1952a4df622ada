/*
 * Places dungeons in the world and ties the ring ones to surface structures. A maker checks that
 * its layers fit, sets the globals that describe the kind, and runs a generator; a ring maker also
 * draws size and depth and ends with link_entrance, which picks a structure whose map cell carries
 * the matching code. The structures must therefore exist before the ring makers run. The check
 * comes before the first draw, so a refused call uses no random number and changes no global.
 */
#include "worldgen/makers.h"

#include "base/rand.h"
#include "world/dimensions.h"
#include "world/map.h"
#include "world/records.h"
#include "worldgen/buffers.h"
#include "worldgen/dungeon_layout.h"
#include "worldgen/stamping.h"

namespace wyrmhold {

// The widest ring dungeon is 192 cells, so around a centre at 128 it spans 32 to 224 and stays in
// its own block. The two middle dungeons cover 256 to 768 and do not reach these blocks.
const int32_t ring_x[ring_site_count] = {128, 384, 640, 896, 896, 896, 896, 640, 384, 128, 128, 128};
const int32_t ring_y[ring_site_count] = {128, 128, 128, 128, 384, 640, 896, 896, 896, 896, 640, 384};

namespace {

constexpr int32_t babilon_centre = 512;
constexpr int32_t babilon_size = 512;
constexpr int32_t babilon_depth = 7;
constexpr int32_t babilon_room_steps = 76800;
constexpr int32_t babilon_base = 1;
constexpr int32_t babilon_celest_base = 103;

constexpr int32_t small_room_steps = 4800;     // castles, ruins, grottos, dark castles
constexpr int32_t palace_room_steps = 9600;
constexpr int32_t mine_room_steps = 19200;

constexpr float babilon_contact_ratio = 3.5f;
constexpr float grottus_contact_ratio = 5.5f;
constexpr float mine_contact_ratio = 4.5f;

int32_t ring_slot(int32_t ordinal, int32_t slot_base) { return ordinal + slot_base; }
int32_t ring_site(int32_t slot) { return slot % ring_site_count; }
// Slot 14 has site 2, at (640, 128), and first layer 14 / 12 * 10 + 1 = 11. The integer division
// must come before the multiplication.
int32_t ring_base(int32_t slot) { return slot / ring_site_count * ring_band_layers + 1; }

// A dungeon of up to max_depth layers from base must stay inside the world and the per-layer room tables.
bool layers_fit(int32_t base, int32_t max_depth)
{
    const int32_t last = base + max_depth - 1;
    return base >= 0 && last < LAYERS && last < level_table_size;
}

// Slots past the world's layers (or negative) build nothing.
bool ring_slot_fits(int32_t slot)
{
    // The sign needs its own test because division rounds toward zero: slot -5 would give base 1,
    // which fits, but site -5. Nine layers are checked, the most a ring maker draws, so the tenth
    // layer of a band stays free between dungeons stacked on one site.
    return slot >= 0 && layers_fit(ring_base(slot), ring_band_layers - 1);
}

// The map code at a structure's cell; records pointing off the world hold nothing.
int32_t code_at_structure(const structure& s)
{
    // -1 equals no uint8_t code, so such a record is neither counted nor picked.
    if (s.x >= MAP_W || s.y >= MAP_H || s.layer >= LAYERS) return -1;
    return map[cell_index(s.x, s.y, s.layer)];
}

// Links slot + 1 into one randomly picked record, in use or not, whose cell holds the code.
void link_entrance(uint8_t code, int32_t slot)
{
    int32_t count = 0;
    for (int32_t i = 0; i < structure_count; ++i)
        if (code_at_structure(structures[i]) == code) ++count;
    // Without a match the dungeon stays unlinked, and rand() % 0 is avoided.
    if (count == 0) return;

    // k runs from 1 to count, giving each match an equal chance. The second pass must use the same
    // test as the first, or the k-th match could be missing.
    const int32_t k = rand() % count + 1;
    int32_t seen = 0;
    for (int32_t i = 0; i < structure_count; ++i)
        if (code_at_structure(structures[i]) == code && ++seen == k) {
            // The link is slot + 1 because 0 stands for no dungeon, which is how
            // make_elemental_palace reads it.
            structures[i].dungeon = static_cast<uint16_t>(slot + 1);
            return;
        }
}

// The castle-sized kinds differ only in their kind, generator and entrance.
enum class small_generator { plain, cavern };

void make_small_ring_dungeon(small_generator gen, uint8_t entrance, int32_t ordinal, int32_t slot_base)
{
    // Size 32 to 64, depth 1 to 9. The caller has already checked the slot and set the kind and
    // number, and contact_ratio for a cavern.
    const int32_t size = rand() % 33 + 32;
    const int32_t depth = rand() % 9 + 1;
    const int32_t slot = ring_slot(ordinal, slot_base);
    const int32_t site = ring_site(slot);
    if (gen == small_generator::cavern)
        generate_dungeon_cavern(ring_x[site], ring_y[site], ring_base(slot), depth, size, small_room_steps);
    else
        generate_dungeon(ring_x[site], ring_y[site], ring_base(slot), depth, size, small_room_steps);
    link_entrance(entrance, slot);
}

}  // namespace

void make_babilon_dungeon()
{
    if (!layers_fit(babilon_base, babilon_depth)) return;
    GenType = gen_babilon;
    contact_ratio = babilon_contact_ratio;
    generate_dungeon_cavern(babilon_centre, babilon_centre, babilon_base, babilon_depth, babilon_size,
                            babilon_room_steps);
}

void make_babilon_dungeon_celest()
{
    if (!layers_fit(babilon_celest_base, babilon_depth)) return;
    GenType = gen_babilon_celest;
    generate_dungeon_celest(babilon_centre, babilon_centre, babilon_celest_base, babilon_depth, babilon_size,
                            babilon_room_steps);
}

void make_castle_dungeon(int32_t ordinal, int32_t slot_base)
{
    if (!ring_slot_fits(ring_slot(ordinal, slot_base))) return;
    GenType = gen_castle;
    dungeon_number = ordinal + 1;
    make_small_ring_dungeon(small_generator::plain, code_castle, ordinal, slot_base);
}

void make_ruin(int32_t ordinal, int32_t slot_base)
{
    if (!ring_slot_fits(ring_slot(ordinal, slot_base))) return;
    GenType = gen_ruin;
    dungeon_number = ordinal + 1;
    make_small_ring_dungeon(small_generator::plain, code_ruin, ordinal, slot_base);
}

void make_grottus(int32_t ordinal, int32_t slot_base)
{
    if (!ring_slot_fits(ring_slot(ordinal, slot_base))) return;
    GenType = gen_grottus;
    dungeon_number = ordinal + 1;
    // Set before the generator runs. Only the makers that use generate_dungeon_cavern set this
    // ratio; the others leave its last value.
    contact_ratio = grottus_contact_ratio;
    make_small_ring_dungeon(small_generator::cavern, code_grottus_entrance, ordinal, slot_base);
}

void make_dark_castle(int32_t ordinal, int32_t slot_base)
{
    if (!ring_slot_fits(ring_slot(ordinal, slot_base))) return;
    GenType = gen_dark_castle;
    dungeon_number = ordinal + 1;
    make_small_ring_dungeon(small_generator::plain, code_dark_castle_entrance, ordinal, slot_base);
}

void make_cavern_mine(int32_t ordinal, int32_t slot_base)
{
    if (!ring_slot_fits(ring_slot(ordinal, slot_base))) return;
    GenType = gen_cavern_mine;
    dungeon_number = ordinal + 1;
    contact_ratio = mine_contact_ratio;
    // Size 64 to 192 and depth 1 to 8, within the nine layers checked.
    const int32_t size = rand() % 129 + 64;
    const int32_t depth = rand() % 8 + 1;
    const int32_t slot = ring_slot(ordinal, slot_base);
    const int32_t site = ring_site(slot);
    generate_dungeon_cavern(ring_x[site], ring_y[site], ring_base(slot), depth, size, mine_room_steps);
    link_entrance(code_mine, slot);
}

void make_elemental_palace(int32_t ordinal, int32_t slot_base)
{
    if (!ring_slot_fits(ring_slot(ordinal, slot_base))) return;
    // The drawn code decides both the kind and the entrance, so a palace is linked to a temple of
    // its own element.
    const uint8_t temple = static_cast<uint8_t>(rand() % 4 + code_fire_temple);
    switch (temple) {
    case code_fire_temple: GenType = gen_fire_palace; break;
    case code_water_temple: GenType = gen_water_palace; break;
    case code_earth_temple: GenType = gen_earth_palace; break;
    default: GenType = gen_air_palace; break;
    }

    // Counted before link_entrance adds this palace's own link: with two linked temples of the
    // element, the new palace is number 3.
    int32_t linked = 0;
    for (int32_t i = 0; i < structure_count; ++i)
        if (code_at_structure(structures[i]) == temple && structures[i].dungeon != 0) ++linked;
    dungeon_number = 1 + linked;

    // Size 64 to 128, depth 3 to 9.
    const int32_t size = rand() % 65 + 64;
    const int32_t depth = rand() % 7 + 3;
    const int32_t slot = ring_slot(ordinal, slot_base);
    const int32_t site = ring_site(slot);
    if (GenType == gen_fire_palace || GenType == gen_earth_palace)
        generate_dungeon(ring_x[site], ring_y[site], ring_base(slot), depth, size, palace_room_steps);
    else
        generate_dungeon_celest_palace(ring_x[site], ring_y[site], ring_base(slot), depth, size, palace_room_steps);
    link_entrance(temple, slot);
}

}  // namespace wyrmhold
