// The data tool's painting work: one disc of the circuit brush, and a whole circuit
// (clear the map, then a disc every few cells along the centre line).
#include "platform/headless.h"
#include "race/brushes.h"
#include "shell/globals.h"
#include "shell/window.h"
#include "tools/circuits.h"

#include <benchmark/benchmark.h>

namespace wyrmhold {
namespace {

void ensure_start_up_buffers()
{
    static bool ready = false;
    if (ready) return;
    headless_reset();
    create_game_window();
    alloc_globals();
    ready = true;
}

void BM_PaintTrackDisc(benchmark::State& state)
{
    ensure_start_up_buffers();
    track_brush = 0;
    for (auto _ : state) {
        paint_track_disc(5000, 5000, circuit_half_width, 0, 0, 0, 1);
        benchmark::ClobberMemory();
    }
    track_brush = 1;
}
BENCHMARK(BM_PaintTrackDisc)->Unit(benchmark::kMicrosecond);

void BM_PaintCircuit(benchmark::State& state)
{
    ensure_start_up_buffers();
    const auto number = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        paint_circuit(number);
        benchmark::ClobberMemory();
    }
    state.counters["centre_cells"] = circuit_length(number);
}
BENCHMARK(BM_PaintCircuit)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace wyrmhold
