/*
 * Times laps and keeps the position and heading of each lap cycle, so that the last five laps can
 * be replayed as ghosts. record_lap_sample writes slot 1 at index car_cycle, run_lap_test closes
 * the lap and shifts it into slots 2 to 6, and draw_ghost_laps reads those slots at the same
 * index. The records must be allocated and cleared first, either as separate arrays or as one
 * block; lap_block tells the two apart and decides how they are released.
 */
#include "race/laps.h"

#include "base/memory.h"
#include "base/rand.h"
#include "base/view.h"
#include "race/keys.h"
#include "race/race.h"
#include "render/bitmap.h"
#include "render/screen.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wyrmhold {

float** lap_x = nullptr;
float** lap_y = nullptr;
float** lap_angle = nullptr;
int32_t ghost_colour[lap_slots][3];

// Setting car_cycle to 0 ends the running lap without a result. The start lies outside the lap
// square: heading 180 moves the car towards smaller y, so it has to drive from 2480 to below 2408
// before a lap begins.
void reset_car()
{
    car_x[player_car] = car_start_x;
    car_y[player_car] = car_start_y;
    car_angle[player_car] = car_start_angle;
    car_speed[player_car] = 0.0f;
    car_idle_frames[player_car] = 0;
    turn_count[player_car] = 0;
    car_cycle[player_car] = 0;
    car_last[player_car] = 0;
    car_gear[player_car] = 0;
    car_penalty[player_car] = 0.0f;
}

namespace {

// 240 MB that nothing reads back soon: streaming stores skip the cache and the
// reads a plain fill would make first.
void fill_floats(float* p, size_t count, float value)
{
#if defined(__SSE2__)
    // Streaming stores need a 16-byte aligned address, so up to three floats are written singly
    // first.
    while (count > 0 && (reinterpret_cast<uintptr_t>(p) & 15) != 0) {
        *p++ = value;
        --count;
    }
    const __m128 v = _mm_set1_ps(value);
    size_t blocks = count / 4;
    for (size_t i = 0; i < blocks; ++i) _mm_stream_ps(p + 4 * i, v);
    p += 4 * blocks;
    count -= 4 * blocks;
    // Streaming stores are weakly ordered; the fence puts them before any store that follows, such
    // as a flag telling another thread that the fill is done.
    _mm_sfence();
#endif
    // Writes the up to three floats left after the blocks of four, or the whole range without
    // SSE2.
    std::fill_n(p, count, value);
}

}  // namespace

void clear_lap_records()
{
    for (int slot = 0; slot < lap_slots; ++slot) {
        fill_floats(lap_x[slot], lap_length, lap_start_x);
        fill_floats(lap_y[slot], lap_length, lap_start_y);
        fill_floats(lap_angle[slot], lap_length, lap_start_angle);
    }
}

namespace {

// The block of reserve_lap_records, null when the records are separate arrays.
float* lap_block = nullptr;
constexpr size_t lap_arrays = 3 * lap_slots;
constexpr size_t lap_block_floats = lap_arrays * lap_length;
constexpr size_t lap_part_floats = huge_page_bytes / sizeof(float);
// 60 arrays of 1,000,000 floats, cut into parts of 524,288 floats (2 MB), make 114.4 parts,
// rounded up to 115; the last one is short.
static_assert((lap_block_floats + lap_part_floats - 1) / lap_part_floats == lap_clear_parts);

}  // namespace

