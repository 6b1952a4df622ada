/*
 * Draws shapes by reducing each one to logical pixels that go through plot_2x2 or its blending
 * form. Outlines and discs are built from draw_line, which shares one stepper with the blended
 * line, while the rectangle effects read a pixel back, change its colour and write it again.
 * Clipping is left to the pixel functions, so shapes may reach past the screen edge. The scan
 * counters and the colour read back are globals, so these scans must not be nested or run on two
 * threads.
 */
#include "render/shapes.h"

#include "render/font.h"
#include "render/line_walk.h"
#include "render/screen.h"
#include "base/memory.h"
#include "base/trig.h"

#include <cstdio>

namespace wyrmhold {

char** info_lines = nullptr;
int32_t rect_x = 0, rect_y = 0, rect_i = 0, rect_j = 0;
uint32_t read_r = 0, read_g = 0, read_b = 0;

void alloc_info_lines()
{
    // The outer array holds only pointers; each line is its own allocation, which free_globals
    // releases before the array.
    info_lines = alloc_array<char*>(info_line_count, "info_lines");
    for (int k = 0; k < info_line_count; ++k) {
        info_lines[k] = alloc_zeroed<char>(info_line_size, "info_lines");
        info_lines[k][0] = '\0';
    }
}

namespace {

inline constexpr int32_t info_box_lines = 4;
inline constexpr int32_t info_line_spacing = 6;

template <void (*plot)(int32_t, int32_t, int32_t, int32_t, int32_t)>
void step_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r, int32_t g, int32_t b)
{
    // walk_line leaves out the start point, so it is plotted here; a line of zero length is then
    // still one pixel. The walk moves along the longer axis on every step, so no point comes twice
    // and a blended line mixes each pixel once. From (0, 0) to (4, 2) it visits (1, 0), (2, 1),
    // (3, 1), (4, 2).
    plot(x0, y0, r, g, b);
    walk_line(x0, y0, x1, y1, [=](int32_t x, int32_t y) {
        plot(x, y, r, g, b);
        return false;
    });
}

void plot_opaque(int32_t x, int32_t y, int32_t r, int32_t g, int32_t b) { plot_2x2(x, y, r, g, b); }

void read_logical(int32_t x, int32_t y)
{
    read_r = read_pixel_red(2 * x, 2 * y);
    read_g = read_pixel_green(2 * x, 2 * y);
    read_b = read_pixel_blue(2 * x, 2 * y);
}

}  // namespace

void draw_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t r, uint8_t g, uint8_t b)
{
    step_line<plot_opaque>(x0, y0, x1, y1, r, g, b);
}

void draw_line_blend(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t r, uint8_t g, uint8_t b)
{
    step_line<plot_2x2_blend>(x0, y0, x1, y1, r, g, b);
}

void draw_circle(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g, uint8_t b, uint8_t filled)
{
    // Single precision throughout, as the tables hold it; the axis angles are never visited.
    const auto fr = static_cast<float>(radius);
    const auto fx = static_cast<float>(cx), fy = static_cast<float>(cy);
    if (filled == 1) {
        // Each angle gives two horizontal spans, one below and one above the centre. Many angles
        // land on the same row, which is harmless because the spans are opaque. At radius 240 a
        // tenth of a degree moves the edge by about 0.42 rows, so no row is skipped.
        for (int32_t t = 1; t <= 899; ++t) {
            const float dx = fr * sin_table[t * 100];
            const float dy = fr * cos_table[t * 100];
            // The sum is truncated, not the offset: with centre 100, radius 10 and 45 degrees, the
            // offset 7.07 gives left 92 and right 107.
            const auto left = static_cast<int32_t>(fx - dx), right = static_cast<int32_t>(fx + dx);
            const auto low = static_cast<int32_t>(fy + dy), high = static_cast<int32_t>(fy - dy);
            draw_line(left, low, right, low, r, g, b);
            draw_line(left, high, right, high, r, g, b);
        }
        return;
    }
    // Small circles in whole degrees, larger ones in tenths.
    const int32_t steps = radius > 50 ? 899 : 89;
    // The tables hold 1000 entries per degree. At radius 50 a whole degree moves a point by about
    // 0.87 pixels; at 60 it would be over one pixel and leave gaps, hence the finer step for large
    // circles.
    const int32_t index_step = radius > 50 ? 100 : 1000;
    for (int32_t t = 1; t <= steps; ++t) {
        // The offset is truncated before it is mirrored, so the four quadrants stay symmetric
        // about the centre.
        const auto dx = static_cast<int32_t>(fr * sin_table[t * index_step]);
        const auto dy = static_cast<int32_t>(fr * cos_table[t * index_step]);
        plot_2x2(cx + dx, cy + dy, r, g, b);
        plot_2x2(cx - dx, cy + dy, r, g, b);
        plot_2x2(cx + dx, cy - dy, r, g, b);
        plot_2x2(cx - dx, cy - dy, r, g, b);
    }
}

