// Digests of a built world, shared by the world tests and the world-building
// benchmark: one of what a generation leaves in the world (the four planes,
// the room table, structures, descriptors) and one of the generators' own
// state (both random sources, level tables, room grid, working globals, the
// last progress screen). A fresh_world call puts all of it in a fixed start.
#pragma once

#include "base/input.h"
#include "base/rand.h"
#include "base/view.h"
#include "render/screen.h"
#include "render/shapes.h"
#include "world/dimensions.h"
#include "world/map.h"
#include "world/random_bits.h"
#include "world/records.h"
#include "worldgen/buffers.h"
#include "worldgen/dungeon_features.h"
#include "worldgen/dungeon_layout.h"
#include "worldgen/land.h"
#include "worldgen/rooms.h"
#include "worldgen/stamping.h"

#include <cstdint>
#include <cstring>
#include <random>

namespace wyrmhold::test {

// 64-bit digest in four lanes of eight bytes; the tail and the length are folded in.
class digest {
public:
    void bytes(const void* data, size_t n)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        size_t i = 0;
        for (; i + 32 <= n; i += 32)
            for (int k = 0; k < 4; ++k) lane_[k] = mix(lane_[k], load(p + i + 8 * k));
        for (; i < n; ++i) lane_[0] = mix(lane_[0], p[i]);
        lane_[1] = mix(lane_[1], n);
    }
    void word(uint64_t v) { lane_[2] = mix(lane_[2], v); }
    uint64_t value() const
    {
        uint64_t h = 0x9E3779B97F4A7C15ull;
        for (uint64_t l : lane_) h = mix(h, l);
        return h ^ (h >> 29);
    }

private:
    static uint64_t load(const uint8_t* p)
    {
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static uint64_t mix(uint64_t h, uint64_t v)
    {
        h ^= v * 0x87C37B91114253D5ull;
        h = (h << 31) | (h >> 33);
        return h * 0x4CF5AD432745937Full + 0x52DCE729u;
    }
    uint64_t lane_[4] = {1, 2, 3, 4};
};

// What a generation leaves on layers first .. first + count - 1 and in the tables.
inline uint64_t layers_digest(int32_t first, int32_t count)
{
    digest d;
    const auto at = static_cast<size_t>(LAYER_CELLS) * first, cells = static_cast<size_t>(LAYER_CELLS) * count;
    for (const uint8_t* plane : {wyrmhold::map, map_b, map_c, map_d}) d.bytes(plane + at, cells);
    // Field by field: the record has padding.
    for (int32_t i = 0; i < room_table_size; ++i) {
        const room& r = rooms[i];
        d.word(static_cast<uint64_t>(r.x) | static_cast<uint64_t>(r.y) << 16 | static_cast<uint64_t>(r.sx) << 32 |
               static_cast<uint64_t>(r.sy) << 48);
        d.word(static_cast<uint64_t>(r.layer) | static_cast<uint64_t>(r.index) << 16 |
               static_cast<uint64_t>(r.template_index) << 48);
    }
    d.bytes(structures, sizeof(structure) * structure_count);
    d.bytes(descriptors, sizeof(descriptor) * descriptor_count_max);
    return d.value();
}

// What generations leave in the whole world.
inline uint64_t world_digest() { return layers_digest(0, LAYERS); }

// Every int32 working global of the generators, in one order.
inline int32_t* const generator_globals[] = {
    &GenType, &dungeon_number, &room_count, &gen_level, &gen_layer, &room_step, &room_tries, &room_template,
    &room_turn, &parent_room, &door_x, &door_y, &grow_dir, &step1_x, &step1_y, &step2_x, &step2_y, &pick_dx,
    &pick_dy, &room_x, &room_y, &room_sx, &room_sy, &tmpl_w, &tmpl_h, &carve_floors_seen, &carve_walls_seen,
    &rect_x, &rect_y, &stamp_col, &stamp_row, &loop_counter, &descriptor_count, &feat_level, &level_rooms,
    &feat_room, &feat_x, &feat_y, &feat_layer, &feat_sx, &feat_sy, &stairs_count, &stairs_target, &chest_count,
    &chest_target, &candelabrum_count, &candelabrum_target, &coffin_count, &coffin_target, &bones_count,
    &bones_target, &spawn_count, &spawn_target, &source_count, &source_target, &fountain_count, &fountain_target,
    &circle_count, &circle_target, &altar_count, &altar_target, &trap_count, &trap_target, &monster_count,
    &monster_target, &gear_count, &gear_target, &torch_count, &torch_target, &circle_value, &circle_roll,
    &altar_value, &altar_roll, &chain_count, &chain_target, &rect_layer, &map_sx, &map_sy, &current_layer,
    &land_progress,
};

// The generators' own state after a build.
inline uint64_t generator_state_digest()
{
    digest d;
    d.word(rand_state);
    d.word(rnd_position);
    for (const int32_t* g : generator_globals) d.word(static_cast<uint32_t>(*g));
    uint32_t ratio_bits;
    std::memcpy(&ratio_bits, &contact_ratio, sizeof ratio_bits);
    d.word(ratio_bits);
    d.bytes(level_first_room, sizeof(int32_t) * level_table_size);
    d.bytes(level_end_room, sizeof(int32_t) * level_table_size);
    d.bytes(room_grid, room_grid_size);
    d.bytes(framebuffer, static_cast<size_t>(screen_width) * screen_height * 3);
    return d.value();
}

// 0/1 random-bit entries from a seed: the same table on every machine.
inline void fill_random_table(uint32_t seed)
{
    std::mt19937 gen(seed);
    for (uint32_t i = 0; i < random_table_size; ++i) random_table[i] = static_cast<uint8_t>(gen() & 1u);
}

// A reset world with zeroed room and level tables, every working global 0, the
// random table from table_seed, rnd at 0 and rand seeded with rand_seed.
// Needs the start-up buffers, the world tables and the room table.
inline void fresh_world(uint32_t rand_seed, uint32_t table_seed)
{
    reset_world();
    std::memset(static_cast<void*>(rooms), 0, sizeof(room) * room_table_size);
    std::memset(level_first_room, 0, sizeof(int32_t) * level_table_size);
    std::memset(level_end_room, 0, sizeof(int32_t) * level_table_size);
    std::memset(room_grid, 0, room_grid_size);
    std::memset(framebuffer, 0, static_cast<size_t>(screen_width) * screen_height * 3);
    for (int32_t* g : generator_globals) *g = 0;
    contact_ratio = contact_ratio_start;
    redraw_request = 0;
    quit_requested = 0;
    fill_random_table(table_seed);
    rnd_position = 0;
    srand(rand_seed);
}

}  // namespace wyrmhold::test
