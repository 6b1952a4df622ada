// The save set: round trips, partial and missing files, the marks of unit
// record 0, reseeding, refused names, message pumping and the conversion of
// old unit files.
#include "base/input.h"
#include "base/rand.h"
#include "platform/headless.h"
#include "tests/support/test_support.h"
#include "tests/support/world_tables.h"
#include "world/map.h"
#include "world/random_bits.h"
#include "world/records.h"
#include "world/save_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace wyrmhold {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;

// Exercises the save-set calls through their effects: the fixture fills the four global tables
// with seeded bytes, a test saves, loads, peeks or upgrades by name, and then tables, files,
// stderr text and flags are compared. The unit table is larger than its file, 3830400 bytes
// against 3648400, so many checks look at both sides of that edge. The tables, the quit flag and
// the random states are globals that outlive a call. Loops over several cases therefore reset what
// they are about to judge. The later fixture builds on the first and adds an image in the old
// 400-byte record layout.
constexpr size_t unit_table_bytes = 8400 * 456;

// Takes bits 13 to 20 of a wrapping 32-bit product, so the value depends on the offset and the
// seed alone and can be recomputed without a stored copy. Seeds ten apart add 405030 before the
// shift, which moves each byte by 49 or 50 modulo 256. A table refilled with seed 11 after seed 1
// thus differs at every offset. For example, pattern(0, 1) is 40503 >> 13 = 4.
uint8_t pattern(size_t k, uint32_t seed)
{
    uint32_t v = static_cast<uint32_t>(k) * 2654435761u + seed * 40503u;
    return static_cast<uint8_t>(v >> 13);
}

void fill(void* p, size_t n, uint32_t seed)
{
    auto* b = static_cast<uint8_t*>(p);
    for (size_t k = 0; k < n; ++k) b[k] = pattern(k, seed);
}

bytes copy_of(const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return {b, b + n};
}

// Both bounds are offsets from p, with the end excluded, and the pattern is computed from the same
// offset. A caller can skip a changed head and still test the rest: from 2 to the end ignores just
// the first two bytes. An empty range returns true.
bool holds_pattern(const void* p, size_t from, size_t to, uint32_t seed)
{
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t k = from; k < to; ++k)
        if (b[k] != pattern(k, seed)) return false;
    return true;
}

class SaveSetTest : public ::testing::Test {
protected:
    // The four seeds differ, so bytes that land in the wrong table do not match. With seed 1 the
    // first four unit bytes are 4, 192, 124 and 56, which are not accepted marks. Tests that need
    // a load to pass must set a mark or supply one in the unit file.
    void SetUp() override
    {
        quit_requested = 0;
        fill(units, unit_table_bytes, 1);
        fill(structures, 10800, 2);
        fill(descriptors, 40000, 3);
        fill(units_old, 3360000, 4);
    }
    fs::path file(const std::string& name, const char* kind) const
    {
        return dir.path() / "data" / ("game." + name + ".dat." + kind);
    }
    test::world_tables_scope world;
    test::scratch_dir dir;
};

TEST_F(SaveSetTest, SaveThenLoadRestoresTheSavedStretches)
{
    units[0].file_mark = 5;
    save_game("round");
    // 3648400 is 8000 whole records of 456 bytes plus the first 400 bytes of record 8000.
    EXPECT_EQ(fs::file_size(file("round", "unit")), 3648400u);
    EXPECT_EQ(fs::file_size(file("round", "structure")), 10800u);
    EXPECT_EQ(fs::file_size(file("round", "descriptor")), 40000u);
    EXPECT_EQ(units[0].layout_version, 3);

    // The copies are taken after the save because saving itself changes record 0, setting its
    // layout_version to 3. A copy from before would not match the file.
    bytes saved_units = copy_of(units, unit_table_bytes);
    bytes saved_structures = copy_of(structures, 10800);
    bytes saved_descriptors = copy_of(descriptors, 40000);
    // New seeds make sure that a load that reads nothing cannot pass by finding the saved bytes
    // still in memory.
    fill(units, unit_table_bytes, 11);
    fill(structures, 10800, 12);
    fill(descriptors, 40000, 13);

    load_game("round");
    EXPECT_EQ(quit_requested, 0);
    EXPECT_TRUE(std::equal(saved_units.begin(), saved_units.begin() + 3648400, reinterpret_cast<uint8_t*>(units)));
    // The last 56 bytes of unit 8000 and units 8001 to 8399 are not part of the file.
    EXPECT_TRUE(holds_pattern(units, 8000 * 456 + 400, unit_table_bytes, 11));
    EXPECT_EQ(copy_of(structures, 10800), saved_structures);
    EXPECT_EQ(copy_of(descriptors, 40000), saved_descriptors);
}

