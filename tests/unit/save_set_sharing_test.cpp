// A save set in a folder that several users share: the owner, other members of
// the set's group and readers who may not write the folder, each in processes of
// their own, under one lock; a lock file that a user cannot open; and files of a
// set that lead to one file.
#include "platform/file_faults.h"
#include "tests/support/file_writers.h"
#include "tests/support/set_processes.h"
#include "tests/support/test_support.h"
#include "tests/support/world_tables.h"
#include "world/records.h"
#include "world/save_set.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace wyrmhold {
namespace {

namespace fs = std::filesystem;
using namespace test;

constexpr uid_t owner_uid = 1001, member_uid = 1002;
// Both save under a narrow umask: only what the set itself grants lets the other in.
const identity owner = {owner_uid, owner_uid, {shared_gid}, 077};
const identity member = {member_uid, member_uid, {shared_gid}, 077};
// May read the set, not write its folder.
const identity reader = {member_uid, member_uid, {}, 022};


class SaveSetSharingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to run children as other users";
        file_faults_reset();
    }
    void TearDown() override { file_faults_reset(); }

    // The set at generation 1, its folder and files the owner's in the shared group, no lock file.
    void lay_shared_set(mode_t folder_mode, mode_t file_mode)
    {
        make_generation(1);
        ASSERT_TRUE(save_game("shared"));
        fs::remove(shared_lock);
        give("data", {owner_uid, shared_gid, folder_mode});
        for (const std::string& f : shared_files) give(f, {owner_uid, shared_gid, file_mode});
    }

    struct child {
        const identity* as;
        bool saves;    // else it loads
        int32_t count;
    };
    struct outcome {
        std::vector<int> status;   // a saver's failed saves, a loader's mixed loads
        std::vector<std::vector<std::string>> said;
    };

    // Runs the children at once; savers save generations 1000 k on.
    outcome run_round(const std::vector<child>& children)
    {
        std::vector<int> pids;
        for (size_t k = 0; k < children.size(); ++k) {
            const set_child who = {children[k].as, "said" + std::to_string(k) + ".txt"};
            pids.push_back(children[k].saves ? start_saver(1000 * static_cast<uint32_t>(k + 1), children[k].count, who)
                                             : start_loader(children[k].count, who));
        }
        outcome o;
        for (size_t k = 0; k < children.size(); ++k) {
            o.status.push_back(wait_child(pids[k]));
            o.said.push_back(lines_in("said" + std::to_string(k) + ".txt"));
        }
        return o;
    }

    // The set a root load finds: one of the generations, nothing left beside it.
    void expect_set_is_one_of(const std::vector<int64_t>& generations)
    {
        make_generation(7);
        load_game("shared");
        const int64_t on_disk = loaded_generation();
        EXPECT_NE(std::find(generations.begin(), generations.end(), on_disk), generations.end()) << on_disk;
        EXPECT_EQ(leftovers("data", shared_files), std::vector<std::string>{});
    }

    world_tables_scope world;
    scratch_dir dir;
};

const std::string refused_load = "could not lock ./data/game.shared.dat.lock: Permission denied; nothing read";

