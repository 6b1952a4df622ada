#include "race/laps.h"

namespace wyrmhold {

float** lap_x = nullptr;
float** lap_y = nullptr;
float** lap_angle = nullptr;
int32_t ghost_colour[lap_slots][3];

void reset_car() {}
void clear_lap_records() {}

}  // namespace wyrmhold
