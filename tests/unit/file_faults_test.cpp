// Every writer under failures made to happen: the n-th write, flush, link or
// rename fails or the disk fills up, and a child process is killed at every
// step of a save and at a spread of moments. The old files must stay whole (or,
// past the point of no return, the new ones be whole), the temporaries must go,
// and each failure must be named on stderr.
#include "base/view.h"
#include "platform/file_faults.h"
#include "race/track.h"
#include "render/bitmap.h"
#include "render/bmp_file.h"
#include "render/graphics_store.h"
#include "render/screen.h"
#include "tests/support/file_writers.h"
#include "tests/support/test_support.h"
#include "tests/support/world_tables.h"
#include "tools/circuits.h"
#include "world/records.h"
#include "world/save_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sched.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace wyrmhold {
namespace {

namespace fs = std::filesystem;
using namespace test;

constexpr file_step all_steps[] = {file_step::write, file_step::flush, file_step::link, file_step::rename};

const char* step_name(file_step s)
{
    switch (s) {
    case file_step::write: return "write";
    case file_step::flush: return "flush";
    case file_step::link: return "link";
    case file_step::rename: return "rename";
    }
    return "?";
}

// The steps to fail: every one when there are few, else the first, second, middle and last two.
std::vector<int32_t> picked(int32_t count)
{
    std::vector<int32_t> n;
    if (count <= 12) {
        for (int32_t k = 1; k <= count; ++k) n.push_back(k);
        return n;
    }
    for (int32_t k : {1, 2, count / 2, count - 1, count}) n.push_back(k);
    return n;
}

// Calls visit(step, n) for every call of every step: each a point to kill at.
void for_each_step(const step_counts& counts, const std::function<void(file_step, int32_t)>& visit)
{
    for (file_step s : all_steps)
        for (int32_t n = 1; n <= counts[s]; ++n) {
            SCOPED_TRACE(testing::Message() << "killed at " << step_name(s) << " " << n);
            visit(s, n);
        }
}

// Runs the work in a child that is killed at the nth call of the step.
void run_killed_at(file_step s, int32_t n, const std::function<void()>& work)
{
    EXPECT_EQ(test::run_in_child([&] {
                  file_faults_reset();
                  file_faults_arm(s, n, file_fault::kill);
                  work();
                  return 0;
              }),
              128 + SIGKILL);
}

class FileFaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ensure_globals();
        file_faults_reset();
    }
    void TearDown() override
    {
        file_faults_reset();
        clear_writer_buffers();
    }

    // Runs the writer under the fault and checks what it left against the old and new
    // files; returns the writer's result.
    bool check_case(const writer& w, const snapshot& old_files, const snapshot& new_files, const fault_case& c)
    {
        SCOPED_TRACE(testing::Message() << w.what << ": " << step_name(c.step) << " " << c.nth << " fault "
                                        << static_cast<int>(c.fault) << " (" << std::strerror(c.error) << ")");
        put(old_files);
        w.make_new();
        file_faults_reset();
        file_faults_arm(c.step, c.nth, c.fault, c.error);
        testing::internal::CaptureStderr();
        const bool ok = w.run();
        const std::vector<std::string> said = lines_of(testing::internal::GetCapturedStderr());
        file_faults_reset();

        const std::string reason = std::strerror(c.error);
        if (w.atomic) {
            // The result says which set the next load reads; a save is saved once its
            // marker is on disk, and a file it could not put in place is put there next.
            EXPECT_LE(said.size(), 1u) << testing::PrintToString(said);
            for (const std::string& line : said) EXPECT_NE(line.find(reason), std::string::npos) << line;
            if (!ok) {
                EXPECT_EQ(said.size(), 1u);
                EXPECT_NE(said[0].find("could not write "), std::string::npos) << said[0];
                EXPECT_TRUE(take(w.files) == old_files) << "the whole old set stays";
            } else {
                w.settle();
                EXPECT_TRUE(take(w.files) == new_files) << "the whole new set is in place";
            }
            EXPECT_EQ(leftovers(w.folder, w.files), std::vector<std::string>{});
            return ok;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(leftovers(w.folder, w.files), std::vector<std::string>{});
        // Each line names one file and the reason.
        std::set<std::string> named;
        for (const std::string& line : said) {
            EXPECT_NE(line.find("could not write "), std::string::npos) << line;
            EXPECT_NE(line.find(reason), std::string::npos) << line;
            for (const std::string& f : w.files)
                if (line.find(fs::path(f).filename().string() + ":") != std::string::npos) named.insert(f);
        }
        EXPECT_EQ(named.size(), said.size()) << testing::PrintToString(said);
        EXPECT_FALSE(named.empty());
        for (const std::string& f : w.files) {
            const content now = read_if_there(f);
            if (named.count(f))
                EXPECT_TRUE(now == old_files.at(f)) << f << " keeps its old content";
            else
                EXPECT_TRUE(now == new_files.at(f)) << f << " is replaced whole";
        }
        return ok;
    }

    // Every step of the writer made to fail in turn, and the faults it must take in its stride.
    void check_writer(const writer& w)
    {
        w.make_old();
        const snapshot old_files = take(w.files);
        w.make_new();
        const step_counts counts = count_steps(w.run);
        const snapshot new_files = take(w.files);
        ASSERT_FALSE(new_files == old_files);
        ASSERT_GT(counts[file_step::write], 0);
        ASSERT_GT(counts[file_step::flush], 1) << "the file and its folder";
        ASSERT_GT(counts[file_step::rename], 0);
        if (!w.only.empty()) {
            for (const fault_case& c : w.only) check_case(w, old_files, new_files, c);
            return;
        }

        int32_t saved = 0, not_saved = 0;
        for (file_step s : all_steps)
            for (int32_t n : picked(counts[s])) {
                ++(check_case(w, old_files, new_files, {s, n, file_fault::fail, EIO}) ? saved : not_saved);
                if (s == file_step::write)
                    ++(check_case(w, old_files, new_files, {s, n, file_fault::disk_full, ENOSPC}) ? saved
                                                                                                 : not_saved);
            }
        // An atomic writer's faults fall on both sides of its point of no return.
        if (w.atomic) {
            EXPECT_GT(saved, 0);
            EXPECT_GT(not_saved, 0);
        }

        // A write that comes up short is carried on; a file system without links
        // saves without keeping the old file aside.
        const fault_case harmless[] = {
            {file_step::write, 1, file_fault::partial, 0},
            {file_step::write, counts[file_step::write], file_fault::partial, 0},
            {file_step::link, 1, file_fault::fail, EPERM},
        };
        for (const fault_case& c : harmless) {
            SCOPED_TRACE(testing::Message() << w.what << ": harmless " << step_name(c.step) << " " << c.nth);
            put(old_files);
            w.make_new();
            file_faults_reset();
            file_faults_arm(c.step, c.nth, c.fault, c.error);
            testing::internal::CaptureStderr();
            EXPECT_TRUE(w.run());
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            EXPECT_TRUE(take(w.files) == new_files);
            EXPECT_EQ(leftovers(w.folder, w.files), std::vector<std::string>{});
        }
    }
};

