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

#include <cmath>
#include <cstring>
#include <memory>

namespace wyrmhold {
namespace {

constexpr size_t start_up_bytes = 371000000;

void BM_AllocGlobals(benchmark::State& state)
{
    headless_reset();
    create_game_window();
    for (auto _ : state) {
        alloc_globals();
        benchmark::DoNotOptimize(track_map);
        state.PauseTiming();
        free_globals();
        test::discard_kept_tables();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AllocGlobals)->Unit(benchmark::kMillisecond)->Iterations(3);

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
