// The room grid built the plain way, walking the template's text cell by cell
// with the shared loop globals, to check the real one against.
#pragma once

#include "render/shapes.h"
#include "worldgen/buffers.h"
#include "worldgen/rooms.h"

#include <cstdint>

namespace wyrmhold::test {

inline void reference_build_room_grid(int32_t t, int32_t turn)
{
    const char* text = room_templates[t];
    tmpl_w = static_cast<signed char>(text[2]) - 96;
    tmpl_h = static_cast<signed char>(text[3]) - 96;
    // Letters count from 'a' as 1, and both optional letters widen the room: 'z' with 'd' gives 26
    // + 4 = 30.
    if (text[4] != '0') tmpl_w += static_cast<signed char>(text[4]) - 96;
    if (text[5] != '0') tmpl_w += static_cast<signed char>(text[5]) - 96;
    for (loop_counter = 0; loop_counter < room_grid_size; ++loop_counter) room_grid[loop_counter] = 0;
    // An unknown turn leaves the grid cleared and room_sx and room_sy as they were.
    if (turn < 0 || turn > 3) return;
    room_sx = turn == 0 || turn == 3 ? tmpl_w : tmpl_h;
    room_sy = turn == 0 || turn == 3 ? tmpl_h : tmpl_w;
    for (rect_y = 0; rect_y < tmpl_h; ++rect_y) {
        for (rect_x = 0; rect_x < tmpl_w; ++rect_x) {
            // The first 30 characters are the header, so row 0 of the plan starts at text[30].
            const char c = text[30 * (rect_y + 1) + rect_x];
            if (c != 'd' && c != 'p') continue;
            switch (turn) {
            case 0: stamp_row = rect_y, stamp_col = rect_x; break;
            // In a template 5 wide, the cell at column 0, row 2 lands on row 4, column 2 here;
            // turn 2 puts it on row 0, column 2.
            case 1: stamp_row = tmpl_w - 1 - rect_x, stamp_col = rect_y; break;
            case 2: stamp_row = rect_x, stamp_col = rect_y; break;
            default: stamp_row = tmpl_h - 1 - rect_y, stamp_col = rect_x; break;
            }
            room_grid[stamp_row * 30 + stamp_col] = c == 'd' ? 1 : 3;
        }
    }
}

}  // namespace wyrmhold::test
