// Uncompressed 24-bit BMP files of the 54-byte header form: the reader into
// the bitmap store and the writer of the 320 x 240 logical screen.
#pragma once

#include <cstdint>

namespace wyrmhold {

extern uint8_t file_head[54];   // the header as last read or written

// Reads a picture into bitmaps[id]; false on every failure.
bool load_bitmap(const char* filename, int32_t id);
// Replaces the file with the logical screen, 230,454 bytes; false when it could not be
// written whole (the old file then stays).
bool save_screen_bmp(const char* filename);

}  // namespace wyrmhold
