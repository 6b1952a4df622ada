/*
 * Moves the whole track between track_map and a file as one raw block, and edits single cells in
 * memory, where a change stays until the map is saved.
 */
#include "race/track.h"

#include "base/view.h"
#include "platform/platform.h"

namespace wyrmhold {

void load_race_map(const char* file_name)
{
    file_handle file = os_open_file(file_name, file_read_data, file_share_read);
    if (file == invalid_file) return;
    uint32_t writelength = 0;
    os_read_file(file, track_map, track_bytes, &writelength);
    os_close_file(file);
}

bool save_race_map(const char* file_name, old_tail tail)
{
    file_replacement out;
    return os_begin_replacement(&out, file_name) && os_write_replacement(&out, track_map, track_bytes) &&
           os_commit_replacement(&out, tail);
}

void set_track_cell(int32_t x, int32_t y, uint8_t value)
{
    if (x > track_side - 1) x = track_side - 1;
    if (x < 0) x = 0;
    if (y > track_side - 1) y = track_side - 1;
    if (y < 0) y = 0;
    // Rows lie one after another, so cell (3, 2) is at index 2 * track_side + 3.
    if (value == 0 || value == 1) track_map[y * track_side + x] = value;
}

}  // namespace wyrmhold
