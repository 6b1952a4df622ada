#include "render/bitmap.h"

namespace wyrmhold {

bitmap* bitmaps = nullptr;

bitmap::bitmap() : pixels(nullptr), width(0), height(0), bpp(0) {}

bitmap::~bitmap()
{
    if (pixels != nullptr) {
        delete[] pixels;
        pixels = nullptr;
    }
    width = 0;
    height = 0;
    bpp = 0;
}

void draw_sprite_opaque(int32_t, int32_t, int32_t) {}
void draw_sprite_opaque_alias(int32_t, int32_t, int32_t) {}
void draw_sprite_keyed(int32_t, int32_t, int32_t) {}
void draw_sprite_keyed_tagged(int32_t, int32_t, int32_t, uint32_t) {}
void draw_sprite_keyed_tag_cell(int32_t, int32_t, int32_t, uint32_t) {}
void draw_sprite_keyed_tag_cell_alias(int32_t, int32_t, int32_t, uint32_t) {}
void draw_sprite_mix_tagged(int32_t, int32_t, int32_t, int32_t, uint32_t) {}
void draw_sprite_opaque_tagged(int32_t, int32_t, int32_t, uint32_t) {}
void draw_sprite_green_back_tagged(int32_t, int32_t, int32_t, uint32_t) {}
void draw_bitmap_part_tagged(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) {}

}  // namespace wyrmhold
