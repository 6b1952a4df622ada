#include "shell/globals.h"

#include "platform/platform.h"
#include "race/laps.h"
#include "race/race.h"
#include "race/track.h"
#include "render/bitmap.h"
#include "render/font.h"
#include "render/screen.h"
#include "render/shapes.h"
#include "units/path_search.h"
#include "world/map.h"
#include "world/random_bits.h"
#include "world/records.h"
#include "worldgen/buffers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace wyrmhold {

float* sin_table = nullptr;
float* cos_table = nullptr;

void fail_allocation(size_t bytes, const char* what)
{
    char text[200];
    std::snprintf(text, sizeof text, "Out of memory: cannot allocate %zu bytes for %s.", bytes, what);
    std::fprintf(stderr, "zintrax: %s\n", text);
    os_message_box(nullptr, text, "M");
    std::exit(1);
}

namespace {

void set_ghost_colours()
{
    constexpr int32_t colours[5][3] = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 255, 0}, {0, 255, 255}};
    for (int slot = 2; slot <= 6; ++slot)
        for (int c = 0; c < 3; ++c) ghost_colour[slot][c] = colours[slot - 2][c];
}

void build_trig_tables()
{
    sin_table = alloc_array<float>(trig_table_size, "sin_table");
    cos_table = alloc_array<float>(trig_table_size, "cos_table");
    for (float a = 0.0f; a < 3600000.0f; a += 1.0f) {
        auto i = static_cast<int32_t>(a);
        double x = (static_cast<double>(a) * degrees_to_radians) / 1000.0;
        sin_table[i] = static_cast<float>(std::sin(x));
        cos_table[i] = static_cast<float>(std::cos(x));
    }
}

}  // namespace

void alloc_globals()
{
    framebuffer = alloc_zeroed<uint8_t>(framebuffer_bytes, "framebuffer");
    tag_buffer = alloc_zeroed<uint32_t>(tag_count, "tag_buffer");

    lap_x = alloc_array<float*>(lap_slots, "lap_x");
    lap_y = alloc_array<float*>(lap_slots, "lap_y");
    lap_angle = alloc_array<float*>(lap_slots, "lap_angle");
    for (int slot = 0; slot < lap_slots; ++slot) {
        lap_x[slot] = alloc_array<float>(lap_length, "lap records");
        lap_y[slot] = alloc_array<float>(lap_length, "lap records");
        lap_angle[slot] = alloc_array<float>(lap_length, "lap records");
    }
    clear_lap_records();
    reset_car();
    car_best[player_car] = no_best_lap;
    set_ghost_colours();
    build_trig_tables();

    track_map = alloc_array<uint8_t>(track_bytes, "track_map");
    std::memset(track_map, track_off, track_bytes);

    records84 = alloc_zeroed<uint8_t>(static_cast<size_t>(record84_count) * record84_size, "records84");
    gen_log = alloc_zeroed<char>(gen_log_size, "gen_log");
    info_lines = alloc_array<char*>(info_line_count, "info_lines");
    for (int k = 0; k < info_line_count; ++k) {
        info_lines[k] = alloc_zeroed<char>(info_line_size, "info_lines");
        info_lines[k][0] = '\0';
    }
    text_buffer = alloc_zeroed<char>(text_buffer_size, "text_buffer");
    cell_graphic = alloc_zeroed<int32_t>(512, "cell_graphic");
    room_grid = alloc_zeroed<uint8_t>(room_grid_size, "room_grid");
    level_first_room = alloc_zeroed<int32_t>(level_table_size, "level_first_room");
    level_end_room = alloc_zeroed<int32_t>(level_table_size, "level_end_room");
    move_cost = alloc_zeroed<int32_t>(256, "move_cost");
    cell_extra_cost = alloc_zeroed<int32_t>(256, "cell_extra_cost");
    bitmaps = alloc_array<bitmap>(bitmap_count, "bitmaps");
    alloc_path_arrays();
}

void free_globals()
{
    delete[] framebuffer;
    delete[] tag_buffer;
    delete[] map;
    delete[] map_b;
    delete[] map_c;
    delete[] map_d;
    delete[] track_map;
    delete[] units;
    delete[] units_old;
    delete[] structures;
    delete[] area_440000;
    delete[] descriptors;
    delete[] random_table;
    delete[] gen_log;
    if (info_lines != nullptr)
        for (int k = 0; k < info_line_count; ++k) delete[] info_lines[k];
    delete[] info_lines;
    delete[] text_buffer;
    delete[] cell_graphic;
    delete[] room_grid;
    delete[] level_first_room;
    delete[] level_end_room;
    delete[] move_cost;
    delete[] cell_extra_cost;
    delete[] bitmaps;
    delete[] records84;
    free_path_arrays();
}

}  // namespace wyrmhold
