// The BMP reader on any file: it either refuses, leaving the record as it was or
// empty, or fills the record with exactly the file's pixels turned top-down as R, G, B.
#include "render/bitmap.h"
#include "render/bmp_file.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/bitmap_store.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace wyrmhold;

constexpr int32_t target = bitmap_count - 1;
constexpr size_t head_size = 54;

void hold_one_pixel(bitmap& b)
{
    delete[] b.pixels;
    b.pixels = new uint8_t[3]{1, 2, 3};
    b.width = b.height = 1;
    b.bpp = 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    bitmap& b = bitmaps[target];
    hold_one_pixel(b);
    const uint8_t* before = b.pixels;
    fuzz::write_scratch_file("picture.bmp", data, size);
    bool loaded;
    {
        fuzz::in_scratch here;
        loaded = load_bitmap("picture.bmp", target);
    }
    if (!loaded) {
        const bool as_it_was = b.pixels == before && b.width == 1 && b.height == 1 && b.bpp == 3;
        const bool emptied = b.pixels == nullptr && b.width == 0 && b.height == 0 && b.bpp == 0;
        fuzz::require(as_it_was || emptied, "a refused file left the record neither as it was nor empty");
        test::empty_record(b);
        return 0;
    }
    fuzz::require(b.pixels != nullptr && b.width > 0 && b.height > 0 && b.bpp == 3, "loaded record malformed");
    const size_t row = static_cast<size_t>(b.width) * 3;
    const size_t bytes = row * static_cast<size_t>(b.height);
    fuzz::require(size >= head_size + bytes, "loaded more pixels than the file holds");
    // The corners: record row 0 is the file's last row, each pixel B, G, R turned round.
    const uint8_t* top_left = data + head_size + bytes - row;
    const uint8_t* bottom_right = data + head_size + row - 3;
    fuzz::require(b.pixels[0] == top_left[2] && b.pixels[1] == top_left[1] && b.pixels[2] == top_left[0],
                  "top-left pixel is not the file's");
    const uint8_t* last = b.pixels + bytes - 3;
    fuzz::require(last[0] == bottom_right[2] && last[1] == bottom_right[1] && last[2] == bottom_right[0],
                  "bottom-right pixel is not the file's");
    test::empty_record(b);
    return 0;
}
