// The track map's files (short, long, missing, saved over a longer file) and
// the single-cell write.
#include "base/view.h"
#include "race/track.h"
#include "tests/support/race_state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace wyrmhold {
namespace {

// Loads and saves the race map through files in a scratch directory and checks the result in the
// shared global track_map. The fixture resets the race state before and after each test, and the
// tests count on untouched cells holding 1 after that. Each test makes its scratch_dir before the
// first load or save, because the relative path .\data\race1.map is expected to reach the file
// under dir.path().
class TrackTest : public ::testing::Test {
protected:
    void SetUp() override { test::reset_race_state(); }
    void TearDown() override { test::reset_race_state(); }

    // A file of `size` bytes, byte i holding pattern(i).
    template <typename F> static void write_pattern(const std::filesystem::path& p, size_t size, F pattern)
    {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = pattern(i);
        test::write_file(p, bytes);
    }
};

TEST_F(TrackTest, ShortFileReplacesOnlyTheFirstCells)
{
    test::scratch_dir dir;
    // The 255 and the other values above 1 must arrive unchanged: a load copies raw bytes and does
    // not apply the 0-or-1 rule of set_track_cell.
    test::write_file(dir.path() / "data" / "race1.map", {0, 2, 3, 4, 5, 6, 7, 8, 9, 255});
    load_race_map(".\\data\\race1.map");
    const uint8_t want[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 255};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(track_map[i], want[i]) << i;
    EXPECT_EQ(track_map[10], 1);
    EXPECT_EQ(track_map[track_side], 1);
    EXPECT_EQ(track_map[track_bytes - 1], 1);
}

TEST_F(TrackTest, LongFileFillsTheMapAndItsTailIsNotRead)
{
    test::scratch_dir dir;
    write_pattern(dir.path() / "data" / "race2.map", size_t{track_bytes} + 10,
                  [](size_t i) { return static_cast<uint8_t>(i < track_bytes ? i % 251 : 77); });
    load_race_map(".\\data\\race2.map");
    // 251 does not divide 10000, so a shifted row would show: index 9999 expects 210 and index
    // 10000 expects 211, while 250 and 251 straddle the pattern's wrap to 0.
    for (uint32_t i : {0u, 250u, 251u, 9999u, 10000u, 54321987u, track_bytes - 1})
        EXPECT_EQ(track_map[i], i % 251) << i;
}

TEST_F(TrackTest, MissingFileIsCreatedEmptyAndTheTrackStays)
{
    test::scratch_dir dir;
    // A cell that differs from the reset value shows that the load neither changes nor resets the
    // map when it finds no file.
    track_map[123] = 0;
    load_race_map(".\\data\\race1.map");
    auto p = dir.path() / "data" / "race1.map";
    ASSERT_TRUE(std::filesystem::exists(p));
    EXPECT_EQ(std::filesystem::file_size(p), 0u);
    EXPECT_EQ(track_map[123], 0);
    EXPECT_EQ(track_map[124], 1);
}

TEST_F(TrackTest, MissingDataFolderLeavesEverythingAsItWas)
{
    test::scratch_dir dir(false);
    load_race_map(".\\data\\race1.map");
    ::testing::internal::CaptureStderr();
    // The message expected below shows the path turned to forward slashes and the save failing at
    // its first step, the creation of a temporary.
    EXPECT_FALSE(save_race_map(".\\data\\race1.map"));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("could not write ./data/race1.map: creating the temporary: No such file or directory"),
              std::string::npos)
        << said;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "data"));
    EXPECT_EQ(track_map[0], 1);
}

TEST_F(TrackTest, SavingOverALongerFileKeepsItsTail)
{
    test::scratch_dir dir;
    auto p = dir.path() / "data" / "race1.map";
    write_pattern(p, 150000000, [](size_t) { return uint8_t{0xEE}; });
    track_map[0] = 0;
    track_map[track_bytes - 1] = 0;
    save_race_map(".\\data\\race1.map");
    std::vector<uint8_t> file = test::read_file(p);
    ASSERT_EQ(file.size(), 150000000u);
    EXPECT_EQ(file[0], 0);
    EXPECT_EQ(file[1], 1);
    EXPECT_EQ(file[track_bytes - 1], 0);
    EXPECT_EQ(file[track_bytes], 0xEE);
    EXPECT_EQ(file.back(), 0xEE);
    size_t tail_changed = 0;
    // Counting first gives one expectation for the whole tail instead of one for each of its
    // millions of bytes.
    for (size_t i = track_bytes; i < file.size(); ++i) tail_changed += file[i] != 0xEE;
    EXPECT_EQ(tail_changed, 0u);

    // And the saved map reads back as it was.
    std::memset(track_map, 9, track_bytes);
    // The map now holds 9s, so the values below can come from nowhere but the file, which is still
    // longer than the map.
    load_race_map(".\\data\\race1.map");
    EXPECT_EQ(track_map[0], 0);
    EXPECT_EQ(track_map[1], 1);
    EXPECT_EQ(track_map[track_bytes - 1], 0);
}

struct cell_case {
    int32_t x, y;
    uint8_t value;
    int32_t cell_x, cell_y;   // -1: nothing written
};

TEST_F(TrackTest, SetTrackCellClampsThePositionAndWritesOnly0And1)
{
    const cell_case cases[] = {
        {10, 20, 0, 10, 20},      {10000, 5, 0, 9999, 5},     {-3, 20000, 0, 0, 9999},
        {9999, 9999, 0, 9999, 9999}, {-1, -1, 0, 0, 0},        {7, 7, 3, -1, -1},
        {7, 7, 255, -1, -1},      {8, 8, 2, -1, -1},
    };
    for (const auto& c : cases) {
        std::memset(track_map, 1, track_bytes);
        set_track_cell(c.x, c.y, c.value);
        // Counting zeros over the whole map shows that no second cell was cleared. For {-3, 20000,
        // 0} the single zero must lie at x 0, y 9999, which is index 9999 * track_side.
        EXPECT_EQ(std::count(track_map, track_map + track_bytes, 0), c.cell_x < 0 ? 0 : 1) << c.x << ", " << c.y;
        if (c.cell_x < 0) {
            // The refused cases use positions inside the map, so x and y can index it without
            // clamping.
            EXPECT_EQ(track_map[c.y * track_side + c.x], 1);
        } else {
            EXPECT_EQ(track_map[c.cell_y * track_side + c.cell_x], 0) << c.x << ", " << c.y;
        }
    }
    // Writing 1 back.
    set_track_cell(10, 20, 0);
    set_track_cell(10, 20, 1);
    EXPECT_EQ(track_map[20 * track_side + 10], 1);
}

}  // namespace
}  // namespace wyrmhold
