#include "race/hud.h"

#include "base/view.h"
#include "race/keys.h"
#include "race/race.h"
#include "render/font.h"
#include "render/screen.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

namespace wyrmhold {

namespace {

constexpr uint8_t off_track_colour[3] = {0, 200, 0};
constexpr uint8_t track_colour[3] = {60, 60, 60};
constexpr int32_t row_bytes = 640 * 3;

void draw_white(int32_t x, int32_t y) { draw_text(x, y, 255, 255, 255); }
void draw_yellow(int32_t x, int32_t y) { draw_text(x, y, 255, 255, 0); }

}  // namespace

void draw_track_view_plain()
{
    for (int32_t ly = 0; ly < logical_height; ++ly)
        for (int32_t lx = 0; lx < logical_width; ++lx) {
            uint8_t cell = track_map[(ly + map_sy) * track_side + lx + map_sx];
            if (cell == track_off)
                plot_2x2(lx, ly, off_track_colour[0], off_track_colour[1], off_track_colour[2]);
            else
                plot_2x2(lx, ly, track_colour[0], track_colour[1], track_colour[2]);
        }
}

namespace {

constexpr int view_group = 8;   // cells looked up at once

// The 48 bytes of eight logical pixels on one physical row, for each pattern of
// eight cells (bit k set: cell k is off the track).
struct cell_group {
    uint8_t bytes[view_group * 6];
};

constexpr std::array<cell_group, 256> make_cell_groups()
{
    std::array<cell_group, 256> groups{};
    for (int key = 0; key < 256; ++key)
        for (int k = 0; k < view_group; ++k) {
            const uint8_t* c = (key >> k) & 1 ? off_track_colour : track_colour;
            for (int half = 0; half < 2; ++half)
                for (int i = 0; i < 3; ++i) groups[key].bytes[6 * k + 3 * half + i] = c[i];
        }
    return groups;
}

constexpr std::array<cell_group, 256> cell_groups = make_cell_groups();

// Bit k set when byte k of the eight cells is off the track (the value 1).
unsigned off_track_bits(const uint8_t* cells)
{
    static_assert(std::endian::native == std::endian::little);
    constexpr uint64_t ones = 0x0101010101010101ull, low7 = 0x7F7F7F7F7F7F7F7Full, high = 0x8080808080808080ull;
    uint64_t x;
    std::memcpy(&x, cells, sizeof x);
    uint64_t y = x ^ (ones * track_off);          // a zero byte where the cell is off the track
    uint64_t nonzero = ((y & low7) + low7) | y;   // top bit of each byte: the byte is not zero
    uint64_t bits = (~nonzero & high) >> 7;       // bit 0 of each byte: the cell is off the track
    return static_cast<unsigned>((bits * 0x0102040810204080ull) >> 56);
}

}  // namespace

void draw_track_view()
{
    // The fast path knows the 640 x 480 layout; any other screen takes the plain loop.
    if (screen_width != 640 || screen_height != 480) {
        draw_track_view_plain();
        return;
    }
    static_assert(logical_width % view_group == 0);
    for (int32_t ly = 0; ly < logical_height; ++ly) {
        const uint8_t* cells = track_map + (ly + map_sy) * track_side + map_sx;
        // Rows are stored bottom-up: physical row 2 ly, then 2 ly + 1 just below it in memory.
        uint8_t* upper = framebuffer + (479 - 2 * ly) * row_bytes;
        uint8_t* out = upper;
        for (int32_t lx = 0; lx < logical_width; lx += view_group) {
            std::memcpy(out, cell_groups[off_track_bits(cells + lx)].bytes, sizeof(cell_group));
            out += sizeof(cell_group);
        }
        std::memcpy(upper - row_bytes, upper, row_bytes);
    }
}

void draw_state_texts()
{
    std::snprintf(text_buffer, text_buffer_size, gear_format, car_gear[player_car]);
    draw_white(30, 30);
    if (race_difficulty >= 1 && race_difficulty <= 3) {
        std::snprintf(text_buffer, text_buffer_size, "%s", difficulty_words[race_difficulty]);
        draw_white(30, 44);
    }
    std::snprintf(text_buffer, text_buffer_size, best_cycle_format, car_best[player_car]);
    draw_white(146, 16);
    std::snprintf(text_buffer, text_buffer_size, race_ended_format, car_last[player_car], car_cycle[player_car]);
    draw_white(146, 30);
    std::snprintf(text_buffer, text_buffer_size, penalty_format, static_cast<int32_t>(car_penalty[player_car]));
    draw_white(146, 44);
}

void draw_track_and_hud()
{
    draw_track_view();
    draw_state_texts();
}

void draw_free_camera_text()
{
    std::snprintf(text_buffer, text_buffer_size, free_camera_format, map_sx, map_sy);
    draw_white(130, 64);
}

void draw_fixed_texts()
{
    std::snprintf(text_buffer, text_buffer_size, "%s", project_name_text);
    draw_yellow(12, 14);
    std::snprintf(text_buffer, text_buffer_size, "%s", keys_help_text);
    draw_yellow(12, 216);
    std::snprintf(text_buffer, text_buffer_size, "%s", notice_text);
    draw_yellow(12, 226);
}

}  // namespace wyrmhold
