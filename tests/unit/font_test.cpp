// The two bitmap fonts and the three text drawers.
#include "render/font.h"
#include "render/screen.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace wyrmhold {
namespace {

using pixel = std::pair<int, int>;
using pixel_set = std::set<pixel>;

constexpr std::array<uint8_t, 3> white{255, 255, 255};

// Codes 96 and 123 to 127 fall outside both ranges and have no small glyph. The space, 32, counts
// as having one even though nothing in it is lit.
bool has_small_glyph(int code) { return (code >= 32 && code <= 95) || (code >= 97 && code <= 122); }

// The advance table the race's layout is built on, kept apart from the font's own digits.
int expected_small_width(char c)
{
    // strchr also matches the terminating zero, so a zero character would come back as width 1.
    // The caller filters codes with has_small_glyph first, so that never happens. The result is
    // the glyph width alone; the pen moves one further.
    if (std::strchr(":il", c)) return 1;
    if (std::strchr(" !(),;=[\\]fjr", c)) return 2;
    if (std::strchr("&/JNOQRZa", c)) return 4;
    if (std::strchr("#*MWXmw", c)) return 5;
    if (c == '@') return 7;
    return 3;
}

// Rows of a glyph from its art, '1' set; rows[0] is drawn at y + first_row.
pixel_set shape(int x, int y, int first_row, const std::vector<std::string>& rows)
{
    // A set makes the comparison independent of drawing order, and overlapping cells merge. With
    // first_row 1 and y 20, a '1' in rows[2] lands at y 23.
    pixel_set out;
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            if (rows[r][c] == '1') out.insert({x + static_cast<int>(c), y + first_row + static_cast<int>(r)});
    return out;
}

// Entry 0 is glyph row 1, because row 0 of a stored glyph holds the width digit. Only the three
// columns inside the width are listed.
const std::vector<std::string> small_a_rows = {"000", "000", "010", "101", "111", "101", "101", "000", "000"};
const std::vector<std::string> small_g_rows = {"000", "000", "000", "000", "010", "101", "011", "001", "010"};
const std::vector<std::string> large_a_rows = {"00000000", "00110000", "01111000", "11001100", "11001100", "11001100",
                                               "11111100", "11001100", "11001100", "11001100", "00000000", "00000000"};

// Fixture for the drawers, which take their text from the global text_buffer and leave their
// results in global pen variables and screen buffers. Each test therefore starts from a cleared
// screen and compares whole sets of lit pixels, so a stray pixel fails as surely as a lost one.
class FontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ensure_globals();
        clear_screen();
        // -77 is a value no test expects from a drawing, so finding it afterwards proves that the
        // drawer did not write the variable.
        text_pen_x = text_index = text_advance = -77;
    }
    void TearDown() override
    {
        text_buffer[0] = 0;
        clear_screen();
    }
    // The "%s" keeps a percent sign in the text literal, and snprintf cuts text that is longer
    // than the buffer.
    static void set_text(const std::string& s) { std::snprintf(text_buffer, text_buffer_size, "%s", s.c_str()); }
    static pixel_set lit()
    {
        // Any colour but black counts as lit, so the tests have to draw in a visible colour.
        pixel_set out;
        for (int y = 0; y < logical_height; ++y)
            for (int x = 0; x < logical_width; ++x)
                if (test::logical_pixel(x, y) != std::array<uint8_t, 3>{0, 0, 0}) out.insert({x, y});
        return out;
    }
    // Returns a copy, so a reference frame survives the next clear and drawing.
    static std::vector<uint8_t> frame() { return {framebuffer, framebuffer + framebuffer_bytes}; }
    static std::vector<uint32_t> tags() { return {tag_buffer, tag_buffer + tag_count}; }
};

// ---------------------------------------------------------------- draw_text

TEST_F(FontTest, SmallAPixelsAndPen)
{
    set_text("A");
    draw_text(10, 20, 255, 255, 255);
    const pixel_set want = {{11, 23}, {10, 24}, {12, 24}, {10, 25}, {11, 25},
                            {12, 25}, {10, 26}, {12, 26}, {10, 27}, {12, 27}};
    EXPECT_EQ(lit(), want);
    for (auto [x, y] : want) EXPECT_TRUE(test::logical_block_is(x, y, white)) << x << "," << y;
    // The pen moves by the width plus a one-pixel gap, 10 + 3 + 1 = 14, while text_advance holds
    // the bare width 3.
    EXPECT_EQ(text_pen_x, 14);
    EXPECT_EQ(text_index, 1);
    EXPECT_EQ(text_advance, 3);
}

