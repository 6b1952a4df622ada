// The walk order's search (window 256, up to 65,536 rounds) over open land
// and through a serpentine maze. It needs a world of at least 257 x 257
// cells; in a smaller build the benchmarks report that and skip.
#include "tests/support/world_tables.h"
#include "units/path_search.h"
#include "world/dimensions.h"
#include "world/map.h"
#include "world/records.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace wyrmhold {
namespace {

constexpr int32_t window = 256;
constexpr int32_t rounds = 65536;

void lay(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t code)
{
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) map[cell_index(x, y, 0)] = code;
}

bool world_too_small(benchmark::State& state)
{
    if (MAP_W > window && MAP_H > window) return false;
    state.SkipWithError("the path search benchmarks need a world of at least 257 x 257 cells");
    return true;
}

void run_searches(benchmark::State& state, int32_t sx, int32_t sy, int32_t tx, int32_t ty)
{
    int64_t expansions = 0;
    for (auto _ : state) {
        begin_path_search(1, sx, sy, tx, ty, 0, window);
        benchmark::DoNotOptimize(step_path_search(rounds));
        expansions += path_last;
    }
    state.counters["nodes"] = benchmark::Counter(static_cast<double>(expansions), benchmark::Counter::kAvgIterations);
    state.counters["found"] = path_found;
}

// Open plain land; the target 60 cells away, found by the chain of last pushes or not at all.
void BM_PathSearchOpenWindow(benchmark::State& state)
{
    if (world_too_small(state)) return;
    test::world_tables_scope world;
    std::memset(units, 0, sizeof(unit) * unit_count);
    lay(0, 0, 300, 300, code_plain_land);
    run_searches(state, 130, 130, 190, 150);
}
BENCHMARK(BM_PathSearchOpenWindow)->Unit(benchmark::kMillisecond);

// Open plain land round a walled-off target: every round of the budget is spent.
void BM_PathSearchOpenWindowUnreachable(benchmark::State& state)
{
    if (world_too_small(state)) return;
    test::world_tables_scope world;
    std::memset(units, 0, sizeof(unit) * unit_count);
    lay(0, 0, 300, 300, code_plain_land);
    lay(198, 198, 202, 202, code_mountain);
    map[cell_index(200, 200, 0)] = code_plain_land;
    run_searches(state, 130, 130, 200, 200);
}
BENCHMARK(BM_PathSearchOpenWindowUnreachable)->Unit(benchmark::kMillisecond);

// One-cell corridors on every other row of the window: about 32,000 cells end to end.
void BM_PathSearchMaze(benchmark::State& state)
{
    if (world_too_small(state)) return;
    test::world_tables_scope world;
    std::memset(units, 0, sizeof(unit) * unit_count);
    lay(0, 0, 260, 260, code_mountain);
    for (int32_t y = 1; y <= 253; y += 2) {
        lay(1, y, 254, y, code_plain_land);
        if (y < 253) {
            const int32_t x = ((y - 1) / 2) % 2 == 0 ? 254 : 1;
            map[cell_index(x, y + 1, 0)] = code_plain_land;
        }
    }
    run_searches(state, 1, 1, 254, 253);
}
BENCHMARK(BM_PathSearchMaze)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wyrmhold
