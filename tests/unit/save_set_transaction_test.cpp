// A save set as one transaction when something other than one well-behaved
// process meets it: other processes saving and loading the same set, damaged or
// stale leftovers beside a marker, a lock held elsewhere, read-only media, other
// users of a shared folder, and things in the way of a writer's own names.
#include "platform/file_faults.h"
#include "race/track.h"
#include "tests/support/file_writers.h"
#include "tests/support/set_processes.h"
#include "tests/support/test_support.h"
#include "tests/support/world_tables.h"
#include "world/records.h"
#include "world/save_set.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace wyrmhold {
namespace {

namespace fs = std::filesystem;
using namespace test;

class SaveSetTransactionTest : public ::testing::Test {
protected:
    void SetUp() override { file_faults_reset(); }
    void TearDown() override { file_faults_reset(); }

    world_tables_scope world;
    scratch_dir dir;
};

// ---------------------------------------------------------------- other processes

TEST_F(SaveSetTransactionTest, ProcessesSavingAndLoadingOneSetTakeTurns)
{
    struct round {
        int32_t savers, loaders, saves, loads;
    };
    const round rounds[] = {{1, 1, 60, 300}, {2, 1, 40, 200}, {2, 2, 30, 150}};
    for (const round& r : rounds) {
        SCOPED_TRACE(testing::Message() << r.savers << " savers, " << r.loaders << " loaders");
        make_generation(1);
        ASSERT_TRUE(save_game("shared"));

        std::vector<int> children;
        std::vector<uint32_t> last_saved;
        for (int32_t s = 0; s < r.savers; ++s) {
            const uint32_t first = 1000 * static_cast<uint32_t>(s + 1);
            children.push_back(start_saver(first, r.saves, {.said = "saver" + std::to_string(s) + ".txt"}));
            last_saved.push_back(first + static_cast<uint32_t>(r.saves) - 1);
        }
        for (int32_t l = 0; l < r.loaders; ++l)
            children.push_back(start_loader(r.loads, {.said = "loader" + std::to_string(l) + ".txt"}));
        for (size_t c = 0; c < children.size(); ++c)
            EXPECT_EQ(wait_child(children[c]), 0) << (c < last_saved.size() ? "saves failed" : "loads found a mix");
        for (const auto& e : fs::directory_iterator("."))
            if (e.path().extension() == ".txt") {
                EXPECT_EQ(fs::file_size(e.path()), 0u) << e.path() << ": " << testing::PrintToString(read_file(e.path()));
            }

        // Every save returned true, so the set on disk is the last of one saver.
        make_generation(7);
        load_game("shared");
        const int64_t on_disk = loaded_generation();
        EXPECT_TRUE(std::find(last_saved.begin(), last_saved.end(), on_disk) != last_saved.end()) << on_disk;
        EXPECT_EQ(leftovers("data", {"game.shared.dat.unit", "game.shared.dat.structure", "game.shared.dat.descriptor"}),
                  std::vector<std::string>{});
    }
}

TEST_F(SaveSetTransactionTest, AnotherProcesssHoldIsWaitedForAndAWaitThatRunsOutSaysSo)
{
    const char* lock = "data/game.busy.dat.lock";
    make_generation(3);
    file_faults_set_lock_wait(150);
    {
        lock_holder other(lock, LOCK_EX);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(save_game("busy"));
        make_generation(4);
        load_game("busy");
        const std::vector<std::string> said = lines_of(testing::internal::GetCapturedStderr());
        ASSERT_EQ(said.size(), 2u) << testing::PrintToString(said);
        EXPECT_NE(said[0].find("could not lock ./data/game.busy.dat.lock: another process held it for 150 ms; "
                               "not written"),
                  std::string::npos)
            << said[0];
        EXPECT_NE(said[1].find("; nothing read"), std::string::npos) << said[1];
        EXPECT_EQ(loaded_generation(), 4) << "the tables stay as they were";
        EXPECT_FALSE(fs::exists("data/game.busy.dat.unit"));
    }
    // Readers share: a load goes on beside another reader; a save does not.
    make_generation(3);
    ASSERT_TRUE(save_game("busy"));
    {
        lock_holder reader(lock, LOCK_SH);
        make_generation(4);
        testing::internal::CaptureStderr();
        load_game("busy");
        EXPECT_EQ(loaded_generation(), 3);
        EXPECT_FALSE(save_game("busy"));
        EXPECT_EQ(lines_of(testing::internal::GetCapturedStderr()).size(), 1u);
    }
    // With the whole wait, a save outlasts a hold that ends.
    file_faults_set_lock_wait(set_lock_wait_ms);
    {
        lock_holder other(lock, LOCK_EX, 300000);
        make_generation(5);
        EXPECT_TRUE(save_game("busy"));
    }
    make_generation(6);
    load_game("busy");
    EXPECT_EQ(loaded_generation(), 5);
}

// ---------------------------------------------------------------- stale markers

struct damage {
    std::string what;
    std::function<void(const fs::path&)> make;
};

const damage damages[] = {
    {"cut short", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) / 2); }},
    {"empty", [](const fs::path& p) { fs::resize_file(p, 0); }},
    {"missing", [](const fs::path& p) { fs::remove(p); }},
    // A link is refused even where it leads to the very bytes the marker names.
    {"a link to its copy outside data/",
     [](const fs::path& p) {
         fs::copy_file(p, "outside/copy");
         fs::remove(p);
         fs::create_symlink(fs::absolute("outside/copy"), p);
     }},
    {"a FIFO",
     [](const fs::path& p) {
         fs::remove(p);
         ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0);
     }},
    {"a folder",
     [](const fs::path& p) {
         fs::remove(p);
         fs::create_directory(p);
     }},
};

