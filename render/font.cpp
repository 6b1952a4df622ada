/*
 * Defines the state that text drawing shares: the buffer pointer and the glyph tables start null,
 * the three counters at zero.
 */
#include "render/font.h"

namespace wyrmhold {

char* text_buffer = nullptr;
const char* font_small[128] = {};
const char* font_large[256] = {};
int32_t text_pen_x = 0, text_index = 0, text_advance = 0;

void draw_text(int32_t, int32_t, int32_t, int32_t, int32_t) {}
void draw_text_tagged(int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) {}
void draw_text_large(int32_t, int32_t, int32_t, int32_t, int32_t) {}

}  // namespace wyrmhold
