// The race's start state for tests: every race global as start-up leaves it,
// a fresh headless window (no queued messages, counters at zero), an empty
// key table and, unless asked otherwise, a track that is all off the track.
#pragma once

#include "base/input.h"
#include "base/rand.h"
#include "base/view.h"
#include "platform/headless.h"
#include "race/keys.h"
#include "race/laps.h"
#include "race/race.h"
#include "render/bitmap.h"
#include "render/screen.h"
#include "shell/window.h"
#include "tests/support/reference_rand.h"
#include "tests/support/test_support.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace wyrmhold::test {

// Empties one record of the bitmap store.
inline void empty_bitmap(int32_t id)
{
    bitmap& b = bitmaps[id];
    delete[] b.pixels;
    b.pixels = nullptr;
    b.width = b.height = b.bpp = 0;
}

// A square sprite of one colour (black pixels are transparent to the keyed drawers).
inline void make_square_sprite(int32_t id, int32_t side, uint8_t r, uint8_t g, uint8_t b)
{
    empty_bitmap(id);
    bitmap& s = bitmaps[id];
    s.pixels = new uint8_t[static_cast<size_t>(side) * side * 3];
    for (int32_t i = 0; i < side * side; ++i) {
        s.pixels[3 * i] = r;
        s.pixels[3 * i + 1] = g;
        s.pixels[3 * i + 2] = b;
    }
    s.width = s.height = side;
    s.bpp = 3;
}

inline void fill_lap_slots(float x, float y, float angle)
{
    for (int slot = 0; slot < lap_slots; ++slot) {
        std::fill_n(lap_x[slot], lap_length, x);
        std::fill_n(lap_y[slot], lap_length, y);
        std::fill_n(lap_angle[slot], lap_length, angle);
    }
}

inline void reset_race_state(uint8_t track_value = track_off)
{
    ensure_globals();
    headless_reset();
    create_game_window();
    std::memset(keys, 0, sizeof keys);
    mouse_x = mouse_y = 0;
    std::memset(mouse_buttons, 0, sizeof mouse_buttons);
    quit_requested = 0;

    for (int c = 0; c < car_slots; ++c) {
        car_x[c] = car_y[c] = car_angle[c] = car_speed[c] = car_penalty[c] = 0.0f;
        car_gear[c] = car_cycle[c] = car_last[c] = car_best[c] = car_idle_frames[c] = turn_count[c] = 0;
    }
    car_x[player_car] = 2400.0f;
    car_y[player_car] = 2480.0f;
    car_angle[player_car] = 180.0f;
    car_best[player_car] = 999999;
    std::fill(std::begin(turn_history), std::end(turn_history), 0.0f);
    std::fill(std::begin(probe_dx), std::end(probe_dx), 0.0f);
    std::fill(std::begin(probe_dy), std::end(probe_dy), 0.0f);
    map_sx = map_sy = 0;
    free_camera = 0;

    race_difficulty = 3;
    race_track = 1;
    f1_toggle = 0;
    f2_counter = 1;
    view_value = 0;
    current_layer = 0;

    fill_lap_slots(111.0f, 111.0f, 180.0f);
    constexpr int32_t colours[5][3] = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 255, 0}, {0, 255, 255}};
    for (int slot = 2; slot <= 6; ++slot)
        for (int c = 0; c < 3; ++c) ghost_colour[slot][c] = colours[slot - 2][c];

    std::memset(track_map, track_value, track_bytes);
    empty_bitmap(start_marker_id);
    empty_bitmap(cursor_id);
    srand(12345);
    clear_screen();
}

}  // namespace wyrmhold::test
