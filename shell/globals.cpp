/*
 * Brings the start-up buffers into being and releases them, with an optional head start on helper
 * threads. prepare_globals reserves three buffers and queues the jobs that fill them; then either
 * alloc_globals takes them over or drop_prepared_globals gives them back. The prepared flag
 * records which side owns them. Both paths wait for the helpers first, since a running job still
 * writes into that memory.
 */
#include "shell/globals.h"

#include "base/trig.h"
#include "base/view.h"
#include "base/workers.h"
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

namespace {

// prepare_globals made the three buffers, and alloc_globals has not taken them over.
bool prepared = false;

}  // namespace

void prepare_globals()
{
    // Each reservation is tried only if the one before succeeded, so the three flags show exactly
    // what has to be undone.
    bool laps = reserve_lap_records();
    bool tables = laps && reserve_trig_tables();
    bool map = tables && reserve_track_map();
    if (!map) {
        // All or none: a failure then comes from the plain allocations, in table order.
        if (tables) release_trig_tables();
        if (laps) release_lap_records();
        return;
    }
    prepared = true;
    queue_job(clear_lap_records_part, lap_clear_parts);
    queue_job(fill_trig_tables_part, trig_fill_parts);
    queue_job(clear_track_map_part, track_clear_parts);
    // Helpers start only once all three reservations have succeeded, so no job can be writing to a
    // buffer that the failure path releases.
    start_helpers();
}

void drop_prepared_globals()
{
    if (!prepared) return;
    finish_jobs();
    release_lap_records();
    release_trig_tables();
    release_track_map();
    track_map = nullptr;
    prepared = false;
}

void alloc_globals()
{
    finish_jobs();
    // From here the buffers belong to the normal allocation, and a later drop_prepared_globals
    // does nothing.
    prepared = false;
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
    // Start-up may end before alloc_globals took the helpers' buffers over.
    finish_jobs();
    // delete[] accepts null, so buffers that were never allocated need no test. These pointers are
    // not reset afterwards: the function may run only once, and nothing may draw after it.
    delete[] framebuffer;
    delete[] tag_buffer;
    delete[] map;
    delete[] map_b;
    delete[] map_c;
    delete[] map_d;
    release_track_map();
    delete[] units;
    delete[] units_old;
    delete[] structures;
    delete[] area_440000;
    delete[] descriptors;
    delete[] random_table;
    delete[] gen_log;
    // The loop reads through info_lines, so here a null pointer does need a test.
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
