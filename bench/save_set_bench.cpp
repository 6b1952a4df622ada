// Save and load of a full save set (3.6 MB of units, structures, descriptors),
// the set's lock alone, and the save of a race map, in a temporary directory. Each iteration also does
// the floors, turn about with the operation: the same bytes written with plain
// calls into truncated files (then flushed to disk, then the folder flushed too),
// or read back. Each vs_ counter is the operation's time over that floor's.
#include "base/view.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "race/track.h"
#include "world/map.h"
#include "world/random_bits.h"
#include "world/records.h"
#include "world/save_set.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace wyrmhold {
namespace {

namespace fs = std::filesystem;

// A scratch working directory with data/, and the world tables, for one benchmark.
class save_set_setup {
public:
    // Moves the process into a new directory with a random number in its name, so that the
    // relative paths used by the benchmarks land there. The old directory is noted before the
    // move, since the destructor has to return to it.
    save_set_setup()
    {
        headless_reset();
        previous_ = fs::current_path();
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("wyrmhold-bench-" + std::to_string(rd()));
        fs::create_directories(dir_ / "data");
        fs::current_path(dir_);
        alloc_world_tables();
        // Filling the tables in full touches their pages before any timing starts, so the first
        // save does not pay for that.
        std::memset(units, 0x5A, sizeof(unit) * unit_count);
        std::memset(structures, 0x3C, sizeof(structure) * structure_count);
        std::memset(descriptors, 0x21, sizeof(descriptor) * descriptor_count_max);
        // Has to follow the memset, which would overwrite the mark with its pattern.
        units[0].file_mark = 5;
    }
    // Frees the world tables one by one and nulls their globals, so that no pointer to freed
    // memory outlives the benchmark and the next setup starts from null.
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
        // The process leaves the scratch directory before it is removed. Removal reports through
        // ec, so a file that cannot be deleted does not throw out of the destructor.
        fs::current_path(previous_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

private:
    fs::path dir_, previous_;
};

constexpr size_t save_set_bytes = unit_file_bytes + structure_file_bytes + descriptor_file_bytes;

// Borrows its path and buffer; both must outlive the run that uses them.
struct plain_file {
    const char* path;
    const void* bytes;
    size_t size;
};

// The flush sits before the close and inside the timed work, so the floor with flush includes the
// wait for the disk.
void plain_write(const plain_file& f, bool flush)
{
    int fd = ::open(f.path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    benchmark::DoNotOptimize(::write(fd, f.bytes, f.size));
    if (flush) ::fsync(fd);
    ::close(fd);
}

void flush_folder(const char* path)
{
    // A folder can only be opened for reading; fsync on that descriptor flushes its entries, which
    // flushing the files alone need not do.
    int fd = ::open(path, O_RDONLY | O_DIRECTORY);
    ::fsync(fd);
    ::close(fd);
}

void plain_read(const plain_file& f)
{
    int fd = ::open(f.path, O_RDONLY);
    // The read fills the buffer, so the const is cast away; an entry passed here must point to
    // writable memory, as the vectors in BM_LoadGame do.
    benchmark::DoNotOptimize(::read(fd, const_cast<void*>(f.bytes), f.size));
    ::close(fd);
}

double seconds_of(const std::function<void()>& work)
{
    // The steady clock never runs backwards, so a change of the system time cannot spoil a
    // measurement.
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times the operation as the benchmark's own figure, and beside it each floor, turn about.
void run_with_floors(benchmark::State& state, const std::function<void()>& operation,
                     const std::vector<std::pair<const char*, std::function<void()>>>& floors)
{
    double total = 0;
    std::vector<double> floor_totals(floors.size(), 0.0);
    for (auto _ : state) {
        const double t = seconds_of(operation);
        total += t;
        // Under UseManualTime this is the time that counts, so the floors can run in the same loop
        // without entering the figure. Each benchmark calling this function therefore has to be
        // registered with UseManualTime.
        state.SetIterationTime(t);
        // Running the floors in the same iteration lets a slow spell of the disk weigh on both
        // sides of the ratio.
        for (size_t k = 0; k < floors.size(); ++k) floor_totals[k] += seconds_of(floors[k].second);
    }
    // A total of 0.030 s over a floor total of 0.010 s gives 3; a floor total of zero gives 0
    // instead of a division by zero.
    for (size_t k = 0; k < floors.size(); ++k)
        state.counters[floors[k].first] = floor_totals[k] > 0 ? total / floor_totals[k] : 0;
}

void BM_SaveGame(benchmark::State& state)
{
    save_set_setup setup;
    // The plain files lie beside the data folder, so the floors do not write over the saved set.
    const std::vector<plain_file> files = {
        {"plain.unit", units, unit_file_bytes},
        {"plain.structure", structures, structure_file_bytes},
        {"plain.descriptor", descriptors, descriptor_file_bytes},
    };
    run_with_floors(state, [] { save_game("bench"); },
                    {{"vs_plain_write", [&] { for (const plain_file& f : files) plain_write(f, false); }},
                     {"vs_write_and_flush", [&] { for (const plain_file& f : files) plain_write(f, true); }},
                     {"vs_write_flush_folder", [&] {
                          for (const plain_file& f : files) plain_write(f, true);
                          flush_folder(".");
                      }}});
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * save_set_bytes));
}
BENCHMARK(BM_SaveGame)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_LoadGame(benchmark::State& state)
{
    save_set_setup setup;
    // Saves once outside the timing, so that the load and its floor both have files to read. The
    // paths listed below have to match the names this save produces.
    save_game("bench");
    // The floor reads into these copies and leaves the world tables alone.
    std::vector<uint8_t> unit_copy(unit_file_bytes), structure_copy(structure_file_bytes),
        descriptor_copy(descriptor_file_bytes);
    const std::vector<plain_file> files = {
        {"data/game.bench.dat.unit", unit_copy.data(), unit_file_bytes},
        {"data/game.bench.dat.structure", structure_copy.data(), structure_file_bytes},
        {"data/game.bench.dat.descriptor", descriptor_copy.data(), descriptor_file_bytes},
    };
    run_with_floors(state,
                    [] {
                        load_game("bench");
                        benchmark::ClobberMemory();
                    },
                    {{"vs_plain_read", [&] { for (const plain_file& f : files) plain_read(f); }}});
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * save_set_bytes));
}
BENCHMARK(BM_LoadGame)->Unit(benchmark::kMillisecond)->UseManualTime();

