// The shipped data as the program will read it: two closed circuits through
// the lap square and a graphics store holding the start marker and the cursor.
#include "base/view.h"
#include "race/track.h"
#include "render/bitmap.h"
#include "tests/support/test_support.h"
#include "tools/circuits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace wyrmhold {
namespace {

namespace fs = std::filesystem;

constexpr int32_t start_x = 2400, start_y = 2480;
constexpr int32_t lap_x = 2400, lap_y = 2400;

uint8_t& at(int32_t x, int32_t y) { return track_map[y * track_side + x]; }

// 4-connected flood over the cells holding `from`, turning them into `to`; returns how many.
size_t flood(int32_t x, int32_t y, uint8_t from, uint8_t to)
{
    if (at(x, y) != from) return 0;
    std::vector<int32_t> queue{y * track_side + x};
    track_map[queue[0]] = to;
    size_t count = 0;
    while (!queue.empty()) {
        const int32_t i = queue.back();
        queue.pop_back();
        ++count;
        const int32_t cx = i % track_side, cy = i / track_side;
        const int32_t next[4][2] = {{cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}};
        for (const auto& n : next) {
            if (n[0] < 0 || n[0] >= track_side || n[1] < 0 || n[1] >= track_side) continue;
            const int32_t j = n[1] * track_side + n[0];
            if (track_map[j] != from) continue;
            track_map[j] = to;
            queue.push_back(j);
        }
    }
    return count;
}

bool same_files(const fs::path& a, const fs::path& b)
{
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> ba(1 << 20), bb(1 << 20);
    while (fa && fb) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount() || !std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin())) return false;
    }
    return fa.eof() && fb.eof();
}

class CircuitsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        test::ensure_globals();
        dir_ = std::make_unique<test::scratch_dir>();
        pictures_read_ = make_shipped_data();
    }
    static void TearDownTestSuite()
    {
        dir_.reset();
        std::memset(track_map, track_off, track_bytes);
        for (const shipped_picture& p : shipped_pictures) {
            bitmap& b = bitmaps[p.id];
            delete[] b.pixels;
            b.pixels = nullptr;
            b.width = b.height = b.bpp = 0;
        }
    }
    static fs::path data_file(const char* name) { return dir_->path() / "data" / name; }

    static std::unique_ptr<test::scratch_dir> dir_;
    static bool pictures_read_;
};
std::unique_ptr<test::scratch_dir> CircuitsTest::dir_;
bool CircuitsTest::pictures_read_ = false;

TEST_F(CircuitsTest, BothRaceMapsAreWholeAndDifferent)
{
    EXPECT_EQ(fs::file_size(data_file("race1.map")), track_bytes);
    EXPECT_EQ(fs::file_size(data_file("race2.map")), track_bytes);
    EXPECT_FALSE(same_files(data_file("race1.map"), data_file("race2.map")));
}

