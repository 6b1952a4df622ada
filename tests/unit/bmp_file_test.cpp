// The BMP reader into the store and the screenshot writer.
#include "render/bitmap.h"
#include "render/bmp_file.h"
#include "render/screen.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace wyrmhold {
namespace {

using colour = std::array<uint8_t, 3>;

// Store id that this suite loads into. TearDown frees this record alone, so a test that loads a
// picture under another id has to clean up after itself.
constexpr int32_t target = 1310;

// Overwrites four bytes in place, lowest first, and never grows the vector, so at + 4 must not
// pass its size. The size 822 = 0x336 is stored as 36 03 00 00 in hex.
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    for (int k = 0; k < 4; ++k) v[at + k] = static_cast<uint8_t>(x >> (8 * k));
}

uint32_t get32(const std::vector<uint8_t>& v, size_t at)
{
    // The top byte is cast before its shift because a byte promotes to int, and 128 or more
    // shifted by 24 would run into the sign bit. The lower three fit in an int as they are.
    return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | static_cast<uint32_t>(v[at + 3]) << 24;
}

// A picture's colour at (row from the top, column).
colour picture(int r, int c) { return {static_cast<uint8_t>(r * 16 + c), static_cast<uint8_t>(200 - r), 10}; }

// An uncompressed 24-bit file: header, then rows bottom-up as B, G, R, back to back.
std::vector<uint8_t> bmp_file(int32_t width, int32_t height, const std::function<colour(int, int)>& at = picture)
{
    std::vector<uint8_t> f(54, 0);
    f[0] = 'B';
    f[1] = 'M';
    put32(f, 2, 54 + width * height * 3);
    put32(f, 10, 54);
    put32(f, 14, 40);
    put32(f, 18, static_cast<uint32_t>(width));
    put32(f, 22, static_cast<uint32_t>(height));
    f[26] = 1;
    f[28] = 24;
    // Row height - 1 goes out first, so the bytes at offset 54 belong to the bottom left pixel. No
    // fill is added after a row, even when width * 3 is not a multiple of 4.
    for (int r = height - 1; r >= 0; --r)
        for (int c = 0; c < width; ++c) {
            colour k = at(r, c);
            f.insert(f.end(), {k[2], k[1], k[0]});
        }
    return f;
}

class BmpFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ensure_globals();
        // The screenshot test counts the nonzero bytes of the whole picture, so pixels left by an
        // earlier test would spoil its total.
        clear_screen();
    }
    void TearDown() override
    {
        bitmap& b = bitmaps[target];
        // The loader's array is released here with delete[], so it has to come from new[].
        // Clearing the pointer afterwards keeps the next prefill or TearDown from freeing it
        // twice; deleting null does nothing.
        delete[] b.pixels;
        b.pixels = nullptr;
        b.width = b.height = b.bpp = 0;
        clear_screen();
    }
    // The target record holding a known 2 x 2 picture.
    static void prefill()
    {
        bitmap& b = bitmaps[target];
        // Frees whatever the record holds, which lets a test call this once per case in a loop.
        // The new array has 2 * 2 * 3 = 12 bytes.
        delete[] b.pixels;
        b.pixels = new uint8_t[12];
        std::memset(b.pixels, 77, 12);
        b.width = b.height = 2;
        b.bpp = 3;
    }
    // Takes the address noted after prefill and before the load. The pointer check catches a
    // swapped array and the byte check catches one that was written over in place.
    static void expect_prefilled(const uint8_t* pixels_before)
    {
        const bitmap& b = bitmaps[target];
        EXPECT_EQ(b.pixels, pixels_before);
        EXPECT_EQ(b.width, 2);
        EXPECT_EQ(b.height, 2);
        EXPECT_EQ(b.bpp, 3);
        for (int k = 0; k < 12; ++k) EXPECT_EQ(b.pixels[k], 77);
    }
    // Outcome of a load that fails after its header was accepted: the old picture is gone and
    // nothing replaces it. A refused header is held to expect_prefilled instead.
    static void expect_empty()
    {
        const bitmap& b = bitmaps[target];
        EXPECT_EQ(b.pixels, nullptr);
        EXPECT_EQ(b.width, 0);
        EXPECT_EQ(b.height, 0);
        EXPECT_EQ(b.bpp, 0);
    }
    static colour record_pixel(int r, int c)
    {
        const bitmap& b = bitmaps[target];
        // Row 0 is the top row and rows are width * 3 bytes apart. In a picture 5 wide, row 1,
        // column 2 starts at (5 + 2) * 3 = 21.
        const uint8_t* p = b.pixels + (static_cast<size_t>(r) * b.width + c) * 3;
        return {p[0], p[1], p[2]};
    }
};

