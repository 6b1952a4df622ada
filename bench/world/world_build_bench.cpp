// The reference world built maker by maker: the land from a fixed seed, both
// Babilon dungeons and two ring dungeons of each kind, on a fixed random table.
// Each maker is timed and its rnd draws counted; beside it runs the load floor
// of those draws: the same draws from the same positions doing nothing but
// read the 32 table bytes each one needs. Times are the thread's CPU time, the
// better of two builds. The world's digests are pinned: a build that leaves
// another world reports no time.
//
// Minutes long; run it alone: world_benchmarks --benchmark_filter=ReferenceWorld
#include "base/input.h"
#include "platform/headless.h"
#include "tests/support/test_support.h"
#include "tests/support/world_digest.h"
#include "tests/support/world_tables.h"
#include "world/random_bits.h"
#include "worldgen/land.h"
#include "worldgen/makers.h"
#include "worldgen/rooms.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wyrmhold {
namespace {

constexpr uint32_t reference_rand_seed = 1989;
constexpr uint32_t reference_table_seed = 424242;
constexpr int32_t reference_builds = 2;
constexpr uint64_t reference_state = 0x823febb451235230;

struct maker_step {
    const char* name;
    std::function<void()> make;
    uint64_t world;   // the world's digest after the maker
};

// Two of each ring kind on the first band, sites 0 to 11, around the two Babilons.
const maker_step reference_makers[] = {
    {"land", [] { current_layer = 0; generate_land(); }, 0xb2cfa78e4fd4b41b},
    {"babilon", [] { make_babilon_dungeon(); }, 0x977ffe7abb86ddbb},
    {"babilon celest", [] { make_babilon_dungeon_celest(); }, 0x511696ee3326b7fb},
    {"castle 1", [] { make_castle_dungeon(0, 0); }, 0x9e052bb81c188d5f},
    {"castle 2", [] { make_castle_dungeon(1, 0); }, 0x5a7d7bae959f39d3},
    {"elemental palace 1", [] { make_elemental_palace(0, 2); }, 0x39a91f171abe7a72},
    {"elemental palace 2", [] { make_elemental_palace(1, 2); }, 0x6f61e5148104b659},
    {"ruin 1", [] { make_ruin(0, 4); }, 0x5af03a5d7705ce24},
    {"ruin 2", [] { make_ruin(1, 4); }, 0x12bcf51ad5c98ea7},
    {"grottus 1", [] { make_grottus(0, 6); }, 0x55a1cb026f3ec292},
    {"grottus 2", [] { make_grottus(1, 6); }, 0x1a8f357d2c5be723},
    {"dark castle 1", [] { make_dark_castle(0, 8); }, 0x6b291f6dea48ae8c},
    {"dark castle 2", [] { make_dark_castle(1, 8); }, 0x6bba0dd5660b9988},
    {"cavern mine 1", [] { make_cavern_mine(0, 10); }, 0xe8abe9963ff89fa3},
    {"cavern mine 2", [] { make_cavern_mine(1, 10); }, 0x5b665429ccedee20},
};

// The thread's own CPU time: the machine is shared, and time spent waiting for it is not the build's.
double cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The floor: every draw of rnd reads 16 entries from i and 16 from j. A copy
// of the table with 16 bytes to spare keeps a run past its end in memory.
uint64_t read_draw_bytes(const uint8_t* table, uint32_t start, uint64_t draws)
{
    uint32_t p = start;
#if defined(__SSE2__)
    __m128i acc = _mm_setzero_si128();
#else
    uint64_t acc = 0;
#endif
    for (uint64_t k = 0; k < draws; ++k) {
        const uint32_t first = p + 1;
        const uint32_t i = first % random_table_size;
        const uint32_t j = (first + first / random_table_size + 1) % rnd_pair_span;
#if defined(__SSE2__)
        acc = _mm_xor_si128(acc, _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + i)));
        acc = _mm_xor_si128(acc, _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + j)));
#else
        uint64_t w[4];
        std::memcpy(w, table + i, 16);
        std::memcpy(w + 2, table + j, 16);
        acc ^= w[0] ^ w[1] ^ w[2] ^ w[3];