// ---------------------------------------------------------------- the writers

TEST_F(FileFaultsTest, SaveSetKeepsTheWholeOldSet)
{
    test::world_tables_scope world;
    test::scratch_dir dir;
    check_writer(save_set_writer());
}

TEST_F(FileFaultsTest, UpgradeKeepsTheOldUnitFile)
{
    test::world_tables_scope world;
    test::scratch_dir dir;
    check_writer(upgrade_writer());
}

TEST_F(FileFaultsTest, RaceMapKeepsTheOldMap)
{
    test::scratch_dir dir;
    check_writer(race_map_writer());
}

TEST_F(FileFaultsTest, GraphicsStoreKeepsTheOldStore)
{
    test::scratch_dir dir;
    check_writer(graphics_store_writer());
}

TEST_F(FileFaultsTest, ScreenshotKeepsTheOldPicture)
{
    test::scratch_dir dir(false);
    check_writer(screenshot_writer());
}

// The steps of each file are those of the race map and store writers above; here
// what matters is that no old file goes before its new one is whole.
TEST_F(FileFaultsTest, DataMakerKeepsEachOldFileItCannotReplace)
{
    test::scratch_dir dir;
    // Per file: a write, then two flushes (file, folder), a link and a rename.
    const std::vector<fault_case> cases = {
        {file_step::write, 1, file_fault::disk_full, ENOSPC},   // nothing fits: all three stay
        {file_step::write, 2, file_fault::fail, EIO},           // race2.map
        {file_step::rename, 3, file_fault::fail, EIO},          // graphics.dat
    };
    check_writer(data_maker_writer(cases));
}

