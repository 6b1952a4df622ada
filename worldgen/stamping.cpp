/*
 * Copies the shape in room_grid into layer gen_layer of map, with its top left at room_x, room_y.
 * The grid, room_sx and room_sy must already describe the same template and turn. The two stamps
 * write without looking at what they cover, while try_carve_room writes, judges the result in
 * place, then keeps it or puts wall back.
 */
#include "worldgen/stamping.h"

#include "render/shapes.h"
#include "world/dimensions.h"
#include "world/map.h"
#include "worldgen/areas.h"
#include "worldgen/buffers.h"
#include "worldgen/rooms.h"

namespace wyrmhold {

int32_t room_x = 0, room_y = 0;
int32_t gen_layer = 0;
float contact_ratio = contact_ratio_start;
int32_t carve_floors_seen = 0;
int32_t carve_walls_seen = 0;

namespace {

bool in_map(int32_t x, int32_t y)
{
    return x >= 0 && x < MAP_W && y >= 0 && y < MAP_H;
}

// The box scan shared by both stamps, in rect_x (column) and rect_y (row).
void stamp_with_pillar(uint8_t pillar_code)
{
    for (rect_y = 0; rect_y < room_sy; ++rect_y) {
        for (rect_x = 0; rect_x < room_sx; ++rect_x) {
            const int32_t x = room_x + rect_x, y = room_y + rect_y;
            if (!in_map(x, y)) continue;
            // Grid rows lie 30 entries apart whatever room_sx is: row 2, column 5 is entry 65. A
            // grid_none cell leaves the map as it was.
            const uint8_t g = room_grid[rect_y * room_grid_side + rect_x];
            if (g == grid_floor) map[cell_index(x, y, gen_layer)] = code_floor;
            else if (g == grid_pillar) map[cell_index(x, y, gen_layer)] = pillar_code;
        }
    }
}

}  // namespace

void stamp_room()
{
    stamp_with_pillar(code_pillar);
}

void stamp_room_red()
{
    stamp_with_pillar(code_red_pillar);
}

int32_t try_carve_room()
{
    carve_floors_seen = 0;
    carve_walls_seen = 0;
    for (rect_y = -1; rect_y <= room_sy; ++rect_y) {
        for (rect_x = -1; rect_x <= room_sx; ++rect_x) {
            const int32_t x = room_x + rect_x, y = room_y + rect_y;
            if (!in_map(x, y)) continue;
            uint8_t& cell = map[cell_index(x, y, gen_layer)];
            // Counted before the write below, so the room's own new floor is not taken for
            // contact.
            if (cell == code_floor) ++carve_floors_seen;
            else if (cell == code_wall) ++carve_walls_seen;
            if (rect_x < 0 || rect_x >= room_sx || rect_y < 0 || rect_y >= room_sy) continue;
            const uint8_t g = room_grid[rect_y * room_grid_side + rect_x];
            if (g == grid_floor) cell = code_floor;
            else if (g == grid_pillar) cell = code_pillar;
        }
    }

    // At a ratio of 3.5, 4 floor cells weigh 14: 13 wall cells reject the room, 14 let it pass.
    const bool too_much_contact =
        static_cast<float>(carve_floors_seen) * contact_ratio > static_cast<float>(carve_walls_seen);
    // The junction test runs on the map with the room already written, so it sees corners where
    // new floor meets old.
    if (!too_much_contact &&
        map_area_has_diagonal_junction(room_x - 1, room_y - 1, room_x + room_sx, room_y + room_sy, gen_layer) == 0)
        return 0;

    // The box held only wall before (the caller tested it), so this restores the map.
    for (rect_y = 0; rect_y < room_sy; ++rect_y) {
        for (rect_x = 0; rect_x < room_sx; ++rect_x) {
            const int32_t x = room_x + rect_x, y = room_y + rect_y;
            if (!in_map(x, y)) continue;
            const uint8_t g = room_grid[rect_y * room_grid_side + rect_x];
            if (g == grid_floor || g == grid_pillar) map[cell_index(x, y, gen_layer)] = code_wall;
        }
    }
    return 1;
}

}  // namespace wyrmhold
