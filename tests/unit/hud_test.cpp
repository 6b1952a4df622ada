// The track view (the fast row copy against the plain loop) and the race's texts.
#include "base/view.h"
#include "race/hud.h"
#include "race/keys.h"
#include "race/race.h"
#include "render/font.h"
#include "render/screen.h"
#include "tests/support/race_state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace wyrmhold {
namespace {

// Compares whole frames byte by byte to check the track view and the texts drawn over it. Expected
// pictures are made with the same draw_text the program uses, so these tests cover wording, place,
// colour and order, not the shape of the glyphs. Both pictures go through the one global
// framebuffer: the expected one is copied out first, the screen is cleared, and then the code
// under test draws. Map, view origin and car values are globals too, reset by the fixture around
// each test.
struct text_draw {
    std::string text;
    int32_t x, y;
    int32_t r, g, b;
};

class HudTest : public ::testing::Test {
protected:
    void SetUp() override { test::reset_race_state(); }
    void TearDown() override { test::reset_race_state(); }

    // Returns a copy, which stays valid when the framebuffer is drawn over.
    static std::vector<uint8_t> frame() { return {framebuffer, framebuffer + framebuffer_bytes}; }

    // The picture of these texts drawn one by one on a black screen.
    static std::vector<uint8_t> drawn(const std::vector<text_draw>& texts)
    {
        clear_screen();
        for (const auto& t : texts) {
            // The text goes through "%s", so a percent sign in it is printed as it stands.
            // draw_text takes its text from this shared buffer, which is why it is filled before
            // each call.
            std::snprintf(text_buffer, text_buffer_size, "%s", t.text.c_str());
            draw_text(t.x, t.y, t.r, t.g, t.b);
        }
        return frame();
    }
};

// One view origin in map cells and the pattern written under it.
struct view_case {
    int32_t sx, sy;
    int content;   // 0 random bytes, 1 all off, 2 all track, 3 stripes of 1 and 2
};

TEST_F(HudTest, FastViewWritesTheSameBytesAsOnePlotPerCell)
{
    // The largest origins reach the far edge: 9680 + 320 and 9760 + 240 are both 10000. Odd
    // origins such as 17 and 4321 try starts that are not multiples of a larger step.
    const view_case cases[] = {
        {0, 0, 0},    {9680, 9760, 0}, {1234, 567, 0}, {9680, 0, 0}, {0, 9760, 0}, {4321, 8765, 1},
        {17, 33, 2},  {1, 1, 3},       {9679, 9759, 3},
    };
    // A fixed seed gives the same map on each run, so a failure can be repeated.
    std::mt19937 random(2024);
    for (const auto& c : cases) {
        for (int32_t y = c.sy; y < c.sy + 240; ++y)
            for (int32_t x = c.sx; x < c.sx + 320; ++x) {
                uint8_t v = 0;
                switch (c.content) {
                // At least about a quarter of the cells become 1, the off-track value; plain
                // random bytes would hit it once in 256.
                case 0: v = static_cast<uint8_t>(random() % 4 == 0 ? 1 : random()); break;
                case 1: v = 1; break;
                case 2: v = 0; break;
                default: v = (x + y) % 3 == 0 ? 1 : 2; break;
                }
                track_map[y * track_side + x] = v;
            }
        map_sx = c.sx;
        map_sy = c.sy;
        std::memset(framebuffer, 0xAB, framebuffer_bytes);
        draw_track_view_plain();
        std::vector<uint8_t> plain = frame();
        // A different fill from the one before the plain loop. A byte that neither function writes
        // would be AB in one copy and CD in the other, and the comparison would fail.
        std::memset(framebuffer, 0xCD, framebuffer_bytes);
        draw_track_view();
        ASSERT_EQ(frame(), plain) << "origin " << c.sx << ", " << c.sy;
    }
    // The plain loop itself: cell (sx + lx, sy + ly) at (lx, ly), green off the track, grey on it.
    // The last case was the stripes at (9679, 9759): (x + y) % 3 == 0 is off the track.
    for (int32_t ly : {0, 1, 238, 239})
        for (int32_t lx : {0, 1, 2, 318, 319}) {
            // For the top left cell the sum is 19438, which leaves 1 when divided by 3, so it is
            // grey. Two columns further it is 19440, and the cell is green. Stripe value 2 thus
            // counts as track, like 0.
            bool off = ((9679 + lx) + (9759 + ly)) % 3 == 0;
            EXPECT_TRUE(test::logical_block_is(lx, ly, off ? std::array<uint8_t, 3>{0, 200, 0}
                                                           : std::array<uint8_t, 3>{60, 60, 60}))
                << lx << ", " << ly;
        }
}

// The map is not written here: the test relies on the fixture's reset leaving it off the track.
// Pixels must be green or white, so a yellow fixed text in this call would fail.
TEST_F(HudTest, AllOffTrackMapIsGreenUnderTheTexts)
{
    draw_track_and_hud();
    int white = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            auto p = test::logical_pixel(x, y);
            if (p == std::array<uint8_t, 3>{255, 255, 255}) {
                ++white;
                continue;
            }
            ASSERT_EQ(p, (std::array<uint8_t, 3>{0, 200, 0})) << x << ", " << y;
        }
    // Without this the test would also pass if no text were drawn at all.
    EXPECT_GT(white, 0);
}

// What the texts show and the draws expected from it, in the order gear, difficulty, best, last,
// cycle, penalty.
struct state_case {
    int32_t gear, difficulty, best, last, cycle;
    float penalty;
    std::vector<text_draw> texts;
};

