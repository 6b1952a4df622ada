// Readers on read-only files, folders and odd files: every reader opens for
// reading only, a read-only set loads, and a FIFO, device or folder in place of a
// data file is passed over at once. Writers refuse what they may not replace.
#include "base/view.h"
#include "platform/file_faults.h"
#include "platform/headless.h"
#include "race/track.h"
#include "render/bitmap.h"
#include "render/bmp_file.h"
#include "render/graphics_store.h"
#include "tests/support/file_writers.h"
#include "tests/support/test_support.h"
#include "tests/support/world_tables.h"
#include "world/random_bits.h"
#include "world/records.h"
#include "world/save_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace wyrmhold {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;

// Both data/graphics.dat and pic.bmp load into this record, so read_everything must check the
// store's pixel before load_bitmap writes over it.
constexpr int32_t picture_id = 5;

// A regression here would block in read() for ever: the process ends instead.
struct hang_guard {
    // SIGALRM is left at its default action, which ends the process after 20 seconds. The
    // destructor cancels the alarm, or it would strike a later test.
    hang_guard() { ::alarm(20); }
    ~hang_guard() { ::alarm(0); }
};

// Header fields are little-endian and hold values below 256, so setting the low byte is enough and
// the rest stay zero. The pixel offset at byte 10 is 14 + 40 = 54: the file header plus the info
// header whose size stands at byte 14.
bytes tiny_bmp()
{
    bytes f(54, 0);
    f[0] = 'B';
    f[1] = 'M';
    f[10] = 54;
    f[14] = 40;
    f[18] = 2;   // 2 x 2
    f[22] = 2;
    f[26] = 1;
    f[28] = 24;
    for (int k = 0; k < 12; ++k) f.push_back(static_cast<uint8_t>(k + 1));
    return f;
}

// Nulling the pointer after delete[] lets SetUp, a test and TearDown call this repeatedly. The
// pixels must come from new[]. Zeroed sizes keep a width of 2 left by an earlier load from passing
// for a new one.
void empty_record(int32_t id)
{
    bitmap& b = bitmaps[id];
    delete[] b.pixels;
    b.pixels = nullptr;
    b.width = b.height = b.bpp = 0;
}

class ReadOnlyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        file_faults_reset();
        // With the whole map at track_off, an entry that differs later must have come from a load.
        std::memset(track_map, track_off, track_bytes);
        empty_record(picture_id);
        // The child processes that drop to an unprivileged user need to enter this folder and read
        // its files, so others get read and search permission.
        fs::permissions(dir.path(), fs::perms(0755));
    }
    void TearDown() override
    {
        file_faults_reset();
        std::memset(track_map, track_off, track_bytes);
        empty_record(picture_id);
        // Back to writable, so that the scratch folder can go.
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            if (!e.is_symlink()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
    }

    // The data files of every reader, written by the system's own writers where it has them.
    void make_data_files()
    {
        // Ten bytes, the last one 10: after a load track_map[9] must be 10 and track_map[10] still
        // track_off, which shows that a short file fills its own length and no more.
        test::write_file("data/race1.map", {0, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        bitmap& b = bitmaps[picture_id];
        // 2 x 2 pixels at 3 bytes each make 12 bytes, zeroed except for the marker 77 that
        // read_everything looks for.
        b.pixels = new uint8_t[12]();
        b.pixels[0] = 77;
        b.width = b.height = 2;
        b.bpp = 3;
        ASSERT_TRUE(save_graphics_dat());
        // The picture now exists in the file alone, so finding 77 again proves that the store was
        // read.
        empty_record(picture_id);
        test::write_file("data/random.dat", bytes(100, 1));
        // A different fill for each table makes a swapped file show up, not just an absent one.
        std::memset(units, 0x31, unit_count * sizeof(unit));
        std::memset(structures, 0x32, structure_file_bytes);
        std::memset(descriptors, 0x33, descriptor_file_bytes);
        ASSERT_TRUE(save_game("ro"));
        test::write_file("pic.bmp", tiny_bmp());
    }

    // The fills differ from what make_data_files saved, and read_everything relies on the 9: entry
    // 100 must still hold it after a 100-byte random.dat. The picture record and the track map are
    // not touched here, so a test that loads twice must clear those itself.
    static void forget_tables()
    {
        std::memset(units, 0, unit_count * sizeof(unit));
        std::memset(structures, 0, structure_file_bytes);
        std::memset(descriptors, 0, descriptor_file_bytes);
        std::memset(random_table, 9, random_table_size);
    }

    // Every reader once; a list of what did not arrive.
    static std::string read_everything()
    {
        // Failures are gathered as text rather than asserted because this also runs in a child
        // process, where a failed expectation would not reach the parent's test result.
        std::string missing;
        auto expect = [&](bool arrived, const char* what) {
            if (!arrived) missing += std::string(what) + "; ";
        };
        load_race_map(".\\data\\race1.map");
        expect(track_map[9] == 10 && track_map[10] == track_off, "race map");
        load_graphics_dat();
        expect(bitmaps[picture_id].width == 2 && bitmaps[picture_id].pixels && bitmaps[picture_id].pixels[0] == 77,
               "graphics store");
        load_random_dat();
        expect(random_table[99] == 1 && random_table[100] == 9, "random table");
        load_game("ro");
        // The save began with every unit byte at 0x31, so layout_current in the version field must
        // have been put there by the save or the load, while byte 5 still shows the saved fill.
        expect(units[0].layout_version == layout_current && reinterpret_cast<uint8_t*>(units)[5] == 0x31 &&
                   reinterpret_cast<uint8_t*>(structures)[10799] == 0x32 &&
                   reinterpret_cast<uint8_t*>(descriptors)[39999] == 0x33,
               "save set");
        expect(peek_unit_file("ro") == layout_current, "unit file peek");
        expect(load_bitmap("pic.bmp", picture_id) && bitmaps[picture_id].width == 2, "bmp file");
        return missing;
    }

    // Members are built before SetUp and destroyed after TearDown, in reverse order: the scratch
    // folder goes first, then the tables.
    test::world_tables_scope world;
    test::scratch_dir dir;
};

TEST_F(ReadOnlyTest, ReadersAskForNoWriteAccess)
{
    make_data_files();
    forget_tables();
    // Recording starts after make_data_files, since the writers' own opens would break the check
    // for writes below.
    file_faults_record_opens();
    EXPECT_EQ(read_everything(), "");
    const std::vector<file_open_record>& opens = file_faults_opens();
    const char* expected[] = {"./data/race1.map", "./data/graphics.dat", "./data/random.dat",
                              "./data/game.ro.dat.unit", "./data/game.ro.dat.structure",
                              "./data/game.ro.dat.descriptor", "pic.bmp"};
    // Each path must have been opened at all, or the check for writes would pass on an empty list.
    // The backslash names given to the readers appear here with forward slashes.
    for (const char* path : expected)
        EXPECT_TRUE(std::any_of(opens.begin(), opens.end(), [&](const file_open_record& r) { return r.path == path; }))
            << path;
    for (const file_open_record& r : opens) EXPECT_FALSE(r.writes) << r.path;
}

// Where the system refuses a creating open of a file that is there (fs.protected_regular,
// some network file systems) every reader opens it again without creating, and the set's
// lock is taken all the same.
TEST_F(ReadOnlyTest, ReadersOpenWithoutCreatingWhereCreatingOpensAreRefused)
{
    make_data_files();
    for (int error : {EACCES, EROFS}) {
        SCOPED_TRACE(std::strerror(error));
        forget_tables();
        // The first round leaves a loaded picture and map behind, which forget_tables does not
        // clear. Without this the second error would be tested against old data.
        empty_record(picture_id);
        std::memset(track_map, track_off, track_bytes);
        file_faults_reset();
        file_faults_refuse_creating_opens(error);
        EXPECT_EQ(read_everything(), "");
        testing::internal::CaptureStderr();
        EXPECT_TRUE(save_game("ro"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        {
            // The holder lives in its own block, so the lock is free again before the next error's
            // save. The short wait makes the refused save give up soon.
            test::lock_holder other("data/game.ro.dat.lock", LOCK_EX);
            file_faults_set_lock_wait(100);
            testing::internal::CaptureStderr();
            EXPECT_FALSE(save_game("ro")) << "the lock binds";
            EXPECT_NE(testing::internal::GetCapturedStderr().find("another process held it"), std::string::npos);
        }
        file_faults_reset();
    }
}

// As root the permission bits would not bind: the loads run as an unprivileged user.
TEST_F(ReadOnlyTest, ReadOnlyFilesInAReadOnlyFolderLoad)
{
    make_data_files();
    forget_tables();
    for (const auto& e : fs::directory_iterator("data")) fs::permissions(e.path(), fs::perms(0444));
    fs::permissions("pic.bmp", fs::perms(0444));
    fs::permissions("data", fs::perms(0555));
    // Counted before the child runs, so that a file left behind by a load, even of an absent set
    // or map, changes the number.
    const auto before = std::distance(fs::directory_iterator("data"), fs::directory_iterator());

    // The child works on its own copy of the tables, cleared above, so the exit status and the
    // text on stderr are what comes back to the parent.
    EXPECT_EQ(test::run_in_child(
                  [] {
                      std::string missing = read_everything();
                      // A file that is not there reads as empty and cannot be made.
                      std::memset(structures, 0x44, structure_file_bytes);
                      load_game("absent");
                      if (reinterpret_cast<uint8_t*>(structures)[0] != 0x44) missing += "absent set; ";
                      // Ten entries are enough: race1.map filled no more, and the rest are still
                      // track_off.
                      std::memset(track_map, track_off, 10);
                      load_race_map(".\\data\\race2.map");
                      if (track_map[0] != track_off) missing += "absent race map; ";
                      if (!missing.empty()) std::fprintf(stderr, "not loaded: %s\n", missing.c_str());
                      return missing.empty() ? 0 : 1;
                  },
                  true),
              0);
    EXPECT_EQ(std::distance(fs::directory_iterator("data"), fs::directory_iterator()), before);
}

TEST_F(ReadOnlyTest, WritersLeaveWhatTheyMayNotReplaceAndSaySo)
{
    make_data_files();
    const bytes unit_file = test::read_file("data/game.ro.dat.unit");
    const bytes map_file = test::read_file("data/race1.map");
    for (const auto& e : fs::directory_iterator("data")) fs::permissions(e.path(), fs::perms(0444));
    // The folder lets anyone create files, so the refusal has to come from the mode of the
    // existing file and not from a failure to make a temporary.
    fs::permissions("data", fs::perms(0777));

    // A read-only file in a folder that could take a new one.
    testing::internal::CaptureStderr();
    // Status 0 means both saves returned false. The second runs only if the first was refused, and
    // both messages are looked for below.
    int status = test::run_in_child([] { return save_game("ro") || save_race_map(".\\data\\race1.map") ? 1 : 0; }, true);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    EXPECT_NE(said.find("game.ro.dat.unit: open: Permission denied"), std::string::npos) << said;
    EXPECT_NE(said.find("race1.map: open: Permission denied"), std::string::npos) << said;
    EXPECT_EQ(test::read_file("data/game.ro.dat.unit"), unit_file);
    EXPECT_EQ(test::read_file("data/race1.map"), map_file);

    // A read-only folder takes no temporary.
    fs::permissions("data", fs::perms(0555));
    testing::internal::CaptureStderr();
    // There is no race3.map yet, so no existing file can refuse the open and the error arises at
    // the temporary.
    status = test::run_in_child([] { return save_race_map(".\\data\\race3.map") ? 1 : 0; }, true);
    said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    EXPECT_NE(said.find("race3.map: creating the temporary: Permission denied"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists("data/race3.map"));
}

// ---------------------------------------------------------------- not regular files

struct odd_file {
    const char* what;
    // Expects nothing at the path yet, so callers remove the previous round's entry first.
    std::function<void(const fs::path&)> make;
};

// Opening a FIFO that has no writer blocks an ordinary reader, and /dev/zero never reaches an end
// of file. The device is reached through a link because making a device node needs privileges.
const odd_file odd_files[] = {
    {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }},
    {"a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
    {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
};

TEST_F(ReadOnlyTest, NoReaderTakesAFifoDeviceOrFolder)
{
    hang_guard guard;
    const fs::path files[] = {"data/race1.map", "data/graphics.dat", "data/random.dat", "data/game.odd.dat.unit",
                              "data/game.odd.dat.structure", "data/game.odd.dat.descriptor", "pic.bmp"};
    for (const odd_file& odd : odd_files) {
        SCOPED_TRACE(odd.what);
        for (const fs::path& f : files) {
            // Clears a folder as well as a single entry. For the link it removes the link, not
            // /dev/zero.
            fs::remove_all(f);
            odd.make(f);
        }
        // Marker fills, distinct for each table: a load that took even one byte from /dev/zero
        // would put a 0 at the start.
        std::memset(units, 0x55, unit_count * sizeof(unit));
        std::memset(structures, 0x56, structure_file_bytes);
        std::memset(descriptors, 0x57, descriptor_file_bytes);
        std::memset(random_table, 9, random_table_size);
        load_race_map(".\\data\\race1.map");
        load_graphics_dat();
        load_random_dat();
        load_game("odd");
        // With no unit file to read, the peek has to answer with the version held in units_old.
        EXPECT_EQ(peek_unit_file("odd"), units_old[0].layout_version);
        EXPECT_FALSE(load_bitmap("pic.bmp", picture_id));
        EXPECT_EQ(std::count(track_map, track_map + track_bytes, track_off), track_bytes);
        EXPECT_EQ(bitmaps[0].pixels, nullptr);
        EXPECT_EQ(random_table[0], 9);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(units)[0], 0x55);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(structures)[0], 0x56);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(descriptors)[0], 0x57);
        // And each stays what it was.
        EXPECT_FALSE(fs::is_regular_file(files[0]));
    }
}

TEST_F(ReadOnlyTest, AWriterDoesNotReplaceAFifoDeviceOrFolder)
{
    hang_guard guard;
    for (const odd_file& odd : odd_files) {
        SCOPED_TRACE(odd.what);
        fs::remove_all("data/race2.map");
        odd.make("data/race2.map");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(save_race_map(".\\data\\race2.map"));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("race2.map: open: not a regular file"), std::string::npos) << said;
        // symlink_status looks at the entry itself and does not follow the link, so a regular file
        // put in its place would be noticed.
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status("data/race2.map")));
        EXPECT_FALSE(fs::exists("data/race2.map.tmp"));
    }
}