snapshot outside_files()
{
    snapshot s;
    for (const auto& e : fs::directory_iterator("outside")) s[e.path().string()] = read_file(e.path());
    return s;
}

TEST_F(SaveSetTransactionTest, AMarkerBesideDamagedTemporariesIsDroppedAndTheOldSetStays)
{
    ::alarm(60);   // a FIFO that was opened would hang here
    fs::create_directory("outside");
    write_file("outside/victim", patterned(100, 9));
    set_fixture k;
    // Each temporary damaged each way, and the marker itself damaged some of them.
    std::vector<std::pair<std::string, fs::path>> cases;
    for (const std::string& f : k.files)
        for (const damage& d : damages) cases.push_back({d.what, f + ".tmp"});
    for (const damage& d : damages)
        if (d.what != std::string("missing")) cases.push_back({d.what, "data/game.fault.dat.commit"});

    for (const auto& [what, damaged] : cases) {
        SCOPED_TRACE(damaged.string() + " " + what);
        for (const auto& e : fs::directory_iterator("outside"))
            if (e.path().filename() != "victim") fs::remove(e.path());
        interrupt_before_the_renames(k);
        for (const damage& d : damages)
            if (d.what == what) d.make(damaged);
        const snapshot outside = outside_files();

        testing::internal::CaptureStderr();
        const std::string loaded = k.judge();
        const std::vector<std::string> said = lines_of(testing::internal::GetCapturedStderr());
        const bool folder_stays = what == "a folder";
        if (folder_stays) {
            // Nothing can take a folder away: it stays, and is named where it is in the way.
            EXPECT_TRUE(loaded.starts_with("left ")) << loaded;
        } else {
            EXPECT_EQ(loaded, "old");
        }
        ASSERT_EQ(said.size(), 1u) << testing::PrintToString(said);
        EXPECT_NE(said[0].find("dropped the unfinished save ./data/game.fault.dat.commit: "), std::string::npos)
            << said[0];
        EXPECT_NE(said[0].find("; the set stays as it was"), std::string::npos) << said[0];
        EXPECT_TRUE(take(k.files) == k.old_files);
        EXPECT_TRUE(outside_files() == outside);

        // The next save goes through whatever a kill left, and nothing outside data/ changes.
        make_new_fault_set();
        testing::internal::CaptureStderr();
        const bool saved = save_game("fault");
        const std::string said_by_save = testing::internal::GetCapturedStderr();
        if (folder_stays) {
            EXPECT_FALSE(saved);
            EXPECT_NE(said_by_save.find(" is in the way: Is a directory"), std::string::npos) << said_by_save;
            for (const auto& e : fs::directory_iterator("data"))
                if (fs::is_directory(e.path())) fs::remove_all(e.path());
        } else {
            EXPECT_TRUE(saved) << said_by_save;
            EXPECT_EQ(k.judge(), "new");
        }
        EXPECT_TRUE(outside_files() == outside);
        EXPECT_TRUE(read_file("outside/victim") == patterned(100, 9));
    }
}

