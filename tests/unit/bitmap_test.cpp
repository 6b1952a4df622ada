// The sprite drawers over the bitmap store.
#include "render/bitmap.h"
#include "render/screen.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <functional>
#include <vector>

namespace wyrmhold {
namespace {

using colour = std::array<uint8_t, 3>;

// Store slots that these tests overwrite. TearDown empties them again, so whatever a slot held
// before a test is not put back.
constexpr int32_t sprite_a = 1300, sprite_b = 1301, empty_id = 1302;
// No channel is zero and no two are equal, so the backdrop differs from a cleared screen, from a
// painted black pixel and from itself with channels swapped.
constexpr colour backdrop = {50, 60, 70};

// Each test starts from a cleared screen with zero tags, builds its pictures through set_record or
// set_picture, then reads the framebuffer and the tag buffer back directly.
class BitmapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ensure_globals();
        clear_screen();
    }
    void TearDown() override
    {
        // A null source with zero sizes makes set_record free the old array and leave the slot
        // empty, so no picture reaches the next test.
        for (int32_t id : {sprite_a, sprite_b, empty_id}) set_record(id, nullptr, 0, 0, 0);
        clear_screen();
    }

    // Replaces a record; the array is exactly width * height * bpp bytes.
    static void set_record(int32_t id, const uint8_t* bytes, int32_t width, int32_t height, int32_t bpp)
    {
        bitmap& b = bitmaps[id];
        // The record owns its array. The old one must be null or come from new[], and the pointer
        // is nulled at once because the branch below may not assign a new one.
        delete[] b.pixels;
        b.pixels = nullptr;
        // The sizes are stored even when no pixels follow, which lets a test build a record that
        // claims 16 x 16 but holds nothing.
        b.width = width;
        b.height = height;
        b.bpp = bpp;
        // Widened before multiplying, so the product is formed in 64 bits. A zero size allocates
        // nothing.
        int64_t size = int64_t{width} * height * bpp;
        if (bytes != nullptr && size > 0) {
            b.pixels = new uint8_t[size];
            std::memcpy(b.pixels, bytes, size);
        }
    }
    // A 3-byte picture from a colour function of (row, column).
    static void set_picture(int32_t id, int32_t width, int32_t height,
                            const std::function<colour(int, int)>& at)
    {
        std::vector<uint8_t> px;
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) {
                colour k = at(r, c);
                px.insert(px.end(), k.begin(), k.end());
            }
        // Pixels go in row by row, three bytes each. set_record copies them, so the local vector
        // may die here.
        set_record(id, px.data(), width, height, 3);
    }
    static void paint_backdrop()
    {
        // Covers every logical pixel but writes no tags, so tag checks after it see only what the
        // drawers wrote.
        for (int y = 0; y < logical_height; ++y)
            for (int x = 0; x < logical_width; ++x) plot_2x2(x, y, backdrop[0], backdrop[1], backdrop[2]);
    }
    // Tags are stored one per logical pixel, yet rows are a full screen_width apart. Logical pixel
    // (30, 40) is therefore entry screen_width * 40 + 30, with no doubling of the coordinates.
    static uint32_t tag_at(int x, int y) { return tag_buffer[screen_width * y + x]; }
    // Returns a copy, so a frame can be kept while the next one is drawn over the framebuffer.
    static std::vector<uint8_t> frame() { return {framebuffer, framebuffer + framebuffer_bytes}; }
    static std::vector<uint32_t> tags() { return {tag_buffer, tag_buffer + tag_count}; }
};

// Black on a diagonal stripe, a distinct colour elsewhere.
colour patterned(int r, int c)
{
    // Cell (1, 2) is black and (0, 1) is (1, 11, 7). The constant 7 keeps the other cells from
    // being black, and at 16 x 16 the largest channel is 151, which fits a byte.
    if ((r + c) % 3 == 0) return {0, 0, 0};
    return {static_cast<uint8_t>(10 * r + 1), static_cast<uint8_t>(10 * c + 1), 7};
}

