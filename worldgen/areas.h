// Tests, fills, lines and outlines over rectangles of one map layer, given by two
// inclusive corners and scanned row by row with rect_x and rect_y.
#pragma once

#include <cstdint>

namespace wyrmhold {

// The door cell of the running dungeon generation, read by verify_map_area.
extern int32_t door_x, door_y;

// 0 when every cell is in the map and holds value; 1 at the first that is not.
int32_t map_area_differs(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t layer, int32_t value);
// 1 and nothing written unless every cell is in the map and empty; else fills with value, 0.
int32_t fill_map_area_if_free(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t layer, uint8_t value);
// Writes value into every cell of the rectangle that lies in the map.
void fill_map_area(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t layer, uint8_t value);
// The line from (x1, y1) to (x2, y2), both ends included; no bounds test.
void paint_map_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t layer, uint8_t value);
// The four sides: top, left, right, bottom; no bounds test.
void paint_map_rect_outline(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t layer, uint8_t value);
// 1 when the 2 x 2 block at (x, y) pairs walls and floors only across its diagonals; no bounds test.
int32_t is_diagonal_junction(int32_t x, int32_t y, int32_t layer);
// 1 at the first cell of the rectangle that starts a diagonal junction lying wholly in the map.
int32_t map_area_has_diagonal_junction(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t layer);
// map_area_differs with a line in gen_log; on success marks and unmarks map_b and moves the view.
int32_t verify_map_area(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t layer, int32_t value);

}  // namespace wyrmhold
