// Save and load of a full save set (3.6 MB of units, structures, descriptors)
// in a temporary directory, beside a plain write and read of the same bytes.
#include "platform/headless.h"
#include "world/map.h"
#include "world/random_bits.h"
#include "world/records.h"
#include "world/save_set.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace wyrmhold {
namespace {

namespace fs = std::filesystem;

// A scratch working directory with data/, and the world tables, for one benchmark.
class save_set_setup {
public:
    save_set_setup()
    {
        headless_reset();
        previous_ = fs::current_path();
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("wyrmhold-bench-" + std::to_string(rd()));
        fs::create_directories(dir_ / "data");
        fs::current_path(dir_);
        alloc_world_tables();
        std::memset(units, 0x5A, sizeof(unit) * unit_count);
        std::memset(structures, 0x3C, sizeof(structure) * structure_count);
        std::memset(descriptors, 0x21, sizeof(descriptor) * descriptor_count_max);
        units[0].file_mark = 5;
    }
    ~save_set_setup()
    {
        delete[] map;
        delete[] map_b;
        delete[] map_c;
        delete[] map_d;
        delete[] units;
        delete[] units_old;
        delete[] structures;
        delete[] area_440000;
        delete[] descriptors;
        delete[] random_table;
        map = map_b = map_c = map_d = area_440000 = random_table = nullptr;
        units = nullptr;
        units_old = nullptr;
        structures = nullptr;
        descriptors = nullptr;
        fs::current_path(previous_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

private:
    fs::path dir_, previous_;
};

constexpr size_t save_set_bytes = unit_file_bytes + structure_file_bytes + descriptor_file_bytes;

void BM_SaveGame(benchmark::State& state)
{
    save_set_setup setup;
    for (auto _ : state) save_game("bench");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * save_set_bytes));
}
BENCHMARK(BM_SaveGame)->Unit(benchmark::kMillisecond);

void BM_LoadGame(benchmark::State& state)
{
    save_set_setup setup;
    save_game("bench");
    for (auto _ : state) {
        load_game("bench");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * save_set_bytes));
}
BENCHMARK(BM_LoadGame)->Unit(benchmark::kMillisecond);

// The floor: the same bytes through plain standard streams.
void BM_PlainWriteAndReadOfTheSameBytes(benchmark::State& state)
{
    save_set_setup setup;
    std::vector<uint8_t> buffer(unit_file_bytes, 0x5A);
    for (auto _ : state) {
        std::FILE* out = std::fopen("plain.bin", "wb");
        std::fwrite(buffer.data(), 1, buffer.size(), out);
        std::fclose(out);
        std::FILE* in = std::fopen("plain.bin", "rb");
        benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), in));
        std::fclose(in);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * unit_file_bytes));
}
BENCHMARK(BM_PlainWriteAndReadOfTheSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wyrmhold