TEST_F(BitmapTest, KeyedSpriteKeepsTheBackgroundUnderBlack)
{
    set_picture(sprite_a, 16, 16, patterned);
    paint_backdrop();
    draw_sprite_keyed(10, 10, sprite_a);
    for (int y = 0; y < logical_height; ++y)
        for (int x = 0; x < logical_width; ++x) {
            // Sixteen pixels from 10 end at 25. The whole screen is compared, so a stray pixel
            // anywhere fails the test.
            bool inside = x >= 10 && x <= 25 && y >= 10 && y <= 25;
            colour want = inside ? patterned(y - 10, x - 10) : backdrop;
            if (inside && want == colour{0, 0, 0}) want = backdrop;
            ASSERT_TRUE(test::logical_block_is(x, y, want)) << x << "," << y;
        }
    // This drawer takes no tag argument and must leave the entire tag buffer at zero.
    EXPECT_EQ(tags(), std::vector<uint32_t>(tag_count, 0));
}

TEST_F(BitmapTest, OpaqueSpritePaintsBlack)
{
    set_picture(sprite_a, 16, 16, patterned);
    paint_backdrop();
    draw_sprite_opaque(10, 10, sprite_a);
    // The scan goes one pixel beyond the sprite on each side to catch a square that is too large
    // or shifted.
    for (int y = 9; y <= 26; ++y)
        for (int x = 9; x <= 26; ++x) {
            bool inside = x >= 10 && x <= 25 && y >= 10 && y <= 25;
            ASSERT_TRUE(test::logical_block_is(x, y, inside ? patterned(y - 10, x - 10) : backdrop)) << x << "," << y;
        }
    // Kept before repainting. The alias then starts from the same backdrop, so equal frames mean
    // that both functions paint alike.
    std::vector<uint8_t> once = frame();
    paint_backdrop();
    draw_sprite_opaque_alias(10, 10, sprite_a);
    EXPECT_EQ(frame(), once);
}

// Column c of row r is (10 + c, 20 + r, 1); sprite pixel (2, 3) is black.
colour columns_apart(int r, int c)
{
    // Red names the source column and green the row, so the colour found on screen tells which
    // source pixel was written last.
    if (r == 2 && c == 3) return {0, 0, 0};
    return {static_cast<uint8_t>(10 + c), static_cast<uint8_t>(20 + r), 1};
}

TEST_F(BitmapTest, KeyedTaggedPilesColumnsLeftOfTheScreenOntoColumnZero)
{
    set_picture(sprite_a, 8, 8, columns_apart);
    // Column c lands on max(c - 3, 0): column 4 on 1, column 7 on 4, and nothing on 5.
    draw_sprite_keyed_tagged(-3, 0, sprite_a, 77);
    for (int r = 0; r < 8; ++r) {
        // Columns 0 to 3 land on 0, the last non-black one winning.
        colour edge = r == 2 ? colour{12, 22, 1} : colour{13, static_cast<uint8_t>(20 + r), 1};
        // Row 2 is the exception because its column 3 is black and skipped, so column 2 with red
        // 12 stays. In the other rows column 3 with red 13 is written last.
        EXPECT_TRUE(test::logical_block_is(0, r, edge)) << r;
        EXPECT_TRUE(test::logical_block_is(1, r, {14, static_cast<uint8_t>(20 + r), 1})) << r;
        EXPECT_TRUE(test::logical_block_is(4, r, {17, static_cast<uint8_t>(20 + r), 1})) << r;
        EXPECT_TRUE(test::logical_block_is(5, r, {0, 0, 0})) << r;
        for (int x = 0; x <= 4; ++x) EXPECT_EQ(tag_at(x, r), 77u) << x << "," << r;
        EXPECT_EQ(tag_at(5, r), 0u);
    }
    EXPECT_EQ(tag_at(0, 8), 0u);

    clear_screen();
    // The same clamping applies to rows: row 3 lands on 1 and row 7 on 5, so row 6 stays untagged.
    draw_sprite_keyed_tagged(0, -2, sprite_a, 5);
    // Rows 0 to 2 land on row 0; at column 3, row 2 is black and row 1 wins.
    EXPECT_TRUE(test::logical_block_is(0, 0, {10, 22, 1}));
    EXPECT_TRUE(test::logical_block_is(3, 0, {13, 21, 1}));
    EXPECT_TRUE(test::logical_block_is(0, 1, {10, 23, 1}));
    EXPECT_EQ(tag_at(7, 0), 5u);
    EXPECT_EQ(tag_at(7, 5), 5u);
    EXPECT_EQ(tag_at(7, 6), 0u);
}

