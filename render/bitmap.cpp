#include "render/bitmap.h"

#include "base/memory.h"
#include "render/screen.h"

#include <algorithm>

namespace wyrmhold {

bitmap* bitmaps = nullptr;

bitmap::bitmap() : pixels(nullptr), width(0), height(0), bpp(0) {}

void alloc_bitmap_store() { bitmaps = alloc_array<bitmap>(bitmap_count, "bitmaps"); }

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

namespace {

inline constexpr uint8_t green_back = 36;

// The record of an id, or null when the id is outside the store or the record holds nothing.
const bitmap* drawable_record(int32_t id)
{
    if (bitmaps == nullptr || id < 0 || id >= bitmap_count) return nullptr;
    const bitmap* b = &bitmaps[id];
    if (b->pixels == nullptr || b->width <= 0 || b->height <= 0 || b->bpp <= 0) return nullptr;
    return b;
}

// Whole 3-byte pixels the record's array holds (width * height * bpp bytes).
int64_t held_pixels(const bitmap& b)
{
    return static_cast<int64_t>(b.width) * b.height * b.bpp / 3;
}

// What a sprite drawer may read of a record: n x n pixels of 3 bytes, stride n, cut to
// the first `count` pixels in row order so that nothing past the array is read.
struct sprite_source {
    const uint8_t* px;
    int64_t n;
    int64_t count;
};

bool sprite_of(int32_t id, sprite_source* s)
{
    const bitmap* b = drawable_record(id);
    if (b == nullptr) return false;
    s->px = b->pixels;
    s->n = b->width;
    s->count = std::min(s->n * s->n, held_pixels(*b));
    return s->count > 0;
}

// Sprite rows and columns that can change the screen. Untagged plots draw only
// 0 .. screen - 2; tagged ones draw up to screen - 1 and move negatives to 0, so they
// keep every column and row left of and above the screen.
struct sprite_span {
    int64_t row_lo, row_hi, col_lo, col_hi;
};

sprite_span span_untagged(const sprite_source& s, int32_t x, int32_t y)
{
    sprite_span v;
    v.col_lo = std::max<int64_t>(0, -static_cast<int64_t>(x));
    v.col_hi = std::min<int64_t>(s.n, static_cast<int64_t>(screen_width) - 1 - x);
    v.row_lo = std::max<int64_t>(0, -static_cast<int64_t>(y));
    v.row_hi = std::min<int64_t>(s.n, static_cast<int64_t>(screen_height) - 1 - y);
    return v;
}

sprite_span span_tagged(const sprite_source& s, int32_t x, int32_t y)
{
    sprite_span v;
    v.col_lo = 0;
    v.col_hi = std::min<int64_t>(s.n, static_cast<int64_t>(screen_width) - x);
    v.row_lo = 0;
    v.row_hi = std::min<int64_t>(s.n, static_cast<int64_t>(screen_height) - y);
    return v;
}

// The end of the columns of a row that lie inside the array.
inline int64_t row_end(const sprite_source& s, const sprite_span& v, int64_t row)
{
    return std::min(v.col_hi, s.count - row * s.n);
}

inline bool is_black(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; }

// Calls plot(px, py, pixel) for every pixel of the span that lies inside the array, in row order.
template <typename Plot>
void each_pixel(const sprite_source& s, const sprite_span& v, int32_t x, int32_t y, Plot plot)
{
    for (int64_t row = v.row_lo; row < v.row_hi && row * s.n < s.count; ++row) {
        int64_t end = row_end(s, v, row);
        auto py = static_cast<int32_t>(y + row);
        const uint8_t* p = s.px + (row * s.n + v.col_lo) * 3;
        for (int64_t col = v.col_lo; col < end; ++col, p += 3) plot(static_cast<int32_t>(x + col), py, p);
    }
}

void draw_opaque(int32_t x, int32_t y, int32_t id)
{
    sprite_source s;
    if (!sprite_of(id, &s)) return;
    each_pixel(s, span_untagged(s, x, y), x, y,
               [](int32_t px, int32_t py, const uint8_t* p) { plot_2x2(px, py, p[0], p[1], p[2]); });
}

// Tag-cell drawing; `again` writes the tag once more after a drawn pixel.
void draw_tag_cell(int32_t x, int32_t y, int32_t id, uint32_t tag, bool again)
{
    sprite_source s;
    if (!sprite_of(id, &s)) return;
    each_pixel(s, span_tagged(s, x, y), x, y, [tag, again](int32_t px, int32_t py, const uint8_t* p) {
        if (is_black(p)) {
            put_tag(px, py, tag);
        } else {
            plot_2x2_tagged(px, py, p[0], p[1], p[2], tag);
            if (again) put_tag(px, py, tag);
        }
    });
}

// Every pixel drawn and tagged; black ones as (0, back_g, 0).
void draw_opaque_tagged(int32_t x, int32_t y, int32_t id, uint32_t tag, uint8_t back_g)
{
    sprite_source s;
    if (!sprite_of(id, &s)) return;
    each_pixel(s, span_tagged(s, x, y), x, y, [tag, back_g](int32_t px, int32_t py, const uint8_t* p) {
        if (is_black(p))
            plot_2x2_tagged(px, py, 0, back_g, 0, tag);
        else
            plot_2x2_tagged(px, py, p[0], p[1], p[2], tag);
    });
}

}  // namespace

void draw_sprite_opaque(int32_t x, int32_t y, int32_t id) { draw_opaque(x, y, id); }

void draw_sprite_opaque_alias(int32_t x, int32_t y, int32_t id) { draw_opaque(x, y, id); }

void draw_sprite_keyed(int32_t x, int32_t y, int32_t id)
{
    sprite_source s;
    if (!sprite_of(id, &s)) return;
    each_pixel(s, span_untagged(s, x, y), x, y, [](int32_t px, int32_t py, const uint8_t* p) {
        if (!is_black(p)) plot_2x2(px, py, p[0], p[1], p[2]);
    });
}

void draw_sprite_keyed_tagged(int32_t x, int32_t y, int32_t id, uint32_t tag)
{
    sprite_source s;
    if (!sprite_of(id, &s)) return;
    each_pixel(s, span_tagged(s, x, y), x, y, [tag](int32_t px, int32_t py, const uint8_t* p) {
        if (!is_black(p)) plot_2x2_tagged(px, py, p[0], p[1], p[2], tag);
    });
}

void draw_sprite_keyed_tag_cell(int32_t x, int32_t y, int32_t id, uint32_t tag)
{
    draw_tag_cell(x, y, id, tag, false);
}

void draw_sprite_keyed_tag_cell_alias(int32_t x, int32_t y, int32_t id, uint32_t tag)
{
    draw_tag_cell(x, y, id, tag, true);
}

void draw_sprite_mix_tagged(int32_t x, int32_t y, int32_t id_a, int32_t id_b, uint32_t tag)
{
    sprite_source s;
    if (!sprite_of(id_a, &s)) return;
    const bitmap* b = drawable_record(id_b);
    if (b == nullptr) return;
    // B is read at A's offsets: only as far as B's own array reaches.
    s.count = std::min(s.count, held_pixels(*b));
    each_pixel(s, span_tagged(s, x, y), x, y, [&s, b, tag](int32_t px, int32_t py, const uint8_t* pa) {
        if (is_black(pa)) return;
        const uint8_t* pb = b->pixels + (pa - s.px);
        plot_2x2_tagged(px, py, pa[0] / 3 + 2 * (pb[0] / 3), pa[1] / 3 + 2 * (pb[1] / 3),
                        pa[2] / 3 + 2 * (pb[2] / 3), tag);
    });
}

void draw_sprite_opaque_tagged(int32_t x, int32_t y, int32_t id, uint32_t tag)
{
    draw_opaque_tagged(x, y, id, tag, 0);
}

void draw_sprite_green_back_tagged(int32_t x, int32_t y, int32_t id, uint32_t tag)
{
    draw_opaque_tagged(x, y, id, tag, green_back);
}

void draw_bitmap_part_tagged(int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t w, int32_t h,
                             int32_t id, uint32_t tag)
{
    const bitmap* b = drawable_record(id);
    if (b == nullptr) return;
    const int64_t stride = b->width;
    const int64_t held = held_pixels(*b);
    // Offsets i, j (from 1) of the copied rectangle whose source lies inside the record and whose
    // destination is not past the right or bottom edge.
    int64_t i_lo = std::max<int64_t>(1, 1 - static_cast<int64_t>(sx));
    int64_t i_hi = std::min<int64_t>({w, stride - sx, static_cast<int64_t>(screen_width) - 1 - dx});
    int64_t j_lo = std::max<int64_t>(1, 1 - static_cast<int64_t>(sy));
    int64_t j_hi = std::min<int64_t>(h, static_cast<int64_t>(screen_height) - 1 - dy);
    for (int64_t j = j_lo; j <= j_hi; ++j) {
        int64_t first = (sy + j - 1) * stride;
        if (first + sx + i_lo - 1 >= held) break;
        int64_t end = std::min(i_hi, held - first - sx);
        auto py = static_cast<int32_t>(dy + j);
        const uint8_t* p = b->pixels + (first + sx + i_lo - 1) * 3;
        for (int64_t i = i_lo; i <= end; ++i, p += 3)
            plot_2x2_tagged(static_cast<int32_t>(dx + i), py, p[0], p[1], p[2], tag);
    }
}

}  // namespace wyrmhold
