/*
 * Owns the track map's storage, made either as an array filled at once or as huge pages that the
 * part calls fill afterwards. The map_reserved flag picks the matching release and keeps a
 * reserved map from being replaced.
 */
#include "base/view.h"

#include "base/memory.h"

#include <algorithm>
#include <cstring>

namespace wyrmhold {

int32_t map_sx = 0, map_sy = 0;
int32_t current_layer = 0;
uint8_t* track_map = nullptr;

namespace {

bool map_reserved = false;
static_assert((track_bytes + huge_page_bytes - 1) / huge_page_bytes == track_clear_parts);

}  // namespace

void alloc_track_map()
{
    if (map_reserved) return;
    track_map = alloc_array<uint8_t>(track_bytes, "track_map");
    std::memset(track_map, track_off, track_bytes);
}

bool reserve_track_map()
{
    if (map_reserved) return false;
    uint8_t* p = try_alloc_huge<uint8_t>(track_bytes);
    if (p == nullptr) return false;
    track_map = p;
    map_reserved = true;
    return true;
}

void clear_track_map_part(uint32_t part)
{
    size_t begin = part * huge_page_bytes;
    // Part 47, the last, begins at 98566144 and sets the remaining 1433856 bytes.
    std::memset(track_map + begin, track_off, std::min(huge_page_bytes, track_bytes - begin));
}

void release_track_map()
{
    if (map_reserved) release_huge(track_map);
    else delete[] track_map;
    map_reserved = false;
}

}  // namespace wyrmhold
