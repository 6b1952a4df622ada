#include "shell/globals.h"

#include "base/trig.h"
#include "base/view.h"
#include "race/laps.h"
#include "race/race.h"
#include "render/bitmap.h"
#include "render/font.h"
#include "render/screen.h"
#include "render/shapes.h"
#include "units/path_search.h"
#include "world/map.h"
#include "world/random_bits.h"
#include "world/records.h"
#include "worldgen/buffers.h"

namespace wyrmhold {

void alloc_globals()
{
    alloc_screen_buffers();
    alloc_lap_records();
    reset_car();
    car_best[player_car] = no_best_lap;
    set_ghost_colours();
    build_trig_tables();
    alloc_track_map();
    alloc_records84();
    alloc_gen_log();
    alloc_info_lines();
    alloc_text_buffer();
    alloc_cell_graphic();
    alloc_room_grid();
    alloc_level_tables();
    alloc_cost_tables();
    alloc_bitmap_store();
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