// All or nothing: the global pointers are set only once all four allocations have succeeded, so
// after a failure alloc_lap_records can still make separate arrays. The block is not filled here;
// parts 0 to 114 of clear_lap_records_part must run before the records are read.
bool reserve_lap_records()
{
    if (lap_block != nullptr) return false;
    float** xs = new (std::nothrow) float*[lap_slots];
    float** ys = new (std::nothrow) float*[lap_slots];
    float** angles = new (std::nothrow) float*[lap_slots];
    float* block = try_alloc_huge<float>(lap_block_floats);
    if (xs == nullptr || ys == nullptr || angles == nullptr || block == nullptr) {
        delete[] xs;
        delete[] ys;
        delete[] angles;
        release_huge(block);
        return false;
    }
    // Slot by slot, x, y and angle, as the separate arrays are made.
    for (int slot = 0; slot < lap_slots; ++slot) {
        // Array 3 * slot + axis, so the y array of slot 2 is array 7 and starts at float
        // 7,000,000. clear_lap_records_part depends on this layout.
        xs[slot] = block + (3 * slot + 0) * size_t{lap_length};
        ys[slot] = block + (3 * slot + 1) * size_t{lap_length};
        angles[slot] = block + (3 * slot + 2) * size_t{lap_length};
    }
    lap_x = xs;
    lap_y = ys;
    lap_angle = angles;
    lap_block = block;
    return true;
}

// Parts do not overlap, so their order is free. A part may span two arrays: part 1 covers floats
// 524,288 to 1,048,575, so 475,712 of them get the x value and the remaining 48,576 the y value.
// Shifting slots swaps pointers only within one axis, so array % 3 still names the right value
// afterwards.
void clear_lap_records_part(uint32_t part)
{
    constexpr float values[3] = {lap_start_x, lap_start_y, lap_start_angle};
    size_t begin = part * lap_part_floats, end = std::min(begin + lap_part_floats, lap_block_floats);
    while (begin < end) {
        size_t array = begin / lap_length;
        size_t stop = std::min(end, (array + 1) * lap_length);
        fill_floats(lap_block + begin, stop - begin, values[array % 3]);
        begin = stop;
    }
}

void release_lap_records()
{
    if (lap_x == nullptr) return;
    // Slot pointers into the block are not allocations of their own, so only the block is
    // released; separate arrays are deleted one by one. Rotation keeps each pointer in its table
    // exactly once.
    if (lap_block != nullptr) {
        release_huge(lap_block);
        lap_block = nullptr;
    } else {
        for (int slot = 0; slot < lap_slots; ++slot) {
            delete[] lap_x[slot];
            delete[] lap_y[slot];
            delete[] lap_angle[slot];
        }
    }
    delete[] lap_x;
    delete[] lap_y;
    delete[] lap_angle;
    lap_x = lap_y = lap_angle = nullptr;
}

void alloc_lap_records()
{
    // A reserved block is kept as it is, and its clearing is left to clear_lap_records_part.
    if (lap_block != nullptr) return;
    lap_x = alloc_array<float*>(lap_slots, "lap_x");
    lap_y = alloc_array<float*>(lap_slots, "lap_y");
    lap_angle = alloc_array<float*>(lap_slots, "lap_angle");
    for (int slot = 0; slot < lap_slots; ++slot) {
        lap_x[slot] = alloc_array<float>(lap_length, "lap records");
        lap_y[slot] = alloc_array<float>(lap_length, "lap records");
        lap_angle[slot] = alloc_array<float>(lap_length, "lap records");
    }
    clear_lap_records();
}

void set_ghost_colours()
{
    constexpr int32_t colours[5][3] = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 255, 0}, {0, 255, 255}};
    for (int slot = ghost_first_slot; slot <= ghost_last_slot; ++slot)
        for (int c = 0; c < 3; ++c) ghost_colour[slot][c] = colours[slot - ghost_first_slot][c];
}

// Cycle 0 means no lap is running, so index 0 keeps its cleared value. The limit in
// apply_reset_rule is tested after this step, so the highest index written is 990,001, still below
// lap_length.
void record_lap_sample()
{
    int32_t c = car_cycle[player_car];
    if (c <= 0) return;
    lap_x[lap_driven_slot][c] = car_x[player_car];
    lap_y[lap_driven_slot][c] = car_y[player_car];
    lap_angle[lap_driven_slot][c] = car_angle[player_car];
}