// The member may not open the lock file: one an earlier writer left private to the
// owner, which the owner's first operation gives the set's access, or one that only
// root may change. Until it can, the member's loads are refused and say so; no load
// ever reads a mix, and no save of the owner's is lost.
TEST_F(SaveSetSharingTest, TheOwnerSavesWhileAMemberOfTheGroupLoads)
{
    struct lock_file {
        const char* what;
        file_access given, then;
    };
    const lock_file locks[] = {
        {"private to the owner", {owner_uid, owner_uid, 0600}, {owner_uid, shared_gid, 0664}},
        {"root's, readable by the owner alone", {0, owner_uid, 0640}, {0, owner_uid, 0640}},
    };
    for (const lock_file& l : locks) {
        SCOPED_TRACE(l.what);
        lay_shared_set(02775, 0664);
        write_file(shared_lock, {});
        give(shared_lock, l.given);
        // The owner shares the lock it owns; root's stays as it is until root's own load below.
        const bool shared_after = l.then.gid == shared_gid;
        for (int round = 0; round < (shared_after ? 2 : 1); ++round) {
            SCOPED_TRACE(testing::Message() << "round " << round);
            const outcome o = run_round({{&owner, true, 30}, {&member, false, 150}});
            EXPECT_EQ(o.status[0], 0) << "failed saves";
            EXPECT_EQ(o.status[1], 0) << "mixed loads";
            EXPECT_EQ(o.said[0], std::vector<std::string>{});
            for (const std::string& line : o.said[1]) EXPECT_NE(line.find(refused_load), std::string::npos) << line;
            if (round == 1) {
                EXPECT_EQ(o.said[1], std::vector<std::string>{});
            }
            if (!shared_after) {
                EXPECT_EQ(o.said[1].size(), 150u);
            }
            EXPECT_EQ(access_of(shared_lock), l.then);
            expect_set_is_one_of({1000 + 29});
        }
    }
}

// Both save, both load, under a umask that grants the group nothing: the lock the
// owner made takes the set's access, so neither is ever shut out. (Making it at
// once is the race below.)
TEST_F(SaveSetSharingTest, TheOwnerAndAMemberSaveAtOnce)
{
    lay_shared_set(02775, 0664);
    ASSERT_EQ(run_as(owner, [] { return peek_unit_file("shared") == layout_current ? 0 : 1; }), 0);
    const outcome o = run_round({{&owner, true, 30}, {&member, true, 30}, {&member, false, 100}, {&owner, false, 100}});
    for (size_t k = 0; k < o.status.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(o.status[k], 0) << (k < 2 ? "failed saves" : "mixed loads");
        EXPECT_EQ(o.said[k], std::vector<std::string>{});
    }
    EXPECT_EQ(access_of(shared_lock).mode, 0664u);
    EXPECT_EQ(access_of(shared_lock).gid, shared_gid);
    expect_set_is_one_of({1000 + 29, 2000 + 29});
}

// However the lock file is made, it takes the set's access from the start; a lock
// of a set not yet saved takes a new file's, as the set's files will.
TEST_F(SaveSetSharingTest, ANewLockFileTakesTheSetsAccess)
{
    lay_shared_set(02775, 0664);
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "made without a name, then named" : "made in place");
        for (const char* name : {"shared", "fresh"}) {
            SCOPED_TRACE(name);
            const std::string lock = std::string("data/game.") + name + ".dat.lock";
            fs::remove(lock);
            ASSERT_EQ(run_as(owner,
                             [&] {
                                 if (!unnamed) file_faults_refuse_unnamed_files();
                                 peek_unit_file(name);
                                 return 0;
                             }),
                      0);
            const mode_t mode = name == std::string("shared") ? 0664 : 0600;
            EXPECT_EQ(access_of(lock), (file_access{owner_uid, shared_gid, mode}));
        }
    }
}

// The owner and a member make the lock at the same moment, again and again: the
// one that loses the race opens the winner's, never a file still closed to it.
TEST_F(SaveSetSharingTest, TwoUsersMakingTheLockAtOnceAreNeitherShutOut)
{
    if (const int probe = ::open("data", O_TMPFILE | O_RDWR, 0600); probe >= 0)
        ::close(probe);
    else
        GTEST_SKIP() << "this file system makes no file without a name: a new lock is made in place, and for a "
                        "moment is as open as the umask allows";
    lay_shared_set(02775, 0664);
    int refused = 0;
    for (int round = 0; round < 20; ++round) {
        fs::remove(shared_lock);
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        std::vector<int> pids;
        for (const identity* who : {&owner, &member})
            pids.push_back(start_child([&] {
                if (std::freopen("/dev/null", "w", stderr) == nullptr || !become(*who)) return 99;
                char c;
                if (::read(go[0], &c, 1) != 1) return 98;
                make_generation(9);
                load_game("shared");
                return loaded_generation() == 1 ? 0 : 1;
            }));
        ASSERT_EQ(::write(go[1], "xx", 2), 2);
        for (int pid : pids) refused += wait_child(pid);
        ::close(go[0]);
        ::close(go[1]);
    }
    EXPECT_EQ(refused, 0);
}

