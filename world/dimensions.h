// The world's dimensions: build-time constants of the role-playing library,
// given by the build (2 x 2 x 1 for the program, 1024 x 1024 x 110 for the
// generators' tests and tools).
#pragma once

#include <cstdint>

#if !defined(WORLD_MAP_W) || !defined(WORLD_MAP_H) || !defined(WORLD_LAYERS)
#error "the world size (WORLD_MAP_W, WORLD_MAP_H, WORLD_LAYERS) is set by the build"
#endif

namespace wyrmhold {

inline constexpr int32_t MAP_W = WORLD_MAP_W;     // cells along x
inline constexpr int32_t MAP_H = WORLD_MAP_H;     // cells along y
inline constexpr int32_t LAYERS = WORLD_LAYERS;   // layers, 0 the surface
inline constexpr int32_t LAYER_CELLS = MAP_W * MAP_H;
inline constexpr int32_t WORLD_CELLS = MAP_W * MAP_H * LAYERS;

// The index of a cell in all four planes, in signed 32-bit arithmetic.
constexpr int32_t cell_index(int32_t x, int32_t y, int32_t layer)
{
    return x + MAP_W * y + MAP_W * MAP_H * layer;
}

}  // namespace wyrmhold
