// The two bitmap fonts and the three text drawers. A caller formats into
// text_buffer first, then calls one drawer with a position and a colour.
// A character without a glyph in the font used (a control code, "`", "{", "|",
// "}", "~" in the small font, any code from 127 up) draws nothing and advances
// like a space.
#pragma once

#include <cstdint>

namespace wyrmhold {

inline constexpr int text_buffer_size = 110;

extern char* text_buffer;              // the text of the next drawing call, at most 109 characters
extern const char* font_small[128];    // 88-character glyphs: width digit, then rows 1 to 9 of 8 (32 to 95, 97 to 122)
extern const char* font_large[256];    // 130-character glyphs: rows 1 to 12 of 10, 8 columns drawn (32 to 126)
extern int32_t text_pen_x;             // where the next glyph starts
extern int32_t text_index;             // the character being drawn
extern int32_t text_advance;           // the advance of the current glyph

// Allocates text_buffer, zeroed.
void alloc_text_buffer();
// text_buffer in the small font, glyph row 1 at y + 1.
void draw_text(int32_t x, int32_t y, int32_t r, int32_t g, int32_t b);
// The same two rows higher, every scanned cell of each glyph box tagged.
void draw_text_tagged(int32_t x, int32_t y, int32_t r, int32_t g, int32_t b, uint32_t tag);
// text_buffer in the large font, 8 logical pixels a character.
void draw_text_large(int32_t x, int32_t y, int32_t r, int32_t g, int32_t b);

}  // namespace wyrmhold
