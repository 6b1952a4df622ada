/*
 * Tests and writes rectangles of one layer of map, a row at a time where the rectangle allows it.
 * The globals rect_x and rect_y are part of the result of a scan: after a stop they name the cell
 * that ended it, after a full pass they stand where a cell-by-cell double loop would leave them,
 * so the row versions set them through stops_in_rows or leave_whole_scan. fill_map_area_if_free
 * and verify_map_area rest on map_area_differs, whose success also proves that every cell lies
 * within the map's width and height.
 */
#include "worldgen/areas.h"

#include "base/view.h"
#include "render/line_walk.h"
#include "render/shapes.h"
#include "world/dimensions.h"
#include "world/map.h"
#include "worldgen/buffers.h"
#include "worldgen/row_scan.h"
#include "worldgen/stamping.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace wyrmhold {

int32_t door_x = 0, door_y = 0;

namespace {

inline constexpr int32_t view_door_offset = 6;   // the view's origin sits this far up-left of the door
inline constexpr const char* verify_failed_text = "Verify returns. ";
inline constexpr const char* verify_passed_text = "Verify space. ";

bool in_map(int32_t x, int32_t y)
{
    return x >= 0 && x < MAP_W && y >= 0 && y < MAP_H;
}

bool is_empty(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { return x1 > x2 || y1 > y2; }

// Where a scan over the whole rectangle leaves rect_x and rect_y.
void leave_whole_scan(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // Without rows the inner loop would never start, so rect_x keeps its old value.
    if (y1 > y2) {
        rect_y = y1;
        return;
    }
    // Both end one past the far corner: (2, 3) to (5, 7) leaves rect_x 6 and rect_y 8. Without
    // columns rect_x stays at x1.
    rect_y = y2 + 1;
    rect_x = x1 > x2 ? x1 : x2 + 1;
}

void set_marks(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t layer, uint8_t mark)
{
    for (rect_y = y1; rect_y <= y2; ++rect_y)
        for (rect_x = x1; rect_x <= x2; ++rect_x) map_b[cell_index(rect_x, rect_y, layer)] = mark;
}

// Asks first(y) for rows y1 .. y2, each of n cells from x1: at the first row where it
// answers k < n, leaves rect_x, rect_y on that cell and returns true.
template <typename First> bool stops_in_rows(int32_t x1, int32_t y1, int32_t y2, int32_t n, First first)
{
    for (int32_t y = y1; y <= y2; ++y) {
        const int32_t k = first(y);
        // k equal to n means the row held no hit. When no row has one, rect_x and rect_y stay
        // untouched and the caller sets them.
        if (k < n) {
            rect_x = x1 + k;
            rect_y = y;
            return true;
        }
    }
    return false;
}

// Cell by cell, for rectangles that reach off the map and values no byte holds.
int32_t map_area_differs_by_cell(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t layer, int32_t value)
{
    for (rect_y = y1; rect_y <= y2; ++rect_y) {
        for (rect_x = x1; rect_x <= x2; ++rect_x) {
            // Tested before the read, so a cell off the map counts as different and is never
            // looked up.
            if (!in_map(rect_x, rect_y)) return 1;
            if (map[cell_index(rect_x, rect_y, layer)] != value) return 1;
        }
    }
    return 0;
}

}  // namespace

int32_t map_area_differs(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t layer, int32_t value)
{
    // A value outside a byte must not reach the cast below, where 256 would become 0 and match
    // cells holding 0.
    if (value < 0 || value > 255 || x1 < 0 || y1 < 0 || x2 >= MAP_W || y2 >= MAP_H)
        return map_area_differs_by_cell(x1, y1, x2, y2, layer, value);
    // Reversed corners can pass the bounds test above, and n would then be zero or negative; a
    // rectangle without cells counts as matching.
    if (is_empty(x1, y1, x2, y2)) {
        leave_whole_scan(x1, y1, x2, y2);
        return 0;
    }
    const int32_t n = x2 - x1 + 1;
    const bool stopped = stops_in_rows(x1, y1, y2, n, [&](int32_t y) {
        return first_cell_other(map + cell_index(x1, y, layer), n, static_cast<uint8_t>(value));
    });
    if (stopped) return 1;
    leave_whole_scan(x1, y1, x2, y2);
    return 0;
}

int32_t fill_map_area_if_free(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t layer, uint8_t value)
{
    if (map_area_differs(x1, y1, x2, y2, layer, code_empty) != 0) return 1;
    // Passed and not empty: every row lies in the map.
    if (!is_empty(x1, y1, x2, y2))
        for (int32_t y = y1; y <= y2; ++y) std::memset(map + cell_index(x1, y, layer), value, x2 - x1 + 1);
    leave_whole_scan(x1, y1, x2, y2);
    return 0;
}

void fill_map_area(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t layer, uint8_t value)
{
    // Only the writing is clipped: x from -3 to 4 fills 5 cells from column 0. The final rect_x
    // and rect_y still follow the corners as given.
    const int32_t xs = std::max(x1, 0), xe = std::min(x2, MAP_W - 1);
    if (xs <= xe)
        for (int32_t y = std::max(y1, 0); y <= std::min(y2, MAP_H - 1); ++y)
            std::memset(map + cell_index(xs, y, layer), value, xe - xs + 1);
    leave_whole_scan(x1, y1, x2, y2);
}

void paint_map_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t layer, uint8_t value)
{
    map[cell_index(x1, y1, layer)] = value;
    walk_line(x1, y1, x2, y2, [layer, value](int32_t x, int32_t y) {
        map[cell_index(x, y, layer)] = value;
        return false;
    });
}

