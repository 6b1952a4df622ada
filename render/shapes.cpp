#include "render/shapes.h"

namespace wyrmhold {

char** info_lines = nullptr;
int32_t rect_x = 0, rect_y = 0, rect_i = 0, rect_j = 0;
uint32_t read_r = 0, read_g = 0, read_b = 0;

void draw_line(int32_t, int32_t, int32_t, int32_t, uint8_t, uint8_t, uint8_t) {}
void draw_line_blend(int32_t, int32_t, int32_t, int32_t, uint8_t, uint8_t, uint8_t) {}
void draw_circle(int32_t, int32_t, int32_t, uint8_t, uint8_t, uint8_t, uint8_t) {}
void draw_rect(int32_t, int32_t, int32_t, int32_t, uint8_t, uint8_t, uint8_t) {}
void draw_info_box(int32_t, int32_t, int32_t, int32_t) {}
void draw_tile_corners(int32_t, int32_t) {}
void dim_rect(int32_t, int32_t, int32_t, int32_t) {}
void grey_rect(int32_t, int32_t, int32_t, int32_t) {}
void fill_rect(int32_t, int32_t, int32_t, int32_t, uint8_t, uint8_t, uint8_t) {}

}  // namespace wyrmhold