TEST_F(SaveSetTest, SaveWritesTheMarkEvenWhenNoFileOpens)
{
    // Removes the folder the set lives in, so not even a temporary can be created there.
    fs::remove(dir.path() / "data");
    units[0].layout_version = 0;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(save_game("nowhere"));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(": could not write ./data/game.nowhere.dat.unit: creating the temporary: "
                        "No such file or directory\n"),
              std::string::npos)
        << said;
    // One line for the whole save, although the set has three files.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
    EXPECT_EQ(units[0].layout_version, 3);
    EXPECT_TRUE(fs::is_empty(dir.path()));

    // A load with no file at all still tests record 0 as it stands.
    units[0].layout_version = 0;
    units[0].file_mark = 0;
    load_game("nowhere");
    EXPECT_EQ(quit_requested, 1);
    EXPECT_TRUE(holds_pattern(structures, 0, 10800, 2));
}

TEST_F(SaveSetTest, MissingFilesAreCreatedEmptyAndReadNothing)
{
    // With no bytes to read, the load judges the record in memory. This 5 is what keeps
    // quit_requested at 0.
    units[0].file_mark = 5;
    bytes before = copy_of(units, unit_table_bytes);
    load_game("fresh");
    for (const char* kind : {"unit", "structure", "descriptor"}) {
        ASSERT_TRUE(fs::exists(file("fresh", kind))) << kind;
        EXPECT_EQ(fs::file_size(file("fresh", kind)), 0u) << kind;
    }
    EXPECT_EQ(copy_of(units, unit_table_bytes), before);
    EXPECT_TRUE(holds_pattern(structures, 0, 10800, 2));
    EXPECT_TRUE(holds_pattern(descriptors, 0, 40000, 3));
    EXPECT_EQ(quit_requested, 0);
}

TEST_F(SaveSetTest, ShortFilesFillOnlyTheirLength)
{
    // The lengths stop inside a record on purpose: 1000 unit bytes are two records of 456 and 88
    // bytes of the third. The load has to keep such a partial record and leave the byte after it
    // alone.
    bytes unit_part(1000), structure_part(100), descriptor_part(41);
    for (size_t k = 0; k < unit_part.size(); ++k) unit_part[k] = pattern(k, 21);
    unit_part[0] = 3;   // an accepted mark
    unit_part[1] = 0;
    for (size_t k = 0; k < structure_part.size(); ++k) structure_part[k] = pattern(k, 22);
    for (size_t k = 0; k < descriptor_part.size(); ++k) descriptor_part[k] = pattern(k, 23);
    test::write_file(file("short", "unit"), unit_part);
    test::write_file(file("short", "structure"), structure_part);
    test::write_file(file("short", "descriptor"), descriptor_part);

    load_game("short");
    EXPECT_EQ(copy_of(units, 1000), unit_part);
    EXPECT_TRUE(holds_pattern(units, 1000, unit_table_bytes, 1));
    EXPECT_EQ(copy_of(structures, 100), structure_part);
    EXPECT_TRUE(holds_pattern(structures, 100, 10800, 2));
    EXPECT_EQ(copy_of(descriptors, 41), descriptor_part);
    EXPECT_TRUE(holds_pattern(descriptors, 41, 40000, 3));
}

