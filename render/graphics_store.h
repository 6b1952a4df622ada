// The packed store ".\data\graphics.dat": 1400 entries of width, height, bpp
// and pixels, in id order.
#pragma once

namespace wyrmhold {

// Writes the whole store (no truncation of a longer older file).
void save_graphics_dat();
// Reads the store file into the bitmap store.
void load_graphics_dat();

}  // namespace wyrmhold