// Start-up over FIFOs goes on to the race, which sees an all off-track map.
TEST(ReadOnlyStartUpTest, StartUpPassesOverFifosAsTrackAndStore)
{
    hang_guard guard;
    test::scratch_dir dir;
    ASSERT_EQ(::mkfifo("data/race1.map", 0666), 0);
    ASSERT_EQ(::mkfifo("data/graphics.dat", 0666), 0);
    // Both start at values that fail the checks below, so the test cannot pass unless the callback
    // ran on frame 1.
    int64_t off_track = -1;
    bool sprites = true;
    EXPECT_EQ(test::run_program([&] {
                  headless_on_present([&](int frames) {
                      if (frames != 1) return;
                      off_track = std::count(track_map, track_map + track_bytes, track_off);
                      sprites = bitmaps[30].pixels != nullptr || bitmaps[250].pixels != nullptr;
                      // Escape ends the program after the first frame's look at the tables,
                      // letting run_program return 0.
                      headless_set_async_key(vk_escape, true);
                  });
              }),
              0);
    EXPECT_EQ(off_track, track_bytes);
    EXPECT_FALSE(sprites);
    EXPECT_EQ(fs::status("data/race1.map").type(), fs::file_type::fifo);
}

// ---------------------------------------------------------------- what a replacement keeps

TEST_F(ReadOnlyTest, AReplacedFileKeepsItsLinkAndPermissions)
{
    fs::create_directory("maps");
    test::write_file("maps/one.map", bytes(10, 5));
    // A mode unlike the usual 0644 of a new file, so a replacement made with default permissions
    // would be caught.
    fs::permissions("maps/one.map", fs::perms(0640));
    // A relative link target is resolved from the link's own folder, data, hence the leading "..".
    fs::create_symlink("../maps/one.map", "data/race1.map");
    track_map[0] = 0;
    ASSERT_TRUE(save_race_map(".\\data\\race1.map"));
    EXPECT_TRUE(fs::is_symlink("data/race1.map"));
    // Growing from 10 bytes to track_bytes shows that the save went through the link to its
    // target.
    EXPECT_EQ(fs::file_size("maps/one.map"), track_bytes);
    EXPECT_EQ(fs::status("maps/one.map").permissions(), fs::perms(0640));
    // One entry in maps means that no temporary was left beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator("maps"), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace wyrmhold