TEST_F(FontTest, SmallGKeepsItsDescender)
{
    set_text("g");
    draw_text(40, 100, 0, 255, 0);
    EXPECT_EQ(lit(), shape(40, 100, 1, small_g_rows));
    // The last entry of small_g_rows is "010", glyph row 9, so its middle cell is at 40 + 1, 100 +
    // 9.
    EXPECT_TRUE(test::logical_block_is(41, 109, {0, 255, 0}));  // lowest row of the tail
}

TEST_F(FontTest, EmptyTextDrawsNothing)
{
    set_text("");
    draw_text(33, 44, 255, 255, 255);
    EXPECT_TRUE(lit().empty());
    // The pen and index are set before any character is read, so even an empty text moves the pen
    // to its starting x.
    EXPECT_EQ(text_pen_x, 33);
    EXPECT_EQ(text_index, 0);
    EXPECT_EQ(text_advance, -77);  // no glyph was taken
}

TEST_F(FontTest, SmallAdvances)
{
    struct advance_case {
        const char* text;
        int advance;
    };
    // Each advance is the sum of width + 1 over the characters. For "Gear : 1" that is 4 + 4 + 5 +
    // 3 + 3 + 2 + 3 + 4 = 28.
    const advance_case cases[] = {
        {"i", 2}, {" ", 3}, {"0", 4}, {"7", 4}, {"@", 8}, {"10", 8}, {"M", 6}, {"a", 5}, {"f", 3}, {"Gear : 1", 28},
    };
    for (const auto& c : cases) {
        set_text(c.text);
        draw_text(100, 50, 255, 255, 255);
        EXPECT_EQ(text_pen_x, 100 + c.advance) << '"' << c.text << '"';
        EXPECT_EQ(text_index, static_cast<int32_t>(std::strlen(c.text))) << '"' << c.text << '"';
    }
}

TEST_F(FontTest, SecondGlyphStartsAtTheAdvance)
{
    set_text("iA");
    draw_text(10, 20, 255, 255, 255);
    // "i" is one pixel wide and advances 2, so the "A" starts at 12 and the pen ends at 12 + 4 =
    // 16.
    pixel_set want = shape(12, 20, 1, small_a_rows);
    want.insert({10, 23});  // the dot of "i"
    // The stem covers rows 5 to 7; row 4, at y 24, stays dark between dot and stem.
    for (int y = 25; y <= 27; ++y) want.insert({10, y});
    EXPECT_EQ(lit(), want);
    EXPECT_EQ(text_pen_x, 16);
}

TEST_F(FontTest, TextIsCutAtTheScreenEdges)
{
    // Right edge: the second glyph starts at 320 and sets nothing, nothing wraps.
    set_text("AA");
    draw_text(316, 20, 255, 255, 255);
    pixel_set want = shape(316, 20, 1, small_a_rows);
    EXPECT_EQ(lit(), want);
    // Clipping affects pixels only: the pen still counts the unseen glyph, 316 + 4 + 4 = 324.
    EXPECT_EQ(text_pen_x, 324);

    // A glyph across x 319 keeps only its visible columns.
    clear_screen();
    set_text("A");
    draw_text(318, 20, 255, 255, 255);
    pixel_set cut;
    for (auto p : shape(318, 20, 1, small_a_rows))
        if (p.first <= 319) cut.insert(p);
    EXPECT_EQ(lit(), cut);

    // Left and bottom edges.
    clear_screen();
    // The buffer still holds "A" from the case before. At x -2 only the glyph's third column is on
    // the screen, at x 0, and at y 234 only rows 1 to 5 are above the bottom edge, which leaves
    // (0, 238) and (0, 239).
    draw_text(-2, 234, 255, 255, 255);
    pixel_set left;
    for (auto p : shape(-2, 234, 1, small_a_rows))
        if (p.first >= 0 && p.second <= 239) left.insert(p);
    EXPECT_EQ(lit(), left);
    // Guards the comparison above against passing merely because both sets are empty.
    EXPECT_FALSE(left.empty());
}

// ---------------------------------------------------------------- draw_text_large

