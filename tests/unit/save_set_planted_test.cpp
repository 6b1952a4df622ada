// A save set in a folder where another user plants files: a file with another name
// or content at the lock's name, symbolic links at the set's names (in a folder a
// group shares and in a sticky one everyone may write), a unit file its owner
// closed to the others, files of the set that are one file. No file outside the set
// changes, no load reads part of a set, every refusal is one line, and the links of
// this user or of the folder's owner lead where they lead.
#include "platform/file_faults.h"
#include "platform/platform.h"
#include "tests/support/file_writers.h"
#include "tests/support/set_processes.h"
#include "tests/support/test_support.h"
#include "tests/support/world_tables.h"
#include "world/records.h"
#include "world/save_set.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace wyrmhold {
namespace {

namespace fs = std::filesystem;
using namespace test;

constexpr uid_t planter_uid = 1001, owner_uid = 1002;
// Both members of the group; the owner's are the set's files.
const identity planter = {planter_uid, planter_uid, {shared_gid}, 022};
const identity owner = {owner_uid, owner_uid, {shared_gid}, 022};
const identity* const root = nullptr;

const std::string unit_path = "data/game.shared.dat.unit",
                  structure_path = "data/game.shared.dat.structure",
                  descriptor_path = "data/game.shared.dat.descriptor", marker_path = "data/game.shared.dat.commit";

const file_access group_folder = {owner_uid, shared_gid, 02775};
const file_access sticky_folder = {0, 0, 01777};

// Files outside the set that are not the set's users' to share.
struct outside_file {
    const char* path;
    file_access a;
};
const outside_file outside_files[] = {
    {"outside/roots", {0, 0, 0600}},
    {"outside/owners", {owner_uid, owner_uid, 0600}},
    {"outside/groups", {0, shared_gid, 0660}},
};

std::string who_is(const identity* who) { return who == root ? "root" : "uid " + std::to_string(who->uid); }

class SaveSetPlantedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to run children as other users";
        file_faults_reset();
        fs::create_directory("outside");
        uint32_t seed = 40;
        for (const outside_file& f : outside_files) {
            write_file(f.path, patterned(5000, ++seed));
            give(f.path, f.a);
        }
    }
    void TearDown() override { file_faults_reset(); }

    // The set at generation 1 in a folder of the given access, its files the owner's
    // in the group, and its lock made by root's first operation.
    void lay_set(const file_access& folder)
    {
        for (const std::string& f : shared_files) fs::remove(f);
        make_generation(1);
        ASSERT_TRUE(save_game("shared"));
        fs::remove(shared_lock);
        give("data", folder);
        for (const std::string& f : shared_files) give(f, {owner_uid, shared_gid, 0664});
        peek_unit_file("shared");
        ASSERT_EQ(access_of(shared_lock), (file_access{owner_uid, shared_gid, 0664}));
    }

    // Every operation of each user is refused with one line, about the lock or about
    // subject, and changes no file in data/ or outside/.
    void expect_refused(const std::vector<const identity*>& users, bool about_the_lock, const std::string& subject)
    {
        const auto data = folder_state("data"), outside = folder_state("outside");
        for (const identity* who : users)
            for (const set_operation& op : set_operations()) {
                SCOPED_TRACE(who_is(who) + " " + op.what);
                const bool reads = std::string(op.says) == "; nothing read";
                const std::string line = std::string(about_the_lock ? "could not lock " : reads ? "could not read "
                                                                                                : "could not write ") +
                                         subject + op.says;
                const child_said c = run_saying(who, [&] { return op.refused() ? 0 : 1; });
                EXPECT_EQ(c.status, 0) << "refused, the tables as they were";
                ASSERT_EQ(c.lines.size(), 1u) << testing::PrintToString(c.lines);
                EXPECT_NE(c.lines[0].find(line), std::string::npos) << c.lines[0] << "\nnot: " << line;
                EXPECT_TRUE(folder_state("data") == data) << "a file of the set changed";
                EXPECT_TRUE(folder_state("outside") == outside) << "a file outside the set changed";
            }
    }

    // Loads by each user find one whole generation and say nothing.
    static void expect_loads(const std::vector<const identity*>& users, int64_t generation)
    {
        for (const identity* who : users) {
            SCOPED_TRACE(who_is(who));
            const child_said c = run_saying(who, [] {
                make_generation(9);
                load_game("shared");
                return static_cast<int>(loaded_generation() & 0x7F);
            });
            EXPECT_EQ(c.status, generation);
            EXPECT_EQ(c.lines, std::vector<std::string>{});
        }
    }

    world_tables_scope world;
    scratch_dir dir;
};

