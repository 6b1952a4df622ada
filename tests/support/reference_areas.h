// The rectangle helpers written cell by cell with the shared loop globals, to
// check the word-wide ones against: same results, same cells written, same
// rect_x and rect_y left behind.
#pragma once

#include "render/shapes.h"
#include "world/dimensions.h"
#include "world/map.h"

#include <cstdint>

namespace wyrmhold::test {

inline bool reference_in_map(int32_t x, int32_t y) { return x >= 0 && x < MAP_W && y >= 0 && y < MAP_H; }

// Stops at the first cell that is off the map or holds another value, leaving rect_x and rect_y on
// it. The map test comes first, so map is not read out of range. A full match of columns 2 to 4
// and rows 5 to 6 leaves rect_x at 5 and rect_y at 7.
inline int32_t reference_map_area_differs(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t layer,
                                          int32_t value)
{
    for (rect_y = y1; rect_y <= y2; ++rect_y)
        for (rect_x = x1; rect_x <= x2; ++rect_x)
            if (!reference_in_map(rect_x, rect_y) || map[cell_index(rect_x, rect_y, layer)] != value) return 1;
    return 0;
}

inline int32_t reference_fill_map_area_if_free(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t layer,
                                               uint8_t value)
{
    // All or nothing: one occupied or off-map cell returns 1 before a write. Passing also proves
    // the area is on the map, so the fill below needs no bounds test.
    if (reference_map_area_differs(x1, y1, x2, y2, layer, 0) != 0) return 1;
    for (rect_y = y1; rect_y <= y2; ++rect_y)
        for (rect_x = x1; rect_x <= x2; ++rect_x) map[cell_index(rect_x, rect_y, layer)] = value;
    return 0;
}

inline void reference_fill_map_area(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t layer, uint8_t value)
{
    // Clips instead of refusing: off-map cells are stepped over, and the counters still run to the
    // end of the area.
    for (rect_y = y1; rect_y <= y2; ++rect_y)
        for (rect_x = x1; rect_x <= x2; ++rect_x)
            if (reference_in_map(rect_x, rect_y)) map[cell_index(rect_x, rect_y, layer)] = value;
}

inline int32_t reference_map_area_has_diagonal_junction(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                                        int32_t layer)
{
    for (rect_y = y1; rect_y <= y2; ++rect_y) {
        for (rect_x = x1; rect_x <= x2; ++rect_x) {
            // The 2 by 2 block reads one cell right and one down, so the map's last column and row
            // cannot start one.
            if (rect_x < 0 || rect_x > MAP_W - 2 || rect_y < 0 || rect_y > MAP_H - 2) continue;
            const uint8_t a = map[cell_index(rect_x, rect_y, layer)], b = map[cell_index(rect_x + 1, rect_y, layer)];
            const uint8_t c = map[cell_index(rect_x, rect_y + 1, layer)];
            const uint8_t d = map[cell_index(rect_x + 1, rect_y + 1, layer)];
            if ((a == 61 && d == 61 && b == 60 && c == 60) || (a == 60 && d == 60 && b == 61 && c == 61)) return 1;
        }
    }
    return 0;
}

}  // namespace wyrmhold::test
