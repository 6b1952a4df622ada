/*
 * Keeps the picture in memory as packed colour bytes and hands it to OpenGL in one piece. Drawers
 * write through the header's inline functions or the tagged and blended plots here; the blend
 * reads the old colour back before it writes. Tags lie beside the picture but are stored top-down,
 * without the row flip of the colour bytes. The buffers must be allocated before anything is
 * drawn, read or cleared.
 */
#include "render/screen.h"

#include "base/input.h"
#include "base/memory.h"
#include "platform/platform.h"

#include <cstring>

namespace wyrmhold {

int32_t screen_width = 640;
int32_t screen_height = 480;
uint8_t* framebuffer = nullptr;
uint32_t* tag_buffer = nullptr;

void alloc_screen_buffers()
{
    framebuffer = alloc_zeroed<uint8_t>(framebuffer_bytes, "framebuffer");
    tag_buffer = alloc_zeroed<uint32_t>(tag_count, "tag_buffer");
}

void clear_screen()
{
    os_gl_clear(gl_colour_buffer_bit | gl_depth_buffer_bit);
    // The buffers are allocated from fixed 640 x 480 constants but cleared by the current size, so
    // the size must not exceed those.
    std::memset(framebuffer, 0, static_cast<size_t>(screen_width) * screen_height * 3);
    std::memset(tag_buffer, 0, static_cast<size_t>(screen_width) * screen_height * sizeof(uint32_t));
}

void present_screen()
{
    os_gl_draw_pixels(screen_width, screen_height, gl_rgb, gl_unsigned_byte, framebuffer);
    os_swap_buffers(device_context);
}

namespace {

// The byte of a physical pixel after the readers' clamp to 0 .. size - 2.
uint32_t read_component(int32_t x, int32_t y, int c)
{
    if (x > screen_width - 2) x = screen_width - 2;
    if (x < 0) x = 0;
    if (y > screen_height - 2) y = screen_height - 2;
    if (y < 0) y = 0;
    // At 640 x 480, (0, 0) starts at byte (479 * 640 + 0) * 3 = 919680, the first pixel of the
    // last stored row.
    return framebuffer[(static_cast<uint32_t>(screen_height - 1 - y) * screen_width + x) * 3 + c];
}

}  // namespace

uint32_t read_pixel_red(int32_t x, int32_t y) { return read_component(x, y, 0); }
uint32_t read_pixel_green(int32_t x, int32_t y) { return read_component(x, y, 1); }
uint32_t read_pixel_blue(int32_t x, int32_t y) { return read_component(x, y, 2); }

void put_tag(int32_t x, int32_t y, uint32_t tag)
{
    if (x < 0 || x > screen_width - 1 || y < 0 || y > screen_height - 1) return;
    tag_buffer[screen_width * y + x] = tag;
}

void put_tag_alias(int32_t x, int32_t y, uint32_t tag)
{
    if (x < 0 || x > screen_width - 1 || y < 0 || y > screen_height - 1) return;
    put_tag(x, y, tag);
}

void plot_2x2_tagged(int32_t x, int32_t y, int32_t r, int32_t g, int32_t b, uint32_t tag)
{
    if (x > screen_width - 1 || y > screen_height - 1) return;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    plot_2x2(x, y, r, g, b);
    // One tag serves the four physical pixels, at the unscaled logical position: (5, 2) sets index
    // 640 * 2 + 5 = 1285.
    put_tag(x, y, tag);
}

void plot_2x2_blend(int32_t x, int32_t y, int32_t r, int32_t g, int32_t b)
{
    if (x > screen_width - 2) x = screen_width - 2;
    if (y > screen_height - 2) y = screen_height - 2;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    // The top-left physical pixel stands for all four, since plot_2x2 sets them alike. Halves
    // round down: 255 over 100 gives 355 / 2 = 177.
    int32_t old_r = static_cast<int32_t>(read_pixel_red(2 * x, 2 * y));
    int32_t old_g = static_cast<int32_t>(read_pixel_green(2 * x, 2 * y));
    int32_t old_b = static_cast<int32_t>(read_pixel_blue(2 * x, 2 * y));
    plot_2x2(x, y, (r + old_r) / 2, (g + old_g) / 2, (b + old_b) / 2);
}

}  // namespace wyrmhold
