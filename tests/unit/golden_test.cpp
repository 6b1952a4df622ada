// Golden frames of the race on the shipped track 1: the first frame, and a
// frame after a scripted drive, compared byte for byte with the 640 x 480
// BMP files in tests/golden. WYRM_UPDATE_GOLDEN=1 rewrites them (see the
// README there); on a mismatch the actual frame and a diff image are written
// into the working directory the suite was started in.
#include "base/input.h"
#include "base/rand.h"
#include "base/view.h"
#include "platform/headless.h"
#include "race/laps.h"
#include "race/race.h"
#include "race/track.h"
#include "render/bitmap.h"
#include "render/font.h"
#include "render/graphics_store.h"
#include "render/screen.h"
#include "tests/support/race_state.h"
#include "tests/support/test_support.h"
#include "tools/circuits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace wyrmhold {
namespace {

namespace fs = std::filesystem;

constexpr int frame_w = 640, frame_h = 480;
constexpr size_t bmp_header_size = 54;

void put_u32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 24-bit BMP of a bottom-up RGB frame: BMP rows are bottom-up too, in B, G, R.
std::vector<uint8_t> frame_to_bmp(const std::vector<uint8_t>& frame)
{
    const size_t pixel_bytes = static_cast<size_t>(frame_w) * frame_h * 3;
    std::vector<uint8_t> out(bmp_header_size + pixel_bytes, 0);
    out[0] = 'B';
    out[1] = 'M';
    put_u32(out, 2, static_cast<uint32_t>(out.size()));
    put_u32(out, 10, bmp_header_size);
    put_u32(out, 14, 40);
    put_u32(out, 18, frame_w);
    put_u32(out, 22, frame_h);
    out[26] = 1;
    out[28] = 24;
    put_u32(out, 34, static_cast<uint32_t>(pixel_bytes));
    for (size_t i = 0; i < pixel_bytes; i += 3) {
        out[bmp_header_size + i] = frame[i + 2];
        out[bmp_header_size + i + 1] = frame[i + 1];
        out[bmp_header_size + i + 2] = frame[i];
    }
    return out;
}

// Differing pixels in white, equal ones as a dim copy of the expected frame.
std::vector<uint8_t> diff_frame(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want)
{
    std::vector<uint8_t> d(got.size());
    for (size_t i = 0; i < got.size(); i += 3) {
        bool same = i + 2 < want.size() && got[i] == want[i] && got[i + 1] == want[i + 1] && got[i + 2] == want[i + 2];
        for (int c = 0; c < 3; ++c) d[i + c] = same ? static_cast<uint8_t>(want[i + c] / 4) : 255;
    }
    return d;
}

class GoldenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        output_dir_ = fs::current_path();
        test::reset_race_state();
        scratch_ = std::make_unique<test::scratch_dir>();
        ASSERT_TRUE(make_shipped_data()) << "a shipped picture could not be read";
        for (int32_t id = 0; id < bitmap_count; ++id) test::empty_bitmap(id);
        // What start-up does: the store, the all-off track, then race 1.
        load_graphics_dat();
        std::memset(track_map, track_off, track_bytes);
        load_race_map(".\\data\\race1.map");
        srand(20240601);
    }

    void TearDown() override
    {
        scratch_.reset();
        for (int32_t id = 0; id < bitmap_count; ++id) test::empty_bitmap(id);
        test::reset_race_state();
    }

    void expect_golden(const std::string& name)
    {
        const std::vector<uint8_t>& frame = headless_last_frame();
        ASSERT_EQ(frame.size(), static_cast<size_t>(frame_w) * frame_h * 3);
        std::vector<uint8_t> bmp = frame_to_bmp(frame);
        fs::path golden = test::source_dir() / "tests" / "golden" / (name + ".bmp");
        const char* update = std::getenv("WYRM_UPDATE_GOLDEN");
        if (update != nullptr && std::string(update) == "1") {
            test::write_file(golden, bmp);
            std::printf("rewrote %s\n", golden.string().c_str());
            return;
        }
        std::vector<uint8_t> want;
        if (fs::exists(golden)) want = test::read_file(golden);
        if (want == bmp) return;
        fs::path actual = output_dir_ / (name + "_actual.bmp");
        fs::path diff = output_dir_ / (name + "_diff.bmp");
        test::write_file(actual, bmp);
        std::vector<uint8_t> want_frame(frame.size(), 0);
        if (want.size() == bmp.size())
            for (size_t i = 0; i < frame.size(); i += 3) {
                want_frame[i] = want[bmp_header_size + i + 2];
                want_frame[i + 1] = want[bmp_header_size + i + 1];
                want_frame[i + 2] = want[bmp_header_size + i];
            }
        test::write_file(diff, frame_to_bmp(diff_frame(frame, want_frame)));
        ADD_FAILURE() << "frame differs from " << golden << (want.empty() ? " (missing)" : "") << "; wrote "
                      << actual << " and " << diff << "; WYRM_UPDATE_GOLDEN=1 rewrites the golden file";
    }

    fs::path output_dir_;
    std::unique_ptr<test::scratch_dir> scratch_;
};

TEST_F(GoldenTest, FirstFrameOfTheRace)
{
    run_race_frame();
    ASSERT_EQ(headless_frames_presented(), 1);
    expect_golden("race_first_frame");
}

TEST_F(GoldenTest, FrameAfterAScriptedDrive)
{
    headless_post(msg_mouse_move, 0, (300 << 16) | 420);
    // Frame number -> keys pressed (+) or released (-) before it.
    struct step {
        int frame;
        int key;
        bool down;
    };
    const step script[] = {
        {1, 'A', true},      {2, 'A', false},    {2, vk_up, true},    {45, 'A', true},   {46, 'A', false},
        {120, 'A', true},    {121, 'A', false},  {150, vk_left, true}, {156, vk_left, false},
        {170, vk_right, true}, {176, vk_right, false}, {260, vk_down, true}, {290, vk_down, false},
    };
    size_t next = 0;
    for (int frame = 0; frame < 320; ++frame) {
        while (next < std::size(script) && script[next].frame == frame) {
            if (script[next].down)
                headless_press(script[next].key);
            else
                headless_release(script[next].key);
            ++next;
        }
        run_race_frame();
    }
    ASSERT_EQ(quit_requested, 0);
    // The drive has left the start, entered the square and is on its lap.
    EXPECT_GT(car_cycle[player_car], 0);
    EXPECT_NE(map_sy, 2360);
    expect_golden("race_after_drive");
}

// The reference the end-to-end drive compares its screenshot with: the gear
// text for gear 1 alone, white on black, where the race draws it.
TEST_F(GoldenTest, GearOneText)
{
    clear_screen();
    std::snprintf(text_buffer, text_buffer_size, "Gear : %d", 1);
    draw_text(30, 30, 255, 255, 255);
    present_screen();
    expect_golden("gear_1_text");
}

}  // namespace
}  // namespace wyrmhold
