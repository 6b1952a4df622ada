// One race frame on the shipped track with the car moving, a track switch,
// clearing the lap records and a lap end, each beside the plain memset or
// memcpy of the bytes it writes.
#include "base/input.h"
#include "base/rand.h"
#include "base/view.h"
#include "platform/headless.h"
#include "race/hud.h"
#include "race/keys.h"
#include "race/laps.h"
#include "race/race.h"
#include "race/track.h"
#include "render/screen.h"
#include "shell/globals.h"
#include "shell/window.h"
#include "tools/circuits.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace wyrmhold {
namespace {

namespace fs = std::filesystem;

constexpr size_t frame_bytes = framebuffer_bytes + size_t{tag_count} * sizeof(uint32_t);
constexpr size_t lap_record_bytes = size_t{lap_slots} * 3 * lap_length * sizeof(float);
constexpr size_t slot_shift_bytes = size_t{3} * lap_length * sizeof(float);

// The start-up buffers and the shipped data in a temporary working directory,
// for the whole run of the benchmarks.
class race_fixture {
public:
    race_fixture()
    {
        previous_ = fs::current_path();
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("wyrmhold-bench-" + std::to_string(rd()));
        fs::create_directories(dir_ / "data");
        fs::current_path(dir_);
        headless_reset();
        create_game_window();
        alloc_globals();
        make_shipped_data();
        load_race_map(".\\data\\race1.map");
    }
    ~race_fixture()
    {
        fs::current_path(previous_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

private:
    fs::path dir_, previous_;
};

race_fixture& fixture()
{
    static race_fixture f;
    return f;
}

std::unique_ptr<uint8_t[]> touched_bytes(size_t count)
{
    std::unique_ptr<uint8_t[]> p(new uint8_t[count]);
    std::memset(p.get(), 1, count);
    return p;
}

// The car in first gear up the start straight, the throttle held; the
// difficulty's rule sends it back to the start when it leaves the road.
void BM_RaceFrame(benchmark::State& state)
{
    fixture();
    srand(1);
    reset_car();
    car_gear[player_car] = 1;
    car_speed[player_car] = 0.5f;
    keys[vk_up] = 1;
    for (auto _ : state) {
        run_race_frame();
        benchmark::DoNotOptimize(framebuffer);
    }
    keys[vk_up] = 0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frame_bytes));
}
BENCHMARK(BM_RaceFrame)->Unit(benchmark::kMicrosecond);

// The floor of a frame: the bytes of the framebuffer and the tag buffer, set once.
void BM_RaceFrameFloorMemset(benchmark::State& state)
{
    auto p = touched_bytes(frame_bytes);
    for (auto _ : state) {
        std::memset(p.get(), 0, frame_bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frame_bytes));
}
BENCHMARK(BM_RaceFrameFloorMemset)->Unit(benchmark::kMicrosecond);

// The view alone, fast and plain.
void BM_TrackView(benchmark::State& state)
{
    fixture();
    map_sx = 2240;
    map_sy = 2360;
    for (auto _ : state) {
        draw_track_view();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TrackView)->Unit(benchmark::kMicrosecond);

void BM_TrackViewPlain(benchmark::State& state)
{
    fixture();
    map_sx = 2240;
    map_sy = 2360;
    for (auto _ : state) {
        draw_track_view_plain();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TrackViewPlain)->Unit(benchmark::kMicrosecond);

// ']' held at track 1: race 1 read again (100,000,000 bytes) and the race reset.
void BM_TrackSwitch(benchmark::State& state)
{
    fixture();
    for (auto _ : state) {
        race_track = 1;
        switch_race_track();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TrackSwitch)->Unit(benchmark::kMillisecond);

// 60 arrays of 1,000,000 floats, allocated one by one as the lap records are.
struct lap_like_arrays {
    lap_like_arrays()
    {
        for (auto& a : arrays) {
            a.reset(new float[lap_length]);
            std::memset(a.get(), 1, sizeof(float) * lap_length);
        }
    }
    void memset_all()
    {
        for (auto& a : arrays) std::memset(a.get(), 0, sizeof(float) * lap_length);
    }
    std::unique_ptr<float[]> arrays[lap_slots * 3];
};

// Its floor: a copy of the track's bytes and a memset of the lap records' bytes.
void BM_TrackSwitchFloor(benchmark::State& state)
{
    auto from = touched_bytes(track_bytes);
    auto to = touched_bytes(track_bytes);
    lap_like_arrays laps;
    for (auto _ : state) {
        std::memcpy(to.get(), from.get(), track_bytes);
        laps.memset_all();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TrackSwitchFloor)->Unit(benchmark::kMillisecond);

void BM_ClearLapRecords(benchmark::State& state)
{
    fixture();
    for (auto _ : state) {
        clear_lap_records();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(lap_record_bytes));
}
BENCHMARK(BM_ClearLapRecords)->Unit(benchmark::kMillisecond);

// The floor: memset of the same 60 arrays.
void BM_ClearLapRecordsFloorMemset(benchmark::State& state)
{
    lap_like_arrays laps;
    for (auto _ : state) {
        laps.memset_all();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(lap_record_bytes));
}
BENCHMARK(BM_ClearLapRecordsFloorMemset)->Unit(benchmark::kMillisecond);

// And one memset of as many contiguous bytes, for comparison.
void BM_ClearLapRecordsFloorContiguous(benchmark::State& state)
{
    auto laps = touched_bytes(lap_record_bytes);
    for (auto _ : state) {
        std::memset(laps.get(), 0, lap_record_bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(lap_record_bytes));
}
BENCHMARK(BM_ClearLapRecordsFloorContiguous)->Unit(benchmark::kMillisecond);

// A lap ending in the square: result, best lap and the slot shift.
void BM_LapEnd(benchmark::State& state)
{
    fixture();
    car_x[player_car] = 2400.0f;
    car_y[player_car] = 2400.0f;
    for (auto _ : state) {
        car_cycle[player_car] = 1500;
        run_lap_test();
        benchmark::ClobberMemory();
    }
    reset_car();
}
BENCHMARK(BM_LapEnd)->Unit(benchmark::kMicrosecond);

// Its floor: one copy of the driven lap's three arrays, the bytes the shift moves,
// into the five ghost slots' arrays in turn as the shift does.
void BM_LapEndFloorMemcpy(benchmark::State& state)
{
    constexpr size_t array_bytes = size_t{lap_length} * sizeof(float);
    auto from = touched_bytes(3 * array_bytes);
    auto to = touched_bytes(5 * 3 * array_bytes);
    int turn = 0;
    for (auto _ : state) {
        std::memcpy(to.get() + turn * 3 * array_bytes, from.get(), 3 * array_bytes);
        turn = (turn + 1) % 5;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LapEndFloorMemcpy)->Unit(benchmark::kMicrosecond);

// The race map read alone, for the share of the track switch that is the file.
void BM_LoadRaceMap(benchmark::State& state)
{
    fixture();
    for (auto _ : state) {
        load_race_map(".\\data\\race1.map");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LoadRaceMap)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wyrmhold
