#include "render/graphics_store.h"

#include "base/memory.h"
#include "platform/platform.h"
#include "render/bitmap.h"

#include <cstdint>

namespace wyrmhold {

namespace {

inline constexpr const char* graphics_path = ".\\data\\graphics.dat";

// width * height * bpp as the file layout computes it: a signed 32-bit product.
int32_t stored_size(int32_t width, int32_t height, int32_t bpp)
{
    return static_cast<int32_t>(static_cast<uint32_t>(width) * static_cast<uint32_t>(height) *
                                static_cast<uint32_t>(bpp));
}

// True when the three sizes are not negative and their product is exactly `size`.
bool sizes_honest(int32_t width, int32_t height, int32_t bpp, int32_t size)
{
    if (width < 0 || height < 0 || bpp < 0) return false;
    int64_t area = static_cast<int64_t>(width) * height;   // below 2^62
    if (area > INT32_MAX) return bpp == 0 && size == 0;
    return area * bpp == size;
}

void write_number(file_replacement* out, int32_t value)
{
    auto v = static_cast<uint32_t>(value);
    uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
    os_write_replacement(out, bytes, 4);
}

// A read that comes up short leaves the bytes it did not reach as they were.
void read_number(file_handle file, int32_t* value)
{
    auto v = static_cast<uint32_t>(*value);
    uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
    uint32_t done = 0;
    os_read_file(file, bytes, 4, &done);
    *value = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                  static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

}  // namespace

bool save_graphics_dat(old_tail tail)
{
    if (bitmaps == nullptr) return false;
    file_replacement out;
    if (!os_begin_replacement(&out, graphics_path)) return false;
    for (int32_t id = 0; id < bitmap_count; ++id) {
        const bitmap& b = bitmaps[id];
        write_number(&out, b.width);
        write_number(&out, b.height);
        write_number(&out, b.bpp);
        int32_t size = stored_size(b.width, b.height, b.bpp);
        if (size > 0 && b.pixels != nullptr) os_write_replacement(&out, b.pixels, static_cast<uint32_t>(size));
    }
    return os_commit_replacement(&out, tail);
}

void load_graphics_dat()
{
    if (bitmaps == nullptr) return;
    file_handle file = os_open_file(graphics_path, file_read_data, file_share_read);
    if (file == invalid_file) return;
    for (int32_t id = 0; id < bitmap_count; ++id) {
        bitmap& b = bitmaps[id];
        int32_t width = b.width, height = b.height, bpp = b.bpp;
        read_number(file, &width);
        read_number(file, &height);
        read_number(file, &bpp);
        int32_t size = stored_size(width, height, bpp);
        // An entry that would take pixels it cannot honestly hold ends the reading; the
        // records before it stay, this one and every later one are left as they were.
        if (size > 0 && (!sizes_honest(width, height, bpp, size) ||
                         static_cast<uint64_t>(size) > os_file_remaining(file)))
            break;
        delete[] b.pixels;
        b.pixels = nullptr;
        b.width = width;
        b.height = height;
        b.bpp = bpp;
        if (size > 0) {
            b.pixels = alloc_array<uint8_t>(static_cast<size_t>(size), "graphics store");
            uint32_t done = 0;
            os_read_file(file, b.pixels, static_cast<uint32_t>(size), &done);
        }
    }
    os_close_file(file);
}

}  // namespace wyrmhold