TEST_F(HudTest, StateTextsAreTheFormattedValuesAtTheirPlaces)
{
    const std::string blanks26(26, ' ');
    auto white = [](std::string text, int32_t x, int32_t y) { return text_draw{std::move(text), x, y, 255, 255, 255}; };
    // Difficulties 3, 2 and 1 have a name; 0 and 4 draw no name line at all. The penalty loses its
    // fraction, so 12.9 shows as 12 and 0.5 as 0. The value 16777216 is 2 to the power 24, where
    // floats stop holding each whole number, and must still print in full.
    const state_case cases[] = {
        {0, 3, 999999, 0, 0, 0.0f,
         {white("Gear : 0", 30, 30), white("Advanced", 30, 44), white(blanks26 + "Best Cycle : 999999", 146, 16),
          white("Race ended : 0           Cycle : 0", 146, 30), white(blanks26 + "Punition : 0", 146, 44)}},
        {4, 2, 1512, 1500, 42, 12.9f,
         {white("Gear : 4", 30, 30), white("Though", 30, 44), white(blanks26 + "Best Cycle : 1512", 146, 16),
          white("Race ended : 1500           Cycle : 42", 146, 30), white(blanks26 + "Punition : 12", 146, 44)}},
        {6, 1, -5, 301, 990001, 16777216.0f,
         {white("Gear : 6", 30, 30), white("Easy", 30, 44), white(blanks26 + "Best Cycle : -5", 146, 16),
          white("Race ended : 301           Cycle : 990001", 146, 30),
          white(blanks26 + "Punition : 16777216", 146, 44)}},
        {1, 0, 7, 8, 9, 0.5f,
         {white("Gear : 1", 30, 30), white(blanks26 + "Best Cycle : 7", 146, 16),
          white("Race ended : 8           Cycle : 9", 146, 30), white(blanks26 + "Punition : 0", 146, 44)}},
        {1, 4, 7, 8, 9, 0.5f,
         {white("Gear : 1", 30, 30), white(blanks26 + "Best Cycle : 7", 146, 16),
          white("Race ended : 8           Cycle : 9", 146, 30), white(blanks26 + "Punition : 0", 146, 44)}},
    };
    for (const auto& c : cases) {
        car_gear[player_car] = c.gear;
        race_difficulty = c.difficulty;
        car_best[player_car] = c.best;
        car_last[player_car] = c.last;
        car_cycle[player_car] = c.cycle;
        car_penalty[player_car] = c.penalty;
        std::vector<uint8_t> want = drawn(c.texts);
        clear_screen();
        draw_state_texts();
        EXPECT_EQ(frame(), want) << "gear " << c.gear << " difficulty " << c.difficulty;
    }
    // The gap has to follow the number directly, as its blanks set the distance between the two
    // labels.
    EXPECT_EQ(std::string(race_ended_format).find("           Cycle"), std::string("Race ended : %d").size());
}

TEST_F(HudTest, FixedAndFreeCameraTexts)
{
    // Built before the screen is cleared, since drawn() uses the framebuffer itself.
    std::vector<uint8_t> want = drawn({{"WIN32ZINTRAX001", 12, 14, 255, 255, 0},
                                       {"Press A,Z,UP,DOWN,LEFT,RIGHT,ESCAPE,1,2,3,[,]", 12, 216, 255, 255, 0},
                                       {notice_text, 12, 226, 255, 255, 0}});
    clear_screen();
    draw_fixed_texts();
    EXPECT_EQ(frame(), want);

    map_sx = 9680;
    map_sy = 12;
    want = drawn({{"map_sx: 9680  map_sy: 12", 130, 64, 255, 255, 255}});
    clear_screen();
    draw_free_camera_text();
    EXPECT_EQ(frame(), want);
}

// The notice may be reworded as long as it fits the text buffer with its ending zero, keeps to
// codes 32 to 95 and 97 to 122, and ends by column 320.
TEST_F(HudTest, NoticeLineUsesOnlyGlyphsOfTheSmallFontAndFitsOnTheScreen)
{
    std::string notice = notice_text;
    ASSERT_FALSE(notice.empty());
    ASSERT_LT(notice.size(), static_cast<size_t>(text_buffer_size));
    int32_t width = 0;
    for (char ch : notice) {
        auto code = static_cast<unsigned char>(ch);
        EXPECT_TRUE((code >= 32 && code <= 95) || (code >= 97 && code <= 122)) << "code " << int(code);
        // A glyph starts with its width as a digit, and one column of space follows: '5' counts as
        // 6.
        width += (font_small[code][0] - '0') + 1;
    }
    EXPECT_LE(12 + width, 320);
}

TEST_F(HudTest, TheFrameDrawsTheStateAndFixedTexts)
{
    // Off-screen car, ghosts and marker: the frame is the view and the texts.
    car_x[player_car] = car_y[player_car] = 5000.0f;
    map_sx = 6000;
    map_sy = 6000;
    test::fill_lap_slots(9000.0f, 9000.0f, 0.0f);
    run_race_frame();
    // Takes the presented frame, copied before the framebuffer is reused for the expected picture.
    std::vector<uint8_t> got(headless_last_frame());
    clear_screen();
    // The origin is set again, so the expected view does not depend on what the frame left in it.
    map_sx = 6000;
    map_sy = 6000;
    draw_track_view();
    draw_state_texts();
    draw_fixed_texts();
    EXPECT_EQ(got, frame());
}

}  // namespace
}  // namespace wyrmhold
