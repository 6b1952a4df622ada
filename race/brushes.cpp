/*
 * Lets the mouse paint values into the track's cells and draws a circle where the brush is. Each
 * run of the editor sets the shared track_brush from the buttons, then covers a disc with
 * horizontal lines, and the line painter writes track_brush into the cells. The brush must
 * therefore be set before painting; the colours handed down do not affect the cells. Rectangle
 * filling stands apart and takes its value directly.
 */
#include "race/brushes.h"

#include "base/input.h"
#include "base/trig.h"
#include "base/view.h"
#include "race/track.h"
#include "render/line_walk.h"
#include "render/shapes.h"

namespace wyrmhold {

namespace {

constexpr int32_t editor_radius = 16;
constexpr uint8_t brush_off_track = 1;
constexpr uint8_t brush_track = 0;
constexpr int32_t brush_none = 3;   // set_track_cell refuses it, so nothing is painted

}  // namespace

int32_t track_brush = 1;

void paint_track_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t, uint8_t, uint8_t)
{
    const auto brush = static_cast<uint8_t>(track_brush);
    set_track_cell(x0, y0, brush);
    walk_line(x0, y0, x1, y1, [brush](int32_t x, int32_t y) {
        set_track_cell(x, y, brush);
        return false;
    });
}

void paint_track_disc(int32_t cx, int32_t cy, int32_t radius, uint8_t r, uint8_t g, uint8_t b, uint8_t enable)
{
    if (enable != 1) return;
    const auto fx = static_cast<float>(cx), fy = static_cast<float>(cy), fr = static_cast<float>(radius);
    for (float t = 1.0f; t < 900.0f; t += 1.0f) {
        // The index runs from 100 to 89900 in steps of 100, so both tables need at least 89901
        // entries. Each step paints two chords, mirrored above and below the centre.
        const auto i = static_cast<int32_t>(t * 100.0f);
        const float dx = fr * sin_table[i];
        const float dy = fr * cos_table[i];
        const auto left = static_cast<int32_t>(fx - dx), right = static_cast<int32_t>(fx + dx);
        const auto below = static_cast<int32_t>(fy + dy), above = static_cast<int32_t>(fy - dy);
        paint_track_line(left, below, right, below, r, g, b);
        paint_track_line(left, above, right, above, r, g, b);
    }
}

void fill_track_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t value)
{
    // The last row is included but the last column is not: 0,0 to 4,4 covers 5 rows of 4 cells.
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x < x1; ++x) set_track_cell(x, y, value);
}

void run_track_editor()
{
    // The pointer arrives in window pixels; the view and the circle are in logical pixels.
    const int32_t lx = mouse_x / 2, ly = mouse_y / 2;
    const bool left = mouse_buttons[0] != 0, right = mouse_buttons[1] != 0;
    if (left) {
        track_brush = brush_off_track;
        // Adding the view's offset turns a view position into a track cell; the circle is drawn
        // without it.
        paint_track_disc(lx + map_sx, ly + map_sy, editor_radius, 255, 255, 255, 1);
        draw_circle(lx, ly, editor_radius, 255, 255, 255, 1);
    }
    if (!left && !right) {
        track_brush = brush_none;
        draw_circle(lx, ly, editor_radius, 128, 128, 128, 1);
    }
    // With both buttons held this runs second, so its value replaces what the left button just
    // painted.
    if (right) {
        track_brush = brush_track;
        paint_track_disc(lx + map_sx, ly + map_sy, editor_radius, 0, 0, 0, 1);
        draw_circle(lx, ly, editor_radius, 0, 0, 0, 1);
    }
}

}  // namespace wyrmhold