TEST_F(SaveSetTest, LongerFilesLeaveTheirTailUnread)
{
    // The extra 5000 bytes would still fit in the unit table, which has 182000 bytes beyond the
    // stretch that is read. Reading too far would therefore show up as 0x42 at offset 3648400. The
    // marks in this file are 0x4242, so the load also shows that data arrives whatever the marks
    // say.
    bytes unit_file(3648400 + 5000, 0x42), structure_file(10800 + 720, 0x43), descriptor_file(40000 + 800, 0x44);
    test::write_file(file("long", "unit"), unit_file);
    test::write_file(file("long", "structure"), structure_file);
    test::write_file(file("long", "descriptor"), descriptor_file);

    load_game("long");
    const auto* u = reinterpret_cast<const uint8_t*>(units);
    EXPECT_TRUE(std::all_of(u, u + 3648400, [](uint8_t b) { return b == 0x42; }));
    EXPECT_TRUE(holds_pattern(units, 3648400, unit_table_bytes, 1));
    const auto* s = reinterpret_cast<const uint8_t*>(structures);
    EXPECT_TRUE(std::all_of(s, s + 10800, [](uint8_t b) { return b == 0x43; }));
}

TEST_F(SaveSetTest, SaveOverALongerFileKeepsItsTail)
{
    // Saving replaces the first 10800 bytes and has to carry the other 1200 over, so the file does
    // not shrink to the table's size.
    test::write_file(file("over", "structure"), bytes(12000, 0x77));
    save_game("over");
    bytes written = test::read_file(file("over", "structure"));
    ASSERT_EQ(written.size(), 12000u);
    EXPECT_EQ(bytes(written.begin(), written.begin() + 10800), copy_of(structures, 10800));
    EXPECT_TRUE(std::all_of(written.begin() + 10800, written.end(), [](uint8_t b) { return b == 0x77; }));
}

// The cases follow one rule: a load is accepted when layout_version is 2 or 3, or when file_mark
// is 4 or 5. Either field is enough, so {7, 4} passes. The values do not count in the other field,
// so {4, 3} and {5, 2} fail. {0x0300, 0x0500} fails because the full 16 bits are compared, not one
// byte of them.
struct marks_case {
    uint16_t layout_version, file_mark;
    bool accepted;
};

TEST_F(SaveSetTest, MarksOfUnitRecordZeroDecideTheLoad)
{
    const marks_case cases[] = {
        {3, 0, true},  {0, 5, true},  {2, 0, true},  {0, 4, true},  {7, 4, true},  {2, 5, true},
        {3, 9, true},  {7, 9, false}, {0, 0, false}, {4, 3, false}, {5, 2, false}, {1, 6, false},
        {0x0300, 0x0500, false},
    };
    for (const marks_case& c : cases) {
        quit_requested = 0;
        // Refilled for every case, since the 0x19 bytes loaded by the case before would otherwise
        // satisfy the last check.
        fill(descriptors, 40000, 3);
        // The unit file is just these four bytes, both marks with the low byte first, so the load
        // changes nothing else in the unit table.
        bytes head = {static_cast<uint8_t>(c.layout_version), static_cast<uint8_t>(c.layout_version >> 8),
                      static_cast<uint8_t>(c.file_mark), static_cast<uint8_t>(c.file_mark >> 8)};
        test::write_file(file("marks", "unit"), head);
        test::write_file(file("marks", "descriptor"), bytes(40000, 0x19));

        load_game("marks");
        EXPECT_EQ(quit_requested, c.accepted ? 0 : 1)
            << "layout_version " << c.layout_version << ", file_mark " << c.file_mark;
        // Refused or not, the rest of the set is still read.
        EXPECT_EQ(descriptors[999].reserved_24[15], 0x19);
    }
}

TEST_F(SaveSetTest, AcceptedLoadLeavesAnEarlierStopRequestSet)
{
    // No files exist yet, so the load reads nothing and accepts this mark from memory. Acceptance
    // must leave the flag alone and not clear it, or a stop asked for earlier would be lost.
    units[0].layout_version = 3;
    quit_requested = 1;
    load_game("again");
    EXPECT_EQ(quit_requested, 1);
}