TEST_F(BmpFileTest, SixteenSquareLoadsTopDownAsRgb)
{
    test::scratch_dir dir;
    // At 16 x 16 the red value r * 16 + c runs from 0 to 255 without a repeat, so a misplaced
    // pixel cannot match by chance.
    std::vector<uint8_t> f = bmp_file(16, 16);
    ASSERT_EQ(f.size(), 822u);
    test::write_file("pic.bmp", f);
    // The load has to replace a picture of another size, not merely fill an empty record.
    prefill();
    ASSERT_TRUE(load_bitmap("pic.bmp", target));
    const bitmap& b = bitmaps[target];
    EXPECT_EQ(b.width, 16);
    EXPECT_EQ(b.height, 16);
    EXPECT_EQ(b.bpp, 3);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) ASSERT_EQ(record_pixel(r, c), picture(r, c)) << r << "," << c;
    // The file's first row of pixel data is the record's last row, B, G, R turned round.
    EXPECT_EQ(record_pixel(15, 0), (colour{f[56], f[55], f[54]}));
    // After a load, file_head still holds the 54 header bytes just read.
    EXPECT_EQ(std::memcmp(file_head, f.data(), 54), 0);
}

TEST_F(BmpFileTest, OddSizesAndPathsOfTheSystemsOwnForm)
{
    test::scratch_dir dir;
    std::filesystem::create_directory("bitmap");
    // 5 pixels make a 15-byte row: the reader takes rows back to back, without fill.
    test::write_file("bitmap/odd.bmp", bmp_file(5, 3));
    // The backslashes must lead to the same file that was written with a forward slash, whatever
    // separator the host uses.
    ASSERT_TRUE(load_bitmap(".\\bitmap\\odd.bmp", target));
    EXPECT_EQ(bitmaps[target].width, 5);
    EXPECT_EQ(bitmaps[target].height, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c) EXPECT_EQ(record_pixel(r, c), picture(r, c)) << r << "," << c;
}

TEST_F(BmpFileTest, RefusedHeadersLeaveTheRecordAsItWas)
{
    test::scratch_dir dir;
    struct bad {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    };
    const bad cases[] = {
        {"32 bits per pixel", [](std::vector<uint8_t>& f) { f[28] = 32; }},
        {"compression 1", [](std::vector<uint8_t>& f) { f[30] = 1; }},
        {"signature BA", [](std::vector<uint8_t>& f) { f[1] = 'A'; }},
        {"signature XM", [](std::vector<uint8_t>& f) { f[0] = 'X'; }},
        {"header of 53 bytes", [](std::vector<uint8_t>& f) { f.resize(53); }},
        {"empty file", [](std::vector<uint8_t>& f) { f.clear(); }},
        {"width 0", [](std::vector<uint8_t>& f) { put32(f, 18, 0); }},
        {"height 0", [](std::vector<uint8_t>& f) { put32(f, 22, 0); }},
        {"negative width", [](std::vector<uint8_t>& f) { put32(f, 18, static_cast<uint32_t>(-16)); }},
        {"negative height (top-down)", [](std::vector<uint8_t>& f) { put32(f, 22, static_cast<uint32_t>(-16)); }},
        {"both negative", [](std::vector<uint8_t>& f) {
             // Two negative sides give a positive area, 256 here, so checking the product alone
             // would let this through. Each side has to be checked for its own sign.
             put32(f, 18, static_cast<uint32_t>(-16));
             put32(f, 22, static_cast<uint32_t>(-16));
         }},
        {"product overflows", [](std::vector<uint8_t>& f) {
             // 65536 * 65536 is 2^32, which becomes 0 in 32 bits.
             put32(f, 18, 65536);
             put32(f, 22, 65536);
         }},
        {"product wraps to a small size", [](std::vector<uint8_t>& f) {
             // Cut to 32 bits the byte count would be 2, and a tiny array would pass for a picture
             // more than a thousand million pixels wide.
             put32(f, 18, 0x55555556);   // x 3 = 2^32 + 2
             put32(f, 22, 1);
         }},
        {"just past 31 bits", [](std::vector<uint8_t>& f) {
             put32(f, 18, 715827883);   // x 3 = 2^31 + 1
             put32(f, 22, 1);
         }},
        // Sizes whose area times 3 leaves 64 bits.
        {"both 2^31 - 1", [](std::vector<uint8_t>& f) {
             // The area, just under 2^62, fits in a signed 64-bit number, but three times that
             // exceeds 2^63 - 1. The limit has to be tested before multiplying by 3.
             put32(f, 18, 0x7FFFFFFF);
             put32(f, 22, 0x7FFFFFFF);
         }},
        {"both -2^31", [](std::vector<uint8_t>& f) {
             put32(f, 18, 0x80000000);
             put32(f, 22, 0x80000000);
         }},
        {"-2^31 by 2^31 - 1", [](std::vector<uint8_t>& f) {
             // The area is close to -2^62, and three times that wraps in 64 bits to a positive
             // number, so a sign check made after the multiplication would miss it.
             put32(f, 18, 0x80000000);
             put32(f, 22, 0x7FFFFFFF);
         }},
        {"2^31 - 1 by -2^31", [](std::vector<uint8_t>& f) {
             put32(f, 18, 0x7FFFFFFF);
             put32(f, 22, 0x80000000);
         }},
    };
    for (const bad& b : cases) {
        SCOPED_TRACE(b.what);
        // Each case spoils a fresh valid file, so a refusal can only come from that case's own
        // change.
        std::vector<uint8_t> f = bmp_file(16, 16);
        b.spoil(f);
        test::write_file("bad.bmp", f);
        prefill();
        // Read again in every round, since prefill allocates a new array each time.
        const uint8_t* before = bitmaps[target].pixels;
        EXPECT_FALSE(load_bitmap("bad.bmp", target));
        expect_prefilled(before);
    }
    prefill();
    const uint8_t* before = bitmaps[target].pixels;
    EXPECT_FALSE(load_bitmap("missing.bmp", target));
    expect_prefilled(before);
    // Ids outside the store are refused before anything is read.
    test::write_file("good.bmp", bmp_file(2, 2));
    // The file is valid and the ids are the nearest ones outside the range 0 to bitmap_count - 1,
    // so the id alone causes the failure.
    EXPECT_FALSE(load_bitmap("good.bmp", -1));
    EXPECT_FALSE(load_bitmap("good.bmp", bitmap_count));
}