// Only a change from outside leaves a stale marker after some of its files went in:
// the line says which files are already the new ones, and all stay as they are.
TEST_F(SaveSetTransactionTest, AStaleMarkerNamesTheFilesAlreadyInPlace)
{
    set_fixture k;
    struct interrupted {
        int32_t killed_at_rename;
        const char* says;
    };
    const interrupted cases[] = {
        {2, "; ./data/game.fault.dat.unit is already the new one, the other files stay as they were"},
        {3, "; ./data/game.fault.dat.unit, ./data/game.fault.dat.structure are already the new ones, the other "
            "files stay as they were"},
    };
    for (const interrupted& c : cases) {
        SCOPED_TRACE(testing::Message() << "killed at rename " << c.killed_at_rename);
        const int32_t n = c.killed_at_rename;
        interrupt_at_rename(k, n);
        const fs::path damaged = k.files[2] + ".tmp";
        fs::resize_file(damaged, fs::file_size(damaged) - 1);
        testing::internal::CaptureStderr();
        load_game("fault");
        const std::vector<std::string> said = lines_of(testing::internal::GetCapturedStderr());
        ASSERT_EQ(said.size(), 1u) << testing::PrintToString(said);
        EXPECT_NE(said[0].find("dropped the unfinished save ./data/game.fault.dat.commit: "
                               "./data/game.fault.dat.descriptor.tmp holds "),
                  std::string::npos)
            << said[0];
        EXPECT_TRUE(said[0].ends_with(c.says)) << said[0];
        snapshot expected = k.old_files;
        for (int32_t i = 0; i + 1 < n; ++i) expected[k.files[i]] = k.new_files.at(k.files[i]);
        EXPECT_TRUE(take(k.files) == expected);
        EXPECT_EQ(leftovers("data", k.files), std::vector<std::string>{});
    }
}

// Power lost after a save, before its marker's removal was on disk: the marker
// comes back beside the next save's unfinished temporaries. It names the files in
// place, so the set is the one it saved, and the temporaries go.
TEST_F(SaveSetTransactionTest, AMarkerThatCameBackNamesTheSetInPlace)
{
    set_fixture k;
    const step_counts steps = k.count_save();
    // Killed at the flush after the renames: every file in place, the marker still there.
    ASSERT_EQ(wait_child(k.start_save([&] { file_faults_arm(file_step::flush, steps[file_step::flush] - 1,
                                                             file_fault::kill); })),
              128 + SIGKILL);
    const bytes marker = read_file("data/game.fault.dat.commit");
    ASSERT_EQ(k.judge(), "new");

    // The next save dies while it writes its structure file.
    const int child = start_child([] {
        fill(units, unit_file_bytes, 41);
        fill(structures, structure_file_bytes, 42);
        file_faults_arm(file_step::write, 3, file_fault::kill);
        return save_game("fault") ? 0 : 1;
    });
    ASSERT_EQ(wait_child(child), 128 + SIGKILL);
    ASSERT_TRUE(fs::exists("data/game.fault.dat.unit.tmp"));
    write_file("data/game.fault.dat.commit", marker);

    testing::internal::CaptureStderr();
    EXPECT_EQ(k.judge(), "new");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// ---------------------------------------------------------------- read-only media and other users

TEST_F(SaveSetTransactionTest, ASavedSetOnReadOnlyMediaIsReadWhereItLies)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop to a user the permissions bind";
    set_fixture k;
    // Killed after the first rename: the unit file is in place, the others wait.
    ASSERT_EQ(wait_child(k.start_save([] { file_faults_arm(file_step::rename, 2, file_fault::kill); })), 128 + SIGKILL);
    fs::permissions("data", fs::perms(0555));
    testing::internal::CaptureStderr();
    const int status = run_as({65534, 65534}, [&] {
        fill(units, unit_count * sizeof(unit), 21);
        fill(structures, structure_file_bytes, 22);
        fill(descriptors, descriptor_file_bytes, 23);
        fill(units_old, old_unit_file_bytes, 24);
        load_game("fault");
        if (!set_fixture::loaded_as(units, *k.new_files.at(k.files[0]), unit_file_bytes, 21) ||
            !set_fixture::loaded_as(structures, *k.new_files.at(k.files[1]), structure_file_bytes, 22) ||
            !set_fixture::loaded_as(descriptors, *k.new_files.at(k.files[2]), descriptor_file_bytes, 23))
            return 1;
        if (peek_unit_file("fault") != layout_current) return 2;
        return set_fixture::loaded_as(units_old, *k.new_files.at(k.files[0]), old_unit_file_bytes, 24) ? 0 : 3;
    });
    const std::vector<std::string> said = lines_of(testing::internal::GetCapturedStderr());
    fs::permissions("data", fs::perms(0755));
    EXPECT_EQ(status, 0);
    ASSERT_EQ(said.size(), 2u) << testing::PrintToString(said);
    EXPECT_NE(said[0].find("could not finish the saved set ./data/game.fault.dat.commit: rename "
                           "./data/game.fault.dat.structure.tmp: Permission denied; read it where it lies"),
              std::string::npos)
        << said[0];
    EXPECT_EQ(k.judge(), "new");
}

