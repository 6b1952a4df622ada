#include "units/line_of_sight.h"

#include "world/dimensions.h"
#include "world/map.h"

namespace wyrmhold {

namespace {

bool blocks_sight(uint8_t code)
{
    return code == code_wall || code == code_door || code == code_hills || code == code_mountain;
}

int32_t step_towards(int32_t from, int32_t to) { return to > from ? 1 : (to < from ? -1 : 0); }

// The end cell and off-map cells are passed over.
bool cell_blocks(int32_t x, int32_t y, int32_t layer, int32_t x1, int32_t y1)
{
    if (x == x1 && y == y1) return false;
    if (x < 0 || y < 0 || x >= MAP_W || y >= MAP_H) return false;
    return blocks_sight(map[cell_index(x, y, layer)]);
}

}  // namespace

int is_map_line_blocked(int32_t x0, int32_t y0, int32_t layer, int32_t x1, int32_t y1)
{
    const int32_t dx = x1 > x0 ? x1 - x0 : x0 - x1;
    const int32_t dy = y1 > y0 ? y1 - y0 : y0 - y1;
    const int32_t sx = step_towards(x0, x1);
    const int32_t sy = step_towards(y0, y1);
    int32_t x = x0, y = y0;

    if (dx <= dy) {
        int32_t e = dx;
        for (int32_t step = 0; step < dy; ++step) {
            e += dx;
            if (e > dy) {
                e -= dy;
                x += sx;
            }
            y += sy;
            if (cell_blocks(x, y, layer, x1, y1)) return 1;
        }
    } else {
        int32_t e = dy;
        for (int32_t step = 0; step < dx; ++step) {
            e += dy;
            if (e > dx) {
                e -= dx;
                y += sy;
            }
            x += sx;
            if (cell_blocks(x, y, layer, x1, y1)) return 1;
        }
    }
    return 0;
}

}  // namespace wyrmhold