// A real full disk, a small tmpfs over data/ in a mount namespace of a child: a
// 6 MB one holds the old set but not a second unit file beside it, and a 2 MB one
// not even a first save. Either way the folder is left as it was.
TEST_F(FileFaultsTest, ARealFullDiskLeavesTheFolderAsItWas)
{
    test::world_tables_scope world;
    test::scratch_dir dir;
    constexpr int unavailable = 77;
    testing::internal::CaptureStderr();
    const int status = test::run_in_child([] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return unavailable;
        const writer w = save_set_writer();
        int step = 0;
        for (const char* size : {"size=6m", "size=2m"}) {
            if (::mount("wyrmhold-full", "data", "tmpfs", 0, size) != 0) return unavailable;
            if (step == 0) w.make_old();
            const snapshot before = take(w.files);
            w.make_new();
            if (save_game("fault")) return 10 + step;
            if (!(take(w.files) == before)) return 20 + step;
            if (!leftovers("data", w.files).empty()) return 30 + step;
            if (::umount("data") != 0) return 40 + step;
            ++step;
        }
        return 0;
    });
    const std::string said = testing::internal::GetCapturedStderr();
    if (status == unavailable) GTEST_SKIP() << "no tmpfs in a mount namespace here";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lines_of(said).size(), 2u) << said;
    EXPECT_NE(said.find("game.fault.dat.unit: write: No space left on device"), std::string::npos) << said;
}

// ---------------------------------------------------------------- kills

TEST_F(FileFaultsTest, SaveKilledAtEveryStepLeavesAWholeSet)
{
    test::world_tables_scope world;
    test::scratch_dir dir;
    set_fixture k;
    const step_counts counts = k.count_save();

    std::map<std::string, int> outcomes;
    for_each_step(counts, [&](file_step s, int32_t n) {
        EXPECT_EQ(test::wait_child(k.start_save([s, n] { file_faults_arm(s, n, file_fault::kill); })), 128 + SIGKILL);
        k.expect_whole(outcomes);
    });
    // The kills fall on both sides of the marker.
    EXPECT_GT(outcomes["old"], 0);
    EXPECT_GT(outcomes["new"], 0);
}

TEST_F(FileFaultsTest, SaveKilledAtASpreadOfMomentsLeavesAWholeSet)
{
    test::world_tables_scope world;
    test::scratch_dir dir;
    set_fixture k;

    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(test::wait_child(k.start_save([] {})), 0);
    const auto span = std::chrono::steady_clock::now() - started;

    std::mt19937 gen(20240611);
    std::uniform_int_distribution<int64_t> delay(0, std::chrono::duration_cast<std::chrono::microseconds>(span).count());
    for (int run = 0; run < 30; ++run) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const int child = k.start_save([] {}, ready[1]);
        ::close(ready[1]);
        char c;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        const int64_t wait_us = delay(gen);
        std::this_thread::sleep_for(std::chrono::microseconds(wait_us));
        ::kill(child, SIGKILL);
        test::wait_child(child);
        const std::string outcome = k.judge();
        EXPECT_TRUE(outcome == "old" || outcome == "new") << "killed after " << wait_us << " us: " << outcome;
    }
}

// A kill while a load completes an interrupted save: the next load still completes it.
TEST_F(FileFaultsTest, RecoveryKilledAtEveryStepStillCompletesTheSet)
{
    test::world_tables_scope world;
    test::scratch_dir dir;
    set_fixture k;
    // Killed after the first file is in place: the marker says the set is saved.
    auto interrupt = [&] {
        ASSERT_EQ(test::wait_child(k.start_save([] { file_faults_arm(file_step::rename, 2, file_fault::kill); })),
                  128 + SIGKILL);
        ASSERT_TRUE(fs::exists("data/game.fault.dat.commit"));
    };
    interrupt();
    const step_counts counts = count_steps([] {
        load_game("fault");
        return true;
    });
    ASSERT_EQ(counts[file_step::rename], 2);
    ASSERT_EQ(counts[file_step::flush], 2) << "after the renames, and after the marker goes";
    ASSERT_EQ(counts[file_step::write] + counts[file_step::link], 0);

    for_each_step(counts, [&](file_step s, int32_t n) {
        interrupt();
        run_killed_at(s, n, [] { load_game("fault"); });
        EXPECT_EQ(k.judge(), "new");
    });
}