// ---------------------------------------------------------------- the lock changes only the lock

TEST_F(SaveSetPlantedTest, AFileWithAnotherNameOrContentAtTheLocksNameIsNoLock)
{
    struct plant {
        const char* what;
        const identity* by;
        std::function<bool()> make;   // run by `by`, the old lock gone
        const char* why;
        std::vector<const identity*> users;   // those who may open what is planted
    };
    const plant plants[] = {
        // Root stands in for a system without protected hard links.
        {"a hard link to root's private file", root, [] { return ::link("outside/roots", shared_lock.c_str()) == 0; },
         "it is a file with another name as well", {root}},
        {"a hard link to the owner's private file", root,
         [] { return ::link("outside/owners", shared_lock.c_str()) == 0; }, "it is a file with another name as well",
         {root, &owner}},
        // Protected hard links allow it: the planter may read and write that file.
        {"a hard link to a file the group may write", &planter,
         [] { return ::link("outside/groups", shared_lock.c_str()) == 0; }, "it is a file with another name as well",
         {root, &owner, &planter}},
        {"a file of the planter's own with data", &planter,
         [] {
             write_file("data/mine", patterned(300, 3));
             return ::rename("data/mine", shared_lock.c_str()) == 0;
         },
         "it holds data, as no lock file does", {root, &owner, &planter}},
    };
    for (const plant& p : plants) {
        SCOPED_TRACE(p.what);
        lay_set(group_folder);
        ASSERT_EQ(run_saying(p.by, [&] { return ::unlink(shared_lock.c_str()) == 0 && p.make() ? 0 : 1; }).status, 0);
        expect_refused(p.users, true, "./" + shared_lock + ": " + p.why);
        fs::remove(shared_lock);
    }
}

// A symbolic link at the lock's name is never followed, by its maker either.
TEST_F(SaveSetPlantedTest, ALinkAtTheLocksNameIsRefusedAndWhereItLeadsStaysAsItWas)
{
    lay_set(group_folder);
    ASSERT_EQ(run_saying(&planter, [] {
                  return ::unlink(shared_lock.c_str()) == 0 && ::symlink("../outside/groups", shared_lock.c_str()) == 0
                             ? 0
                             : 1;
              }).status,
              0);
    expect_refused({root, &owner, &planter}, true, "./" + shared_lock + ": Too many levels of symbolic links");
}

// ---------------------------------------------------------------- links at the set's names

TEST_F(SaveSetPlantedTest, ALinkAnotherUserPlantedAtASetNameIsNotFollowed)
{
    struct folder {
        const char* what;
        file_access a;
    };
    struct link {
        std::string name, to;
    };
    const folder folders[] = {{"a folder the group shares", group_folder},
                              {"a sticky folder everyone may write", sticky_folder}};
    const link links[] = {
        {unit_path, "../outside/roots"},
        {descriptor_path, "../outside/owners"},
        {unit_path, "../outside/not-there"},   // a save would make it
        {structure_path, fs::absolute("outside/groups").string()},
    };
    for (const folder& f : folders)
        for (const link& l : links) {
            SCOPED_TRACE(testing::Message() << f.what << ": " << l.name << " -> " << l.to);
            lay_set(f.a);
            // In the sticky folder the planter may not take the owner's name away: root frees it.
            fs::remove(l.name);
            ASSERT_EQ(run_saying(&planter, [&] { return ::symlink(l.to.c_str(), l.name.c_str()) == 0 ? 0 : 1; }).status,
                      0);
            expect_refused({root, &owner}, false, "./" + l.name + ": it is a symbolic link of another user (uid 1001)");
            EXPECT_FALSE(fs::exists("outside/not-there"));
        }
}

// The rule holds for every link on the way, not only the one at the name.
TEST_F(SaveSetPlantedTest, ALinkAnotherUserPlantedFurtherOnIsNotFollowed)
{
    lay_set(group_folder);
    give("outside", {0, shared_gid, 02775});
    ASSERT_EQ(run_saying(&planter, [] { return ::symlink("roots", "outside/hop") == 0 ? 0 : 1; }).status, 0);
    fs::remove(unit_path);
    fs::create_symlink("../outside/hop", unit_path);   // root's own link, in the owner's folder
    expect_refused({root}, false,
                   "./" + unit_path + ": " + fs::canonical("outside").string() +
                       "/hop is a symbolic link of another user (uid 1001)");
}

