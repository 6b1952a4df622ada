/*
 * Builds a land on current_layer of map from random draws. Heights in track_map come first, set by
 * halving a square down to single cells; each interior cell then gets a terrain code from its
 * height, discs of other terrain are laid over that, and single cells become sites. Each stage
 * reads what the one before it left, so their order is fixed, and the structures come last because
 * they are made from the finished map. A quit request skips the stages still to come.
 */
#include "worldgen/land.h"

#include "base/input.h"
#include "base/rand.h"
#include "base/view.h"
#include "platform/platform.h"
#include "render/font.h"
#include "render/screen.h"
#include "world/dimensions.h"
#include "world/map.h"
#include "world/records.h"
#include "worldgen/dungeon_layout.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace wyrmhold {

const int32_t land_type_selection[land_type_count] = {code_fruit_forest, code_grey_forest, code_swamp, code_desert,
                                                      code_leaf_forest, code_water, code_plain_land, code_hills};
int32_t land_progress = 0;

namespace {

constexpr int32_t progress_x = 100, progress_y = 100;
constexpr int32_t progress_grey = 200;

// A height of 0 means not yet set. Nothing checks the bounds here: subdivision stays within 0 to
// 256 both ways, and the other callers test is_interior first.
uint8_t& height_at(int32_t x, int32_t y) { return track_map[x + MAP_W * y]; }

// Interior cells of a layer that exists: the view keys let current_layer run past the world.
bool is_interior(int32_t x, int32_t y)
{
    return x >= 1 && x <= MAP_W - 2 && y >= 1 && y <= MAP_H - 2 && current_layer >= 0 && current_layer < LAYERS;
}

uint8_t& surface_cell(int32_t x, int32_t y) { return map[cell_index(x, y, current_layer)]; }

void draw_progress_line()
{
    // No text is passed; the callers format text_buffer just before this.
    draw_text(progress_x, progress_y, progress_grey, progress_grey, progress_grey);
}

uint8_t code_of_height(int32_t h)
{
    // The lowest band is hills too. Outside the displaced square the heights stay 0, so that part
    // of the world is hills until a disc covers it.
    if (h <= 1) return code_hills;
    if (h <= 3) return code_plain_land;
    if (h <= 9) return code_forest;
    if (h <= 14) return code_hills;
    if (h <= 18) return code_mountain;
    return code_high_mountain;
}

int32_t abs32(int32_t v) { return v < 0 ? -v : v; }

}  // namespace

void generate_land()
{
    // Heights left from an earlier run would count as already set and block the displacement.
    std::memset(track_map, 0, static_cast<size_t>(MAP_W) * MAP_H);
    subdivide_land(0, 0, land_side, land_side, land_roughness, land_max_height);

    if (quit_requested == 0) {
        clear_screen();
        std::snprintf(text_buffer, text_buffer_size, "Land Generation %d/%d", land_progress_total, land_progress_total);
        draw_progress_line();
        present_screen();
        present_screen();
        os_sleep(land_final_pause_ms);
    }

    if (quit_requested == 0)
        for (int32_t y = 0; y < MAP_H; ++y)
            for (int32_t x = 0; x < MAP_W; ++x) set_land_cell_terrain(x, y);

    // 5 to 9 discs, radii 25 to 149, centres 100 to 899. A disc at 100 with radius 149 reaches
    // past the edge, where is_interior drops its cells. The order of the draws, y before x, is
    // part of the result for a given rand sequence.
    const int32_t count = rand() % 5 + 5;
    for (int32_t stamped = 0; stamped < count && quit_requested == 0; ++stamped) {
        const int32_t type = land_type_selection[rand() % land_type_count];
        const int32_t radius = rand() % 125 + 25;
        const int32_t cy = rand() % 800 + 100;
        const int32_t cx = rand() % 800 + 100;
        stamp_land_disc(cx, cy, radius, type);
        pump_message();
    }

    if (quit_requested == 0)
        for (int32_t y = 0; y < land_site_pass_side; ++y)
            for (int32_t x = 0; x < land_site_pass_side; ++x)
                if (x < MAP_W && y < MAP_H) place_land_feature(x, y);

    if (quit_requested == 0) create_structures_from_map();
}

