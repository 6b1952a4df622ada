// The view state the race and the role-playing library share: the view
// origin, the layer shown, and the storage of the 10000 x 10000 track map
// (the race's track, and the land generator's height map).
#pragma once

#include <cstdint>

namespace wyrmhold {

inline constexpr int32_t track_side = 10000;
inline constexpr uint32_t track_bytes = 100000000;
inline constexpr uint8_t track_off = 1;   // off the track; every other value is track

extern int32_t map_sx, map_sy;   // view origin: the track cell at the top-left logical pixel
extern int32_t current_layer;    // the map layer the role-playing library shows and edits
extern uint8_t* track_map;       // cell (x, y) at y * 10000 + x, row 0 at the top

// Allocates track_map with every cell off the track; keeps the map that
// reserve_track_map made.
void alloc_track_map();
// track_map on huge pages, set off the track later by the parts of
// clear_track_map_part; false (nothing kept) when the memory is not there
// or the map is already made.
bool reserve_track_map();
inline constexpr uint32_t track_clear_parts = 48;   // 2 MB each, the last one short
void clear_track_map_part(uint32_t part);
// Releases track_map however it was made; the pointer keeps its value.
void release_track_map();

}  // namespace wyrmhold
