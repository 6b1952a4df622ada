// Laps, ghost laps and resets: the lap records of the last five laps, the
// start marker, the lap square around (2400, 2400) and the difficulty's reset rule.
#pragma once

#include <cstdint>

namespace wyrmhold {

inline constexpr int lap_slots = 20;
inline constexpr int32_t lap_length = 1000000;
inline constexpr int lap_driven_slot = 1;     // the lap being driven
inline constexpr int ghost_first_slot = 2;    // the most recent finished lap
inline constexpr int ghost_last_slot = 6;     // the oldest of the five
inline constexpr float lap_start_x = 111.0f, lap_start_y = 111.0f, lap_start_angle = 180.0f;

inline constexpr float car_start_x = 2400.0f, car_start_y = 2480.0f, car_start_angle = 180.0f;
inline constexpr int32_t no_best_lap = 999999;
// Past this many cycles a running lap is abandoned, so recorded indexes stay below lap_length.
inline constexpr int32_t lap_cycle_limit = 990000;
// A lap shorter than this many cycles does not end in the square.
inline constexpr int32_t lap_min_cycles = 300;
// The lap square: strictly inside (2392, 2408) on both axes.
inline constexpr float lap_square_low = 2392.0f, lap_square_high = 2408.0f;
inline constexpr int32_t start_marker_id = 30;
inline constexpr int32_t start_marker_centre = 2400, start_marker_half = 8;

extern float** lap_x;      // 20 slots of 1,000,000 floats: slot 1 the lap driven, 2 to 6 the last five
extern float** lap_y;
extern float** lap_angle;
extern int32_t ghost_colour[lap_slots][3];   // r, g, b of the ghost of each slot

// Allocates the 60 float arrays of the lap records and clears them; keeps
// the records that reserve_lap_records made.
void alloc_lap_records();
// The lap records in one block on huge pages, cleared later by the parts of
// clear_lap_records_part; false (nothing kept) when the memory is not
// there or the block is already made.
bool reserve_lap_records();
inline constexpr uint32_t lap_clear_parts = 115;   // 2 MB of the block each
void clear_lap_records_part(uint32_t part);
// Releases the lap records however they were made (the program never does).
void release_lap_records();
// The ghost colours of slots 2 to 6: red, blue, green, yellow, cyan.
void set_ghost_colours();
// Car 1 back to the start (2400, 2480), heading 180; car_best unchanged.
void reset_car();
// Every entry of all 20 slots to 111.0, 111.0 and 180.0.
void clear_lap_records();

// Frame steps of the race frame, in the order it calls them.
// Records car 1 at its cycle in slot 1 while a lap runs (before the car moves).
void record_lap_sample();
// The difficulty's reset rule for a frame with that many probes off the track.
void apply_reset_rule(int32_t hits);
// The start marker sprite around (2400, 2400).
void draw_start_marker();
// Starts a lap in the square, or ends one longer than 300 cycles and shifts the slots.
void run_lap_test();
// Moves the five finished laps down one slot and copies the driven lap into slot 2.
void shift_lap_slots();
// The cars of slots 2 to 6 at the current cycle, in their colours.
void draw_ghost_laps();

}  // namespace wyrmhold