TEST_F(BitmapTest, KeyedTaggedSkipsBlackWithoutTagging)
{
    set_picture(sprite_a, 4, 4, [](int r, int c) { return r == c ? colour{0, 0, 0} : colour{200, 100, 50}; });
    paint_backdrop();
    draw_sprite_keyed_tagged(30, 40, sprite_a, 9);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            EXPECT_TRUE(test::logical_block_is(30 + c, 40 + r, r == c ? backdrop : colour{200, 100, 50}));
            // A skipped pixel leaves the tag alone as well as the colour, unlike the tag-cell
            // drawers in the next test.
            EXPECT_EQ(tag_at(30 + c, 40 + r), r == c ? 0u : 9u);
        }
}

TEST_F(BitmapTest, TagCellTagsBlackWithoutDrawingIt)
{
    set_picture(sprite_a, 4, 4, [](int r, int c) { return r == c ? colour{0, 0, 0} : colour{200, 100, 50}; });
    // Both functions must meet the same expectations. The clear at the top of the loop removes the
    // first one's tags, which would otherwise satisfy the checks for the second.
    for (auto draw : {draw_sprite_keyed_tag_cell, draw_sprite_keyed_tag_cell_alias}) {
        clear_screen();
        paint_backdrop();
        draw(30, 40, sprite_a, 9);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                EXPECT_TRUE(test::logical_block_is(30 + c, 40 + r, r == c ? backdrop : colour{200, 100, 50}));
                EXPECT_EQ(tag_at(30 + c, 40 + r), 9u);
            }
        EXPECT_EQ(tag_at(34, 40), 0u);
        // Left of the screen: a black cell's tag is dropped, a drawn pixel moves to column 0.
        clear_screen();
        // At x = -1 both column 0 and column 1 aim at screen column 0. Rows 0 and 1 each have one
        // black and one coloured pixel there, in opposite order.
        draw(-1, 100, sprite_a, 4);
        EXPECT_TRUE(test::logical_block_is(0, 100, {200, 100, 50}));   // column 1 of row 0 won
        EXPECT_EQ(tag_at(0, 100), 4u);
        EXPECT_EQ(tag_at(0, 101), 4u);   // row 1: column 0 moved onto column 0
        EXPECT_TRUE(test::logical_block_is(0, 101, {200, 100, 50}));
    }
}

TEST_F(BitmapTest, MixTakesAThirdOfAAndTwoThirdsOfB)
{
    // A: one pixel (100, 0, 255), one (255, 255, 255), the rest black. B: everything non-black.
    set_picture(sprite_a, 2, 2, [](int r, int c) {
        if (r == 0 && c == 0) return colour{100, 0, 255};
        if (r == 1 && c == 1) return colour{255, 255, 255};
        return colour{0, 0, 0};
    });
    set_picture(sprite_b, 2, 2, [](int r, int c) {
        if (r == 1 && c == 1) return colour{255, 255, 255};
        return colour{200, 50, 255};
    });
    paint_backdrop();
    draw_sprite_mix_tagged(20, 20, sprite_a, sprite_b, 3);
    // Each channel is divided by 3 with truncation before B's share is doubled: 100 / 3 + 2 * (200
    // / 3) = 33 + 132 = 165, and 0 + 2 * (50 / 3) = 32. Rounding at the end would give 166 and 33
    // instead.
    EXPECT_TRUE(test::logical_block_is(20, 20, {165, 32, 255}));
    EXPECT_TRUE(test::logical_block_is(21, 21, {255, 255, 255}));
    // A alone decides what is skipped: where A is black, neither B's colour nor a tag is written.
    EXPECT_TRUE(test::logical_block_is(21, 20, backdrop));
    EXPECT_TRUE(test::logical_block_is(20, 21, backdrop));
    EXPECT_EQ(tag_at(20, 20), 3u);
    EXPECT_EQ(tag_at(21, 21), 3u);
    EXPECT_EQ(tag_at(21, 20), 0u);
    EXPECT_EQ(tag_at(20, 21), 0u);
}