// A load that cannot complete a saved set (read-only media, a file that may not be
// replaced, another file system) reads it where it lies; the next one completes it.
TEST_F(FileFaultsTest, RecoveryThatFailsReadsTheSavedSetAndTheNextLoadCompletesIt)
{
    test::world_tables_scope world;
    test::scratch_dir dir;
    set_fixture k;
    const fault_case faults[] = {
        {file_step::rename, 1, file_fault::fail, EROFS}, {file_step::rename, 1, file_fault::fail, EPERM},
        {file_step::rename, 2, file_fault::fail, EXDEV}, {file_step::rename, 2, file_fault::fail, EIO},
        {file_step::flush, 1, file_fault::fail, EIO},
    };
    for (const fault_case& c : faults) {
        for (const bool peek : {false, true}) {
            SCOPED_TRACE(testing::Message() << (peek ? "peek: " : "load: ") << step_name(c.step) << " " << c.nth
                                            << " of the recovery failed: " << std::strerror(c.error));
            ASSERT_EQ(test::wait_child(k.start_save([] { file_faults_arm(file_step::rename, 2, file_fault::kill); })),
                      128 + SIGKILL);
            fill(units, unit_file_bytes, 31);
            fill(structures, structure_file_bytes, 32);
            fill(descriptors, descriptor_file_bytes, 33);
            fill(units_old, old_unit_file_bytes, 34);
            file_faults_reset();
            file_faults_arm(c.step, c.nth, c.fault, c.error);
            testing::internal::CaptureStderr();
            const uint16_t mark = peek ? peek_unit_file("fault") : 0;
            if (!peek) load_game("fault");
            const std::vector<std::string> said = lines_of(testing::internal::GetCapturedStderr());
            file_faults_reset();
            ASSERT_EQ(said.size(), 1u) << testing::PrintToString(said);
            EXPECT_NE(said[0].find(std::strerror(c.error)), std::string::npos) << said[0];
            EXPECT_NE(said[0].find("could not finish the saved set ./data/game.fault.dat.commit"), std::string::npos)
                << said[0];
            EXPECT_NE(said[0].find("read it where it lies"), std::string::npos) << said[0];
            const bytes& unit_file = *k.new_files.at(k.files[0]);
            if (peek) {
                EXPECT_EQ(mark, layout_current);
                EXPECT_TRUE(set_fixture::loaded_as(units_old, unit_file, old_unit_file_bytes, 34));
            } else {
                EXPECT_TRUE(set_fixture::loaded_as(units, unit_file, unit_file_bytes, 31));
                EXPECT_TRUE(set_fixture::loaded_as(structures, *k.new_files.at(k.files[1]), structure_file_bytes, 32));
                EXPECT_TRUE(
                    set_fixture::loaded_as(descriptors, *k.new_files.at(k.files[2]), descriptor_file_bytes, 33));
            }
            EXPECT_EQ(k.judge(), "new");
        }
    }
}

