#include "race/brushes.h"

namespace wyrmhold {

int32_t track_brush = 1;

void paint_track_line(int32_t, int32_t, int32_t, int32_t, uint8_t, uint8_t, uint8_t) {}
void paint_track_disc(int32_t, int32_t, int32_t, uint8_t, uint8_t, uint8_t, uint8_t) {}
void fill_track_rect(int32_t, int32_t, int32_t, int32_t, uint8_t) {}
void run_track_editor() {}

}  // namespace wyrmhold