TEST_F(SaveSetTest, LoadReseedsBothRandomSourcesFromTheClock)
{
    rand_state = 7;
    rnd_position = 7;
    units[0].layout_version = 0;
    units[0].file_mark = 0;   // refused marks do not stop the reseeding
    // The clock is read on both sides of the load because a second may pass in between. The old
    // state 7 lies far below either reading, so a source that was not reseeded fails the lower
    // bound. The second source takes the time modulo 2000000000, which leaves smaller clock values
    // unchanged.
    auto t0 = static_cast<uint32_t>(std::time(nullptr));
    load_game("seeded");
    auto t1 = static_cast<uint32_t>(std::time(nullptr));
    EXPECT_EQ(quit_requested, 1);
    EXPECT_GE(rand_state, t0);
    EXPECT_LE(rand_state, t1);
    EXPECT_GE(rnd_position, t0 % 2000000000u);
    EXPECT_LE(rnd_position, t1 % 2000000000u);
}

TEST_F(SaveSetTest, RefusedNamesTouchNothing)
{
    const std::string too_long(73, 'n');
    // The 73 characters are one more than the longest accepted name. Both kinds of slash, a colon
    // and two dots in a row are refused wherever they stand, so "a..b" fails although it names no
    // parent folder.
    const char* names[] = {nullptr, "", too_long.c_str(), "a/b", "a\\b", "c:x", "..", "a..b", "..\\up", "x/../y"};
    for (const char* name : names) {
        const std::string shown = name ? name : "(null)";
        units[0].layout_version = 0x1111;
        units_old[0].layout_version = 0x2222;
        rand_state = 99;
        rnd_position = 98;
        quit_requested = 0;

        ::testing::internal::CaptureStderr();
        save_game(name);
        load_game(name);
        // A refused peek returns the mark already in units_old, here 0x2222, and not a separate
        // error value.
        EXPECT_EQ(peek_unit_file(name), 0x2222) << shown;
        upgrade_unit_file(name);
        std::string said = ::testing::internal::GetCapturedStderr();

        EXPECT_TRUE(fs::is_empty(dir.path() / "data")) << shown;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << shown;
        EXPECT_EQ(units[0].layout_version, 0x1111) << shown;
        EXPECT_EQ(units_old[0].layout_version, 0x2222) << shown;
        // Starts at 2 because the loop has overwritten the two bytes of layout_version.
        EXPECT_TRUE(holds_pattern(units, 2, unit_table_bytes, 1)) << shown;
        EXPECT_TRUE(holds_pattern(structures, 0, 10800, 2)) << shown;
        EXPECT_EQ(rand_state, 99u) << shown;
        EXPECT_EQ(rnd_position, 98u) << shown;
        EXPECT_EQ(quit_requested, 0) << shown;
        // One line for each of the four refusals.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 4) << shown << ": " << said;
    }
}

TEST_F(SaveSetTest, LongestNameAndDottedNamesWork)
{
    const std::string longest(72, 'k');
    // The descriptor path is the longest of the three: 12 characters before the name, 72 for the
    // name and 15 after it make 99, or 100 with the terminating zero.
    ASSERT_EQ((".\\data\\game." + longest + ".dat.descriptor").size(), 99u);
    for (const std::string& name : {longest, std::string("a.b"), std::string(".hidden"), std::string("x")}) {
        save_game(name.c_str());
        EXPECT_EQ(fs::file_size(file(name, "descriptor")), 40000u) << name;
        EXPECT_EQ(fs::file_size(file(name, "unit")), 3648400u) << name;
    }
}

