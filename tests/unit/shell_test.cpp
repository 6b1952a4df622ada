// Start-up, shut-down, the window procedure, the pump and the error box.
#include "base/input.h"
#include "base/rand.h"
#include "base/trig.h"
#include "base/view.h"
#include "base/workers.h"
#include "platform/headless.h"
#include "race/laps.h"
#include "race/race.h"
#include "render/bitmap.h"
#include "render/screen.h"
#include "render/shapes.h"
#include "shell/globals.h"
#include "shell/lifecycle.h"
#include "shell/window.h"
#include "tests/support/test_support.h"
#include "units/path_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace wyrmhold {
namespace {

// The tables as one plain loop on one thread makes them.
struct plain_trig {
    // Heap vectors hold the reference tables, independent of the program's own buffers, so they
    // stay valid when a program run frees those.
    std::vector<float> sin_values, cos_values;
    plain_trig() : sin_values(trig_table_size), cos_values(trig_table_size)
    {
        // A float counts exactly up to 2^24 = 16777216, so adding 1.0f up to 3600000 loses nothing
        // and each index is visited once.
        for (float a = 0.0f; a < 3600000.0f; a += 1.0f) {
            auto i = static_cast<int32_t>(a);
            // The product is formed in double, divided by 1000 and narrowed only after sin or cos.
            // The tables are compared bit for bit, so another order of operations or an earlier
            // cast to float could change a last bit and fail.
            double x = (static_cast<double>(a) * 0.017453292516666667) / 1000.0;
            sin_values[i] = static_cast<float>(std::sin(x));
            cos_values[i] = static_cast<float>(std::cos(x));
        }
    }
};

const plain_trig& plain_trig_tables()
{
    // Built on the first call and kept for the rest of the process, so the 3600000 sines and
    // cosines are computed once however many tests compare against them.
    static const plain_trig tables;
    return tables;
}

bool trig_tables_are_plain()
{
    const auto& plain = plain_trig_tables();
    size_t bytes = sizeof(float) * trig_table_size;
    // memcmp is stricter than comparing floats: it would also tell 0.0f from -0.0f.
    return std::memcmp(sin_table, plain.sin_values.data(), bytes) == 0 &&
           std::memcmp(cos_table, plain.cos_values.data(), bytes) == 0;
}

// Every float of every lap slot at its start value, every track cell off the track.
bool laps_and_track_at_start()
{
    // Walks the complete buffers and stops at the first value that differs. It holds only until
    // something records a lap or loads a track, so callers look right after start-up.
    for (int slot = 0; slot < lap_slots; ++slot)
        for (int32_t j = 0; j < lap_length; ++j)
            if (lap_x[slot][j] != 111.0f || lap_y[slot][j] != 111.0f || lap_angle[slot][j] != 180.0f) return false;
    for (uint32_t at = 0; at < track_bytes; ++at)
        if (track_map[at] != track_off) return false;
    return true;
}

int threads_of_this_process()
{
    int n = 0;
    // Linux lists one directory per thread under /proc/self/task, the calling thread included, so
    // a process without helpers gives 1.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// A huge page is taken as 2 MiB, so the address must be a multiple of 2 << 20 = 2097152. Null
// passes as well; the content checks made beside it show that the buffers exist.
bool on_huge_page_boundary(const void* p) { return reinterpret_cast<uintptr_t>(p) % (uintptr_t{2} << 20) == 0; }

class ShellTest : public ::testing::Test {
protected:
    // Input state is global and survives from test to test, so it is zeroed here. The headless
    // platform's records are not reset, which is why tests below compare counts with an earlier
    // value.
    void SetUp() override
    {
        test::ensure_globals();
        std::memset(keys, 0, sizeof keys);
        mouse_x = mouse_y = 0;
        std::memset(mouse_buttons, 0, sizeof mouse_buttons);
        quit_requested = 0;
    }
};

TEST_F(ShellTest, TrigTablesUseTheSystemsDegreeFactor)
{
    EXPECT_EQ(sin_table[90000], 1.0f);
    EXPECT_EQ(cos_table[0], 1.0f);
    EXPECT_EQ(sin_table[30000], 0.5f);
    // The degree factor is slightly below pi / 180, so 90 degrees becomes 1.5707963265, about
    // 2.95e-10 short of pi / 2. The cosine is that small remainder and not zero; a more exact
    // constant would change the table.
    EXPECT_EQ(cos_table[90000], static_cast<float>(std::cos(1.5707963265)));
    EXPECT_NEAR(cos_table[90000], 2.9489661e-10f, 1e-16f);
    EXPECT_NE(cos_table[90000], 0.0f);
    // Ten turns: the last entry is the angle 3599.999 degrees.
    for (int32_t i : {1, 12345, 1799999, 3599999}) {
        double x = (static_cast<double>(i) * 0.017453292516666667) / 1000.0;
        EXPECT_EQ(sin_table[i], static_cast<float>(std::sin(x))) << i;
        EXPECT_EQ(cos_table[i], static_cast<float>(std::cos(x))) << i;
    }
}

TEST_F(ShellTest, PlainStartUpFillsEveryEntry)
{
    EXPECT_TRUE(trig_tables_are_plain());
    EXPECT_TRUE(laps_and_track_at_start());
}

TEST_F(ShellTest, StartValuesOfTheRace)
{
    // Samples the first, second, middle and last index of several slots; the complete walk is in
    // laps_and_track_at_start.
    for (int slot : {0, 1, 6, 7, 19}) {
        for (int32_t j : {0, 1, 500000, 999999}) {
            EXPECT_EQ(lap_x[slot][j], 111.0f);
            EXPECT_EQ(lap_y[slot][j], 111.0f);
            EXPECT_EQ(lap_angle[slot][j], 180.0f);
        }
    }
    EXPECT_EQ(car_best[1], 999999);
    // The two empty rows let the slot number index the table directly; the comparison starts at
    // slot 2.
    const int32_t expected[7][3] = {{}, {}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 255, 0}, {0, 255, 255}};
    for (int slot = 2; slot <= 6; ++slot)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(ghost_colour[slot][c], expected[slot][c]);
    // The literal 1 pins the value of an off-track cell, which the complete walk compares only by
    // its name, track_off.
    for (uint32_t at : {0u, 1u, 49999999u, track_bytes - 1}) EXPECT_EQ(track_map[at], 1);
    for (int k = 0; k < info_line_count; ++k) EXPECT_STREQ(info_lines[k], "");
    for (int id : {0, 30, 250, 1399}) {
        EXPECT_EQ(bitmaps[id].pixels, nullptr);
        EXPECT_EQ(bitmaps[id].width, 0);
    }
    EXPECT_EQ(path_mode, 0);
    EXPECT_EQ(dir_dx[0], 0);
    EXPECT_EQ(dir_dy[0], 1);
    EXPECT_EQ(dir_cost[1], 1.4142f);
}

TEST_F(ShellTest, WindowIsCentredPopupWithCurrentContext)
{
    const auto& w = headless_window();
    EXPECT_TRUE(w.exists);
    EXPECT_TRUE(w.visible);
    EXPECT_EQ(w.title, "Wyrmhold - Zintrax V0.1");
    EXPECT_EQ(w.class_name, "Wyrmhold - Zintrax");
    EXPECT_EQ(w.width, 640);
    EXPECT_EQ(w.height, 480);
    // Centred means half of what the desktop leaves over: (1920 - 640) / 2 = 640 across and (1080
    // - 480) / 2 = 300 down.
    EXPECT_EQ(w.x, (1920 - 640) / 2);
    EXPECT_EQ(w.y, (1080 - 480) / 2);
    EXPECT_TRUE(headless_gl_current());
    EXPECT_EQ(pixelf.size, 40);
    EXPECT_EQ(pixelf.flags, 0x1805u);
    EXPECT_EQ(pixelf.depth_bits, 16);
    EXPECT_EQ(pixelf.colour_bits, 0);
}

// One message to deliver and one global to look at afterwards. watched points at the live
// variable, so it is read after window_proc has run.
struct message_case {
    uint32_t id;
    uintptr_t wparam;
    intptr_t lparam;
    int32_t* watched;
    int32_t expected;
};

TEST_F(ShellTest, WindowProcedureRecordsInput)
{
    // Rows run in order and share state: a release row proves something only because the press
    // before it set the entry, and the system command must come before the close, which leaves
    // quit_requested at 1. Mouse positions are packed as y << 16 | x, and the halves are read
    // unsigned, so a high word of 0xFFFF gives 65535 and not -1.
    const message_case cases[] = {
        {msg_key_down, 'A', 0, &keys['A'], 1},
        {msg_key_up, 'A', 0, &keys['A'], 0},
        {msg_key_down, 0xFF, 0, &keys[0xFF], 1},
        {msg_mouse_move, 0, (479 << 16) | 639, &mouse_x, 639},
        {msg_mouse_move, 0, (479 << 16) | 639, &mouse_y, 479},
        {msg_mouse_move, 0, static_cast<intptr_t>(0xFFFF0001u), &mouse_y, 0xFFFF},
        {msg_lbutton_down, 0, 0, &mouse_buttons[0], 1},
        {msg_lbutton_up, 0, 0, &mouse_buttons[0], 0},
        {msg_rbutton_down, 0, 0, &mouse_buttons[1], 1},
        {msg_mbutton_down, 0, 0, &mouse_buttons[2], 1},
        {msg_mbutton_up, 0, 0, &mouse_buttons[2], 0},
        {msg_sys_key_down, 'X', 0, &keys['X'], 0},   // Alt combinations are not recorded
        {msg_sys_command, 0, 0, &quit_requested, 0},
        {msg_close, 0, 0, &quit_requested, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(window_proc(main_window, c.id, c.wparam, c.lparam), 0);
        EXPECT_EQ(*c.watched, c.expected) << "message " << c.id;
    }
}

TEST_F(ShellTest, KeyCodesAbove255TouchNothing)
{
    int32_t before[256];
    std::memcpy(before, keys, sizeof keys);
    int32_t mx = mouse_x, q = quit_requested;
    // 256 is the first code past the table. 0x10000 has zero low bits, so cutting it to 16 bits
    // would write to entry 0, and the all-ones value would turn into -1 if taken as signed.
    window_proc(main_window, msg_key_down, 256, 0);
    window_proc(main_window, msg_key_down, 0x10000, 0);
    window_proc(main_window, msg_key_up, ~uintptr_t{0}, 0);
    EXPECT_EQ(std::memcmp(before, keys, sizeof keys), 0);
    EXPECT_EQ(mouse_x, mx);
    EXPECT_EQ(quit_requested, q);
}

TEST_F(ShellTest, DestroySetsQuitAndPostsQuitMessage)
{
    window_proc(main_window, msg_destroy, 0, 0);
    // Two effects are expected: the flag that the program reads, and the quit message posted to
    // the platform's queue.
    EXPECT_EQ(quit_requested, 1);
    EXPECT_TRUE(headless_quit_posted());
}

TEST_F(ShellTest, OneMessagePerPump)
{
    headless_post(msg_key_down, vk_left);
    headless_post(msg_key_down, vk_up);
    headless_post(msg_key_up, vk_left);
    // Messages are taken in posting order. After one pump Left is down while Up still waits, and
    // its release is seen only by the third pump, so a quick press and release stays visible in
    // between.
    pump_message();
    EXPECT_EQ(keys[vk_left], 1);
    EXPECT_EQ(keys[vk_up], 0);
    EXPECT_EQ(headless_pending_messages(), 2);
    pump_message();
    EXPECT_EQ(keys[vk_up], 1);
    pump_message();
    EXPECT_EQ(keys[vk_left], 0);
    pump_message();   // nothing pending: nothing happens
    EXPECT_EQ(keys[vk_up], 1);
}

TEST_F(ShellTest, AutoRepeatSetsAClearedEntryAgain)
{
    headless_post(msg_key_down, 'A');
    pump_message();
    // While a key is held the system keeps sending key-down messages. Each must set the entry
    // whatever its history, or a handler that clears it would get no repeats.
    keys['A'] = 0;   // a handler acted on it
    headless_post(msg_key_down, 'A');
    pump_message();
    EXPECT_EQ(keys['A'], 1);
}

TEST_F(ShellTest, AsyncKeyTestReadsTheKeyboardNotTheKeyTable)
{
    // The table says down while the keyboard says up, so the two sources disagree and the result
    // shows which one is read.
    keys[vk_escape] = 1;
    EXPECT_EQ(is_key_down(vk_escape), 0);
    EXPECT_EQ(is_key_up(vk_escape), 1);
    headless_set_async_key(vk_escape, true);
    EXPECT_EQ(is_key_down(vk_escape), 1);
    EXPECT_EQ(is_key_up(vk_escape), 0);
    // SetUp does not reset the keyboard state, so Escape is released here for the tests that
    // follow.
    headless_set_async_key(vk_escape, false);
}

TEST_F(ShellTest, ErrorBoxFormatsAndCutsLongTexts)
{
    size_t before = headless_message_boxes().size();
    show_error_box("Unable to load graphics (%d)", 42);
    show_error_box_alias("%s", "alias");
    show_error_box(nullptr);
    std::string long_text(1500, 'x');
    show_error_box("%s", long_text.c_str());
    const auto& boxes = headless_message_boxes();
    // Four calls give three boxes: the null format shows none.
    ASSERT_EQ(boxes.size(), before + 3);
    EXPECT_EQ(boxes[before].text, "Unable to load graphics (42)");
    EXPECT_EQ(boxes[before].caption, "M");
    EXPECT_EQ(boxes[before + 1].text, "alias");
    EXPECT_EQ(boxes[before + 1].caption, "M");
    // The text is cut to 999 characters, which together with a terminator makes 1000.
    EXPECT_EQ(boxes[before + 2].text, std::string(999, 'x'));
}

// What the platform accepts, then what must follow: the quit flag, whether a box appears, and the
// depths asked for in order.
struct mode_case {
    bool accepts_32, accepts_16;
    int32_t quit_after;
    bool box_shown;
    std::vector<uint32_t> tries;
};

TEST_F(ShellTest, DisplayModeChangeTriesBothDepths)
{
    const mode_case cases[] = {
        {true, true, 0, false, {32}},
        {false, true, 0, false, {32, 16}},
        {false, false, 1, true, {32, 16}},
    };
    fullscreen = 1;
    for (const auto& c : cases) {
        size_t boxes = headless_message_boxes().size();
        size_t requests = headless_display_mode_requests().size();
        headless_set_display_modes(c.accepts_32, c.accepts_16);
        // Starts from the opposite of the expected value, so the flag has to be written either
        // way: success clears it from 1 to 0, failure sets it from 0 to 1.
        quit_requested = 1 - c.quit_after;
        set_display_mode();
        EXPECT_EQ(quit_requested, c.quit_after);
        EXPECT_EQ(headless_message_boxes().size(), boxes + (c.box_shown ? 1 : 0));
        if (c.box_shown) {
            EXPECT_EQ(headless_message_boxes().back().text, "Video Mode Not Supported");
        }
        // The request list grows over the whole process, so this case's share begins at the size
        // noted before the call.
        std::vector<uint32_t> tries(headless_display_mode_requests().begin() + static_cast<long>(requests),
                                    headless_display_mode_requests().end());
        EXPECT_EQ(tries, c.tries);
        EXPECT_EQ(ss.width, 320u);
        EXPECT_EQ(ss.height, 240u);
        EXPECT_EQ(ss.size, 156u);
    }
    fullscreen = 0;
    // With fullscreen off no mode may be requested, so the list keeps its length.
    size_t requests = headless_display_mode_requests().size();
    set_display_mode();
    EXPECT_EQ(headless_display_mode_requests().size(), requests);
    headless_set_display_modes(false, false);
}

TEST(RandTest, TheSystemsGeneratorAndRange)
{
    srand(1);
    // The first five values that the Windows C runtime gives after srand(1); code that depends on
    // a seed gets the same sequence here.
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int e : expected) EXPECT_EQ(rand(), e);
    srand(0);
    EXPECT_EQ(rand(), 38);
    // From state 0 one step leaves just the generator's increment, 2531011. The result is its
    // upper part: 2531011 >> 16 = 38.
    EXPECT_EQ(rand_state, 2531011u);
    // The largest seed makes the state wrap at 32 bits; results must still stay within 15 bits, 0
    // to 32767.
    srand(0xFFFFFFFFu);
    for (int i = 0; i < 1000; ++i) {
        int r = rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
    }
}

// ---------------------------------------------------------------- the whole program

TEST(ProgramTest, CloseInTheFirstFrameEndsWithZero)
{
    // The program uses paths relative to the working directory, so the scratch directory has to be
    // in place before the run and last until the files have been checked.
    test::scratch_dir dir;
    EXPECT_EQ(test::run_program([] {
        headless_set_desktop(1366, 768);
        headless_post(msg_close);
    }),
              0);
    // The first frame sees the close and presents nothing; then the black last frame.
    EXPECT_EQ(headless_frames_presented(), 1);
    const auto& frame = headless_last_frame();
    ASSERT_EQ(frame.size(), 921600u);
    for (uint8_t b : frame) ASSERT_EQ(b, 0);
    const auto& w = headless_window();
    // The desktop size set above decides the position: (1366 - 640) / 2 = 363 and (768 - 480) / 2
    // = 144.
    EXPECT_EQ(w.x, 363);
    EXPECT_EQ(w.y, 144);
    EXPECT_TRUE(w.destroyed);
    EXPECT_FALSE(headless_class_registered());
    EXPECT_FALSE(headless_gl_current());
    EXPECT_EQ(headless_cursor_counter(), 0);   // hidden at start, shown again at exit
    // The race map was looked for, and created empty because it was missing.
    EXPECT_TRUE(std::filesystem::exists("data/race1.map"));
    EXPECT_EQ(std::filesystem::file_size("data/race1.map"), 0u);
}

TEST(ProgramTest, EscapeEndsTheLoopWithZero)
{
    test::scratch_dir dir;
    int frames_before_escape = 3;
    EXPECT_EQ(test::run_program([&] {
        // The callback gets the number of frames presented so far, so Escape goes down once the
        // third is out and is seen while the fourth is being made.
        headless_on_present([&](int frames) {
            if (frames == frames_before_escape) headless_set_async_key(vk_escape, true);
        });
    }),
              0);
    // Three race frames presented, the escape frame not, then the black frame.
    EXPECT_EQ(headless_frames_presented(), frames_before_escape + 1);
}

// Start-up reads the store before the first frame and track 1 over the all-off map;
// shut-down gives the desktop its mode back.
TEST(ProgramTest, FirstFrameSeesTheStoreAndTrackOne)
{
    test::scratch_dir dir;
    // Every store entry empty except the cursor, a 16 x 16 square of one colour.
    std::vector<uint8_t> store;
    auto number = [&](uint32_t v) {
        // Writes 32 bits with the low byte first: 16 becomes 16, 0, 0, 0.
        for (int k = 0; k < 4; ++k) store.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    // Entries carry no id, so their position in the file is their id and the empty ones must be
    // written too. An empty entry is three zero numbers, 12 bytes; the cursor adds 256 pixels of 3
    // bytes, 768 in all.
    for (int32_t id = 0; id < bitmap_count; ++id) {
        bool cursor = id == 250;
        number(cursor ? 16 : 0);
        number(cursor ? 16 : 0);
        number(cursor ? 3 : 0);
        if (cursor)
            for (int k = 0; k < 256; ++k) store.insert(store.end(), {200, 10, 20});
    }
    test::write_file("data/graphics.dat", store);
    // Ten bytes against twelve cells copied below: the first ten become 0, and the last two keep
    // the start value 1 because a short file replaces only the cells it covers.
    test::write_file("data/race1.map", std::vector<uint8_t>(10, 0));

    std::array<uint8_t, 3> under_cursor{};
    std::vector<uint8_t> first_cells;
    EXPECT_EQ(test::run_program([&] {
        headless_on_present([&](int frames) {
            // Results are copied out during the first frame, since the black last frame replaces
            // this picture and shut-down releases the track map.
            if (frames != 1) return;
            under_cursor = test::logical_pixel(headless_last_frame(), 7, 7);
            first_cells.assign(track_map, track_map + 12);
            headless_set_async_key(vk_escape, true);
        });
    }),
              0);
    EXPECT_EQ(under_cursor, (std::array<uint8_t, 3>{200, 10, 20}));
    EXPECT_EQ(first_cells, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(headless_display_mode_requests(), std::vector<uint32_t>{0});
}

// The helpers that fill the large buffers while the window is made have ended
// by the first frame, and left what the plain single-thread fill leaves.
TEST(ProgramTest, FirstFrameSeesThePlainStartValuesOnOneThread)
{
    test::scratch_dir dir;
    // The reference tables are built before the run, so that their long first computation does not
    // happen inside the frame callback.
    plain_trig_tables();
    // The starting values differ from the expected ones, so a callback that is never reached fails
    // the checks below.
    int threads = 0, helpers = -1;
    bool on_huge_pages = false, tables_plain = false, laps_and_track = false;
    EXPECT_EQ(test::run_program([&] {
        headless_on_present([&](int frames) {
            if (frames != 1) return;
            threads = threads_of_this_process();
            helpers = helpers_running();
            on_huge_pages = on_huge_page_boundary(lap_x[0]) && on_huge_page_boundary(sin_table) &&
                            on_huge_page_boundary(cos_table) && on_huge_page_boundary(track_map);
            tables_plain = trig_tables_are_plain();
            laps_and_track = laps_and_track_at_start();
            headless_set_async_key(vk_escape, true);
        });
    }),
              0);
    EXPECT_EQ(threads, 1);
    EXPECT_EQ(helpers, 0);
    EXPECT_TRUE(on_huge_pages);
    EXPECT_TRUE(tables_plain);
    EXPECT_TRUE(laps_and_track);
}

// With no window or no context the program cannot show a frame or be told to
// stop: it reports the failure and ends with a non-zero status at once.
TEST(ProgramTest, NoWindowOrNoContextEndsAfterTheBox)
{
    for (bool context_only : {false, true}) {
        SCOPED_TRACE(context_only ? "context fails" : "window fails");
        // A fresh directory for each pass, so the missing race map at the end speaks for that run
        // alone.
        test::scratch_dir dir;
        EXPECT_EQ(test::run_program([&] {
            if (context_only) headless_fail_gl_context(true);
            else headless_fail_window_creation(true);
            // Should start-up go on regardless, Escape ends the race it runs.
            headless_set_async_key(vk_escape, true);
        }),
                  exit_no_window);
        ASSERT_EQ(headless_message_boxes().size(), 1u);
        EXPECT_EQ(headless_message_boxes()[0].text, "Window Creation Error");
        EXPECT_EQ(headless_message_boxes()[0].caption, "Test");
        EXPECT_EQ(headless_frames_presented(), 0);
        EXPECT_EQ(headless_clears(), 0);
        EXPECT_FALSE(headless_window().visible);
        // When the context fails, a window already exists and must be destroyed; when the window
        // itself fails there is nothing to destroy.
        EXPECT_EQ(headless_window().destroyed, context_only);
        EXPECT_FALSE(headless_class_registered());
        EXPECT_EQ(headless_cursor_counter(), 0);
        // The race map was never looked for.
        EXPECT_FALSE(std::filesystem::exists("data/race1.map"));
    }
}

// The buffers made while the window was tried go again with their helpers.
TEST(ProgramTest, StartUpWithoutWindowKeepsNoBuffer)
{
    test::scratch_dir dir;
    // Earlier tests may have left start-up buffers in place. A failed run clears them, so the null
    // pointers below are the work of the init_game call that follows.
    test::run_program([] { headless_fail_window_creation(true); });   // no start-up buffers left
    headless_reset();
    headless_fail_window_creation(true);
    // init_game is called directly, without the program around it, so it has to stop its helpers
    // and release the buffers itself before it returns false.
    EXPECT_FALSE(init_game());
    EXPECT_EQ(helpers_running(), 0);
    EXPECT_EQ(threads_of_this_process(), 1);
    EXPECT_EQ(lap_x, nullptr);
    EXPECT_EQ(sin_table, nullptr);
    EXPECT_EQ(cos_table, nullptr);
    EXPECT_EQ(track_map, nullptr);
    destroy_game_window();
}

#if !defined(__SANITIZE_ADDRESS__)
// The limit set below applies to address space, so that is what gets measured. An AddressSanitizer
// build reserves a huge range of it, which is why this part is left out there.
size_t address_space_in_use()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
    return 0;
}

struct short_memory_case {
    size_t spare_mb;       // address space left above what the process uses
    bool whole_start_up;   // init_game (huge pages, helpers) or alloc_globals alone
    const char* message;
};

// However start-up makes its buffers, the first buffer in table order that does
// not fit is the one reported, and the program ends with status 1.
TEST(ProgramDeathTest, FailedAllocationAtStartUpExitsWithAMessage)
{
    // The threadsafe style starts the test binary anew for each death test, so the child does not
    // inherit a forked copy of threads and memory from the tests before it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Twenty lap slots with three arrays of 4000000 bytes already need 240000000 bytes. 150 MB is
    // 157286400, so a lap array fails; 300 MB is 314572800, which holds those laps but not another
    // 100000000 for the track map. Each size is tried both ways, and the message must be the same.
    const short_memory_case cases[] = {
        {150, false, "Out of memory: cannot allocate 4000000 bytes for lap records\\."},
        {150, true, "Out of memory: cannot allocate 4000000 bytes for lap records\\."},
        {300, false, "Out of memory: cannot allocate 100000000 bytes for track_map\\."},
        {300, true, "Out of memory: cannot allocate 100000000 bytes for track_map\\."},
    };
    for (const auto& c : cases) {
        auto start_up = [&] {
            // Measured in the child just before the limit is set, so the spare amount counts from
            // what that process really uses. The limit ends with the child and does not touch
            // later tests.
            rlim_t limit = address_space_in_use() + (c.spare_mb << 20);
            rlimit r{limit, limit};
            setrlimit(RLIMIT_AS, &r);
            headless_reset();
            if (c.whole_start_up) init_game();
            else alloc_globals();
        };
        // The message is matched as a regular expression against the child's error output, hence
        // the escaped full stops. A start-up that returned normally would fail here too.
        EXPECT_EXIT(start_up(), ::testing::ExitedWithCode(1), c.message) << c.spare_mb << " MB, " << c.whole_start_up;
    }
}
#endif

}  // namespace
}  // namespace wyrmhold
