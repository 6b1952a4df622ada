#include "render/bmp_file.h"

namespace wyrmhold {

uint8_t file_head[54] = {};

bool load_bitmap(const char*, int32_t) { return false; }
bool save_screen_bmp(const char*) { return false; }

}  // namespace wyrmhold