TEST_F(BmpFileTest, OnlyTheLowByteOfTheBitCountMatters)
{
    test::scratch_dir dir;
    std::vector<uint8_t> f = bmp_file(4, 4);
    // Byte 28 keeps its 24, and 256 + 24 = 280. Byte 30, the low byte of the compression field,
    // likewise stays 0.
    f[29] = 1;   // 280 = 0x118
    f[31] = 9;   // compression's upper bytes are not read either
    test::write_file("pic.bmp", f);
    EXPECT_TRUE(load_bitmap("pic.bmp", target));
    EXPECT_EQ(bitmaps[target].width, 4);
}

TEST_F(BmpFileTest, ShortPixelDataLeavesTheRecordEmpty)
{
    test::scratch_dir dir;
    std::vector<uint8_t> f = bmp_file(16, 16);
    // The header promises 16 * 16 * 3 = 768 bytes and 700 are present, so the reading fails only
    // after the header has passed and the old picture has been given up.
    f.resize(54 + 700);
    test::write_file("short.bmp", f);
    prefill();
    EXPECT_FALSE(load_bitmap("short.bmp", target));
    expect_empty();

    // The largest size the reader takes, in a file that cannot hold it.
    f = bmp_file(2, 2);
    // One column more is the "just past 31 bits" case, which is refused with the record kept. This
    // width passes the header check, so the failure comes later and leaves the record empty.
    put32(f, 18, 715827882);   // x 3 = 2^31 - 2
    put32(f, 22, 1);
    test::write_file("huge.bmp", f);
    prefill();
    EXPECT_FALSE(load_bitmap("huge.bmp", target));
    expect_empty();
}