// Finishes one quadrant before the next. A side of 256 halves exactly down to 1. Neighbouring
// squares share edges, and the first to reach an edge sets its midpoint for both.
bool subdivide_land(int32_t x1, int32_t y1, int32_t x2, int32_t y2, float roughness, float max_height)
{
    if (quit_requested == 1) return false;
    const int32_t xm = (x1 + x2) / 2;
    const int32_t ym = (y1 + y2) / 2;

    displace_land_midpoint(x1, y1, xm, y1, x2, y1, roughness, max_height);
    displace_land_midpoint(x2, y1, x2, ym, x2, y2, roughness, max_height);
    displace_land_midpoint(x1, y2, xm, y2, x2, y2, roughness, max_height);
    displace_land_midpoint(x1, y1, x1, ym, x1, y2, roughness, max_height);

    // The mean of the corners, cut to a whole number, with no draw. In the first square all
    // corners are 0, so the centre stays unset and a smaller square sets it later.
    if (height_at(xm, ym) == 0) {
        float sum = static_cast<float>(height_at(x1, y1));
        sum += static_cast<float>(height_at(x2, y1));
        sum += static_cast<float>(height_at(x1, y2));
        sum += static_cast<float>(height_at(x2, y2));
        height_at(xm, ym) = static_cast<uint8_t>(static_cast<int32_t>(sum / 4.0f));
    }

    if (x2 - x1 < 2 && y2 - y1 < 2) return false;

    subdivide_land(x1, y1, xm, ym, roughness, max_height);
    subdivide_land(xm, y1, x2, ym, roughness, max_height);
    subdivide_land(xm, ym, x2, y2, roughness, max_height);
    subdivide_land(x1, ym, xm, y2, roughness, max_height);
    return true;
}

bool displace_land_midpoint(int32_t ax, int32_t ay, int32_t mx, int32_t my, int32_t bx, int32_t by,
                            float roughness, float max_height)
{
    if (quit_requested == 1) return false;

    // The count starts at 0, so the second displacement draws the first line.
    if (land_progress % land_progress_period == 1 || redraw_request == 1) {
        redraw_request = 0;
        clear_screen();
        std::snprintf(text_buffer, text_buffer_size, "Land Generation %d/%d", land_progress / land_progress_period,
                      land_progress_total);
        draw_progress_line();
        present_screen();
        pump_message();
    }
    land_progress += 1;

    // Returning before rand means a shared edge costs one draw, however many squares visit it.
    if (height_at(mx, my) != 0) return false;

    const int32_t r = rand();
    // For draws of 0 to 32767, t runs from -0.5 to 0.5, and the offset grows with the edge length
    // d. Ends 10 and 12 with d = 2, t = 0.25 and roughness 3.4 give 11 + 1.7 = 12.7, stored as 12.
    const float t = static_cast<float>(r) / 32767.0f - 0.5f;
    const int32_t d = abs32(ax - bx) + abs32(ay - by);

    const float ends = static_cast<float>(height_at(ax, ay) + height_at(bx, by));
    float v = ends / 2.0f + static_cast<float>(d) * t * roughness;
    // The lower bound of 1 keeps a set height apart from the 0 of an unset one.
    if (v < 1.0f) v = 1.0f;
    if (v > max_height) v = max_height;
    height_at(mx, my) = static_cast<uint8_t>(static_cast<int32_t>(v));
    return true;
}

void set_land_cell_terrain(int32_t x, int32_t y)
{
    if (!is_interior(x, y)) return;
    surface_cell(x, y) = code_of_height(height_at(x, y));
}