// The reader may not write the lock file the owner made; a lock needs no write
// access, so the reader's loads take it shared and never meet a save half done.
TEST_F(SaveSetSharingTest, AReaderWhoMayNotWriteTheFolderLoadsWholeSets)
{
    lay_shared_set(0755, 0644);
    // The owner's first load makes the lock under its narrow umask.
    ASSERT_EQ(run_as(owner, [] {
                  load_game("shared");
                  return loaded_generation() == 1 ? 0 : 1;
              }),
              0);
    EXPECT_EQ(access_of(shared_lock), (file_access{owner_uid, shared_gid, 0644}));

    const outcome o = run_round({{&owner, true, 30}, {&reader, false, 200}});
    EXPECT_EQ(o.status[0], 0) << "failed saves";
    EXPECT_EQ(o.status[1], 0) << "mixed loads";
    EXPECT_EQ(o.said[0], std::vector<std::string>{});
    EXPECT_EQ(o.said[1], std::vector<std::string>{});
    expect_set_is_one_of({1000 + 29});
}

// A lock file nobody here may open (root's, private) refuses every operation of the
// others with one line, and changes nothing, not even the unfinished save beside it.
TEST_F(SaveSetSharingTest, ALockFileThatCannotBeOpenedIsNamedAndNothingChanges)
{
    lay_shared_set(02775, 0664);
    // A save killed before its renames: a load that could take the lock would complete it.
    make_generation(2);
    ASSERT_EQ(run_in_child([] {
                  file_faults_reset();
                  file_faults_arm(file_step::rename, 1, file_fault::kill);
                  return save_game("shared") ? 0 : 1;
              }),
              128 + SIGKILL);
    ASSERT_TRUE(fs::exists("data/game.shared.dat.commit"));
    write_file(shared_lock, {});
    give(shared_lock, {0, 0, 0600});
    const auto before = folder_state("data");

    for (const identity* who : {&owner, &member})
        for (const set_operation& op : set_operations()) {
            SCOPED_TRACE(testing::Message() << "uid " << who->uid << " " << op.what);
            const std::string said = "said.txt";
            const int status = wait_child(start_set_child({who, said}, [&] { return op.refused() ? 0 : 1; }));
            EXPECT_EQ(status, 0);
            const std::vector<std::string> lines = lines_in(said);
            ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
            EXPECT_NE(lines[0].find("could not lock ./data/game.shared.dat.lock: Permission denied"),
                      std::string::npos)
                << lines[0];
            EXPECT_NE(lines[0].find(op.says), std::string::npos) << lines[0];
            fs::remove(said);
            EXPECT_TRUE(folder_state("data") == before);
        }
    // Root may open it, and completes the save.
    expect_set_is_one_of({2});
}

// Where there is no lock file and this user may not make one, this user cannot
// change the set either: loads go unlocked and read it, saves are refused.
TEST_F(SaveSetSharingTest, AFolderThisUserMayNotWriteIsReadWithoutALockFile)
{
    lay_shared_set(0755, 0644);
    const auto before = folder_state("data");
    ASSERT_FALSE(fs::exists(shared_lock));
    ASSERT_EQ(run_as(reader,
                     [] {
                         make_generation(9);
                         load_game("shared");
                         if (loaded_generation() != 1) return 1;
                         std::freopen("/dev/null", "w", stderr);
                         make_generation(4);
                         return save_game("shared") ? 2 : 0;
                     }),
              0);
    EXPECT_TRUE(folder_state("data") == before);
}

// ---------------------------------------------------------------- files that lead to one file

class SaveSetLinksTest : public ::testing::Test {
protected:
    void SetUp() override { file_faults_reset(); }