// A save past its marker whose renames or folder flush fail returns true; the loads
// after it, failing or killed at each of their own steps in turn, end with the new set.
TEST_F(FileFaultsTest, ASavedSetSurvivesFaultsInTheLoadsThatCompleteIt)
{
    test::world_tables_scope world;
    test::scratch_dir dir;
    set_fixture k;
    const step_counts plain = k.count_save();
    const fault_case firsts[] = {
        {file_step::rename, 1, file_fault::fail, EIO},
        {file_step::rename, plain[file_step::rename], file_fault::fail, EPERM},
        {file_step::flush, plain[file_step::flush] - 1, file_fault::fail, EIO},   // once all are renamed
    };
    auto save_failing = [&](const fault_case& first) {
        k.lay_old_set();
        file_faults_reset();
        file_faults_arm(first.step, first.nth, first.fault, first.error);
        testing::internal::CaptureStderr();
        const bool saved = save_game("fault");
        const std::vector<std::string> said = lines_of(testing::internal::GetCapturedStderr());
        file_faults_reset();
        EXPECT_TRUE(saved);
        ASSERT_EQ(said.size(), 1u) << testing::PrintToString(said);
        EXPECT_NE(said[0].find("but could not put it in place"), std::string::npos) << said[0];
        EXPECT_NE(said[0].find("the next load completes the save"), std::string::npos) << said[0];
    };
    for (const fault_case& first : firsts) {
        SCOPED_TRACE(testing::Message() << step_name(first.step) << " " << first.nth << " of the save failed");
        save_failing(first);
        const step_counts recovery = count_steps([] {
            load_game("fault");
            return true;
        });
        ASSERT_EQ(k.judge(), "new");
        for (file_step s : all_steps)
            for (int32_t n = 1; n <= recovery[s]; ++n)
                for (file_fault second : {file_fault::fail, file_fault::kill}) {
                    SCOPED_TRACE(testing::Message() << "then the load's " << step_name(s) << " " << n
                                                    << (second == file_fault::kill ? " killed" : " failed"));
                    save_failing(first);
                    const int status = test::run_in_child([s, n, second] {
                        std::freopen("/dev/null", "w", stderr);
                        file_faults_reset();
                        file_faults_arm(s, n, second);
                        load_game("fault");
                        return 0;
                    });
                    EXPECT_EQ(status, second == file_fault::kill ? 128 + SIGKILL : 0);
                    EXPECT_EQ(k.judge(), "new");
                }
    }
}

TEST_F(FileFaultsTest, UpgradeKilledAtEveryStepLeavesTheOldOrTheConvertedFile)
{
    test::world_tables_scope world;
    test::scratch_dir dir;
    const char* path = "data/game.old.dat.unit";
    bytes old = patterned(old_unit_file_bytes, 3);
    old[0] = 2;
    old[1] = 0;
    test::write_file(path, old);
    fill(units, unit_count * sizeof(unit), 14);
    const step_counts counts = count_steps([] { return upgrade_unit_file("old"); });
    const bytes converted = test::read_file(path);

    for_each_step(counts, [&](file_step s, int32_t n) {
        test::write_file(path, old);
        fill(units, unit_count * sizeof(unit), 14);
        run_killed_at(s, n, [] { upgrade_unit_file("old"); });
        const uint16_t mark = peek_unit_file("old");
        const bytes now = test::read_file(path);
        EXPECT_TRUE(now == old || now == converted) << now.size() << " bytes";
        EXPECT_EQ(mark, now == old ? layout_old : layout_current);
        EXPECT_EQ(leftovers("data", {path}), std::vector<std::string>{});
    });
}

// A single file killed mid-replacement: whole old or whole new, and what the kill left
// is cleared by the next save.
TEST_F(FileFaultsTest, RaceMapKilledAtEveryStepIsWholeAndTheNextSaveClearsUp)
{
    test::scratch_dir dir;
    const char* path = "data/race1.map";
    const bytes old = patterned(5000, 15);
    auto new_map = [] {
        std::memset(track_map, track_off, track_bytes);
        std::memset(track_map, 0, 1000);
    };
    test::write_file(path, old);
    new_map();
    const step_counts counts = count_steps([] { return save_race_map(".\\data\\race1.map"); });

    for_each_step(counts, [&](file_step s, int32_t n) {
        test::write_file(path, old);
        new_map();
        run_killed_at(s, n, [] { save_race_map(".\\data\\race1.map"); });
        const bytes now = test::read_file(path);
        if (now != old) {
            ASSERT_EQ(now.size(), track_bytes);
            EXPECT_EQ(std::memcmp(now.data(), track_map, track_bytes), 0);
        }
        // A left temporary is never what the reader sees.
        std::memset(track_map, 7, 5000);
        load_race_map(".\\data\\race1.map");
        EXPECT_EQ(std::memcmp(track_map, now.data(), 5000), 0);
        new_map();
        EXPECT_LE(leftovers("data", {path}).size(), 2u);
        ASSERT_TRUE(save_race_map(".\\data\\race1.map"));
        EXPECT_EQ(leftovers("data", {path}), std::vector<std::string>{});
    });
}

}  // namespace
}  // namespace wyrmhold
