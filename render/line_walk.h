// The one line stepper of the system (drawn lines, track brushes, map lines,
// line of sight): its error term starts at the minor delta, and the minor axis
// steps only when the error passes the major delta.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace wyrmhold {

// Calls visit(x, y) for every point of the line after (x0, y0), in order, up to
// (x1, y1); stops early and returns true as soon as visit returns true.
template <typename Visit>
bool walk_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Visit visit)
{
    const int32_t adx = std::abs(x1 - x0), ady = std::abs(y1 - y0);
    const int32_t sx = x1 > x0 ? 1 : x1 < x0 ? -1 : 0;
    const int32_t sy = y1 > y0 ? 1 : y1 < y0 ? -1 : 0;
    int32_t x = x0, y = y0;
    if (adx > ady) {
        int32_t err = ady;
        for (int32_t k = 0; k < adx; ++k) {
            err += ady;
            if (err > adx) {
                err -= adx;
                y += sy;
            }
            x += sx;
            if (visit(x, y)) return true;
        }
    } else {
        int32_t err = adx;
        for (int32_t k = 0; k < ady; ++k) {
            err += adx;
            if (err > ady) {
                err -= ady;
                x += sx;
            }
            y += sy;
            if (visit(x, y)) return true;
        }
    }
    return false;
}

}  // namespace wyrmhold
