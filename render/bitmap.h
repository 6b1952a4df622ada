// The bitmap record, the store of 1400 records addressed by graphics id, and
// the sprite drawers. A drawer reads a record as width x width pixels of
// 3 bytes, R, G, B, rows top-down; black (0, 0, 0) is the colour key.
#pragma once

#include <cstdint>

namespace wyrmhold {

struct bitmap {
    uint8_t* pixels;   // width * height * bpp bytes, owned; null when empty
    int32_t width;
    int32_t height;
    int32_t bpp;       // bytes per pixel: 3 for every picture read from a BMP file

    bitmap();          // an empty record
    ~bitmap();         // releases the pixels
    bitmap(const bitmap&) = delete;
    bitmap& operator=(const bitmap&) = delete;
};

inline constexpr int32_t bitmap_count = 1400;

extern bitmap* bitmaps;   // the store, 1400 records

// Allocates the store, every record empty.
void alloc_bitmap_store();
void draw_sprite_opaque(int32_t x, int32_t y, int32_t id);
void draw_sprite_opaque_alias(int32_t x, int32_t y, int32_t id);
// Black pixels skipped.
void draw_sprite_keyed(int32_t x, int32_t y, int32_t id);
// Black skipped; the others drawn and tagged (negative positions moved to 0).
void draw_sprite_keyed_tagged(int32_t x, int32_t y, int32_t id, uint32_t tag);
// As keyed_tagged, and black pixels tagged without changing their colour.
void draw_sprite_keyed_tag_cell(int32_t x, int32_t y, int32_t id, uint32_t tag);
void draw_sprite_keyed_tag_cell_alias(int32_t x, int32_t y, int32_t id, uint32_t tag);
// A / 3 + 2 * (B / 3) per component where A is not black; tagged.
void draw_sprite_mix_tagged(int32_t x, int32_t y, int32_t id_a, int32_t id_b, uint32_t tag);
// Every pixel drawn and tagged, black included.
void draw_sprite_opaque_tagged(int32_t x, int32_t y, int32_t id, uint32_t tag);
// Black drawn as (0, 36, 0); every pixel tagged.
void draw_sprite_green_back_tagged(int32_t x, int32_t y, int32_t id, uint32_t tag);
// Columns sx..sx+w-1, rows sy..sy+h-1 of the record, top left at (dx + 1, dy + 1).
void draw_bitmap_part_tagged(int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t w, int32_t h,
                             int32_t id, uint32_t tag);

}  // namespace wyrmhold