void draw_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t r, uint8_t g, uint8_t b)
{
    // Neighbouring sides share their corner pixel. Drawing it twice changes nothing with opaque
    // lines, but a blended version would mix the corners twice.
    draw_line(x0, y0, x1, y0, r, g, b);
    draw_line(x0, y0, x0, y1, r, g, b);
    draw_line(x1, y0, x1, y1, r, g, b);
    draw_line(x0, y1, x1, y1, r, g, b);
}

void draw_info_box(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    draw_rect(x0, y0, x1, y1, 255, 255, 255);
    for (int32_t k = 0; k < info_box_lines; ++k) {
        // draw_text takes no string, so each line passes through text_buffer and replaces what was
        // there. The "%s" format keeps a percent sign in the line as plain text.
        std::snprintf(text_buffer, text_buffer_size, "%s", info_lines[k]);
        draw_text(x0 + 3, y0 + 1 + info_line_spacing * k, 0, 0, 255);
    }
}

void draw_tile_corners(int32_t x, int32_t y)
{
    // Each corner gets an L of three pixels, turned inwards; the offsets 14 and 15 are the last
    // two of a 16-pixel side.
    plot_2x2(x, y, 255, 255, 255);
    plot_2x2(x + 1, y, 255, 255, 255);
    plot_2x2(x, y + 1, 255, 255, 255);
    plot_2x2(x + 15, y + 15, 255, 255, 255);
    plot_2x2(x + 14, y + 15, 255, 255, 255);
    plot_2x2(x + 15, y + 14, 255, 255, 255);
    plot_2x2(x, y + 15, 255, 255, 255);
    plot_2x2(x + 1, y + 15, 255, 255, 255);
    plot_2x2(x, y + 14, 255, 255, 255);
    plot_2x2(x + 15, y, 255, 255, 255);
    plot_2x2(x + 14, y, 255, 255, 255);
    plot_2x2(x + 15, y + 1, 255, 255, 255);
}

void dim_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    for (rect_j = 0; rect_j <= y1 - y0; ++rect_j)
        for (rect_i = 0; rect_i <= x1 - x0; ++rect_i) {
            const int32_t x = x0 + rect_i, y = y0 + rect_j;
            read_logical(x, y);
            // Each pixel is read before it is overwritten, so one call divides it once: 200
            // becomes 66. A second call on the same area darkens it again, to 22.
            plot_2x2(x, y, static_cast<int32_t>(read_r / 3), static_cast<int32_t>(read_g / 3),
                     static_cast<int32_t>(read_b / 3));
        }
}

void grey_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    // Offsets start at 1, so the top row and left column keep their colour. (200, 100, 30) becomes
    // 330 / 3 = 110 in all three channels.
    for (rect_j = 1; rect_j <= y1 - y0; ++rect_j)
        for (rect_i = 1; rect_i <= x1 - x0; ++rect_i) {
            const int32_t x = x0 + rect_i, y = y0 + rect_j;
            read_logical(x, y);
            const auto grey = static_cast<int32_t>((read_r + read_g + read_b) / 3);
            plot_2x2(x, y, grey, grey, grey);
        }
}

void fill_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t r, uint8_t g, uint8_t b)
{
    // The right column is excluded but the bottom row is not: x0 == x1 draws nothing, while y0 ==
    // y1 draws one row.
    for (rect_y = y0; rect_y <= y1; ++rect_y)
        for (rect_x = x0; rect_x < x1; ++rect_x) plot_2x2(rect_x, rect_y, r, g, b);
}

}  // namespace wyrmhold