TEST_F(BmpFileTest, BytesAfterThePixelDataAreIgnored)
{
    test::scratch_dir dir;
    std::vector<uint8_t> f = bmp_file(3, 2);
    // The size field at offset 2 is not raised to match and still says 72.
    f.insert(f.end(), 500, 0xEE);
    test::write_file("long.bmp", f);
    ASSERT_TRUE(load_bitmap("long.bmp", target));
    EXPECT_EQ(bitmaps[target].width, 3);
    EXPECT_EQ(bitmaps[target].height, 2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(record_pixel(r, c), picture(r, c));
}

TEST_F(BmpFileTest, ScreenshotHeaderAndPixelOrder)
{
    test::scratch_dir dir;
    // Bottom left and top right of the logical screen: the first and the last pixel in a bottom-up
    // file.
    plot_2x2(0, 239, 1, 2, 3);
    plot_2x2(319, 0, 4, 5, 6);
    // Only the physical pixel (2x, 2y) of a logical pixel counts.
    put_pixel(2 * 100, 2 * 50, 11, 12, 13);
    // These two share the logical pixel (100, 50) with the one above. If the writer averaged the
    // block or picked another corner, a 99 would show in the result.
    put_pixel(2 * 100 + 1, 2 * 50, 99, 99, 99);
    put_pixel(2 * 100, 2 * 50 + 1, 99, 99, 99);
    ASSERT_TRUE(save_screen_bmp("shot.bmp"));
    std::vector<uint8_t> f = test::read_file("shot.bmp");
    // 54 + 320 * 240 * 3 = 230454.
    ASSERT_EQ(f.size(), 230454u);
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(get32(f, 2), 230454u);
    EXPECT_EQ(get32(f, 6), 0u);
    EXPECT_EQ(get32(f, 10), 54u);
    EXPECT_EQ(get32(f, 14), 40u);
    EXPECT_EQ(get32(f, 18), 320u);
    EXPECT_EQ(get32(f, 22), 240u);
    EXPECT_EQ(f[26] | f[27] << 8, 1);
    EXPECT_EQ(f[28] | f[29] << 8, 24);
    for (size_t at = 30; at < 54; ++at) EXPECT_EQ(f[at], 0) << at;
    EXPECT_EQ(std::memcmp(file_head, f.data(), 54), 0);
    EXPECT_EQ((std::vector<uint8_t>(f.begin() + 54, f.begin() + 57)), (std::vector<uint8_t>{3, 2, 1}));
    EXPECT_EQ((std::vector<uint8_t>(f.end() - 3, f.end())), (std::vector<uint8_t>{6, 5, 4}));
    // Logical row 50 is row 239 - 50 = 189 of the file, which gives offset 54 + (189 * 320 + 100)
    // * 3 = 181794.
    size_t at = 54 + (static_cast<size_t>(239 - 50) * 320 + 100) * 3;
    EXPECT_EQ((std::vector<uint8_t>(f.begin() + at, f.begin() + at + 3)), (std::vector<uint8_t>{13, 12, 11}));
    size_t lit = 0;
    for (size_t k = 54; k < f.size(); ++k) lit += f[k] != 0;
    // Three pixels with three nonzero channels each; anything above 9 means that a stray pixel got
    // in.
    EXPECT_EQ(lit, 9u);
}

TEST_F(BmpFileTest, ScreenshotOfLineFeedBytesHasNoExtraBytes)
{
    test::scratch_dir dir;
    // 10 is the line feed. A file opened in text mode on Windows would get a carriage return
    // before each one, which the size check would reveal.
    std::memset(framebuffer, 10, framebuffer_bytes);
    ASSERT_TRUE(save_screen_bmp("shot.bmp"));
    std::vector<uint8_t> f = test::read_file("shot.bmp");
    ASSERT_EQ(f.size(), 230454u);
    for (size_t k = 54; k < f.size(); ++k) ASSERT_EQ(f[k], 10) << k;
}

TEST_F(BmpFileTest, ScreenshotOverwritesAndReadsBack)
{
    test::scratch_dir dir;
    // Longer than a screenshot, so the size check fails if the old file is not cut off when it is
    // opened.
    test::write_file("shot.bmp", std::vector<uint8_t>(300000, 0xAA));
    // x runs to 319, beyond one byte, so the expected colours below are read back from the screen
    // and not worked out again from this formula.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) plot_2x2(x, y, x, y, (x + y) & 0xFF);
    ASSERT_TRUE(save_screen_bmp("shot.bmp"));
    EXPECT_EQ(test::read_file("shot.bmp").size(), 230454u);
    ASSERT_TRUE(load_bitmap("shot.bmp", target));
    ASSERT_EQ(bitmaps[target].width, 320);
    ASSERT_EQ(bitmaps[target].height, 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) ASSERT_EQ(record_pixel(y, x), test::logical_pixel(x, y)) << x << "," << y;
}

TEST_F(BmpFileTest, ScreenshotThatCannotBeOpenedFails)
{
    test::scratch_dir dir;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(save_screen_bmp(".\\no_such_folder\\shot.bmp"));
    // The message must name the path with its separators already turned round. Fetching the text
    // also ends the capture begun above.
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("./no_such_folder/shot.bmp"), std::string::npos);
}

}  // namespace
}  // namespace wyrmhold
