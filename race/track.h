// The track map of the race (10000 x 10000 cells, value 1 off the track) and
// the race map files that hold it: the raw 100,000,000 bytes, no header.
#pragma once

#include <cstdint>

namespace wyrmhold {

inline constexpr int32_t track_side = 10000;
inline constexpr uint32_t track_bytes = 100000000;
inline constexpr uint8_t track_off = 1;   // off the track; every other value is track

extern uint8_t* track_map;   // cell (x, y) at y * 10000 + x, row 0 at the top

// Reads a race map file into track_map (a missing file is created empty; the track stays).
void load_race_map(const char* file_name);
// Writes track_map to a race map file (no truncation of a longer older file).
void save_race_map(const char* file_name);
// Writes 0 or 1 into one cell, the position clamped to 0 .. 9999; other values write nothing.
void set_track_cell(int32_t x, int32_t y, uint8_t value);

}  // namespace wyrmhold