// The set lock a save or load takes and drops: beside it the plain system calls
// of a lock, on a lock file already open, and the same with its open and close.
void BM_SetLock(benchmark::State& state)
{
    save_set_setup setup;
    // The lock looks at the unit file's access each time.
    save_game("bench");
    set_lock lock;
    const int open_lock = ::open("data/game.bench.dat.lock", O_RDWR | O_CLOEXEC);
    run_with_floors(state,
                    [&] {
                        os_lock_set(&lock, ".\\data\\game.bench.dat.lock", ".\\data\\game.bench.dat.unit", false);
                        os_unlock_set(&lock);
                    },
                    {{"vs_flock", [&] {
                          ::flock(open_lock, LOCK_SH | LOCK_NB);
                          ::flock(open_lock, LOCK_UN);
                      }},
                     {"vs_open_flock_close", [&] {
                          const int fd = ::open("data/game.bench.dat.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
                          ::flock(fd, LOCK_SH | LOCK_NB);
                          ::close(fd);
                      }}});
    ::close(open_lock);
}
BENCHMARK(BM_SetLock)->Unit(benchmark::kMicrosecond)->UseManualTime();

void BM_SaveRaceMap(benchmark::State& state)
{
    save_set_setup setup;
    std::vector<uint8_t> map_bytes(track_bytes, track_off);
    uint8_t* kept = track_map;
    // The global borrows the vector's memory for the run and gets its old pointer back before the
    // vector is destroyed.
    track_map = map_bytes.data();
    const plain_file plain = {"plain.map", track_map, track_bytes};
    run_with_floors(state, [] { save_race_map(".\\data\\race1.map"); },
                    {{"vs_plain_write", [&] { plain_write(plain, false); }},
                     {"vs_write_and_flush", [&] { plain_write(plain, true); }}});
    track_map = kept;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * track_bytes);
}
// The two floors alone write 200,000,000 bytes an iteration, 1.6 GB over the eight, so the count
// is fixed.
BENCHMARK(BM_SaveRaceMap)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

}  // namespace
}  // namespace wyrmhold
