// The packed store file: 1400 entries of width, height, bpp and pixels.
#include "render/bitmap.h"
#include "render/graphics_store.h"
#include "tests/support/bitmap_store.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace wyrmhold {
namespace {

// Checks how the global bitmaps array is written to and read back from one binary file, looking at
// the bytes on disk as well as the records in memory. A test fills the store with set_record or
// builds a file with add_entry, runs save_graphics_dat or load_graphics_dat, then compares through
// expect_record and expect_empty. Pixels come from record_byte and a seed, so the expected bytes
// are recomputed instead of kept. The array outlives a test: the fixture empties it on both sides,
// and a round trip must empty it between save and load, or leftovers would pass for loaded data.
constexpr const char* store_file = "data/graphics.dat";

using test::empty_store;
using test::record_byte;
using test::set_record;

// The seed must be the one the pixels were made with. The ASSERT lines leave this helper alone, so
// the calling test goes on to its next check.
void expect_record(int32_t id, int32_t width, int32_t height, int32_t bpp, uint8_t seed)
{
    SCOPED_TRACE(::testing::Message() << "id " << id);
    const bitmap& b = bitmaps[id];
    EXPECT_EQ(b.width, width);
    EXPECT_EQ(b.height, height);
    EXPECT_EQ(b.bpp, bpp);
    // Widened to 64 bits before multiplying, so large sizes do not wrap here. A product of zero or
    // less, such as 5 * -3 * 3 = -45, means the numbers are kept but no pixels exist.
    int64_t size = int64_t{width} * height * bpp;
    if (size <= 0) {
        EXPECT_EQ(b.pixels, nullptr);
        return;
    }
    ASSERT_NE(b.pixels, nullptr);
    for (int64_t k = 0; k < size; ++k) ASSERT_EQ(b.pixels[k], record_byte(k, seed)) << k;
}

// Both ends are included. A record counts as empty when its three numbers are 0 and its pixel
// pointer is null.
void expect_empty(int32_t from, int32_t to)
{
    for (int32_t id = from; id <= to; ++id) {
        const bitmap& b = bitmaps[id];
        ASSERT_TRUE(b.pixels == nullptr && b.width == 0 && b.height == 0 && b.bpp == 0) << "id " << id;
    }
}

// A hand-made entry: three little-endian numbers, then the given bytes.
void add_entry(std::vector<uint8_t>& f, int32_t width, int32_t height, int32_t bpp, std::vector<uint8_t> bytes = {})
{
    // The cast to unsigned makes the shifts well defined for negative numbers: -16 is stored as F0
    // FF FF FF. The length of the given bytes is not compared with the sizes, which lets tests
    // build entries that are too short.
    for (int32_t v : {width, height, bpp})
        for (int k = 0; k < 4; ++k) f.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
    f.insert(f.end(), bytes.begin(), bytes.end());
}

// The same byte pattern expect_record recomputes, so a hand-made entry can be checked by its seed.
std::vector<uint8_t> seeded(size_t size, uint8_t seed)
{
    std::vector<uint8_t> v(size);
    for (size_t k = 0; k < size; ++k) v[k] = record_byte(static_cast<int64_t>(k), seed);
    return v;
}

class GraphicsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ensure_globals();
        empty_store();
    }
    void TearDown() override { empty_store(); }
};

TEST_F(GraphicsStoreTest, OnePictureMakesTheDocumentedFile)
{
    test::scratch_dir dir;
    set_record(5, 16, 16, 3, 40);
    save_graphics_dat();
    std::vector<uint8_t> f = test::read_file(store_file);
    // 1400 entries of 12 bytes make 16800, and the one picture adds 16 * 16 * 3 = 768.
    ASSERT_EQ(f.size(), 17568u);
    // Entries 0 to 4 have no pixels and take 5 * 12 = 60 bytes, so the numbers of entry 5 start at
    // 60 and its pixels at 72.
    EXPECT_EQ((std::vector<uint8_t>(f.begin() + 60, f.begin() + 72)),
              (std::vector<uint8_t>{16, 0, 0, 0, 16, 0, 0, 0, 3, 0, 0, 0}));
    EXPECT_EQ(std::memcmp(f.data() + 72, bitmaps[5].pixels, 768), 0);
    for (size_t at = 0; at < 60; ++at) ASSERT_EQ(f[at], 0) << at;
    // The picture ends at 72 + 768 = 840; from there on the file holds the zero numbers of entries
    // 6 to 1399.
    for (size_t at = 840; at < f.size(); ++at) ASSERT_EQ(f[at], 0) << at;

    empty_store();
    load_graphics_dat();
    expect_record(5, 16, 16, 3, 40);
    expect_empty(0, 4);
    expect_empty(6, bitmap_count - 1);
}

