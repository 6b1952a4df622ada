// Start-up (every global buffer with its start values) and one clear-and-present
// frame on the headless backend, each beside a plain memset of the same bytes.
#include "base/trig.h"
#include "base/view.h"
#include "platform/headless.h"
#include "race/laps.h"
#include "render/screen.h"
#include "shell/globals.h"
#include "shell/window.h"
#include "tests/support/test_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

namespace wyrmhold {
namespace {

constexpr size_t start_up_bytes = 371000000;

void prepare_and_alloc_globals()
{
    prepare_globals();
    alloc_globals();
}

void release_start_up_buffers()
{
    free_globals();
    test::discard_kept_tables();
}

// Times make (a way of making the start-up buffers), releasing them untimed.
void time_start_up(benchmark::State& state, void (*make)())
{
    headless_reset();
    create_game_window();
    for (auto _ : state) {
        make();
        benchmark::DoNotOptimize(track_map);
        state.PauseTiming();
        release_start_up_buffers();
        state.ResumeTiming();
    }
}

void BM_AllocGlobals(benchmark::State& state) { time_start_up(state, alloc_globals); }
BENCHMARK(BM_AllocGlobals)->Unit(benchmark::kMillisecond)->Iterations(3);

// Seconds of one call of make, the best of three; undo runs after each, untimed.
template <typename Make, typename Undo> double best_of_three(Make make, Undo undo)
{
    double best = 1e9;
    for (int turn = 0; turn < 3; ++turn) {
        auto t0 = std::chrono::steady_clock::now();
        make();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        undo();
    }
    return best;
}

// As the program makes them: huge pages, the largest filled by helpers. Beside
// it, in the same run, the plain allocation and one memset of as many fresh
// bytes; in the program the helpers' part overlaps the window's creation.
void BM_PreparedGlobals(benchmark::State& state)
{
    time_start_up(state, prepare_and_alloc_globals);
    double prepared = best_of_three(prepare_and_alloc_globals, release_start_up_buffers);
    double plain = best_of_three(alloc_globals, release_start_up_buffers);
    uint8_t* fresh_bytes = nullptr;
    double fresh = best_of_three(
        [&] {
            fresh_bytes = new uint8_t[start_up_bytes];
            std::memset(fresh_bytes, 1, start_up_bytes);
            benchmark::DoNotOptimize(fresh_bytes);
            benchmark::ClobberMemory();
        },
        [&] { delete[] fresh_bytes; });
    state.counters["plain_per_this"] = plain / prepared;
    state.counters["this_per_fresh_memset"] = prepared / fresh;
}
BENCHMARK(BM_PreparedGlobals)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: fresh memory of the same size, touched once.
void BM_MemsetFreshStartUpBytes(benchmark::State& state)
{
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> p(new uint8_t[start_up_bytes]);
        std::memset(p.get(), 1, start_up_bytes);
        benchmark::DoNotOptimize(p.get());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemsetFreshStartUpBytes)->Unit(benchmark::kMillisecond)->Iterations(3);

// The sine and cosine work alone, 7.2 million values.
void BM_TrigWork(benchmark::State& state)
{
    std::unique_ptr<float[]> s(new float[3600000]), c(new float[3600000]);
    for (auto _ : state) {
        for (int32_t i = 0; i < 3600000; ++i) {
            double x = (static_cast<double>(i) * degrees_to_radians) / 1000.0;
            s[i] = static_cast<float>(std::sin(x));
            c[i] = static_cast<float>(std::cos(x));
        }
        benchmark::DoNotOptimize(s.get());
        benchmark::DoNotOptimize(c.get());
    }
}
BENCHMARK(BM_TrigWork)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ClearAndPresent(benchmark::State& state)
{
    headless_reset();
    create_game_window();
    framebuffer = new uint8_t[framebuffer_bytes];
    tag_buffer = new uint32_t[tag_count];
    for (auto _ : state) {
        clear_screen();
        present_screen();
    }
    delete[] framebuffer;
    delete[] tag_buffer;
    framebuffer = nullptr;
    tag_buffer = nullptr;
}
BENCHMARK(BM_ClearAndPresent)->Unit(benchmark::kMicrosecond);

void BM_Clear(benchmark::State& state)
{
    framebuffer = new uint8_t[framebuffer_bytes];
    tag_buffer = new uint32_t[tag_count];
    for (auto _ : state) {
        clear_screen();
        benchmark::ClobberMemory();
    }
    delete[] framebuffer;
    delete[] tag_buffer;
    framebuffer = nullptr;
    tag_buffer = nullptr;
}
BENCHMARK(BM_Clear)->Unit(benchmark::kMicrosecond);

// The floor of a frame's clear: memset of the framebuffer and the tag buffer.
void BM_MemsetFrameBytes(benchmark::State& state)
{
    std::unique_ptr<uint8_t[]> p(new uint8_t[framebuffer_bytes + tag_count * 4]);
    for (auto _ : state) {
        std::memset(p.get(), 0, framebuffer_bytes + tag_count * 4);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemsetFrameBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace wyrmhold
