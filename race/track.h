// The race map files that hold the track map (base/view.h): the raw
// 100,000,000 bytes, no header, value 1 off the track.
#pragma once

#include "platform/platform.h"

#include <cstdint>

namespace wyrmhold {

// Reads a race map file into track_map (a missing file is created empty; the track stays).
void load_race_map(const char* file_name);
// Replaces a race map file with track_map; a longer older file keeps its tail unless
// it is dropped. False (said on stderr) when the old file had to stay.
bool save_race_map(const char* file_name, old_tail tail = old_tail::kept);
// Writes 0 or 1 into one cell, the position clamped to 0 .. 9999; other values write nothing.
void set_track_cell(int32_t x, int32_t y, uint8_t value);

}  // namespace wyrmhold
