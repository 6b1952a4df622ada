// The graphics store file on any content, read into the empty store as at
// start-up; then the race's two pictures are drawn as the race draws them.
#include "render/bitmap.h"
#include "render/graphics_store.h"
#include "render/screen.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/bitmap_store.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace wyrmhold;

constexpr int32_t start_marker_id = 30;
constexpr int32_t cursor_id = 250;

// Corners and edges of the logical screen, and beyond them.
constexpr int32_t draw_spots[][2] = {{0, 0}, {-7, -7}, {160, 120}, {312, 232}, {319, 239}, {-40000, 40000}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::write_scratch_file("data/graphics.dat", data, size);
    {
        fuzz::in_scratch here;
        load_graphics_dat();
    }
    uint64_t pixel_bytes = 0;
    for (int32_t id = 0; id < bitmap_count; ++id) {
        const bitmap& b = bitmaps[id];
        if (b.pixels == nullptr) continue;
        const int64_t bytes = static_cast<int64_t>(b.width) * b.height * b.bpp;
        fuzz::require(bytes > 0, "a record holds pixels but no size");
        // The sanitizer sees whether the array is as long as the sizes say.
        volatile uint8_t last = b.pixels[bytes - 1];
        (void)last;
        pixel_bytes += static_cast<uint64_t>(bytes);
    }
    fuzz::require(pixel_bytes <= size, "the store holds more pixels than the file");
    for (const auto& at : draw_spots) {
        draw_sprite_keyed_tagged(at[0], at[1], start_marker_id, 0);
        draw_sprite_keyed(at[0], at[1], cursor_id);
    }
    // Nothing stays allocated between inputs, so libFuzzer's leak check stays quiet.
    test::empty_store();
    return 0;
}