TEST_F(BitmapTest, OpaqueTaggedAndGreenBackTagTheWholeSquare)
{
    set_picture(sprite_a, 4, 4, [](int, int) { return colour{0, 0, 0}; });
    paint_backdrop();
    draw_sprite_green_back_tagged(50, 60, sprite_a, 11);
    for (int y = 59; y <= 64; ++y)
        for (int x = 49; x <= 54; ++x) {
            bool inside = x >= 50 && x <= 53 && y >= 60 && y <= 63;
            // A black source pixel comes out as dark green here, where the keyed drawers would
            // leave the backdrop.
            EXPECT_TRUE(test::logical_block_is(x, y, inside ? colour{0, 36, 0} : backdrop)) << x << "," << y;
            EXPECT_EQ(tag_at(x, y), inside ? 11u : 0u);
        }
    clear_screen();
    // The backdrop is needed again because black painted on a merely cleared screen could not be
    // told from nothing painted.
    paint_backdrop();
    draw_sprite_opaque_tagged(50, 60, sprite_a, 12);
    for (int y = 60; y <= 63; ++y)
        for (int x = 50; x <= 53; ++x) {
            EXPECT_TRUE(test::logical_block_is(x, y, {0, 0, 0}));
            EXPECT_EQ(tag_at(x, y), 12u);
        }
}

TEST_F(BitmapTest, RectangleCopyLandsOnePixelRightAndBelow)
{
    auto source = [](int r, int c) {
        return colour{static_cast<uint8_t>(5 * c + 1), static_cast<uint8_t>(10 * r + 1), 3};
    };
    set_picture(sprite_a, 32, 16, source);
    paint_backdrop();
    // Takes the right half of the 32 x 16 picture. Source column 16 of row 0, colour (81, 1, 3),
    // shows at (101, 51), not at (100, 50).
    draw_bitmap_part_tagged(100, 50, 16, 0, 16, 16, sprite_a, 21);
    for (int y = 49; y <= 68; ++y)
        for (int x = 99; x <= 118; ++x) {
            bool inside = x >= 101 && x <= 116 && y >= 51 && y <= 66;
            colour want = inside ? source(y - 51, 16 + x - 101) : backdrop;
            ASSERT_TRUE(test::logical_block_is(x, y, want)) << x << "," << y;
            EXPECT_EQ(tag_at(x, y), inside ? 21u : 0u);
        }
}

TEST_F(BitmapTest, DrawersClipAtTheRightAndBottomEdges)
{
    set_picture(sprite_a, 4, 4, [](int, int) { return colour{9, 9, 9}; });
    // Only the first two columns and rows fit on the 320 x 240 logical screen.
    draw_sprite_keyed(318, 238, sprite_a);
    EXPECT_TRUE(test::logical_block_is(319, 239, {9, 9, 9}));
    EXPECT_TRUE(test::logical_block_is(318, 238, {9, 9, 9}));
    EXPECT_TRUE(test::logical_block_is(317, 238, {0, 0, 0}));
    // Tagged drawers tag past the logical screen, up to the tag buffer's edge.
    clear_screen();
    // Three of the four columns and rows fit before 640 and 480. They are tagged although no
    // colour can be drawn there, so the frame stays black.
    draw_sprite_keyed_tagged(637, 477, sprite_a, 6);
    for (int y = 477; y < 480; ++y)
        for (int x = 637; x < 640; ++x) EXPECT_EQ(tag_at(x, y), 6u);
    EXPECT_EQ(frame(), std::vector<uint8_t>(framebuffer_bytes, 0));
    // Far-off positions draw nothing and do not wrap.
    clear_screen();
    // With INT_MAX - 2, adding column 3 would already overflow 32 bits, so the clipping has to
    // hold without forming that sum.
    for (int32_t x : {INT_MAX, INT_MAX - 2, 640, 320})
        for (int32_t y : {0, INT_MAX}) {
            draw_sprite_keyed(x, y, sprite_a);
            // The coordinates are swapped so that the large values are tried on the vertical axis
            // too.
            draw_sprite_opaque(y, x, sprite_a);
            // At (320, 0) a tagged drawer would still write tags, being inside the tag buffer, and
            // that would break the all-zero check at the end.
            if (x >= 640 || y == INT_MAX) {
                draw_sprite_keyed_tagged(x, y, sprite_a, 1);
                draw_bitmap_part_tagged(x, y, 0, 0, 4, 4, sprite_a, 1);
            }
        }
    EXPECT_EQ(frame(), std::vector<uint8_t>(framebuffer_bytes, 0));
    EXPECT_EQ(tags(), std::vector<uint32_t>(tag_count, 0));
}

