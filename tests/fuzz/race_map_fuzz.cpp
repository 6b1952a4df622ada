// The race map reader on any file: the file's bytes become the first cells of the
// track, and every cell past the file's end keeps what it held.
#include "base/view.h"
#include "race/track.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using namespace wyrmhold;

constexpr size_t guard_cells = 4096;
size_t written_cells = 0;   // cells an earlier input may have changed

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::memset(track_map, track_off, written_cells);
    fuzz::write_scratch_file("data/race1.map", data, size);
    {
        fuzz::in_scratch here;
        load_race_map(".\\data\\race1.map");
    }
    const size_t read = std::min<size_t>(size, track_bytes);
    fuzz::require(std::memcmp(track_map, data, read) == 0, "the track does not start with the file");
    const size_t checked_to = std::min<size_t>(track_bytes, std::max(written_cells, read + guard_cells));
    fuzz::require(std::all_of(track_map + read, track_map + checked_to, [](uint8_t c) { return c == track_off; }),
                  "cells past the file's end changed");
    written_cells = std::max(written_cells, read);
    return 0;
}