TEST_F(GraphicsStoreTest, RoundTripKeepsEveryRecord)
{
    test::scratch_dir dir;
    set_record(0, 2, 2, 3, 1);
    set_record(7, 16, 16, 0, 0);   // numbers without pixels
    set_record(8, 5, -3, 3, 0);
    set_record(30, 8, 8, 3, 2);
    set_record(250, 3, 9, 3, 3);
    set_record(600, 4, 4, 4, 4);   // kept as stored, whatever the drawers make of it
    set_record(1399, 1, 1, 3, 5);
    save_graphics_dat();
    // Pixel bytes of records 0, 30, 250, 600 and 1399. Records 7 and 8 add nothing beyond their 12
    // bytes, because their products are 0 and negative.
    EXPECT_EQ(test::read_file(store_file).size(), 1400u * 12 + 12 + 192 + 81 + 64 + 3);
    empty_store();
    load_graphics_dat();
    expect_record(0, 2, 2, 3, 1);
    expect_record(7, 16, 16, 0, 0);
    expect_record(8, 5, -3, 3, 0);
    expect_record(30, 8, 8, 3, 2);
    expect_record(250, 3, 9, 3, 3);
    expect_record(600, 4, 4, 4, 4);
    expect_record(1399, 1, 1, 3, 5);
    expect_empty(1, 6);
    expect_empty(601, 1398);
}

TEST_F(GraphicsStoreTest, EntriesWithoutPixelsAreTwelveBytes)
{
    test::scratch_dir dir;
    std::vector<uint8_t> f;
    add_entry(f, 16, 16, 0);
    add_entry(f, 16, -16, 3);
    add_entry(f, 65536, 65536, 3);   // the 32-bit product is 0
    add_entry(f, 65536, 32768, 3);   // and here negative
    add_entry(f, 2, 1, 3, seeded(6, 9));
    test::write_file(store_file, f);
    load_graphics_dat();
    expect_record(0, 16, 16, 0, 0);
    // Records 1 to 3 are checked field by field. For 2 and 3 expect_record would not do: its
    // 64-bit product is positive, so it would demand pixels.
    EXPECT_EQ(bitmaps[1].height, -16);
    EXPECT_EQ(bitmaps[1].pixels, nullptr);
    EXPECT_EQ(bitmaps[2].width, 65536);
    EXPECT_EQ(bitmaps[2].pixels, nullptr);
    EXPECT_EQ(bitmaps[3].height, 32768);
    EXPECT_EQ(bitmaps[3].pixels, nullptr);
    // Proves that the reader moved exactly 12 bytes for each of the four entries before this one;
    // any other step would misread these numbers.
    expect_record(4, 2, 1, 3, 9);
    expect_empty(5, bitmap_count - 1);
}

// Saving writes over the file from its start without truncating it: 17568 bytes change and the
// remaining 2432 keep their old value.
TEST_F(GraphicsStoreTest, SavingOverALongerFileKeepsItsTail)
{
    test::scratch_dir dir;
    test::write_file(store_file, std::vector<uint8_t>(20000, 0xAB));
    set_record(5, 16, 16, 3, 40);
    save_graphics_dat();
    std::vector<uint8_t> f = test::read_file(store_file);
    ASSERT_EQ(f.size(), 20000u);
    EXPECT_EQ(std::memcmp(f.data() + 72, bitmaps[5].pixels, 768), 0);
    EXPECT_EQ(f[17567], 0);
    for (size_t at = 17568; at < f.size(); ++at) ASSERT_EQ(f[at], 0xAB) << at;
}

TEST_F(GraphicsStoreTest, MissingFileIsCreatedEmpty)
{
    test::scratch_dir dir;
    // Loading when the file is absent leaves a file of 0 bytes behind and the store empty.
    load_graphics_dat();
    ASSERT_TRUE(std::filesystem::exists(store_file));
    EXPECT_EQ(std::filesystem::file_size(store_file), 0u);
    expect_empty(0, bitmap_count - 1);
    // A missing folder: nothing can be opened, nothing happens.
    std::filesystem::remove_all("data");
    load_graphics_dat();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(save_graphics_dat());
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("./data/graphics.dat"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("data"));
}