// Every drawer, on one record (the mix also uses it as its partner).
void draw_with_all(int32_t x, int32_t y, int32_t id)
{
    // Callers look for an untouched screen, so the tag is a nonzero 1 that would show up if any
    // drawer wrote it.
    draw_sprite_opaque(x, y, id);
    draw_sprite_opaque_alias(x, y, id);
    draw_sprite_keyed(x, y, id);
    draw_sprite_keyed_tagged(x, y, id, 1);
    draw_sprite_keyed_tag_cell(x, y, id, 1);
    draw_sprite_keyed_tag_cell_alias(x, y, id, 1);
    draw_sprite_mix_tagged(x, y, id, id, 1);
    draw_sprite_opaque_tagged(x, y, id, 1);
    draw_sprite_green_back_tagged(x, y, id, 1);
    draw_bitmap_part_tagged(x, y, 0, 0, 16, 16, id, 1);
}

TEST_F(BitmapTest, EmptyRecordsAndIdsOutsideTheStoreDrawNothing)
{
    uint8_t px[16 * 16 * 3];
    // Bright bytes, so that even the drawers that skip black would leave a mark if they read them.
    std::memset(px, 200, sizeof px);
    // Covers one below the first id, one past the last and both ends of the integer range.
    for (int32_t id : {-1, bitmap_count, INT_MIN, INT_MAX, empty_id}) draw_with_all(10, 10, id);
    // Sizes without pixels, and pixels with a zero width.
    set_record(empty_id, nullptr, 16, 16, 3);
    draw_with_all(10, 10, empty_id);
    set_record(empty_id, px, 16, 16, 3);
    // Set directly, because passing a zero width to set_record would allocate no pixels and repeat
    // the previous case.
    bitmaps[empty_id].width = 0;
    draw_with_all(10, 10, empty_id);
    // Nothing clears the screen between the calls above, so one check at the end answers for them
    // together.
    EXPECT_EQ(frame(), std::vector<uint8_t>(framebuffer_bytes, 0));
    EXPECT_EQ(tags(), std::vector<uint32_t>(tag_count, 0));
}

TEST_F(BitmapTest, RecordsThatBreakTheLimitsDrawOnlyWhatTheyHold)
{
    struct hostile {
        const char* what;
        int32_t width, height, bpp;
        int drawn_pixels;   // of the width x width square, in row order
    };
    // The drawers paint a width x width square at three bytes a pixel, whatever height and bpp
    // say, and stop when the bytes run out. The count is the smaller of width * width and bytes /
    // 3: 4 * 2 * 3 = 24 bytes give 8 pixels, while 64 bytes would give 21 and are capped at 16.
    const hostile cases[] = {
        {"less tall than wide", 4, 2, 3, 8},
        {"one byte a pixel", 4, 4, 1, 5},      // 16 bytes: five whole pixels
        {"four bytes a pixel", 4, 4, 4, 16},   // 64 bytes: the square is all there
        {"two bytes a pixel", 4, 3, 2, 8},     // 24 bytes
        {"one short row", 5, 1, 3, 5},
    };
    for (const hostile& h : cases) {
        SCOPED_TRACE(h.what);
        // Every byte is 90, so a pixel has the same colour however the bytes are grouped, even
        // when bpp is not 3.
        std::vector<uint8_t> px(static_cast<size_t>(h.width) * h.height * h.bpp, 90);
        set_record(sprite_a, px.data(), h.width, h.height, h.bpp);
        for (auto draw : {draw_sprite_opaque, draw_sprite_keyed}) {
            clear_screen();
            paint_backdrop();
            draw(40, 40, sprite_a);
            // k counts in drawing order. With width 4, pixel 5 is column 1 of row 1, at (41, 41).
            for (int k = 0; k < h.width * h.width; ++k) {
                int x = 40 + k % h.width, y = 40 + k / h.width;
                EXPECT_TRUE(test::logical_block_is(x, y, k < h.drawn_pixels ? colour{90, 90, 90} : backdrop))
                    << "pixel " << k;
            }
        }
        clear_screen();
        // This drawer tags each pixel it draws, so the tags show the same cut-off as the colours.
        draw_sprite_green_back_tagged(40, 40, sprite_a, 8);
        for (int k = 0; k < h.width * h.width; ++k)
            EXPECT_EQ(tag_at(40 + k % h.width, 40 + k / h.width), k < h.drawn_pixels ? 8u : 0u) << "pixel " << k;
    }
}