void stamp_land_disc(int32_t cx, int32_t cy, int32_t radius, int32_t type)
{
    // A radius below 1 covers nothing (and would divide by zero below).
    if (radius < 1) return;

    // Half widths of the disc's rows as 16.16 fractions of its radius.
    int32_t* table = new int32_t[land_disc_table_size];
    for (int32_t i = 0; i < land_disc_table_size; ++i) {
        const float f = static_cast<float>(i) / 1024.0f;
        table[i] = static_cast<int32_t>(std::sin(std::acos(static_cast<double>(f))) * 65535.0);
    }
    // acc >> 6 is y / radius in 1024ths. For radius 100, step is 655; at y = 60, acc is 39300, the
    // index 614, the table value 52447 and half 80. y never exceeds radius when acc is used, so
    // the index stays at most 1023.
    const int32_t step = static_cast<int32_t>((1.0f / static_cast<float>(radius)) * 65535.0f);

    int32_t y = 0, half = radius - 1, acc = 0;
    while (y <= half) {
        // One eighth of the disc, from the rim in to the diagonal, mirrored eight ways. Cells on
        // the axes and diagonals are visited more than once.
        for (int32_t j = half; j >= y; --j) {
            set_disc_cell_terrain(cx + j, cy - y, type);
            set_disc_cell_terrain(cx + y, cy - j, type);
            set_disc_cell_terrain(cx - y, cy - j, type);
            set_disc_cell_terrain(cx - j, cy - y, type);
            set_disc_cell_terrain(cx - j, cy + y, type);
            set_disc_cell_terrain(cx - y, cy + j, type);
            set_disc_cell_terrain(cx + y, cy + j, type);
            set_disc_cell_terrain(cx + j, cy + y, type);
        }
        y += 1;
        acc += step;
        // The product fits int32_t up to a radius of 32768.
        half = (radius * table[acc >> 6]) >> 16;
    }
    delete[] table;
}

void set_disc_cell_terrain(int32_t x, int32_t y, int32_t type)
{
    if (!is_interior(x, y)) return;
    const int32_t h = height_at(x, y);
    uint8_t& cell = surface_cell(x, y);

    if (h >= 18)
        cell = code_desert;
    else if (h >= 16)
        cell = code_mountain;
    else if (h >= 11)
        cell = code_hills;
    else if (h >= 8)
        cell = code_forest;

    // About a third of grey forest visits and eleven twelfths of fruit forest visits keep their
    // code; the rest become forest. The draw comes before the height test, so high ground uses one
    // too.
    uint8_t code = static_cast<uint8_t>(type);
    if (type == code_grey_forest)
        code = rand() % 3 == 1 ? code_grey_forest : code_forest;
    else if (type == code_fruit_forest)
        code = rand() % 12 == 0 ? code_forest : code_fruit_forest;

    if (h > 7) return;
    // Heights 6 and 7 become water, 5 and below deep water: at 5 both tests hold and the second
    // write stays.
    if (type == code_water) {
        if (h >= 5) cell = code_water;
        if (h <= 5) cell = code_deep_water;
    } else {
        cell = code;
    }
}

void place_land_feature(int32_t x, int32_t y)
{
    if (!is_interior(x, y)) return;
    uint8_t& cell = surface_cell(x, y);
    if (cell == code_water || cell == code_deep_water) return;

    // Each number comes up about once in 4200 cells; numbers without a branch leave the terrain as
    // it is.
    const int32_t r = rand() % 4200;
    switch (r) {
    case 1: cell = code_castle; break;
    case 3: {
        cell = code_temple;
        // 1 to 4 choose an element, while 0, 5 and 6 keep the plain temple. The sum needs four
        // consecutive codes starting at code_fire_temple.
        const int32_t s = rand() % 7;
        if (s >= 1 && s <= 4) cell = static_cast<uint8_t>(code_fire_temple + s - 1);
        break;
    }
    case 6: cell = code_village; break;
    case 7: cell = code_stronghold; break;
    case 8:
    case 9: cell = code_plant_spot; break;
    case 10:
    case 11: cell = code_dust_spot; break;
    case 20: cell = code_mage_tower; break;
    case 21: cell = code_lighttower; break;
    case 22: cell = code_rift; break;
    case 23: cell = code_dark_castle_entrance; break;
    case 24: cell = code_grottus_entrance; break;
    case 26: cell = code_ruin; break;
    case 27: cell = code_pillar_temple; break;
    default:
        // These also need the right terrain: 20 numbers of 4200 turn about one mountain cell in
        // 210 into a mine.
        if (r >= 40 && r <= 59) {
            if (cell == code_mountain) cell = code_mine;
        } else if (r >= 60 && r <= 79) {
            if (cell == code_forest) cell = code_oak_forest;
        } else if (r >= 100 && r <= 110) {
            if (cell == code_mountain && x > 10 && x < 250 && y > 10 && y < 250) cell = code_dungeon_entrance;
        }
        break;
    }
}

}  // namespace wyrmhold
