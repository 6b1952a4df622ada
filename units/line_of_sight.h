// Sight between two cells of one map layer: walls, doors, hills and
// mountains block it; everything else lets it pass.
#pragma once

#include <cstdint>

namespace wyrmhold {

// 1 when a cell strictly between (x0, y0) and (x1, y1) on the layer blocks sight,
// else 0. The cells walked are those draw_line plots; off-map cells never block.
int is_map_line_blocked(int32_t x0, int32_t y0, int32_t layer, int32_t x1, int32_t y1);

}  // namespace wyrmhold