TEST_F(BitmapTest, MixStopsWhereASmallerPartnerEnds)
{
    set_picture(sprite_a, 4, 4, [](int, int) { return colour{30, 30, 30}; });
    set_picture(sprite_b, 2, 2, [](int, int) { return colour{60, 60, 60}; });
    paint_backdrop();
    draw_sprite_mix_tagged(0, 0, sprite_a, sprite_b, 2);
    // B holds 4 pixels: read at A's offsets they cover A's first row only.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // The first row is 30 / 3 + 2 * (60 / 3) = 50. From the second row on, the offset lies
            // past B's 12 bytes, and A is not drawn alone.
            EXPECT_TRUE(test::logical_block_is(x, y, y == 0 ? colour{50, 50, 50} : backdrop)) << x << "," << y;
            EXPECT_EQ(tag_at(x, y), y == 0 ? 2u : 0u);
        }
    clear_screen();
    // An emptied partner and an id outside the store both suppress the whole sprite, including A's
    // own pixels.
    set_record(sprite_b, nullptr, 0, 0, 0);
    draw_sprite_mix_tagged(0, 0, sprite_a, sprite_b, 2);
    draw_sprite_mix_tagged(0, 0, sprite_a, -5, 2);
    EXPECT_EQ(frame(), std::vector<uint8_t>(framebuffer_bytes, 0));
}

TEST_F(BitmapTest, RectangleCopyDrawsOnlyTheCellsInsideTheRecord)
{
    auto source = [](int r, int c) {
        return colour{static_cast<uint8_t>(5 * c + 1), static_cast<uint8_t>(10 * r + 1), 3};
    };
    set_picture(sprite_a, 8, 4, source);
    struct sub_rect {
        int32_t sx, sy, w, h;
    };
    // The parts overlap the top left corner, overlap the bottom right, match the picture, start
    // just past its right and bottom edges, use extreme integers and have a negative width. Of the
    // part from (6, 3) with huge sizes, only two cells exist.
    for (sub_rect p : {sub_rect{-2, -1, 6, 3}, sub_rect{5, 2, 10, 10}, sub_rect{0, 0, 8, 4}, sub_rect{8, 0, 4, 4}, sub_rect{0, 4, 4, 4},
                   sub_rect{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, sub_rect{6, 3, INT_MAX, INT_MAX}, sub_rect{2, 1, -3, 2}}) {
        SCOPED_TRACE(::testing::Message() << p.sx << "," << p.sy << " " << p.w << "x" << p.h);
        clear_screen();
        paint_backdrop();
        draw_bitmap_part_tagged(100, 100, p.sx, p.sy, p.w, p.h, sprite_a, 1);
        for (int y = 90; y <= 120; ++y)
            for (int x = 90; x <= 120; ++x) {
                // (x, y) shows offset (i, j) = (x - 100, y - 100), source (sx + i - 1, sy + j - 1).
                int64_t i = x - 100, j = y - 100;
                // Computed in 64 bits because INT_MIN plus a negative offset would overflow 32.
                // The extra - 1 is the one-pixel shift of this drawer.
                int64_t c = int64_t{p.sx} + i - 1, r = int64_t{p.sy} + j - 1;
                // For the part -2, -1, 6 x 3, offset i = 3 is the first to reach column 0 and i =
                // 6 the last, while j runs from 2 to 3. The picture shows at x 103 to 106 and y
                // 102 to 103.
                bool shown = i >= 1 && i <= p.w && j >= 1 && j <= p.h && c >= 0 && c < 8 && r >= 0 && r < 4;
                // The narrowing is harmless because source is called only once r and c are known
                // to lie inside the 8 x 4 picture.
                colour want = shown ? source(static_cast<int>(r), static_cast<int>(c)) : backdrop;
                ASSERT_TRUE(test::logical_block_is(x, y, want)) << x << "," << y;
            }
    }
}

}  // namespace
}  // namespace wyrmhold