TEST_F(SaveSetTransactionTest, TemporariesArePrivateFromTheirFirstByte)
{
    set_fixture k;
    k.lay_old_set();
    for (const std::string& f : {k.files[0], std::string("data/race1.map")}) {
        SCOPED_TRACE(f);
        if (!fs::exists(f)) write_file(f, patterned(100, 5));
        fs::permissions(f, fs::perms(0666));
        // Killed in its first write, with nothing masked from a new file's mode.
        const int status = run_in_child([&] {
            ::umask(0);
            file_faults_arm(file_step::write, 1, file_fault::kill);
            return f == k.files[0] ? save_game("fault") : save_race_map(".\\data\\race1.map");
        });
        ASSERT_EQ(status, 128 + SIGKILL);
        struct stat st;
        ASSERT_EQ(::stat((f + ".tmp").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST_F(SaveSetTransactionTest, AFileKeepsItsOwnerGroupAndModeWhereTheSaverMaySetThem)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make the users and their group";
    constexpr uid_t owner = 1001, member = 1002;
    constexpr gid_t shared = 3000;
    const file_access by_owner = {owner, shared, 0660}, by_member = {member, shared, 0660};
    set_fixture k;
    k.lay_old_set();
    ASSERT_TRUE(save_game("fault"));
    give("data", {0, shared, 0770});
    for (const std::string& f : k.files) give(f, by_owner);
    auto all_are = [&](const file_access& o) {
        for (const std::string& f : k.files) EXPECT_TRUE(access_of(f) == o) << f;
    };

    // Another member of the group saves: the files become the member's, in the group.
    EXPECT_EQ(run_as({member, member, {shared}}, [] {
                  fill(structures, structure_file_bytes, 51);
                  return save_game("fault") ? 0 : 1;
              }),
              0);
    all_are(by_member);
    // The owner reads what the member saved and saves in turn.
    EXPECT_EQ(run_as({owner, owner, {shared}}, [] {
                  fill(structures, structure_file_bytes, 52);
                  load_game("fault");
                  if (std::memcmp(structures, patterned(structure_file_bytes, 51).data(), structure_file_bytes) != 0)
                      return 2;
                  return save_game("fault") ? 0 : 1;
              }),
              0);
    all_are(by_owner);
    // Root keeps both.
    ASSERT_TRUE(save_game("fault"));
    all_are(by_owner);
    // A file new to the folder takes a new file's mode.
    const mode_t mask = ::umask(027);
    ASSERT_TRUE(save_game("fresh"));
    ::umask(mask);
    EXPECT_EQ(access_of("data/game.fresh.dat.unit").mode, 0640u);
}

// ---------------------------------------------------------------- messages

TEST_F(SaveSetTransactionTest, AWriterNamesThePathInItsWay)
{
    struct in_the_way {
        const char* folder;   // made where the writer wants a name of its own
        std::function<bool()> write;
        const char* says;
    };
    const in_the_way cases[] = {
        {"data/game.way.dat.structure.tmp", [] { return save_game("way"); },
         "could not write ./data/game.way.dat.structure: ./data/game.way.dat.structure.tmp is in the way: Is a "
         "directory"},
        {"data/race1.map.old", [] { return save_race_map(".\\data\\race1.map"); },
         "could not write ./data/race1.map: ./data/race1.map.old is in the way: Is a directory"},
        {"data/game.way.dat.lock", [] { return save_game("way"); },
         "could not lock ./data/game.way.dat.lock: Is a directory; not written"},
    };
    write_file("data/race1.map", patterned(100, 3));
    for (const in_the_way& c : cases) {
        SCOPED_TRACE(c.folder);
        fs::remove(c.folder);
        fs::create_directories(fs::path(c.folder) / "inside");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(c.write());
        const std::vector<std::string> said = lines_of(testing::internal::GetCapturedStderr());
        ASSERT_EQ(said.size(), 1u) << testing::PrintToString(said);
        EXPECT_NE(said[0].find(c.says), std::string::npos) << said[0];
        fs::remove_all(c.folder);
    }
    EXPECT_TRUE(read_file("data/race1.map") == patterned(100, 3));
    EXPECT_FALSE(fs::exists("data/game.way.dat.unit.tmp"));
}

}  // namespace
}  // namespace wyrmhold
