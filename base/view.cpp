#include "base/view.h"

#include "base/memory.h"

#include <cstring>

namespace wyrmhold {

int32_t map_sx = 0, map_sy = 0;
int32_t current_layer = 0;
uint8_t* track_map = nullptr;

void alloc_track_map()
{
    track_map = alloc_array<uint8_t>(track_bytes, "track_map");
    std::memset(track_map, track_off, track_bytes);
}

}  // namespace wyrmhold
