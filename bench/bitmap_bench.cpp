// The two sprites the race draws every frame: a keyed 16 x 16 sprite and a keyed,
// tagged one, on and partly off the screen.
#include "render/bitmap.h"
#include "render/screen.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace wyrmhold {
namespace {

constexpr int32_t sprite_id = 30;

// Its own framebuffer, tag buffer and store, the previous globals put back afterwards.
class sprite_screen {
public:
    sprite_screen()
        : fb_(new uint8_t[framebuffer_bytes]()), tags_(new uint32_t[tag_count]()), store_(new bitmap[bitmap_count]),
          old_fb_(framebuffer), old_tags_(tag_buffer), old_store_(bitmaps)
    {
        bitmap& b = store_[sprite_id];
        b.width = b.height = 16;
        b.bpp = 3;
        b.pixels = new uint8_t[16 * 16 * 3];
        // A ring of colour on a black key, as a marker or a cursor is.
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c) {
                uint8_t* p = b.pixels + (r * 16 + c) * 3;
                bool lit = (r - 8) * (r - 8) + (c - 8) * (c - 8) < 49;
                p[0] = lit ? 200 : 0;
                p[1] = lit ? static_cast<uint8_t>(r * 10) : 0;
                p[2] = lit ? 40 : 0;
            }
        framebuffer = fb_.get();
        tag_buffer = tags_.get();
        bitmaps = store_.get();
    }
    ~sprite_screen()
    {
        framebuffer = old_fb_;
        tag_buffer = old_tags_;
        bitmaps = old_store_;
    }

private:
    std::unique_ptr<uint8_t[]> fb_;
    std::unique_ptr<uint32_t[]> tags_;
    std::unique_ptr<bitmap[]> store_;
    uint8_t* old_fb_;
    uint32_t* old_tags_;
    bitmap* old_store_;
};

void BM_SpriteKeyed(benchmark::State& state)
{
    sprite_screen screen;
    const auto x = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        draw_sprite_keyed(x, 100, sprite_id);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SpriteKeyed)->Arg(100)->Arg(-8)->Arg(312)->Unit(benchmark::kNanosecond);

void BM_SpriteKeyedTagged(benchmark::State& state)
{
    sprite_screen screen;
    const auto x = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        draw_sprite_keyed_tagged(x, 100, sprite_id, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SpriteKeyedTagged)->Arg(100)->Arg(-8)->Arg(312)->Arg(2000)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace wyrmhold