TEST_F(FontTest, LargeAPixels)
{
    set_text("A");
    draw_text_large(10, 20, 255, 255, 0);
    EXPECT_EQ(lit(), shape(10, 20, 1, large_a_rows));
    EXPECT_TRUE(test::logical_block_is(12, 22, {255, 255, 0}));
    EXPECT_EQ(text_pen_x, 18);
    // Here text_advance is the full pen step, 8, whereas draw_text leaves the width without the
    // gap.
    EXPECT_EQ(text_advance, 8);
}

TEST_F(FontTest, LargeAdvancesEightForEveryCharacter)
{
    for (const char* text : {" ", "i", "W", "A A", "Advanced", "!|.:"}) {
        set_text(text);
        draw_text_large(5, 5, 255, 255, 255);
        EXPECT_EQ(text_pen_x, 5 + 8 * static_cast<int32_t>(std::strlen(text))) << '"' << text << '"';
        EXPECT_EQ(text_index, static_cast<int32_t>(std::strlen(text)));
    }
    set_text("");
    draw_text_large(7, 5, 255, 255, 255);
    EXPECT_EQ(text_pen_x, 7);
    EXPECT_EQ(text_index, 0);
}

TEST_F(FontTest, LargeTextIsCutAtTheRightEdge)
{
    set_text("AA");
    draw_text_large(310, 20, 255, 255, 255);
    pixel_set want;
    // The first glyph spans 310 to 317 and fits whole. The second starts at 318 and keeps only its
    // columns 0 and 1.
    for (auto p : shape(310, 20, 1, large_a_rows)) want.insert(p);
    for (auto p : shape(318, 20, 1, large_a_rows))
        if (p.first <= 319) want.insert(p);
    EXPECT_EQ(lit(), want);
}

// ---------------------------------------------------------------- draw_text_tagged

TEST_F(FontTest, TaggedAStandsTwoRowsHigherAndTagsItsBox)
{
    set_text("A");
    draw_text_tagged(10, 20, 0, 0, 255, 9);
    EXPECT_EQ(lit(), shape(10, 18, 1, small_a_rows));
    EXPECT_TRUE(test::logical_block_is(11, 21, {0, 0, 255}));

    const std::vector<uint32_t> t = tags();
    int tagged = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            // The box is the width plus the gap column, 4, by glyph rows 1 to 9, and unlit cells
            // are tagged too: 4 * 9 = 36. Tag positions are the drawing coordinates unscaled, in
            // rows of 640.
            const bool in_box = x >= 10 && x <= 13 && y >= 19 && y <= 27;
            EXPECT_EQ(t[640 * y + x], in_box ? 9u : 0u) << x << "," << y;
            tagged += t[640 * y + x] != 0;
        }
    EXPECT_EQ(tagged, 36);
    // Its pen is its own.
    EXPECT_EQ(text_pen_x, -77);
    EXPECT_EQ(text_index, -77);
    EXPECT_EQ(text_advance, -77);
}

TEST_F(FontTest, TaggedPenAdvancesLikeDrawText)
{
    set_text("AA");
    draw_text_tagged(10, 20, 255, 255, 255, 3);
    pixel_set want = shape(10, 18, 1, small_a_rows);
    for (auto p : shape(14, 18, 1, small_a_rows)) want.insert(p);
    EXPECT_EQ(lit(), want);
    // Boxes 10..13 and 14..17 touch: the tagged run is one block of 8 x 9.
    int tagged = 0;
    for (uint32_t v : tags()) tagged += v == 3;
    EXPECT_EQ(tagged, 72);
    // Column 17 is the gap column of the second glyph and the last one tagged; 18 must stay clear.
    EXPECT_EQ(tag_buffer[640 * 19 + 17], 3u);
    EXPECT_EQ(tag_buffer[640 * 19 + 18], 0u);
}

TEST_F(FontTest, TaggedScansTheColumnRightOfTheWidth)
{
    // A glyph with one set cell in the column after its width: only the tagged drawer shows it.
    const char* saved = font_small['A'];
    std::string glyph(88, '0');
    // The first character is the width digit. Cell (row, col) is at 8 * row + col, so the next
    // line lights column 3, just right of columns 0 to 2.
    glyph[0] = '3';
    glyph[8 * 5 + 3] = '1';
    font_small['A'] = glyph.c_str();
    set_text("A");
    draw_text(10, 20, 255, 255, 255);
    const pixel_set plain = lit();
    clear_screen();
    draw_text_tagged(10, 20, 255, 255, 255, 1);
    const pixel_set tagged = lit();
    font_small['A'] = saved;
    EXPECT_TRUE(plain.empty());
    // Column 3 gives x 10 + 3, and row 5 gives y 20 - 2 + 5 = 23.
    EXPECT_EQ(tagged, (pixel_set{{13, 23}}));
}