TEST_F(SaveSetPlantedTest, AWriterDoesNotFollowALinkAnotherUserPlanted)
{
    ensure_globals();
    const writer writers[] = {race_map_writer(), graphics_store_writer(), screenshot_writer(), data_maker_writer(),
                              upgrade_writer()};
    for (const writer& w : writers) {
        SCOPED_TRACE(w.what);
        w.make_old();
        w.make_new();
        const std::string name = w.files[0];
        fs::remove(name);
        give(w.folder, group_folder);
        ASSERT_EQ(run_saying(&planter, [&] { return ::symlink(fs::absolute("outside/roots").c_str(), name.c_str()); })
                      .status,
                  0);
        const auto outside = folder_state("outside");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(w.run());
        const std::vector<std::string> said = lines_of(testing::internal::GetCapturedStderr());
        ASSERT_EQ(said.size(), 1u) << testing::PrintToString(said);
        EXPECT_NE(said[0].find("it is a symbolic link of another user (uid 1001)"), std::string::npos) << said[0];
        EXPECT_TRUE(fs::is_symlink(name));
        EXPECT_TRUE(folder_state("outside") == outside);
        fs::remove(name);
        give(w.folder, {0, 0, 0755});
    }
    clear_writer_buffers();
}

// A link made by this process's user, or by the owner of the folder it lies in, is
// followed by everyone: the file it leads to is read and replaced, the link stays.
TEST_F(SaveSetPlantedTest, ALinkOfThisUserOrOfTheFoldersOwnerLeadsWhereItLeads)
{
    struct link {
        const char* what;
        file_access folder;
        std::string name;
        const identity* maker;
        const identity* saver;
        std::vector<const identity*> loaders;
    };
    const link links[] = {
        {"the folder's owner's link, saved by root", group_folder, unit_path, &owner, root, {root, &planter, &owner}},
        {"root's link in its sticky folder, saved by the owner", sticky_folder, structure_path, root, &owner,
         {root, &owner, &planter}},
        {"the planter's own link, saved and loaded by the planter", group_folder, descriptor_path, &planter,
         &planter, {&planter}},
    };
    int64_t generation = 10;
    for (const link& l : links) {
        SCOPED_TRACE(l.what);
        lay_set(l.folder);
        fs::remove_all("elsewhere");
        fs::create_directory("elsewhere");
        give("elsewhere", {0, shared_gid, 02777});
        const std::string moved = "elsewhere/" + fs::path(l.name).filename().string();
        fs::rename(l.name, moved);
        ASSERT_EQ(run_saying(l.maker, [&] { return ::symlink(("../" + moved).c_str(), l.name.c_str()); }).status, 0);

        ++generation;
        const child_said saved = run_saying(l.saver, [&] {
            make_generation(static_cast<uint32_t>(generation));
            return save_game("shared") ? 0 : 1;
        });
        EXPECT_EQ(saved.status, 0);
        EXPECT_EQ(saved.lines, std::vector<std::string>{});
        EXPECT_TRUE(fs::is_symlink(l.name));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(moved)));
        expect_loads(l.loaders, generation);
        fs::remove(l.name);
    }
}

// ---------------------------------------------------------------- a load reads all of a set or nothing

// The owner closes the unit file to the others. Whoever made the lock, a member's
// load reads nothing of the set and says so, and the owner's saves go on: a lock the
// owner holds (root gives it to the unit file's owner) closes with the unit file, and
// a lock the member made stays open to the owner.
TEST_F(SaveSetPlantedTest, AUnitFileClosedToTheOthersIsNotReadInPart)
{
    const std::string unit_refused = "could not read ./" + unit_path + ": Permission denied; nothing read";
    const std::string lock_refused = "could not lock ./" + shared_lock + ": Permission denied; nothing read";
    for (const identity* lock_maker : {root, &planter}) {
        SCOPED_TRACE("the lock made by " + who_is(lock_maker));
        lay_set(group_folder);
        fs::remove(shared_lock);
        ASSERT_EQ(run_saying(lock_maker, [] { return peek_unit_file("shared") == layout_current ? 0 : 1; }).status, 0);
        give(unit_path, {owner_uid, shared_gid, 0600});
        const int saver = start_saver(100, 20, {&owner, "saver.txt"});
        const int loader = start_loader(150, {&planter, "loader.txt"});
        EXPECT_EQ(wait_child(saver), 0) << "failed saves";
        EXPECT_EQ(wait_child(loader), 0) << "mixed loads";
        EXPECT_EQ(lines_in("saver.txt"), std::vector<std::string>{});
        const std::vector<std::string> said = lines_in("loader.txt");
        EXPECT_EQ(said.size(), 150u) << "every load refused";
        for (const std::string& line : said)
            EXPECT_TRUE(line.ends_with(unit_refused) || (lock_maker == root && line.ends_with(lock_refused))) << line;
        EXPECT_EQ(access_of(shared_lock).mode, lock_maker == root ? 0600u : 0664u);
        make_generation(7);
        load_game("shared");
        EXPECT_EQ(loaded_generation(), 100 + 19);
    }
}

