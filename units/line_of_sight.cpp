/*
 * Answers whether terrain cuts the line between two cells, by handing walk_line a test that reads
 * map codes on the given layer.
 */
#include "units/line_of_sight.h"

#include "render/line_walk.h"
#include "world/dimensions.h"
#include "world/map.h"

namespace wyrmhold {

namespace {

bool blocks_sight(uint8_t code)
{
    return code == code_wall || code == code_door || code == code_hills || code == code_mountain;
}

// The end cell and off-map cells are passed over.
bool cell_blocks(int32_t x, int32_t y, int32_t layer, int32_t x1, int32_t y1)
{
    if (x == x1 && y == y1) return false;
    // Comes before the map read so that cell_index gets x and y on the plane; layer is not
    // checked.
    if (x < 0 || y < 0 || x >= MAP_W || y >= MAP_H) return false;
    return blocks_sight(map[cell_index(x, y, layer)]);
}

}  // namespace

int is_map_line_blocked(int32_t x0, int32_t y0, int32_t layer, int32_t x1, int32_t y1)
{
    return walk_line(x0, y0, x1, y1, [=](int32_t x, int32_t y) { return cell_blocks(x, y, layer, x1, y1); }) ? 1 : 0;
}

}  // namespace wyrmhold