// Every transfer is wrapped in one message pump before and one after.
TEST_F(SaveSetTest, OneMessagePumpBeforeAndAfterEveryTransfer)
{
    auto old_file = [&] {
        bytes old(3360000, 0);
        old[0] = 2;
        test::write_file(file("pump", "unit"), old);
    };
    // The expected count is two per file transferred. A save or load moves three files, giving 6,
    // and a peek reads one, giving 2. Upgrading an old file reads and then writes it, giving 4,
    // while a current file is read and left, giving 2. A refused name transfers nothing.
    struct pump_case {
        const char* what;
        std::function<void()> prepare, run;
        int pumps;
    } cases[] = {
        {"save", [] {}, [] { save_game("pump"); }, 6},
        {"load", [] {}, [] { load_game("pump"); }, 6},
        {"peek", [] {}, [] { peek_unit_file("pump"); }, 2},
        {"upgrade of an old file", old_file, [] { upgrade_unit_file("pump"); }, 4},
        {"upgrade of a current file", [] { save_game("pump"); }, [] { upgrade_unit_file("pump"); }, 2},
        {"refused name", [] {},
         [] {
             ::testing::internal::CaptureStderr();
             save_game("../pump");
             ::testing::internal::GetCapturedStderr();
         },
         0},
    };
    for (pump_case& c : cases) {
        while (headless_pending_messages() > 0) pump_message();
        // Has to run before the messages are posted, because a save made here pumps too and would
        // be counted.
        c.prepare();
        // Twenty is more than the largest expected count of 6, so the queue cannot run dry and
        // hide extra pumps.
        for (int k = 0; k < 20; ++k) headless_post(msg_other);
        c.run();
        EXPECT_EQ(20 - headless_pending_messages(), c.pumps) << c.what;
    }
    while (headless_pending_messages() > 0) pump_message();
}

// ---------------------------------------------------------------- old unit files

uint8_t old_byte(size_t record, size_t k) { return static_cast<uint8_t>(record * 131 + k * 7 + 3); }
// The odd factors matter: within one record, two bytes fewer than 256 apart never have the same
// value, in this formula or in old_byte. A run that is moved a few bytes off is therefore noticed.
uint8_t kept_byte(size_t record, size_t k) { return static_cast<uint8_t>(record * 17 + k * 11 + 0x55); }

struct run {
    // {22, 72, 5} takes old bytes 22 to 26 to new bytes 72 to 76. Old byte 27 is in no run and is
    // dropped, and new byte 77 keeps what the record held.
    size_t old_from, new_from, length;
};
// Old offsets to new offsets, inclusive stretches of the old layout.
constexpr run runs[] = {
    {4, 4, 1},       {8, 8, 14},      {22, 72, 5},     {28, 78, 29},   {60, 108, 11},
    {72, 120, 8},    {80, 132, 4},    {85, 137, 6},    {92, 144, 34},  {128, 180, 62},
    {192, 244, 20},  {212, 268, 1},   {226, 282, 1},   {228, 284, 6},
};

class OldUnitFileTest : public SaveSetTest {
protected:
    // The base setup goes first, since it fills the unit table that is then overwritten with
    // kept_byte. Record 0 of the image gets the old mark 2, low byte first, which is what makes an
    // upgrade convert the file.
    void SetUp() override
    {
        SaveSetTest::SetUp();
        old_image.resize(3360000);
        for (size_t r = 0; r < 8400; ++r)
            for (size_t k = 0; k < 400; ++k) old_image[r * 400 + k] = old_byte(r, k);
        old_image[0] = 2;
        old_image[1] = 0;
        test::write_file(file("old", "unit"), old_image);

        auto* u = reinterpret_cast<uint8_t*>(units);
        for (size_t r = 0; r < 8400; ++r)
            for (size_t k = 0; k < 456; ++k) u[r * 456 + k] = kept_byte(r, k);
    }
    bytes old_image;
};

TEST_F(OldUnitFileTest, PeekReturnsTheOldMark)
{
    EXPECT_EQ(peek_unit_file("old"), 2);
    // Peeking reads the whole old file into units_old, not just the mark, and the upgrade takes
    // its records from there.
    EXPECT_EQ(copy_of(units_old, 3360000), old_image);
    EXPECT_EQ(fs::file_size(file("old", "unit")), 3360000u);
}