void apply_reset_rule(int32_t hits)
{
    if (hits == 0 && car_cycle[player_car] <= lap_cycle_limit) return;
    // The cycle limit comes first and holds at any difficulty, even with all wheels on the track.
    if (car_cycle[player_car] > lap_cycle_limit) {
        reset_car();
        return;
    }
    switch (race_difficulty) {
    case 3:
        if (hits >= 3) reset_car();
        break;
    case 2:
        // Drawn only in frames with a probe off the track: each such frame resets the car with a
        // chance of about 1 in 160, or 1 in 260 at difficulty 1.
        if (rand() % 160 == 1) reset_car();
        break;
    case 1:
        if (rand() % 260 == 1) reset_car();
        break;
    default:
        break;
    }
}

void draw_start_marker()
{
    // With the car at the start the view origin is (2240, 2360), which puts the marker at (152,
    // 32).
    draw_sprite_keyed_tagged(start_marker_centre - map_sx - start_marker_half,
                             start_marker_centre - map_sy - start_marker_half, start_marker_id, 0);
}

namespace {

// Every slot ends as the slot-by-slot copy would leave it; rotating the arrays
// moves 12 MB instead of 60 MB.
void shift_slots_of(float** slots)
{
    float* oldest = slots[ghost_last_slot];
    // Runs from the oldest slot down so that each pointer is read before it is overwritten; the
    // array dropped from slot 6 becomes slot 2.
    for (int s = ghost_last_slot; s > ghost_first_slot; --s) slots[s] = slots[s - 1];
    slots[ghost_first_slot] = oldest;
    // A copy and not a pointer swap, because slot 1 keeps its own array for the next lap.
    std::memcpy(oldest, slots[lap_driven_slot], sizeof(float) * lap_length);
}

bool is_in_lap_square(float x, float y)
{
    return lap_square_low < x && x < lap_square_high && lap_square_low < y && y < lap_square_high;
}

}  // namespace

// All three tables must shift together, or a slot would mix the positions and headings of
// different laps.
void shift_lap_slots()
{
    shift_slots_of(lap_x);
    shift_slots_of(lap_y);
    shift_slots_of(lap_angle);
}

// Inside the square, cycle 0 starts a lap, cycles 1 to 300 do nothing, so a car still leaving the
// square does not finish at once, and anything above ends the lap. The result adds one cycle per
// penalty point: 1,200 cycles with 35 points give 1,235, and lower is better.
void run_lap_test()
{
    if (!is_in_lap_square(car_x[player_car], car_y[player_car])) return;
    if (car_cycle[player_car] == 0) {
        car_cycle[player_car] = 1;
        car_penalty[player_car] = 0.0f;
    }
    if (car_cycle[player_car] > lap_min_cycles) {
        car_last[player_car] = static_cast<int32_t>(car_penalty[player_car]) + car_cycle[player_car];
        if (car_best[player_car] > car_last[player_car]) car_best[player_car] = car_last[player_car];
        car_cycle[player_car] = 0;
        shift_lap_slots();
    }
}

void draw_ghost_laps()
{
    // With no lap running this is index 0, where the cleared values place the ghosts at (111,
    // 111).
    int32_t c = car_cycle[player_car];
    for (int slot = ghost_first_slot; slot <= ghost_last_slot; ++slot) {
        float gx = lap_x[slot][c], gy = lap_y[slot][c];
        // Overwrites the offsets shared with the player's car, which run_race_frame sets anew
        // before it tests the probes.
        set_probe_offsets(lap_angle[slot][c]);
        for (int k = 0; k < car_points; ++k) {
            auto lx = static_cast<int32_t>((gx + probe_dx[k]) - static_cast<float>(map_sx));
            auto ly = static_cast<int32_t>((gy + probe_dy[k]) - static_cast<float>(map_sy));
            plot_2x2(lx, ly, ghost_colour[slot][0], ghost_colour[slot][1], ghost_colour[slot][2]);
        }
    }
}

}  // namespace wyrmhold
