/*
 * Turns BMP files into store records and the framebuffer into a BMP file. Loading checks the
 * header and sizes, empties the target record, reads the pixels, reorders them to R, G, B with the
 * top row first, and only then fills the record. Saving does the reverse, taking one framebuffer
 * pixel for each logical one. Both directions build or read the header in the shared file_head, so
 * each call overwrites what the previous one left there.
 */
#include "render/bmp_file.h"

#include "platform/platform.h"
#include "render/bitmap.h"
#include "render/screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace wyrmhold {

uint8_t file_head[54] = {};

namespace {

inline constexpr uint32_t head_size = 54;
inline constexpr uint32_t info_head_size = 40;
inline constexpr int32_t shot_width = logical_width;
inline constexpr int32_t shot_height = logical_height;
inline constexpr uint32_t shot_pixel_bytes = shot_width * shot_height * 3;   // 230,400
inline constexpr uint32_t shot_file_bytes = head_size + shot_pixel_bytes;     // 230,454
inline constexpr int64_t largest_picture_bytes = 0x7FFFFFFF;   // the store keeps sizes as signed 32 bits

int32_t get_le32(const uint8_t* p)
{
    // The bytes are widened to unsigned before the shifts, so a top byte of 128 or more does not
    // overflow a signed int. Bytes 64, 1, 0, 0 give 64 + 256 = 320.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void put_le32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

void put_le16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Bytes from the current position to the end, or -1 when the stream cannot tell.
int64_t stream_remaining(std::FILE* f)
{
    long at = std::ftell(f);
    if (at < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
    long end = std::ftell(f);
    // The position is put back because the caller reads the pixels from here next.
    if (std::fseek(f, at, SEEK_SET) != 0 || end < at) return -1;
    return static_cast<int64_t>(end) - at;
}

void empty_record(bitmap& b)
{
    delete[] b.pixels;
    b.pixels = nullptr;
    b.width = 0;
    b.height = 0;
    b.bpp = 0;
}

}  // namespace

bool load_bitmap(const char* filename, int32_t id)
{
    if (bitmaps == nullptr || id < 0 || id >= bitmap_count) return false;
    std::FILE* f = os_fopen(filename, "rb");
    if (f == nullptr) return false;
    if (std::fread(file_head, 1, head_size, f) < head_size) {
        std::fclose(f);
        return false;
    }
    // Offset 28 holds the bits per pixel and offset 30 the compression, where 0 means
    // uncompressed.
    if (file_head[0] != 'B' || file_head[1] != 'M' || file_head[30] != 0 || file_head[28] != 24) {
        std::fclose(f);
        return false;
    }
    const int32_t width = get_le32(file_head + 18);
    const int32_t height = get_le32(file_head + 22);
    // The area of two positive 31-bit sizes fits in 62 bits; times 3 it may not, so the
    // limit is tested on the area.
    const int64_t area = width > 0 && height > 0 ? static_cast<int64_t>(width) * height : 0;
    // A zero or negative size arrives here as area 0, so a picture stored with negative height
    // (top row first) is refused.
    if (area == 0 || area > largest_picture_bytes / 3) {
        std::fclose(f);
        return false;
    }
    const int64_t size = area * 3;

    bitmap& b = bitmaps[id];
    // Failures before this point leave the old picture in place; later ones leave the record
    // empty, which the sprite drawers skip.
    empty_record(b);
    // A file too short for its sizes fails as the short read would, without the allocation.
    int64_t remaining = stream_remaining(f);
    // When the remaining length is unknown (-1) the allocation goes ahead and the read below
    // decides. Running out of memory also gives null and takes the same failure path.
    uint8_t* px = remaining >= 0 && remaining < size ? nullptr : new (std::nothrow) uint8_t[size];
    if (px == nullptr || std::fread(px, 1, static_cast<size_t>(size), f) < static_cast<size_t>(size)) {
        delete[] px;
        std::fclose(f);
        return false;
    }
    std::fclose(f);

    // BMP stores blue first, so the outer two bytes of each pixel change places.
    for (int64_t at = 0; at < size; at += 3) std::swap(px[at], px[at + 2]);
    // Bottom-up rows to top-down.
    const size_t row_bytes = static_cast<size_t>(width) * 3;
    // With 5 rows, 0 and 4 are swapped, then 1 and 3; row 2 stays.
    for (int64_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(px + top * row_bytes, px + (top + 1) * row_bytes, px + bottom * row_bytes);

    // The record owns the array from here on.
    b.pixels = px;
    b.width = width;
    b.height = height;
    b.bpp = 3;
    return true;
}

bool save_screen_bmp(const char* filename)
{
    file_replacement shot;
    if (!os_begin_replacement(&shot, filename)) return false;

    // Clears what an earlier load left, so that the fields not set below are written as 0.
    std::memset(file_head, 0, head_size);
    file_head[0] = 'B';
    file_head[1] = 'M';
    put_le32(file_head + 2, shot_file_bytes);
    put_le32(file_head + 10, head_size);
    put_le32(file_head + 14, info_head_size);
    put_le32(file_head + 18, shot_width);
    put_le32(file_head + 22, shot_height);
    put_le16(file_head + 26, 1);
    put_le16(file_head + 28, 24);
    if (!os_write_replacement(&shot, file_head, head_size)) return false;

    std::unique_ptr<uint8_t[]> data(new uint8_t[shot_pixel_bytes]);
    uint8_t* out = data.get();
    // BMP rows run bottom-up, so the last logical row goes first. A row is 320 * 3 = 960 bytes, a
    // multiple of 4, and needs no padding.
    for (int32_t y = shot_height - 1; y >= 0; --y)
        for (int32_t x = 0; x < shot_width; ++x, out += 3) {
            // Logical row 0 reads framebuffer row screen_height - 1, and each row further down
            // reads two rows earlier; columns also advance by two.
            const uint8_t* p =
                framebuffer + (static_cast<size_t>(screen_height - 1 - 2 * y) * screen_width + 2 * x) * 3;
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
        }
    os_write_replacement(&shot, data.get(), shot_pixel_bytes);
    return os_commit_replacement(&shot, old_tail::dropped);
}

}  // namespace wyrmhold