TEST_F(GraphicsStoreTest, FileCutShortKeepsWhatCameBefore)
{
    test::scratch_dir dir;
    std::vector<uint8_t> f;
    add_entry(f, 1, 1, 3, seeded(3, 1));
    add_entry(f, 2, 2, 3, seeded(12, 2));
    std::vector<uint8_t> whole = f;
    add_entry(f, 16, 16, 3, seeded(700, 3));   // 68 bytes short

    // Ended inside a picture: the entry is refused and the later records stay as they were.
    set_record(1300, 3, 3, 3, 77);
    test::write_file(store_file, f);
    load_graphics_dat();
    // The two whole entries stay loaded although the third fails, so a failed read does not undo
    // earlier records.
    expect_record(0, 1, 1, 3, 1);
    expect_record(1, 2, 2, 3, 2);
    expect_empty(2, 1299);
    expect_record(1300, 3, 3, 3, 77);

    // Ended on an entry boundary: the rest of an empty store stays empty.
    empty_store();
    test::write_file(store_file, whole);
    load_graphics_dat();
    expect_record(1, 2, 2, 3, 2);
    expect_empty(2, bitmap_count - 1);

    // Ended inside the numbers of an entry.
    empty_store();
    // Six bytes: a full width of 4 and half of the height. The check below looks at the pixels of
    // record 2 and leaves its numbers open.
    whole.insert(whole.end(), {4, 0, 0, 0, 4, 0});
    test::write_file(store_file, whole);
    load_graphics_dat();
    expect_record(1, 2, 2, 3, 2);
    expect_empty(3, bitmap_count - 1);
    EXPECT_EQ(bitmaps[2].pixels, nullptr);
}

// Each refused entry sits at index 2 between good ones. Reading must stop there, keeping records 0
// and 1 as loaded, record 2 as it was before, and never reaching the fourth entry.
TEST_F(GraphicsStoreTest, HostileSizesStopTheReading)
{
    struct hostile {
        const char* what;
        int32_t width, height, bpp;
    };
    // Signs have to be tested one by one, since -4 * 4 * -3 = 48 looks like a valid size and fits
    // in the 100 bytes given. In 32 bits 65537 * 65536 wraps to 65536. The last case, 1000000000,
    // fits in 32 bits but not in the file.
    const hostile cases[] = {
        {"two negative sizes", -16, -16, 3},
        {"negative width and bpp", -4, 4, -3},
        {"product wraps to a small positive size", 65537, 65536, 1},
        {"product beyond 32 bits", 70000, 70000, 1},
        {"more than the file holds", 16, 16, 3},
        {"a gigabyte", 1000, 1000, 1000},
    };
    for (const hostile& h : cases) {
        SCOPED_TRACE(h.what);
        test::scratch_dir dir;
        empty_store();
        std::vector<uint8_t> f;
        add_entry(f, 1, 1, 3, seeded(3, 1));
        add_entry(f, 2, 1, 3, seeded(6, 2));
        add_entry(f, h.width, h.height, h.bpp, seeded(100, 5));
        add_entry(f, 1, 1, 3, seeded(3, 6));
        test::write_file(store_file, f);
        set_record(2, 3, 1, 3, 60);   // what the refused entry would have replaced
        load_graphics_dat();
        expect_record(0, 1, 1, 3, 1);
        expect_record(1, 2, 1, 3, 2);
        expect_record(2, 3, 1, 3, 60);
        expect_empty(3, bitmap_count - 1);
    }
}

TEST_F(GraphicsStoreTest, ReloadingReplacesEarlierPictures)
{
    test::scratch_dir dir;
    set_record(3, 5, 5, 3, 99);
    set_record(4, 5, 5, 3, 98);
    std::vector<uint8_t> f;
    // Three empty entries, so that the next two land on indexes 3 and 4, where the old pictures
    // are.
    for (int k = 0; k < 3; ++k) add_entry(f, 0, 0, 0);
    add_entry(f, 2, 2, 3, seeded(12, 10));
    add_entry(f, 7, 7, 0);   // sizes without pixels: the old picture goes
    test::write_file(store_file, f);
    load_graphics_dat();
    expect_record(3, 2, 2, 3, 10);
    expect_record(4, 7, 7, 0, 0);
}

}  // namespace
}  // namespace wyrmhold
