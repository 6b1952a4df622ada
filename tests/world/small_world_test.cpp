// A small world built in the order a real one is: the land, then dungeons of
// every kind of every generator, small enough to build in a second but with
// layers grown full (so that most steps spend all their tries), a layer big
// enough for gears and levers, no-growth marks in a cavern, a square on the
// map's edge, one in a field of wall that rooms grow out into, and a square
// that is already taken. After each stage the world and the generators' state are
// compared with digests taken from the plain generators (the stage's layers and
// the tables after each stage, the whole world at the end); any change of one
// byte, one draw or one working global shows here, stage by stage.
#include "tests/support/world_digest.h"
#include "tests/world/dungeon_test_fixture.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace wyrmhold {
namespace {

using generator_fn = void (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);

struct stage {
    const char* name;
    generator_fn generate;   // null: the land
    int32_t gen_type;
    float ratio;             // the contact ratio set first; 0 leaves it
    bool walled;             // wall all around the square first, out to the size again
    int32_t x, y, base, depth, size, room_steps;
    uint64_t layers, state;  // the digests after the stage
};

constexpr uint32_t small_world_rand_seed = 4242;
constexpr uint32_t small_world_table_seed = 20240611;
constexpr uint32_t small_world_rnd_start = 1234567891;
constexpr uint64_t small_world = 0x00f7a5687ac5142a;
constexpr uint64_t small_world_report = 0x11f7b74ea4698bb7;

const stage stages[] = {
    {"land", nullptr, 0, 0, false, 0, 0, 0, 0, 0, 0,
     0x1d298acb85282674, 0x40bf7564eabf33a4},
    {"castle", generate_dungeon, gen_castle, 0, false, 128, 128, 1, 3, 40, 300,
     0x771101e4dcb4f549, 0x03d103062383cad3},
    {"fire palace", generate_dungeon, gen_fire_palace, 0, false, 384, 128, 1, 2, 64, 600,
     0x909e00c3afcba88b, 0x5d1c9f1d7944e546},
    {"earth palace", generate_dungeon, gen_earth_palace, 0, false, 640, 128, 1, 2, 64, 600,
     0x5ebc5c85519a36d5, 0x8f7e4af86fea2aa7},
    {"ruin", generate_dungeon, gen_ruin, 0, false, 896, 128, 1, 3, 40, 200,
     0x36ef78b34159022c, 0x4413b373eef741dd},
    {"dark castle", generate_dungeon, gen_dark_castle, 0, false, 896, 384, 1, 2, 48, 300,
     0x1dcc408bb2a1cdd2, 0x1aa80d7d136f351c},
    {"water palace", generate_dungeon_celest_palace, gen_water_palace, 0, false, 896, 640, 1, 2, 64, 600,
     0xff1e4da7d5c0fa2c, 0x258bad4c18ed6506},
    {"air palace", generate_dungeon_celest_palace, gen_air_palace, 0, false, 896, 896, 1, 2, 64, 600,
     0x7d0e62fe5cf13010, 0xb6b23f8cc6655df2},
    {"celest", generate_dungeon_celest, gen_babilon_celest, 0, false, 512, 512, 103, 2, 140, 1500,
     0x8bcc5a98a38cf925, 0x5302de0f6fc3035a},
    {"babilon", generate_dungeon_cavern, gen_babilon, 3.5f, false, 512, 512, 1, 2, 100, 1200,
     0xe99fb8f81b36decc, 0x4a02917732316e19},
    {"cavern mine", generate_dungeon_cavern, gen_cavern_mine, 4.5f, false, 640, 896, 1, 2, 96, 600,
     0xe26cfa4c3af70625, 0x83241a313cdff39f},
    {"grottus", generate_dungeon_cavern, gen_grottus, 5.5f, false, 384, 896, 1, 3, 40, 300,
     0xe187d7557f8bf9d6, 0x4b29bd7acaebc590},
    {"edge cavern", generate_dungeon_cavern, gen_babilon, 3.5f, false, 30, 600, 4, 2, 56, 400,
     0x21c99e0c0d6d3a79, 0xf663d4c037f97533},
    {"walled castle", generate_dungeon, gen_castle, 0, true, 640, 640, 5, 1, 48, 400,
     0xb1b9d035a31d773a, 0x61e646a0bc2f44e8},
    {"castle again", generate_dungeon, gen_castle, 0, false, 128, 128, 2, 2, 40, 300,
     0xb8677afc04ba49ba, 0xbdacad6e2cd69e9d},
};

class SmallWorldTest : public test::dungeon_fixture {};

TEST_F(SmallWorldTest, EveryStageLeavesTheWorldOfThePlainGenerators)
{
    test::fresh_world(small_world_rand_seed, small_world_table_seed);
    // Off the 32-position grid of a draw, and folding back past 2,000,000,000 on the way.
    rnd_position = small_world_rnd_start;
    // Cells no cavern room may grow from, inside the Babilon's first layers.
    for (int32_t k = 0; k < 400; ++k) map_b[cell_index(470 + k % 80, 480 + k / 80 * 9, 1 + k % 2)] = mark_no_growth;

    bool print = std::getenv("WYRM_PRINT_DIGESTS") != nullptr;
    for (const stage& s : stages) {
        SCOPED_TRACE(s.name);
        if (s.generate == nullptr) {
            current_layer = 0;
            generate_land();
        } else {
            GenType = s.gen_type;
            dungeon_number = s.base + s.depth;
            if (s.ratio != 0) contact_ratio = s.ratio;
            if (s.walled)
                for (int32_t y = s.y - s.size; y <= s.y + s.size; ++y)
                    for (int32_t x = s.x - s.size; x <= s.x + s.size; ++x)
                        if (std::abs(x - s.x) > s.size / 2 || std::abs(y - s.y) > s.size / 2)
                            map[cell_index(x, y, s.base)] = code_wall;
            s.generate(s.x, s.y, s.base, s.depth, s.size, s.room_steps);
        }
        const int32_t first = s.generate == nullptr ? 0 : s.base, count = s.generate == nullptr ? 1 : s.depth;
        const uint64_t layers = test::layers_digest(first, count), state = test::generator_state_digest();
        if (print) {
            std::printf("%-14s 0x%016" PRIx64 ", 0x%016" PRIx64 "  rooms %d", s.name, layers, state, room_count);
            for (int32_t l = s.base; l < s.base + s.depth; ++l)
                std::printf(" %d", level_end_room[l] - level_first_room[l]);
            std::printf("  rnd %u\n", rnd_position);
        }
        EXPECT_EQ(layers, s.layers);
        EXPECT_EQ(state, s.state);
    }
    const uint64_t world = test::world_digest();
    if (print) std::printf("world          0x%016" PRIx64 "\n", world);
    EXPECT_EQ(world, small_world);

    const std::vector<uint8_t> report = test::read_file(dir.path() / "output.txt");
    test::digest d;
    d.bytes(report.data(), report.size());
    if (print) std::printf("report         0x%016" PRIx64 "\n", d.value());
    EXPECT_EQ(d.value(), small_world_report);
}

}  // namespace
}  // namespace wyrmhold
