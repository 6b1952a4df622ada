// The framebuffer layout and the pixel primitives.
#include "platform/headless.h"
#include "render/screen.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace wyrmhold {
namespace {

// Works on the raw buffers: each test starts with them zeroed and lists the indexes that are
// non-zero afterwards, in ascending order. A write of the value 0 therefore leaves no trace in
// either list.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ensure_globals();
        clear_screen();
    }
    static std::vector<size_t> changed_bytes()
    {
        std::vector<size_t> at;
        for (size_t i = 0; i < framebuffer_bytes; ++i)
            if (framebuffer[i] != 0) at.push_back(i);
        return at;
    }
    static std::vector<size_t> changed_tags()
    {
        std::vector<size_t> at;
        for (size_t i = 0; i < tag_count; ++i)
            if (tag_buffer[i] != 0) at.push_back(i);
        return at;
    }
};

// Rows are stored bottom up, 640 * 3 = 1920 bytes each. Logical (0, 0) covers physical rows 0 and
// 1, which start at 479 * 1920 = 919680 and 478 * 1920 = 917760.
TEST_F(ScreenTest, LogicalPixelBytePositions)
{
    plot_2x2(0, 0, 255, 0, 0);
    std::vector<size_t> expected;
    for (size_t start : {919680u, 917760u})
        for (size_t k = 0; k < 6; k += 3) expected.push_back(start + k);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(changed_bytes(), expected);
    EXPECT_EQ(framebuffer[919681], 0);

    clear_screen();
    plot_2x2(319, 239, 1, 2, 3);
    std::vector<size_t> got = changed_bytes();
    std::vector<size_t> want;
    // The last block covers physical columns 638 and 639: 638 * 3 = 1914 in the bottom row, and
    // 1920 more, 3834, in the row above it.
    for (size_t start : {1914u, 1917u, 3834u, 3837u})
        for (size_t k = 0; k < 3; ++k) want.push_back(start + k);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    EXPECT_EQ(framebuffer[3834], 1);
    EXPECT_EQ(framebuffer[3835], 2);
    EXPECT_EQ(framebuffer[3836], 3);
}

TEST_F(ScreenTest, WritesOutsideTheScreenAreDropped)
{
    plot_2x2(320, 0, 255, 255, 255);
    plot_2x2(0, 240, 255, 255, 255);
    plot_2x2(-1, 5, 255, 255, 255);
    // plot_2x2 takes logical coordinates, 320 by 240, so a position that put_pixel would accept is
    // outside here.
    plot_2x2(638, 478, 255, 255, 255);
    put_pixel(640, 0, 255, 255, 255);
    put_pixel(0, -1, 255, 255, 255);
    EXPECT_TRUE(changed_bytes().empty());
}

TEST_F(ScreenTest, ColourComponentsKeepTheirLowByte)
{
    plot_2x2(10, 10, 256 + 7, -1, 511);
    EXPECT_TRUE(test::logical_block_is(10, 10, {7, 255, 255}));
}

TEST_F(ScreenTest, ReadersClampToTheSecondLastPixel)
{
    put_pixel(638, 478, 9, 8, 7);
    // A different colour in the very last pixel shows that the reader went to (638, 478) instead.
    put_pixel(639, 479, 1, 1, 1);
    EXPECT_EQ(read_pixel_red(639, 479), 9u);
    EXPECT_EQ(read_pixel_green(1000, 1000), 8u);
    EXPECT_EQ(read_pixel_blue(638, 478), 7u);
    put_pixel(0, 0, 44, 55, 66);
    EXPECT_EQ(read_pixel_red(-3, -3), 44u);
    EXPECT_EQ(read_pixel_blue(-3, 0), 66u);
}

TEST_F(ScreenTest, TaggedPlotMovesNegativeCoordinates)
{
    plot_2x2_tagged(-4, 7, 10, 20, 30, 77);
    EXPECT_TRUE(test::logical_block_is(0, 7, {10, 20, 30}));
    // The colour fills a doubled block, but the tag is a single entry at 640 * y + x: 640 * 7 + 0
    // = 4480 once x has moved from -4 to 0.
    EXPECT_EQ(changed_tags(), std::vector<size_t>{4480});
    EXPECT_EQ(tag_buffer[4480], 77u);

    clear_screen();
    // Column 400 is beyond the 320 logical columns yet within the 640 tag columns, so the tag is
    // stored at 640 * 10 + 400 without any colour.
    plot_2x2_tagged(400, 10, 10, 20, 30, 5);
    EXPECT_TRUE(changed_bytes().empty());
    EXPECT_EQ(changed_tags(), std::vector<size_t>{6800});

    clear_screen();
    plot_2x2_tagged(640, 0, 10, 20, 30, 5);
    plot_2x2_tagged(0, 480, 10, 20, 30, 5);
    EXPECT_TRUE(changed_bytes().empty());
    EXPECT_TRUE(changed_tags().empty());

    plot_2x2_tagged(639, 479, 1, 1, 1, 9);
    EXPECT_EQ(changed_tags(), std::vector<size_t>{640u * 479 + 639});
}

TEST_F(ScreenTest, TagBoundsAndAlias)
{
    // Unlike plot_2x2_tagged, put_tag drops a negative x instead of moving it to 0.
    put_tag(-1, 0, 1);
    put_tag(640, 0, 1);
    put_tag(0, 480, 1);
    EXPECT_TRUE(changed_tags().empty());
    put_tag_alias(3, 2, 8);
    EXPECT_EQ(changed_tags(), std::vector<size_t>{1283});
}

TEST_F(ScreenTest, BlendMixesHalfAndHalf)
{
    plot_2x2(5, 5, 0, 0, 100);
    plot_2x2_blend(5, 5, 255, 0, 0);
    // Halves are cut to whole numbers: (0 + 255) / 2 gives 127, (100 + 0) / 2 gives 50.
    EXPECT_TRUE(test::logical_block_is(5, 5, {127, 0, 50}));

    plot_2x2(0, 5, 0, 0, 0);
    plot_2x2_blend(-2, 5, 200, 100, 50);
    EXPECT_TRUE(test::logical_block_is(0, 5, {100, 50, 25}));

    clear_screen();
    plot_2x2_blend(330, 5, 200, 100, 50);
    plot_2x2_blend(5, 240, 200, 100, 50);
    EXPECT_TRUE(changed_bytes().empty());
}

TEST_F(ScreenTest, ClearZeroesEverythingAndPresentHandsTheFrameOver)
{
    std::memset(framebuffer, 0xAB, framebuffer_bytes);
    std::memset(tag_buffer, 0xCD, tag_count * 4);
    // The counter may already be above zero from earlier tests, so only the difference is
    // compared.
    int clears = headless_clears();
    clear_screen();
    EXPECT_EQ(headless_clears(), clears + 1);
    EXPECT_TRUE(changed_bytes().empty());
    EXPECT_TRUE(changed_tags().empty());

    plot_2x2(160, 120, 1, 2, 3);
    int frames = headless_frames_presented();
    present_screen();
    EXPECT_EQ(headless_frames_presented(), frames + 1);
    ASSERT_EQ(headless_last_frame().size(), framebuffer_bytes);
    EXPECT_EQ(std::memcmp(headless_last_frame().data(), framebuffer, framebuffer_bytes), 0);
    EXPECT_EQ(test::logical_pixel(headless_last_frame(), 160, 120), (std::array<uint8_t, 3>{1, 2, 3}));
}

}  // namespace
}  // namespace wyrmhold