TEST_F(OldUnitFileTest, UpgradeMovesEveryRunAndKeepsEveryOtherByte)
{
    // Bytes 2 and 3 are in no run, so this value must survive the upgrade. The old file's own
    // bytes there are not carried over.
    units[0].file_mark = 0x0909;
    upgrade_unit_file("old");

    // Where each new byte comes from: an old byte, or what the record held.
    std::vector<int> source(456, -1);
    for (const run& r : runs)
        for (size_t k = 0; k < r.length; ++k) source[r.new_from + k] = static_cast<int>(r.old_from + k);
    // 202 is the sum of the run lengths. It also shows that no two runs share a target byte, as an
    // overlap would lower the count.
    EXPECT_EQ(std::count_if(source.begin(), source.end(), [](int s) { return s >= 0; }), 202);

    const auto* u = reinterpret_cast<const uint8_t*>(units);
    size_t wrong = 0;
    for (size_t r = 0; r < 8400; ++r)
        for (size_t k = 0; k < 456; ++k) {
            // All 8400 records are checked, including those beyond the end of the written file,
            // because the conversion covers the whole table in memory. In record 0 the first four
            // bytes are exceptions: the new mark 3 and the file_mark set above.
            uint8_t want = source[k] >= 0 ? old_byte(r, static_cast<size_t>(source[k])) : kept_byte(r, k);
            if (r == 0 && k == 0) want = 3;
            if (r == 0 && k == 1) want = 0;
            if (r == 0 && k == 2) want = 0x09;
            if (r == 0 && k == 3) want = 0x09;
            if (u[r * 456 + k] != want && wrong++ < 20)
                ADD_FAILURE() << "record " << r << " byte " << k << ": " << int(u[r * 456 + k]) << ", want " << int(want);
        }
    EXPECT_EQ(wrong, 0u);

    // The named witnesses: old x at 16 stays at 16, the old graphic moves from 22 to 72.
    const size_t r = 5;
    EXPECT_EQ(units[r].x, old_image[r * 400 + 16] | old_image[r * 400 + 17] << 8);
    EXPECT_EQ(units[r].graphic, old_image[r * 400 + 22] | old_image[r * 400 + 23] << 8);
    // The third 16-bit word from offset 284 is at 288 and comes from old bytes 232 and 233, the
    // end of the last run, checked here in the last record.
    EXPECT_EQ(units[8399].carried_284[2], old_image[8399 * 400 + 232] | old_image[8399 * 400 + 233] << 8);

    bytes written = test::read_file(file("old", "unit"));
    ASSERT_EQ(written.size(), 3648400u);
    EXPECT_TRUE(std::equal(written.begin(), written.end(), u));
    EXPECT_EQ(written[0], 3);
    EXPECT_EQ(copy_of(units_old, 3360000), old_image) << "the old records stay in their buffer";
}

TEST_F(OldUnitFileTest, UpgradeLeavesANewerFileAlone)
{
    bytes newer(3648400, 0x31);
    newer[0] = 3;
    newer[1] = 0;
    test::write_file(file("newer", "unit"), newer);
    // An upgrade is not a load: for a file that is already current, the unit table must not take
    // on the file's 0x31 bytes.
    bytes units_before = copy_of(units, unit_table_bytes);

    EXPECT_EQ(peek_unit_file("newer"), 3);
    upgrade_unit_file("newer");
    EXPECT_EQ(test::read_file(file("newer", "unit")), newer);
    EXPECT_EQ(copy_of(units, unit_table_bytes), units_before);
}

TEST_F(OldUnitFileTest, UpgradeOfASavedGameChangesNothing)
{
    save_game("saved");
    bytes saved = test::read_file(file("saved", "unit"));
    upgrade_unit_file("saved");
    EXPECT_EQ(test::read_file(file("saved", "unit")), saved);
}

TEST_F(OldUnitFileTest, UpgradeOfAMissingFileTestsTheBufferAsItStands)
{
    // Peeking at a missing file creates it empty and reads nothing, so the mark left in units_old
    // decides. A 2 starts the conversion and a full-size file is written, while the 7 below leaves
    // the new file at 0 bytes.
    units_old[0].layout_version = 2;
    upgrade_unit_file("missing");
    EXPECT_EQ(fs::file_size(file("missing", "unit")), 3648400u);
    EXPECT_EQ(units[0].layout_version, 3);

    units_old[0].layout_version = 7;
    upgrade_unit_file("missing too");
    EXPECT_EQ(fs::file_size(file("missing too", "unit")), 0u);
}

}  // namespace
}  // namespace wyrmhold