TEST_F(FontTest, TaggedTagsOutsideTheDrawnScreen)
{
    // The tag buffer reaches x 639: a glyph box past logical x 319 is tagged but not drawn.
    set_text("A");
    draw_text_tagged(400, 20, 255, 255, 255, 5);
    EXPECT_TRUE(lit().empty());
    EXPECT_EQ(tag_buffer[640 * 19 + 400], 5u);
    EXPECT_EQ(tag_buffer[640 * 27 + 403], 5u);
    // Above the top row nothing is tagged: row 1 lands at y - 1.
    clear_screen();
    draw_text_tagged(10, 0, 255, 255, 255, 5);
    int tagged = 0;
    for (uint32_t v : tags()) tagged += v == 5;
    // Rows 2 to 9 land at y 0 to 7, four columns each. The count also relies on clear_screen
    // resetting the tags, or the 36 from the first drawing would be added.
    EXPECT_EQ(tagged, 4 * 8);
}

// ---------------------------------------------------------------- characters without a glyph

// A code the font has no glyph for draws nothing and advances like a space.
TEST_F(FontTest, MissingSmallGlyphsActLikeASpace)
{
    set_text("A A");
    draw_text(10, 20, 255, 255, 255);
    const auto want_frame = frame();
    const int32_t want_pen = text_pen_x;
    clear_screen();
    draw_text_tagged(10, 40, 255, 255, 255, 2);
    const auto want_tagged_frame = frame();
    const auto want_tags = tags();

    // Zero is left out because it would end the text. Codes from 128 up turn negative where char
    // is signed, so they also check how the drawers index the table.
    for (int code : {1, 9, 31, 96, 123, 124, 125, 126, 127, 128, 142, 200, 255}) {
        const std::string text = std::string("A") + static_cast<char>(code) + "A";
        set_text(text);
        clear_screen();
        draw_text(10, 20, 255, 255, 255);
        EXPECT_EQ(frame(), want_frame) << code;
        EXPECT_EQ(text_pen_x, want_pen) << code;
        // This is the width of the closing "A", the last glyph taken, not that of the missing one.
        EXPECT_EQ(text_advance, 3) << code;
        clear_screen();
        draw_text_tagged(10, 40, 255, 255, 255, 2);
        EXPECT_EQ(frame(), want_tagged_frame) << code;
        EXPECT_EQ(tags(), want_tags) << code;
    }
}

TEST_F(FontTest, MissingLargeGlyphsActLikeASpace)
{
    set_text("A A");
    draw_text_large(10, 20, 255, 255, 255);
    const auto want_frame = frame();
    // 142 holds a glyph of the other layout, shorter than a large one.
    for (int code : {1, 31, 127, 141, 142, 143, 200, 255}) {
        set_text(std::string("A") + static_cast<char>(code) + "A");
        clear_screen();
        draw_text_large(10, 20, 255, 255, 255);
        EXPECT_EQ(frame(), want_frame) << code;
        // Three characters at 8 each: 10 + 24 = 34.
        EXPECT_EQ(text_pen_x, 34) << code;
    }
}

// ---------------------------------------------------------------- the tables

TEST(FontTables, SmallGlyphFormat)
{
    for (int code = 0; code < 128; ++code) {
        // ASSERT rather than EXPECT, since building a std::string from a null pointer on the next
        // line would be undefined.
        ASSERT_NE(font_small[code], nullptr) << code;
        const std::string g = font_small[code];
        if (!has_small_glyph(code)) {
            EXPECT_LT(g.size(), 80u) << code;  // a short text, not a glyph
            continue;
        }
        const char c = static_cast<char>(code);
        // A glyph is a header of 8 characters and ten rows of 8. The space has only nine rows,
        // which still covers the row loop below: its last index is 8 * 9 + 7 = 79.
        ASSERT_EQ(g.size(), code == ' ' ? 80u : 88u) << c;
        const int width = expected_small_width(c);
        EXPECT_EQ(g[0], '0' + width) << c;
        for (size_t i = 8; i < g.size(); ++i) EXPECT_TRUE(g[i] == '0' || g[i] == '1') << c << " at " << i;
        // Cells right of the width must be blank because draw_text_tagged also scans the column
        // after it and would show them.
        for (int row = 1; row <= 9; ++row)
            for (int col = width; col < 8; ++col) EXPECT_EQ(g[8 * row + col], '0') << c << " row " << row << " col " << col;
    }
}

