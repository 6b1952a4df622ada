// The walk and follow orders' searches (begin and one step call) on open land,
// round walled-off targets, from a walled-in start and through a serpentine
// maze; beside each, the plain step that runs every round of its budget and a
// textbook binary-heap A* on the same cells. BM_PathSearch prints, measured in
// the same run: plain_per_this (the plain search's time over this one's),
// this_per_astar (this search's time over the A*'s) and this_per_begin (over
// the begin alone). The searches need a world of at least 257 x 257 cells; in
// a smaller build the benchmarks report that and skip.
#include "tests/support/reference_path_search.h"
#include "tests/support/world_tables.h"
#include "units/path_search.h"
#include "world/dimensions.h"
#include "world/map.h"
#include "world/records.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <queue>
#include <string>
#include <utility>
#include <vector>

namespace wyrmhold {
namespace {

constexpr int32_t walk_window = 256;
constexpr int32_t walk_rounds = 65536;
constexpr int32_t follow_window = 32;
constexpr int32_t follow_rounds = 1024;

void lay(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t code)
{
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) map[cell_index(x, y, 0)] = code;
}

struct scenario {
    void (*lay_out)();
    int32_t sx, sy, tx, ty, w, rounds;
};

void open_land()
{
    lay(0, 0, 300, 300, code_plain_land);
}

void walled_off_target()
{
    open_land();
    lay(198, 198, 202, 202, code_mountain);
    map[cell_index(200, 200, 0)] = code_plain_land;
}

void walled_in_start()
{
    open_land();
    lay(127, 127, 133, 133, code_mountain);
    lay(129, 129, 131, 131, code_plain_land);
}

// One-cell corridors on every other row of the window: about 32,000 cells end to end.
void maze()
{
    lay(0, 0, 260, 260, code_mountain);
    for (int32_t y = 1; y <= 253; y += 2) {
        lay(1, y, 254, y, code_plain_land);
        if (y < 253) {
            const int32_t x = ((y - 1) / 2) % 2 == 0 ? 254 : 1;
            map[cell_index(x, y + 1, 0)] = code_plain_land;
        }
    }
}

// The target 60 cells away, found by the chain of last pushes or not at all.
const scenario open_window{open_land, 130, 130, 190, 150, walk_window, walk_rounds};
const scenario open_window_unreachable{walled_off_target, 130, 130, 200, 200, walk_window, walk_rounds};
const scenario walled_in{walled_in_start, 130, 130, 200, 200, walk_window, walk_rounds};
const scenario serpentine{maze, 1, 1, 254, 253, walk_window, walk_rounds};
const scenario follow_unreachable{walled_off_target, 190, 190, 200, 200, follow_window, follow_rounds};

// A textbook A* over the search's window: a binary heap of (estimate, cell), g
// scores and closed marks cleared per search, the octile distance as estimate;
// the same cells, steps, step costs and corner rule as the search.
class astar_peer {
public:
    // True when the target is reached.
    bool run(const scenario& s)
    {
        const int32_t w = s.w;
        ox_ = std::clamp(s.sx - w / 2, 0, MAP_W - w - 1);
        oy_ = std::clamp(s.sy - w / 2, 0, MAP_H - w - 1);
        w_ = w;
        g_.assign(static_cast<size_t>(w) * w, infinity);
        closed_.assign(static_cast<size_t>(w) * w, 0);
        open_ = {};
        const int32_t start = index(s.sx, s.sy);
        const int32_t target = index(s.tx, s.ty);
        g_[start] = 0.0f;
        open_.push({estimate(s.sx, s.sy, s.tx, s.ty), start});
        while (!open_.empty()) {
            const int32_t cell = open_.top().second;
            open_.pop();
            if (closed_[cell] != 0) continue;
            closed_[cell] = 1;
            if (cell == target) return true;
            const int32_t x = ox_ + cell % w, y = oy_ + cell / w;
            for (const step& d : steps) {
                const int32_t nx = x + d.dx, ny = y + d.dy;
                if (nx - ox_ <= 0 || nx - ox_ >= w - 1 || ny - oy_ <= 0 || ny - oy_ >= w - 1) continue;
                const uint8_t code = map[cell_index(nx, ny, 0)];
                if (code == code_mountain || code == code_high_mountain || code == code_bush_forest) continue;
                const bool diagonal = d.dx != 0 && d.dy != 0;
                if (diagonal && (map[cell_index(nx, y, 0)] != code_plain_land ||
                                 map[cell_index(x, ny, 0)] != code_plain_land))
                    continue;
                const int32_t next = index(nx, ny);
                const float g = g_[cell] + (diagonal ? 1.4142f : 1.0f);
                if (closed_[next] != 0 || g >= g_[next]) continue;
                g_[next] = g;
                open_.push({g + estimate(nx, ny, s.tx, s.ty), next});
            }
        }
        return false;
    }

private:
    struct step { int32_t dx, dy; };
    static constexpr step steps[8] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
    static constexpr float infinity = 1e30f;