TEST_F(CircuitsTest, EachCircuitIsAClosedTrackThroughTheLapSquare)
{
    for (int32_t number = 1; number <= circuit_count; ++number) {
        SCOPED_TRACE(testing::Message() << "circuit " << number);
        std::memset(track_map, track_off, track_bytes);
        load_race_map(race_map_files[number - 1]);

        // The car drives straight up from the start through the square with every probe on track.
        for (int32_t y = lap_y - 20; y <= start_y + 10; ++y)
            for (int32_t x = lap_x - 10; x <= lap_x + 10; ++x) ASSERT_NE(at(x, y), track_off) << x << "," << y;

        for (int32_t y : {2300, 2380, 2400, 2420, 2450, 2480, 2520}) {
            int32_t left = lap_x, right = lap_x;
            while (at(left - 1, y) != track_off) --left;
            while (at(right + 1, y) != track_off) ++right;
            const int32_t width = right - left + 1;
            EXPECT_TRUE(width >= 40 && width <= 60) << "row " << y << " width " << width;
        }

        // The painted cells, their extent and the lap length they allow.
        size_t track_cells = 0;
        int32_t min_x = track_side, max_x = -1, min_y = track_side, max_y = -1;
        for (int32_t y = 0; y < track_side; ++y) {
            const uint8_t* row = track_map + static_cast<size_t>(y) * track_side;
            for (int32_t x = 0; x < track_side; ++x) {
                if (row[x] == track_off) continue;
                ++track_cells;
                min_x = std::min(min_x, x), max_x = std::max(max_x, x);
                min_y = std::min(min_y, y), max_y = std::max(max_y, y);
            }
        }
        EXPECT_GE(min_x, 200);
        EXPECT_GE(min_y, 200);
        EXPECT_LE(max_x, track_side - 200);
        EXPECT_LE(max_y, track_side - 200);
        EXPECT_GE(track_cells, 40u * 5000u);
        EXPECT_LE(track_cells, 60u * 9000u);

        // One piece of track ...
        ASSERT_EQ(at(start_x, start_y), 0);
        EXPECT_EQ(flood(start_x, start_y, 0, 2), track_cells);

        // ... that is a loop: cut across the straight below the square, the start still
        // reaches the square the long way round.
        size_t cut = 0;
        for (int32_t x = lap_x - 100; x <= lap_x + 100; ++x) {
            if (at(x, 2440) == 2) ++cut;
            at(x, 2440) = track_off;
        }
        EXPECT_EQ(flood(start_x, start_y, 2, 3), track_cells - cut);
        EXPECT_EQ(at(lap_x, lap_y), 3);
    }
}

// Needs the BMP reader and the store writer.
TEST_F(CircuitsTest, GraphicsStoreHoldsTheMarkerAndTheCursor)
{
    EXPECT_TRUE(pictures_read_);
    const std::vector<uint8_t> store = test::read_file(data_file("graphics.dat"));
    auto word = [&](size_t at) {
        return static_cast<int32_t>(store[at] | store[at + 1] << 8 | store[at + 2] << 16 |
                                    static_cast<uint32_t>(store[at + 3]) << 24);
    };
    size_t pos = 0;
    std::vector<size_t> pixels_at(bitmap_count, 0);
    std::vector<std::array<int32_t, 3>> sizes(bitmap_count);
    for (int32_t id = 0; id < bitmap_count; ++id) {
        ASSERT_LE(pos + 12, store.size()) << "entry " << id;
        sizes[id] = {word(pos), word(pos + 4), word(pos + 8)};
        pos += 12;
        pixels_at[id] = pos;
        const int32_t bytes = sizes[id][0] * sizes[id][1] * sizes[id][2];
        if (bytes > 0) pos += static_cast<size_t>(bytes);
    }
    EXPECT_EQ(pos, store.size());

    for (const shipped_picture& p : shipped_pictures) {
        SCOPED_TRACE(p.name);
        ASSERT_EQ(sizes[p.id], (std::array<int32_t, 3>{16, 16, 3}));
        // The record rows run top-down in R, G, B; the file's rows bottom-up in B, G, R.
        const std::vector<uint8_t> bmp =
            test::read_file(test::source_dir() / "assets" / "bitmap" / (std::string(p.name) + ".bmp"));
        ASSERT_EQ(bmp.size(), 54u + 768u);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(store[pixels_at[p.id] + (y * 16 + x) * 3 + c], bmp[54 + ((15 - y) * 16 + x) * 3 + 2 - c])
                        << x << "," << y;
    }
    // The cursor is drawn from its top-left corner: the tip is there, the opposite corner is see-through.
    const size_t sword = pixels_at[250];
    EXPECT_NE(store[sword] | store[sword + 1] | store[sword + 2], 0);
    EXPECT_EQ(store[sword + 15 * 3] | store[sword + 15 * 3 + 1] | store[sword + 15 * 3 + 2], 0);
}

}  // namespace
}  // namespace wyrmhold
