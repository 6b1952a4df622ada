// Track painting brushes, all writing through set_track_cell, and the track editor.
#pragma once

#include <cstdint>

namespace wyrmhold {

extern int32_t track_brush;   // the value the line brush writes (low byte); 1 at start

// Paints track_brush along a line; the colour is accepted and not used.
void paint_track_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t r, uint8_t g, uint8_t b);
// A filled disc of 1,798 horizontal lines when enable is 1.
void paint_track_disc(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g, uint8_t b, uint8_t enable);
// Columns x0 to x1 - 1 of the rows y0 to y1.
void fill_track_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t value);
// The track editor's frame step: paints with the disc under the mouse (behind a build-time switch).
void run_track_editor();

}  // namespace wyrmhold
