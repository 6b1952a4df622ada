// The bitmap store in tests: emptying it, and records of known content.
#pragma once

#include "render/bitmap.h"

#include <cstdint>

namespace wyrmhold::test {

// Byte k of a record filled by set_record.
inline uint8_t record_byte(int64_t k, uint8_t seed) { return static_cast<uint8_t>(seed + k * 7); }

// Releases the record's pixels; it is then as after construction.
inline void empty_record(bitmap& b)
{
    delete[] b.pixels;
    b.pixels = nullptr;
    b.width = b.height = b.bpp = 0;
}

inline void empty_store()
{
    for (int32_t id = 0; id < bitmap_count; ++id) empty_record(bitmaps[id]);
}

// Replaces a record: the three numbers as given and, when their product is positive,
// that many bytes of record_byte.
inline void set_record(int32_t id, int32_t width, int32_t height, int32_t bpp, uint8_t seed)
{
    bitmap& b = bitmaps[id];
    empty_record(b);
    b.width = width;
    b.height = height;
    b.bpp = bpp;
    const int64_t size = int64_t{width} * height * bpp;
    if (size <= 0) return;
    b.pixels = new uint8_t[size];
    for (int64_t k = 0; k < size; ++k) b.pixels[k] = record_byte(k, seed);
}

}  // namespace wyrmhold::test
