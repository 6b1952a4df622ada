// Copying the room in room_grid into one layer of the map: plain stamps, and
// the cavern's carve that takes a room back when it touches too much floor.
#pragma once

#include <cstdint>

namespace wyrmhold {

// Inputs set by the dungeon generator before a call.
extern int32_t room_x, room_y;   // map cell of room_grid row 0, column 0
extern int32_t gen_layer;        // the layer being generated; 0 until the first layer
extern float contact_ratio;      // floor contact allowed by try_carve_room; 3.5 at start

inline constexpr float contact_ratio_start = 3.5f;

// Counts of the last try_carve_room, over the room's box and the ring around it.
extern int32_t carve_floors_seen;   // cells holding floor before the room was written
extern int32_t carve_walls_seen;    // cells holding wall before the room was written

// Grid floor to map floor (60), grid pillar to pillar (160); cells outside the map skipped.
void stamp_room();
// As stamp_room, with red pillars (163).
void stamp_room_red();
// Writes the room; takes it back (box cells of the shape to wall) and returns 1 when its
// ring holds too much floor or the area shows a diagonal junction; else returns 0.
int32_t try_carve_room();

}  // namespace wyrmhold