    int32_t index(int32_t x, int32_t y) const { return (y - oy_) * w_ + (x - ox_); }
    static float estimate(int32_t x, int32_t y, int32_t tx, int32_t ty)
    {
        const int32_t dx = std::abs(x - tx), dy = std::abs(y - ty);
        return static_cast<float>(std::max(dx, dy) - std::min(dx, dy)) + 1.4142f * static_cast<float>(std::min(dx, dy));
    }

    using entry = std::pair<float, int32_t>;
    int32_t ox_ = 0, oy_ = 0, w_ = 0;
    std::vector<float> g_;
    std::vector<uint8_t> closed_;
    std::priority_queue<entry, std::vector<entry>, std::greater<entry>> open_;
};

bool world_too_small(benchmark::State& state)
{
    if (MAP_W > walk_window && MAP_H > walk_window) return false;
    state.SkipWithError("the path search benchmarks need a world of at least 257 x 257 cells");
    return true;
}

// The search a unit tick makes: mode 1, one step call.
int32_t search(const scenario& s)
{
    begin_path_search(1, s.sx, s.sy, s.tx, s.ty, 0, s.w);
    return step_path_search(s.rounds);
}

int32_t plain_search(const scenario& s)
{
    begin_path_search(1, s.sx, s.sy, s.tx, s.ty, 0, s.w);
    return test::reference_step_path_search(s.rounds);
}

// Seconds per call, over at least three calls and a fiftieth of a second.
double seconds_per_call(const std::function<void()>& f)
{
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    int64_t calls = 0;
    double elapsed = 0.0;
    do {
        f();
        ++calls;
        elapsed = std::chrono::duration<double>(clock::now() - t0).count();
    } while (calls < 3 || elapsed < 0.02);
    return elapsed / static_cast<double>(calls);
}

struct scenario_scope {
    test::world_tables_scope world;
    explicit scenario_scope(const scenario& s)
    {
        std::memset(units, 0, sizeof(unit) * unit_count);
        s.lay_out();
    }
};

void BM_PathSearch(benchmark::State& state, const scenario& s)
{
    if (world_too_small(state)) return;
    scenario_scope scope(s);
    int64_t nodes = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(search(s));
        nodes += path_last + 1;
    }
    state.counters["nodes"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kAvgIterations);
    state.counters["found"] = path_found == path_reached;

    // The peers, timed in turns in this run; the best of three turns each.
    astar_peer peer;
    bool peer_found = false;
    double this_one = 1e9, plain = 1e9, astar = 1e9, begin = 1e9;
    for (int turn = 0; turn < 3; ++turn) {
        this_one = std::min(this_one, seconds_per_call([&] { benchmark::DoNotOptimize(search(s)); }));
        plain = std::min(plain, seconds_per_call([&] { benchmark::DoNotOptimize(plain_search(s)); }));
        astar = std::min(astar, seconds_per_call([&] { peer_found = peer.run(s); }));
        begin = std::min(begin, seconds_per_call([&] { begin_path_search(1, s.sx, s.sy, s.tx, s.ty, 0, s.w); }));
    }
    state.counters["plain_per_this"] = plain / this_one;
    state.counters["this_per_astar"] = this_one / astar;
    state.counters["this_per_begin"] = this_one / begin;
    state.counters["astar_found"] = peer_found;
}

void BM_PathSearchPlain(benchmark::State& state, const scenario& s)
{
    if (world_too_small(state)) return;
    scenario_scope scope(s);
    for (auto _ : state) benchmark::DoNotOptimize(plain_search(s));
    state.counters["found"] = path_found == path_reached;
}

void BM_PathSearchAStar(benchmark::State& state, const scenario& s)
{
    if (world_too_small(state)) return;
    scenario_scope scope(s);
    astar_peer peer;
    bool found = false;
    for (auto _ : state) benchmark::DoNotOptimize(found = peer.run(s));
    state.counters["found"] = found;
}

void BM_PathSearchBegin(benchmark::State& state, const scenario& s)
{
    if (world_too_small(state)) return;
    scenario_scope scope(s);
    for (auto _ : state) benchmark::DoNotOptimize(begin_path_search(1, s.sx, s.sy, s.tx, s.ty, 0, s.w));
}

// Each search beside its plain step and its A*, then the begins alone.
const bool registered = [] {
    const std::pair<const char*, const scenario*> searches[] = {
        {"OpenWindow", &open_window},      {"OpenWindowUnreachable", &open_window_unreachable},
        {"WalledIn", &walled_in},          {"FollowUnreachable", &follow_unreachable},
        {"Maze", &serpentine},
    };
    for (const auto& [name, s] : searches) {
        const std::string suffix = std::string("/") + name;
        benchmark::RegisterBenchmark(("BM_PathSearch" + suffix).c_str(), BM_PathSearch, *s)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_PathSearchPlain" + suffix).c_str(), BM_PathSearchPlain, *s)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_PathSearchAStar" + suffix).c_str(), BM_PathSearchAStar, *s)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("BM_PathSearchBegin/Walk", BM_PathSearchBegin, open_window)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_PathSearchBegin/Follow", BM_PathSearchBegin, follow_unreachable)
        ->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace
}  // namespace wyrmhold