void paint_map_rect_outline(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t layer, uint8_t value)
{
    paint_map_line(x1, y1, x2, y1, layer, value);
    paint_map_line(x1, y1, x1, y2, layer, value);
    paint_map_line(x2, y1, x2, y2, layer, value);
    paint_map_line(x1, y2, x2, y2, layer, value);
}

int32_t is_diagonal_junction(int32_t x, int32_t y, int32_t layer)
{
    // Reads one column right and one row down, so x may be at most MAP_W - 2 and y at most MAP_H -
    // 2.
    const uint8_t a = map[cell_index(x, y, layer)];
    const uint8_t b = map[cell_index(x + 1, y, layer)];
    const uint8_t c = map[cell_index(x, y + 1, layer)];
    const uint8_t d = map[cell_index(x + 1, y + 1, layer)];
    if (a == code_wall && d == code_wall && b == code_floor && c == code_floor) return 1;
    if (a == code_floor && d == code_floor && b == code_wall && c == code_wall) return 1;
    return 0;
}

int32_t map_area_has_diagonal_junction(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t layer)
{
    // Only blocks lying wholly in the map are asked about.
    const int32_t xs = std::max(x1, 0), xe = std::min(x2, MAP_W - 2);
    // The rectangle limits where a block starts, not where it ends: one that starts on row y2
    // takes its lower cells from y2 + 1.
    const int32_t ys = std::max(y1, 0), ye = std::min(y2, MAP_H - 2);
    if (!is_empty(x1, y1, x2, y2) && xs <= xe) {
        const int32_t n = xe - xs + 1;
        const bool found = stops_in_rows(xs, ys, ye, n, [&](int32_t y) {
            const uint8_t* above = map + cell_index(xs, y, layer);
            return first_diagonal_junction(above, above + MAP_W, n, code_wall, code_floor);
        });
        if (found) return 1;
    }
    leave_whole_scan(x1, y1, x2, y2);
    return 0;
}

int32_t verify_map_area(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t layer, int32_t value)
{
    // On failure rect_x and rect_y stay on the offending cell, and neither the view nor map_b
    // changes.
    if (map_area_differs(x1, y1, x2, y2, layer, value) != 0) {
        std::snprintf(gen_log, gen_log_size, "%s", verify_failed_text);
        return 1;
    }
    set_marks(x1, y1, x2, y2, layer, mark_area);
    map_sx = door_x - view_door_offset;
    map_sy = door_y - view_door_offset;
    current_layer = gen_layer;
    std::snprintf(gen_log, gen_log_size, "%s", verify_passed_text);
    // Whatever map_b held in the rectangle before a successful check is gone, so marks that must
    // last have to be placed afterwards.
    set_marks(x1, y1, x2, y2, layer, 0);
    return 0;
}

}  // namespace wyrmhold