    world_tables_scope world;
    scratch_dir dir;
};

TEST_F(SaveSetLinksTest, FilesOfASetThatLeadToOneFileAreNotWritten)
{
    const std::string unit = "data/game.links.dat.unit", structure = "data/game.links.dat.structure",
                      descriptor = "data/game.links.dat.descriptor";
    fs::create_directory("outside");
    struct links {
        const char* what;
        std::vector<std::pair<std::string, std::string>> made;   // a link and where it leads
        const char* says;
    };
    const links cases[] = {
        {"the structure file leads to the unit file",
         {{structure, "game.links.dat.unit"}},
         "could not write ./data/game.links.dat.structure: it leads to the same file as ./data/game.links.dat.unit; "
         "not written"},
        {"the descriptor file leads to the structure file by a path of its own",
         {{descriptor, (fs::absolute("data") / ".." / "data" / "game.links.dat.structure").string()}},
         "could not write ./data/game.links.dat.descriptor: it leads to the same file as "
         "./data/game.links.dat.structure; not written"},
        {"two files lead to one file outside",
         {{structure, "../outside/one"}, {descriptor, fs::absolute("outside/one").string()}},
         "could not write ./data/game.links.dat.descriptor: it leads to the same file as "
         "./data/game.links.dat.structure; not written"},
    };
    for (const links& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& f : {unit, structure, descriptor}) {
            fs::remove(f);
            write_file(f, patterned(1000, 1));
        }
        write_file("outside/one", patterned(500, 2));
        for (const auto& [link, to] : c.made) {
            fs::remove(link);
            fs::create_symlink(to, link);
        }
        // The lock file is made by the first operation, and stays.
        peek_unit_file("links");
        const auto data = folder_state("data"), outside = folder_state("outside");
        for (const auto& [name, write] : {std::pair<const char*, std::function<bool()>>{"save", [] {
                                               fill(structures, structure_file_bytes, 5);
                                               return save_game("links");
                                           }},
                                          {"upgrade", [] { return upgrade_unit_file("links"); }}}) {
            SCOPED_TRACE(name);
            testing::internal::CaptureStderr();
            EXPECT_FALSE(write());
            const std::vector<std::string> said = lines_of(testing::internal::GetCapturedStderr());
            ASSERT_EQ(said.size(), 1u) << testing::PrintToString(said);
            EXPECT_NE(said[0].find(c.says), std::string::npos) << said[0];
            EXPECT_TRUE(folder_state("data") == data);
            EXPECT_TRUE(folder_state("outside") == outside);
        }
    }
}

// Two names of one file (a hard link) are two files once replaced: nothing is lost,
// and a link to a file of its own keeps leading there.
TEST_F(SaveSetLinksTest, HardLinksAndLinksToFilesOfTheirOwnAreSaved)
{
    const std::string unit = "data/game.links.dat.unit", structure = "data/game.links.dat.structure",
                      descriptor = "data/game.links.dat.descriptor";
    write_file(unit, patterned(1000, 1));
    fs::create_hard_link(unit, structure);
    fs::create_directory("outside");
    write_file("outside/descriptor", patterned(500, 2));
    fs::create_symlink("../outside/descriptor", descriptor);

    fill(units, unit_file_bytes, 3);
    fill(structures, structure_file_bytes, 4);
    fill(descriptors, descriptor_file_bytes, 5);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(save_game("links"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(read_file(structure) == patterned(structure_file_bytes, 4));
    EXPECT_TRUE(fs::is_symlink(descriptor));
    EXPECT_TRUE(read_file("outside/descriptor") == patterned(descriptor_file_bytes, 5));
    const bytes saved_unit = read_file(unit);
    ASSERT_GE(saved_unit.size(), unit_file_bytes);
    EXPECT_TRUE(std::equal(saved_unit.begin(), saved_unit.begin() + unit_file_bytes, bytes_of(units, unit_file_bytes).begin()));
}

}  // namespace
}  // namespace wyrmhold
