// The framebuffer and its presentation, the logical 2 x 2 pixel, the tag
// buffer and the per-pixel primitives every drawer is built on.
// Physical pixel (x, y) starts at byte ((screen_height - 1 - y) * screen_width + x) * 3:
// rows are stored bottom-up, as glDrawPixels reads them.
#pragma once

#include <cstdint>

namespace wyrmhold {

extern int32_t screen_width;    // 640
extern int32_t screen_height;   // 480
extern uint8_t* framebuffer;    // screen_width * screen_height * 3 bytes, R, G, B
extern uint32_t* tag_buffer;    // screen_width * screen_height tags, index screen_width * y + x

inline constexpr int32_t logical_width = 320;
inline constexpr int32_t logical_height = 240;
inline constexpr uint32_t framebuffer_bytes = 640 * 480 * 3;
inline constexpr uint32_t tag_count = 640 * 480;

// Allocates the framebuffer and the tag buffer, zeroed.
void alloc_screen_buffers();
// glClear, then every framebuffer byte and every tag to 0.
void clear_screen();
// glDrawPixels of the whole framebuffer, then the buffer swap.
void present_screen();
// Writes r, g, b at one physical pixel inside the screen; nothing outside.
inline void put_pixel(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b);
// Sets the four physical pixels of one logical pixel; off-screen writes are dropped.
inline void plot_2x2(int32_t x, int32_t y, int32_t r, int32_t g, int32_t b);
// Colour bytes of a physical pixel, the position clamped to 0 .. size - 2.
uint32_t read_pixel_red(int32_t x, int32_t y);
uint32_t read_pixel_green(int32_t x, int32_t y);
uint32_t read_pixel_blue(int32_t x, int32_t y);
// Sets one tag inside 0 .. screen_width - 1, 0 .. screen_height - 1.
void put_tag(int32_t x, int32_t y, uint32_t tag);
// The same bounds test, then put_tag.
void put_tag_alias(int32_t x, int32_t y, uint32_t tag);
// plot_2x2 and put_tag, a negative coordinate moved to 0 first.
void plot_2x2_tagged(int32_t x, int32_t y, int32_t r, int32_t g, int32_t b, uint32_t tag);
// Mixes a colour half and half into one logical pixel (position clamped).
void plot_2x2_blend(int32_t x, int32_t y, int32_t r, int32_t g, int32_t b);

// ---------------------------------------------------------------- inline definitions

inline void put_pixel(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b)
{
    if (x < 0 || x > screen_width - 1 || y < 0 || y > screen_height - 1) return;
    uint8_t* p = framebuffer + (static_cast<uint32_t>(screen_height - 1 - y) * screen_width + x) * 3;
    p[0] = r;
    p[1] = g;
    p[2] = b;
}

inline void plot_2x2(int32_t x, int32_t y, int32_t r, int32_t g, int32_t b)
{
    if (x > screen_width - 2 || y > screen_height - 2 || x < 0 || y < 0) return;
    auto rr = static_cast<uint8_t>(r), gg = static_cast<uint8_t>(g), bb = static_cast<uint8_t>(b);
    put_pixel(2 * x, 2 * y, rr, gg, bb);
    put_pixel(2 * x + 1, 2 * y, rr, gg, bb);
    put_pixel(2 * x, 2 * y + 1, rr, gg, bb);
    put_pixel(2 * x + 1, 2 * y + 1, rr, gg, bb);
}

}  // namespace wyrmhold
