// Lines, circles, rectangles, the info box, tile corners and rectangle fills,
// all in logical pixels.
#pragma once

#include <cstdint>

namespace wyrmhold {

inline constexpr int info_line_count = 100;
inline constexpr int info_line_size = 100;

extern char** info_lines;              // 100 lines of up to 99 characters, empty at start
// Shared working globals; no user of one may run inside a loop of another.
extern int32_t rect_x, rect_y;         // loop counters of fill_rect and other scans
extern int32_t rect_i, rect_j;         // column and row offsets of dim_rect and grey_rect
extern uint32_t read_r, read_g, read_b;   // the colour read back by dim_rect and grey_rect

// Allocates the info lines, each the empty text.
void alloc_info_lines();
// Line from (x0, y0) to (x1, y1), both ends included.
void draw_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t r, uint8_t g, uint8_t b);
// The same points, each blended half and half.
void draw_line_blend(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t r, uint8_t g, uint8_t b);
// A filled disc when filled is 1, otherwise an outline of points.
void draw_circle(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g, uint8_t b, uint8_t filled);
// The outline of the rectangle with corners (x0, y0) and (x1, y1).
void draw_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t r, uint8_t g, uint8_t b);
// A white frame and the first four info_lines in blue.
void draw_info_box(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// White corner marks of the 16 x 16 tile at (x, y).
void draw_tile_corners(int32_t x, int32_t y);
// Every logical pixel of x0..x1, y0..y1 to a third of its colour.
void dim_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Every logical pixel of x0+1..x1, y0+1..y1 to its grey value.
void grey_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Columns x0 to x1 - 1 of the rows y0 to y1.
void fill_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t r, uint8_t g, uint8_t b);

}  // namespace wyrmhold
