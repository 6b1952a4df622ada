#include "units/path_search.h"

#include "shell/globals.h"
#include "world/dimensions.h"

namespace wyrmhold {

int32_t* node_x = nullptr;
int32_t* node_y = nullptr;
int32_t* node_parent = nullptr;
int8_t* node_state = nullptr;
float* node_cost = nullptr;
int8_t* path_grid = nullptr;
int32_t* dir_dx = nullptr;
int32_t* dir_dy = nullptr;
float* dir_cost = nullptr;
int32_t path_mode = 0;

namespace {

struct step { int32_t dx, dy; };

// Each odd order is the even order before it read backwards.
constexpr step even_orders[4][8] = {
    {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}},
    {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}},
    {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}},
    {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}},
};

constexpr float diagonal_cost = 1.4142f;

}  // namespace

void alloc_path_arrays()
{
    constexpr size_t n = static_cast<size_t>(MAP_W) * MAP_H;
    node_x = alloc_zeroed<int32_t>(n, "node_x");
    node_y = alloc_zeroed<int32_t>(n, "node_y");
    node_parent = alloc_zeroed<int32_t>(n, "node_parent");
    node_state = alloc_zeroed<int8_t>(n, "node_state");
    node_cost = alloc_zeroed<float>(n, "node_cost");
    path_grid = alloc_zeroed<int8_t>(n, "path_grid");
    dir_dx = alloc_zeroed<int32_t>(8, "dir_dx");
    dir_dy = alloc_zeroed<int32_t>(8, "dir_dy");
    dir_cost = alloc_zeroed<float>(8, "dir_cost");
    set_path_direction_order(0);
}

void free_path_arrays()
{
    delete[] node_x;
    delete[] node_y;
    delete[] node_parent;
    delete[] node_state;
    delete[] node_cost;
    delete[] path_grid;
    delete[] dir_dx;
    delete[] dir_dy;
    delete[] dir_cost;
}

void set_path_direction_order(int32_t m)
{
    path_mode = m;
    if (m < 0 || m > 7) return;
    const step* order = even_orders[m / 2];
    for (int k = 0; k < 8; ++k) {
        const step& s = (m % 2 == 0) ? order[k] : order[7 - k];
        dir_dx[k] = s.dx;
        dir_dy[k] = s.dy;
        dir_cost[k] = (s.dx != 0 && s.dy != 0) ? diagonal_cost : 1.0f;
    }
}

}  // namespace wyrmhold