#endif
        p = p + 32 <= rnd_fold ? p + 32 : p + 32 - rnd_fold;
    }
#if defined(__SSE2__)
    uint64_t out[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), acc);
    return out[0] ^ out[1];
#else
    return acc;
#endif
}

struct maker_figures {
    double seconds = 0, floor_seconds = 0;
    uint64_t draws = 0;
    uint32_t first_position = 0;
    uint64_t world = 0;
};

void BM_ReferenceWorld(benchmark::State& state)
{
    test::world_tables_scope world;
    alloc_room_table();
    test::scratch_dir dir(false);   // the generation reports go here
    while (headless_pending_messages() > 0) pump_message();

    std::vector<maker_figures> figures(std::size(reference_makers));
    std::vector<uint8_t> padded(random_table_size + 16, 0);
    uint64_t sink = 0;
    bool same = true;
    for (auto _ : state) {
        // The machine is shared: the world is built twice and each maker keeps its faster time.
        for (int32_t build = 0; build < reference_builds; ++build) {
            test::fresh_world(reference_rand_seed, reference_table_seed);
            descriptor_count = 0;
            std::memcpy(padded.data(), random_table, random_table_size);
            for (size_t m = 0; m < figures.size(); ++m) {
                maker_figures& f = figures[m];
                f.first_position = rnd_position;
                const uint64_t draws_before = rnd_draws;
                double t0 = cpu_seconds();
                reference_makers[m].make();
                const double seconds = cpu_seconds() - t0;
                f.draws = rnd_draws - draws_before;
                // The floor right after its maker, so that both meet the machine in the same state.
                t0 = cpu_seconds();
                sink ^= read_draw_bytes(padded.data(), f.first_position, f.draws);
                const double floor_seconds = cpu_seconds() - t0;
                f.seconds = build == 0 ? seconds : std::min(f.seconds, seconds);
                f.floor_seconds = build == 0 ? floor_seconds : std::min(f.floor_seconds, floor_seconds);
                f.world = test::world_digest();
                same = same && f.world == reference_makers[m].world;
            }
        }
    }
    benchmark::DoNotOptimize(sink);

    for (size_t m = 0; m < figures.size(); ++m)
        std::printf("after %-20s world 0x%016" PRIx64 "%s\n", reference_makers[m].name, figures[m].world,
                    figures[m].world == reference_makers[m].world ? "" : "  differs");
    const uint64_t state_found = test::generator_state_digest();
    std::printf("generator state 0x%016" PRIx64 "%s\n", state_found,
                state_found == reference_state ? "" : "  differs");
    if (!same || state_found != reference_state) {
        state.SkipWithError("the build left another world than the reference: no time is reported");
        return;
    }

    maker_figures total;
    std::printf("%-20s %10s %14s %10s %8s\n", "maker", "seconds", "rnd draws", "floor s", "ratio");
    for (size_t m = 0; m < figures.size(); ++m) {
        const maker_figures& f = figures[m];
        total.seconds += f.seconds;
        total.floor_seconds += f.floor_seconds;
        total.draws += f.draws;
        std::printf("%-20s %10.3f %14" PRIu64 " %10.3f %8.2f\n", reference_makers[m].name, f.seconds, f.draws,
                    f.floor_seconds, f.floor_seconds > 0 ? f.seconds / f.floor_seconds : 0.0);
    }
    const double ratio = total.seconds / total.floor_seconds;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double high_water_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    std::printf("%-20s %10.3f %14" PRIu64 " %10.3f %8.2f\n", "whole world", total.seconds, total.draws,
                total.floor_seconds, ratio);
    std::printf("memory high-water mark: %.1f MB\n", high_water_mb);

    state.SetIterationTime(total.seconds);
    state.counters["rnd_draws"] = static_cast<double>(total.draws);
    state.counters["floor_s"] = total.floor_seconds;
    state.counters["floor_ratio"] = ratio;
    state.counters["high_water_MB"] = high_water_mb;
}
BENCHMARK(BM_ReferenceWorld)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace wyrmhold
