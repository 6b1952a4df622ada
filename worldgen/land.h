// The land generator: a height map by midpoint displacement (kept in the
// bytes of track_map, cell (x, y) at x + MAP_W * y), a terrain code for every
// cell from its height, a handful of terrain discs, scattered sites, and the
// structures made from them. Terrain and sites go to current_layer of map.
#pragma once

#include <cstdint>

namespace wyrmhold {

inline constexpr int32_t land_side = 256;                // the displaced square is 0 .. 256 both ways
inline constexpr float land_roughness = 3.4f;
inline constexpr float land_max_height = 20.0f;
inline constexpr int32_t land_progress_period = 5620;    // displacements between progress lines
inline constexpr int32_t land_progress_total = 1000;
inline constexpr uint32_t land_final_pause_ms = 3000;
inline constexpr int32_t land_disc_table_size = 1024;
inline constexpr int32_t land_type_count = 8;
inline constexpr int32_t land_site_pass_side = 1024;     // the site pass covers 1024 x 1024 cells

extern const int32_t land_type_selection[land_type_count];   // disc terrain types: 12 13 16 17 21 14 10 18
extern int32_t land_progress;                                 // displacements over all generations; never reset

// Heights, terrain, discs, sites and structures; stops early on a quit request.
void generate_land();
// Sets the four edge midpoints and the centre of the square, then recurses into
// its quadrants; true when it split the square.
bool subdivide_land(int32_t x1, int32_t y1, int32_t x2, int32_t y2, float roughness, float max_height);
// Sets the height of midpoint m of the edge a-b once, from the ends and one draw;
// true when it set it. Every 5620th call draws the progress line.
bool displace_land_midpoint(int32_t ax, int32_t ay, int32_t mx, int32_t my, int32_t bx, int32_t by,
                            float roughness, float max_height);
// Writes the terrain code of an interior cell's height band.
void set_land_cell_terrain(int32_t x, int32_t y);
// Covers a disc of the radius around (cx, cy) with terrain of the type, by eight-fold symmetry.
void stamp_land_disc(int32_t cx, int32_t cy, int32_t radius, int32_t type);
// One disc visit of an interior cell: high ground by height, then the type's code on low ground.
void set_disc_cell_terrain(int32_t x, int32_t y, int32_t type);
// At most one site on an interior cell that is not water, from one draw (two for a temple).
void place_land_feature(int32_t x, int32_t y);

}  // namespace wyrmhold
