#include "worldgen/areas.h"

#include "base/view.h"
#include "render/line_walk.h"
#include "render/shapes.h"
#include "world/dimensions.h"
#include "world/map.h"
#include "worldgen/buffers.h"
#include "worldgen/stamping.h"

#include <cstdio>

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

void set_marks(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t layer, uint8_t mark)
{
    for (rect_y = y1; rect_y <= y2; ++rect_y)
        for (rect_x = x1; rect_x <= x2; ++rect_x) map_b[cell_index(rect_x, rect_y, layer)] = mark;
}

}  // namespace

int32_t map_area_differs(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t layer, int32_t value)
{
    for (rect_y = y1; rect_y <= y2; ++rect_y) {
        for (rect_x = x1; rect_x <= x2; ++rect_x) {
            if (!in_map(rect_x, rect_y)) return 1;
            if (map[cell_index(rect_x, rect_y, layer)] != value) return 1;
        }
    }
    return 0;
}

int32_t fill_map_area_if_free(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t layer, uint8_t value)
{
    if (map_area_differs(x1, y1, x2, y2, layer, code_empty) != 0) return 1;
    for (rect_y = y1; rect_y <= y2; ++rect_y)
        for (rect_x = x1; rect_x <= x2; ++rect_x) map[cell_index(rect_x, rect_y, layer)] = value;
    return 0;
}

void fill_map_area(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t layer, uint8_t value)
{
    for (rect_y = y1; rect_y <= y2; ++rect_y)
        for (rect_x = x1; rect_x <= x2; ++rect_x)
            if (in_map(rect_x, rect_y)) map[cell_index(rect_x, rect_y, layer)] = value;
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
    for (rect_y = y1; rect_y <= y2; ++rect_y) {
        for (rect_x = x1; rect_x <= x2; ++rect_x) {
            // Only blocks lying wholly in the map are asked about.
            if (rect_x < 0 || rect_x > MAP_W - 2 || rect_y < 0 || rect_y > MAP_H - 2) continue;
            if (is_diagonal_junction(rect_x, rect_y, layer) != 0) return 1;
        }
    }
    return 0;
}

int32_t verify_map_area(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t layer, int32_t value)
{
    if (map_area_differs(x1, y1, x2, y2, layer, value) != 0) {
        std::snprintf(gen_log, gen_log_size, "%s", verify_failed_text);
        return 1;
    }
    set_marks(x1, y1, x2, y2, layer, mark_area);
    map_sx = door_x - view_door_offset;
    map_sy = door_y - view_door_offset;
    current_layer = gen_layer;
    std::snprintf(gen_log, gen_log_size, "%s", verify_passed_text);
    set_marks(x1, y1, x2, y2, layer, 0);
    return 0;
}

}  // namespace wyrmhold
