// The random-bit stream's draws beside the plain one-pair-at-a-time stream,
// over the same table of random 0 and 1 entries.
#include "tests/support/reference_rnd.h"
#include "world/random_bits.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace wyrmhold {
namespace {

// Puts a private table behind the random_table global for one benchmark and restores the old
// pointer and position at the end. The member initialisers save both globals before the
// constructor body overwrites them.
struct bench_table {
    std::unique_ptr<uint8_t[]> bytes{new uint8_t[random_table_size]};
    uint8_t* saved = random_table;
    uint32_t saved_position = rnd_position;
    bench_table()
    {
        // The fixed seed gives each benchmark the same table, so the fast and plain streams are
        // timed over equal bits.
        std::mt19937 gen(12345);
        for (uint32_t i = 0; i < random_table_size; ++i) bytes[i] = gen() & 1;
        random_table = bytes.get();
        rnd_position = 0;
    }
    ~bench_table()
    {
        random_table = saved;
        rnd_position = saved_position;
    }
};

void BM_Rnd(benchmark::State& state)
{
    bench_table table;
    for (auto _ : state) benchmark::DoNotOptimize(rnd(1000));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Rnd);

void BM_RndPlain(benchmark::State& state)
{
    bench_table table;
    // Has to come after the table, because it copies the random_table pointer that bench_table has
    // just installed.
    test::reference_rnd ref{random_table, 0};
    for (auto _ : state) benchmark::DoNotOptimize(ref.rnd(1000));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RndPlain);

void BM_RndBits(benchmark::State& state)
{
    bench_table table;
    // The bit count of a draw, 8, 16 or 32; the plain benchmark takes the same three, so the
    // results pair up.
    int32_t bits = static_cast<int32_t>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(rnd_bits(100000, bits));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RndBits)->Arg(8)->Arg(16)->Arg(32);

void BM_RndBitsPlain(benchmark::State& state)
{
    bench_table table;
    test::reference_rnd ref{random_table, 0};
    int32_t bits = static_cast<int32_t>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(ref.rnd_bits(100000, bits));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RndBitsPlain)->Arg(8)->Arg(16)->Arg(32);

}  // namespace
}  // namespace wyrmhold