// Files of the set that are one file with another, the lock or the marker (an outside
// change, made by the folder's owner): a load reads nothing and completes nothing, a
// save or an upgrade changes nothing.
TEST_F(SaveSetPlantedTest, FilesOfTheSetThatAreOneFileAreNeitherReadNorWritten)
{
    struct layout {
        const char* what;
        std::string name;                // freed, then made again by make
        std::function<bool()> make;
        std::string subject;             // what the line names, and why
        bool saves;                      // hard links: a save makes each name a file of its own
    };
    const layout layouts[] = {
        {"the structure file a link to the unit file", structure_path,
         [] { return ::symlink("game.shared.dat.unit", structure_path.c_str()) == 0; },
         "./" + structure_path + ": it leads to the same file as ./" + unit_path, false},
        {"the structure file a link to the unit file, which is not there", structure_path,
         [] { return ::unlink(unit_path.c_str()) == 0 && ::symlink("game.shared.dat.unit", structure_path.c_str()) == 0; },
         "./" + structure_path + ": it leads to the same file as ./" + unit_path, false},
        {"the unit file a link to the lock", unit_path,
         [] { return ::symlink("game.shared.dat.lock", unit_path.c_str()) == 0; },
         "./" + unit_path + ": it leads to the same file as ./" + shared_lock, false},
        {"the descriptor file a link to the marker", descriptor_path,
         [] { return ::symlink("game.shared.dat.commit", descriptor_path.c_str()) == 0; },
         "./" + descriptor_path + ": it leads to the same file as ./" + marker_path, false},
        {"the descriptor file a hard link of the structure file", descriptor_path,
         [] { return ::link(structure_path.c_str(), descriptor_path.c_str()) == 0; },
         "./" + descriptor_path + ": it is the same file as ./" + structure_path, true},
    };
    for (const layout& l : layouts) {
        SCOPED_TRACE(l.what);
        lay_set(group_folder);
        fs::remove(l.name);
        ASSERT_EQ(run_saying(&owner, [&] { return l.make() ? 0 : 1; }).status, 0);
        if (!l.saves) {
            expect_refused({root, &owner, &planter}, false, l.subject);
        } else {
            const auto outside = folder_state("outside");
            for (const identity* who : {root, &planter}) {
                SCOPED_TRACE(who_is(who));
                const child_said c = run_saying(who, [] { return load_reads_nothing() ? 0 : 1; });
                EXPECT_EQ(c.status, 0) << "nothing read";
                ASSERT_EQ(c.lines.size(), 1u) << testing::PrintToString(c.lines);
                EXPECT_NE(c.lines[0].find("could not read " + l.subject + "; nothing read"), std::string::npos)
                    << c.lines[0];
            }
            make_generation(20);
            EXPECT_TRUE(save_game("shared"));
            expect_loads({root, &planter}, 20);
            EXPECT_TRUE(folder_state("outside") == outside);
        }
        for (const std::string& f : shared_files) fs::remove(f);
    }
}

// A load reads every file of the set or none: one that is no regular file stops it.
// A peek reads the unit file alone, and still reads it.
TEST_F(SaveSetPlantedTest, ALoadStopsAtAFileThatIsNoRegularFile)
{
    lay_set(group_folder);
    fs::remove(structure_path);
    ASSERT_EQ(run_saying(&owner, [] { return ::mkfifo(structure_path.c_str(), 0664); }).status, 0);
    const auto data = folder_state("data");
    for (const identity* who : {root, &planter}) {
        SCOPED_TRACE(who_is(who));
        const child_said c =
            run_saying(who, [] { return load_reads_nothing() && peek_unit_file("shared") == layout_current ? 0 : 1; });
        EXPECT_EQ(c.status, 0);
        EXPECT_EQ(c.lines, std::vector<std::string>{"unit_tests: could not read ./" + structure_path +
                                                    ": it is not a regular file; nothing read"});
        EXPECT_TRUE(folder_state("data") == data);
    }
}

