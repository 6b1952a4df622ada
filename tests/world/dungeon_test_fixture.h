// What the dungeon generator tests share: the world tables, a room table, a
// random-bit table filled from a fixed seed, cleared layers, and the
// generator globals put back as they were after each test.
#pragma once

#include "base/input.h"
#include "platform/headless.h"
#include "tests/support/world_digest.h"
#include "tests/support/world_tables.h"
#include "world/dimensions.h"
#include "world/map.h"
#include "world/random_bits.h"
#include "world/records.h"
#include "worldgen/buffers.h"
#include "worldgen/dungeon_features.h"
#include "worldgen/dungeon_layout.h"
#include "worldgen/rooms.h"
#include "worldgen/stamping.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace wyrmhold::test {

inline void clear_layers(int32_t first, int32_t count)
{
    std::memset(wyrmhold::map + static_cast<size_t>(LAYER_CELLS) * first, 0, static_cast<size_t>(LAYER_CELLS) * count);
    std::memset(map_b + static_cast<size_t>(LAYER_CELLS) * first, 0, static_cast<size_t>(LAYER_CELLS) * count);
}

inline uint8_t cell(int32_t x, int32_t y, int32_t layer) { return wyrmhold::map[cell_index(x, y, layer)]; }

// Cells of the rectangle (inclusive corners) on the layer that hold code.
inline int32_t count_code(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t layer, uint8_t code)
{
    int32_t n = 0;
    for (int32_t y = y1; y <= y2; ++y)
        for (int32_t x = x1; x <= x2; ++x) n += cell(x, y, layer) == code;
    return n;
}

inline int32_t count_code_in_layer(int32_t layer, uint8_t code, const uint8_t* plane = nullptr)
{
    const uint8_t* p = (plane != nullptr ? plane : wyrmhold::map) + static_cast<size_t>(LAYER_CELLS) * layer;
    int32_t n = 0;
    for (int32_t i = 0; i < LAYER_CELLS; ++i) n += p[i] == code;
    return n;
}

class dungeon_fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        alloc_room_table();
        // Leftover messages of other tests must not reach the generators' pumps.
        while (headless_pending_messages() > 0) pump_message();
        quit_requested = 0;
        fill_random_table(20261219);
        rnd_position = 0;
        descriptor_count = 0;
        redraw_request = 0;
    }

    world_tables_scope world;
    scratch_dir dir{false};

private:
    int32_t gen_type_ = GenType, dungeon_number_ = dungeon_number;
    float contact_ratio_ = contact_ratio;
    int32_t descriptor_count_ = descriptor_count, feature_try_limit_ = feature_try_limit;

public:
    ~dungeon_fixture() override
    {
        GenType = gen_type_;
        dungeon_number = dungeon_number_;
        contact_ratio = contact_ratio_;
        descriptor_count = descriptor_count_;
        feature_try_limit = feature_try_limit_;
        redraw_request = 0;
    }
};

}  // namespace wyrmhold::test
