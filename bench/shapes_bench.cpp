// A filled disc of radius 100 and 10,000 random lines into the framebuffer.
#include "base/trig.h"
#include "render/screen.h"
#include "render/shapes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace wyrmhold {
namespace {

// Indices a circle reads: up to 89,900.
constexpr int32_t circle_table_size = 90001;

// Its own framebuffer, tag buffer and the quarter turn of the trig tables the circles
// read, the previous globals put back afterwards.
class shape_screen {
public:
    // Members are initialised in declaration order, so the old pointers are saved before the body
    // replaces the globals. The trailing () zeroes both buffers; the tables need no zeroing
    // because the loop fills every entry.
    shape_screen()
        : fb_(new uint8_t[framebuffer_bytes]()), tags_(new uint32_t[tag_count]()),
          sin_(new float[circle_table_size]), cos_(new float[circle_table_size]),
          old_fb_(framebuffer), old_tags_(tag_buffer), old_sin_(sin_table), old_cos_(cos_table)
    {
        for (int32_t i = 0; i < circle_table_size; ++i) {
            // The index counts thousandths of a degree: 45000 is 45 degrees, x about 0.785, and
            // the last index, 90000, is exactly 90 degrees.
            double x = (static_cast<double>(i) * degrees_to_radians) / 1000.0;
            sin_[i] = static_cast<float>(std::sin(x));
            cos_[i] = static_cast<float>(std::cos(x));
        }
        framebuffer = fb_.get();
        tag_buffer = tags_.get();
        sin_table = sin_.get();
        cos_table = cos_.get();
    }
    ~shape_screen()
    {
        // This body runs before the unique_ptr members free their arrays, so the globals are never
        // left pointing at freed memory. Nested instances must end in reverse order.
        framebuffer = old_fb_;
        tag_buffer = old_tags_;
        sin_table = old_sin_;
        cos_table = old_cos_;
    }

private:
    std::unique_ptr<uint8_t[]> fb_;
    std::unique_ptr<uint32_t[]> tags_;
    std::unique_ptr<float[]> sin_, cos_;
    uint8_t* old_fb_;
    uint32_t* old_tags_;
    float *old_sin_, *old_cos_;
};

void BM_FilledCircleRadius100(benchmark::State& state)
{
    // Built outside the loop, so filling the tables is not timed.
    shape_screen screen;
    for (auto _ : state) {
        draw_circle(160, 120, 100, 200, 100, 50, 1);
        // Makes the compiler treat the pixel writes as observed, so it cannot drop them.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FilledCircleRadius100)->Unit(benchmark::kMicrosecond);

void BM_OutlineCircleRadius100(benchmark::State& state)
{
    shape_screen screen;
    for (auto _ : state) {
        draw_circle(160, 120, 100, 200, 100, 50, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OutlineCircleRadius100)->Unit(benchmark::kMicrosecond);

void BM_TenThousandRandomLines(benchmark::State& state)
{
    shape_screen screen;
    struct segment {
        int32_t x0, y0, x1, y1;
    };
    std::mt19937 gen(12345);
    // Both bounds are inclusive, so some endpoints have negative coordinates.
    std::uniform_int_distribution<int32_t> xs(-20, 340), ys(-20, 260);
    std::vector<segment> lines(10000);
    // Braces evaluate left to right, which with the fixed seed keeps the draw order x0, y0, x1,
    // y1.
    for (segment& s : lines) s = {xs(gen), ys(gen), xs(gen), ys(gen)};
    for (auto _ : state) {
        for (const segment& s : lines) draw_line(s.x0, s.y0, s.x1, s.y1, 255, 255, 255);
        benchmark::ClobberMemory();
    }
    // Counts lines, not passes: 3 iterations give 30,000 items.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_TenThousandRandomLines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wyrmhold
