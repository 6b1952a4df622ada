// Laps, ghost laps and resets: the lap records of the last five laps, the
// start marker, the lap square around (2400, 2400) and the difficulty's reset rule.
#pragma once

#include <cstdint>

namespace wyrmhold {

inline constexpr int lap_slots = 20;
inline constexpr int32_t lap_length = 1000000;

extern float** lap_x;      // 20 slots of 1,000,000 floats: slot 1 the lap driven, 2 to 6 the last five
extern float** lap_y;
extern float** lap_angle;
extern int32_t ghost_colour[lap_slots][3];   // r, g, b of the ghost of each slot

// Car 1 back to the start (2400, 2480), heading 180; car_best unchanged.
void reset_car();
// Every entry of all 20 slots to 111.0, 111.0 and 180.0.
void clear_lap_records();

}  // namespace wyrmhold
