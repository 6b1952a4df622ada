// The packed store ".\data\graphics.dat": 1400 entries of width, height, bpp
// and pixels, in id order.
#pragma once

#include "platform/platform.h"

namespace wyrmhold {

// Replaces the file with the whole store; a longer older file keeps its tail unless
// it is dropped. False (said on stderr) when the old file had to stay.
bool save_graphics_dat(old_tail tail = old_tail::kept);
// Reads the store file into the bitmap store.
void load_graphics_dat();

}  // namespace wyrmhold