// Beside an unfinished save, the same layouts complete nothing: the marker and the
// temporaries stay for a recovery that can read the set whole.
TEST_F(SaveSetPlantedTest, AnUnfinishedSaveOfFilesThatAreOneFileIsNotCompleted)
{
    lay_set(group_folder);
    make_generation(2);
    ASSERT_EQ(run_in_child([] {
                  file_faults_reset();
                  file_faults_arm(file_step::rename, 1, file_fault::kill);
                  return save_game("shared") ? 0 : 1;
              }),
              128 + SIGKILL);
    ASSERT_TRUE(fs::exists(marker_path));
    ASSERT_TRUE(fs::exists(structure_path + ".tmp"));
    // Both temporaries now stand at one place: completing would put the structure over the unit.
    fs::remove(structure_path);
    ASSERT_EQ(run_saying(&owner, [] { return ::symlink("game.shared.dat.unit", structure_path.c_str()); }).status, 0);
    expect_refused({root, &owner, &planter}, false,
                   "./" + structure_path + ": it leads to the same file as ./" + unit_path);
    EXPECT_TRUE(fs::exists(marker_path));
    // Put right, the next load completes the save.
    fs::remove(structure_path);
    write_file(structure_path, {});
    give(structure_path, {owner_uid, shared_gid, 0664});
    expect_loads({&planter}, 2);
}

// A unit file that leads to the lock: saves would rename unit data over the lock and
// end the exclusion. Every save and load is refused; no load reads a mix.
TEST_F(SaveSetPlantedTest, AUnitFileThatLeadsToTheLockEndsNoExclusion)
{
    lay_set(group_folder);
    fs::remove(unit_path);
    ASSERT_EQ(run_saying(&owner, [] { return ::symlink("game.shared.dat.lock", unit_path.c_str()); }).status, 0);
    const int saver = start_saver(300, 20, {&owner, "saver.txt"});
    const int loader = start_loader(100, {&planter, "loader.txt"});
    EXPECT_EQ(wait_child(saver), 20) << "every save refused";
    EXPECT_EQ(wait_child(loader), 0) << "mixed loads";
    for (const char* said : {"saver.txt", "loader.txt"})
        for (const std::string& line : lines_in(said))
            EXPECT_NE(line.find(": it leads to the same file as ./" + shared_lock), std::string::npos) << line;
    EXPECT_EQ(fs::file_size(shared_lock), 0u);
    EXPECT_TRUE(fs::is_symlink(unit_path));
}

// A link put at a writer's name after the writer followed it: no old tail is read
// through it and no mode taken from what it leads to; the file there stays as it was.
TEST_F(SaveSetPlantedTest, ALinkPutAtTheNameWhileAWriterRunsIsNotReadThrough)
{
    for (const old_tail tail : {old_tail::kept, old_tail::dropped}) {
        SCOPED_TRACE(tail == old_tail::kept ? "the old tail kept" : "the old tail dropped");
        fs::remove("data/plain");
        write_file("data/plain", patterned(100, 1));
        ::umask(022);
        file_replacement r;
        ASSERT_TRUE(os_begin_replacement(&r, ".\\data\\plain"));
        fs::remove("data/plain");
        fs::create_symlink("../outside/roots", "data/plain");
        const auto outside = folder_state("outside");
        const bytes head = patterned(10, 2);
        ASSERT_TRUE(os_write_replacement(&r, head.data(), head.size()));
        testing::internal::CaptureStderr();
        const bool written = os_commit_replacement(&r, tail);
        const std::string said = testing::internal::GetCapturedStderr();
        if (tail == old_tail::kept) {
            EXPECT_FALSE(written);
            EXPECT_NE(said.find("could not write ./data/plain: reading the old file: "), std::string::npos) << said;
            EXPECT_TRUE(fs::is_symlink("data/plain"));
        } else {
            // The link gives way to the new file, which has a new file's mode.
            EXPECT_TRUE(written) << said;
            EXPECT_TRUE(read_file("data/plain") == head);
            EXPECT_EQ(access_of("data/plain").mode, 0644u);
        }
        EXPECT_TRUE(folder_state("outside") == outside);
        EXPECT_FALSE(fs::exists("data/plain.tmp"));
    }
}

}  // namespace
}  // namespace wyrmhold