TEST(FontTables, SmallGlyphsStandWhereTheyShould)
{
    struct band {
        const char* chars;
        int top, bottom;
    };
    const band bands[] = {
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 3, 7},
        {"acemnorsuvwxz", 5, 7},
        {"bdfhikl", 3, 7},
        {"j", 3, 9},
        {"gpqy", 5, 9},
    };
    for (const auto& b : bands)
        for (const char* c = b.chars; *c; ++c) {
            const char* g = font_small[static_cast<unsigned char>(*c)];
            // A blank glyph would keep 99 and -1 and so fail both checks.
            int top = 99, bottom = -1;
            for (int row = 1; row <= 10; ++row)
                for (int col = 0; col < 8; ++col)
                    if (g[8 * row + col] == '1') {
                        top = std::min(top, row);
                        bottom = std::max(bottom, row);
                    }
            EXPECT_EQ(top, b.top) << *c;
            EXPECT_EQ(bottom, b.bottom) << *c;
        }
}

TEST(FontTables, GivenGlyphsAreExact)
{
    auto small_rows = [](char c) {
        std::vector<std::string> rows;
        const char* g = font_small[static_cast<unsigned char>(c)];
        // Takes exactly three characters per row, so the helper suits only glyphs of width 3.
        for (int row = 1; row <= 9; ++row) rows.emplace_back(g + 8 * row, 3);
        return rows;
    };
    EXPECT_EQ(small_rows('A'), small_a_rows);
    EXPECT_EQ(small_rows('g'), small_g_rows);
    std::vector<std::string> large;
    for (int row = 1; row <= 12; ++row) large.emplace_back(font_large['A'] + 10 * row, 8);
    EXPECT_EQ(large, large_a_rows);
}

TEST(FontTables, LargeGlyphFormat)
{
    for (int code = 0; code < 256; ++code) {
        ASSERT_NE(font_large[code], nullptr) << code;
        const std::string g = font_large[code];
        if (code < 32 || (code >= 127 && code <= 141)) {
            EXPECT_LT(g.size(), 80u) << code;
            continue;
        }
        if (code == 142) {  // the small layout
            ASSERT_EQ(g.size(), 88u);
            EXPECT_TRUE(g[0] >= '1' && g[0] <= '7');
            for (size_t i = 8; i < g.size(); ++i) EXPECT_TRUE(g[i] == '0' || g[i] == '1') << i;
            continue;
        }
        if (code > 142) {
            EXPECT_TRUE(g.empty()) << code;
            continue;
        }
        const char c = static_cast<char>(code);
        // Thirteen rows of ten characters; cell (row, col) is at 10 * row + col.
        ASSERT_EQ(g.size(), 130u) << c;
        for (size_t i = 0; i < g.size(); ++i) {
            EXPECT_TRUE(g[i] == '0' || g[i] == '1') << c << " at " << i;
            // Row 0 and columns 8 and 9 of each row must be blank.
            const bool never_drawn = i < 10 || i % 10 >= 8;
            if (never_drawn) {
                EXPECT_EQ(g[i], '0') << c << " at " << i;
            }
        }
        bool any = false;
        for (char cell : g) any = any || cell == '1';
        // The space must be entirely blank, and every other glyph needs at least one lit cell.
        EXPECT_EQ(any, code != ' ') << c;
    }
}

TEST(FontTables, LargeCapitalsAndDigitsStandInRowsTwoToTen)
{
    for (int code = 0; code < 256; ++code) {
        const char c = static_cast<char>(code);
        // Codes from 128 up fail both ranges whether char is signed or not, so each letter and
        // digit is checked once.
        const bool capital_or_digit = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!capital_or_digit) continue;
        int top = 99, bottom = -1;
        for (int row = 0; row <= 12; ++row)
            for (int col = 0; col < 8; ++col)
                if (font_large[code][10 * row + col] == '1') {
                    top = std::min(top, row);
                    bottom = std::max(bottom, row);
                }
        EXPECT_EQ(top, 2) << c;
        // The tail of "Q" reaches one row below the other capitals.
        EXPECT_EQ(bottom, c == 'Q' ? 11 : 10) << c;
    }
}

}  // namespace
}  // namespace wyrmhold
