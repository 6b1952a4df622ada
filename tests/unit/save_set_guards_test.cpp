// The guards of a save set, each held by cases that fail without it: damage that
// keeps every size a marker names, files a recovery may not read, a recovery that
// meets another reader, the operations after a recovery that could not finish, the
// mode and owner a replaced file keeps, the lock file's name and access, files
// behind symbolic links, and what a stale or unfinished save says and reads.
#include "platform/file_faults.h"
#include "tests/support/file_writers.h"
#include "tests/support/set_processes.h"
#include "tests/support/test_support.h"
#include "tests/support/world_tables.h"
#include "world/records.h"
#include "world/save_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace wyrmhold {
namespace {

namespace fs = std::filesystem;
using namespace test;

constexpr const char* marker_file = "data/game.fault.dat.commit";
constexpr const char* lock_file = "data/game.fault.dat.lock";
constexpr size_t digest_block = 32;   // four 8-byte words, one a lane

constexpr uid_t other_user = 1001, member = 1002;

class SaveSetGuardsTest : public ::testing::Test {
protected:
    void SetUp() override { file_faults_reset(); }
    void TearDown() override { file_faults_reset(); }

    world_tables_scope world;
    scratch_dir dir;
};

void fill_tables_before_a_load()
{
    fill(units, unit_count * sizeof(unit), 21);
    fill(structures, structure_file_bytes, 22);
    fill(descriptors, descriptor_file_bytes, 23);
}

bool tables_as_before_the_load()
{
    return bytes_of(units, unit_count * sizeof(unit)) == patterned(unit_count * sizeof(unit), 21) &&
           bytes_of(structures, structure_file_bytes) == patterned(structure_file_bytes, 22) &&
           bytes_of(descriptors, descriptor_file_bytes) == patterned(descriptor_file_bytes, 23);
}

bool tables_hold(const snapshot& files)
{
    const std::vector<std::string>& names = fault_set_files();
    return set_fixture::loaded_as(units, *files.at(names[0]), unit_file_bytes, 21) &&
           set_fixture::loaded_as(structures, *files.at(names[1]), structure_file_bytes, 22) &&
           set_fixture::loaded_as(descriptors, *files.at(names[2]), descriptor_file_bytes, 23);
}

// ---------------------------------------------------------------- damage that keeps every size

// Where to change a temporary: both ends of each 8-byte word of the first, a middle and
// the last whole block of the digest, every byte of a last partial block, and a spread.
std::vector<size_t> damaged_positions(size_t size)
{
    std::vector<size_t> at;
    const size_t blocks = size / digest_block;
    for (size_t block : {size_t{0}, blocks / 2, blocks - 1})
        for (size_t word = 0; word < 4; ++word)
            for (size_t end : {0, 7}) at.push_back(block * digest_block + word * 8 + end);
    for (size_t k = blocks * digest_block; k < size; ++k) at.push_back(k);
    std::mt19937 gen(static_cast<uint32_t>(size));
    std::uniform_int_distribution<size_t> anywhere(0, size - 1);
    for (int k = 0; k < 16; ++k) at.push_back(anywhere(gen));
    return at;
}

// judge() for a load that must find the old set, at a fraction of its cost: the
// tables start as one byte value, against which what the load read shows.
std::string judge_old(const set_fixture& k)
{
    constexpr uint8_t before = 0xA5;
    const std::vector<table_span> tables = set_tables();
    for (const table_span& t : tables) std::memset(t.table, before, t.bytes);
    load_game("fault");
    const std::vector<std::string> left = leftovers("data", k.files);
    if (!left.empty()) return "left " + testing::PrintToString(left);
    if (!(take(k.files) == k.old_files)) return "not the old files";
    for (size_t i = 0; i < k.files.size(); ++i) {
        const bytes& file = *k.old_files.at(k.files[i]);
        const auto* t = static_cast<const uint8_t*>(tables[i].table);
        const size_t read = std::min<size_t>(file.size(), tables[i].bytes);
        if (!std::equal(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(read), t) ||
            !std::all_of(t + read, t + tables[i].bytes, [](uint8_t b) { return b == before; }))
            return "the old files, but not as loaded";
    }
    return "old";
}

TEST_F(SaveSetGuardsTest, OneChangedByteAnywhereInATemporaryOrTheMarkerDropsTheSave)
{
    set_fixture k;
    interrupt_before_the_renames(k);
    // What the kill left, put back before each case: a copy costs far less than another save.
    std::vector<std::string> left = {marker_file};
    for (const std::string& f : k.files) left.push_back(f + ".tmp");
    const snapshot kept = take(left);
    ASSERT_EQ(kept.at(k.files[1] + ".tmp")->size() % digest_block, 16u) << "the structure file ends in a partial block";

    struct one_byte {
        std::string file;
        size_t at;
    };
    std::vector<one_byte> cases;
    // Every byte of the marker: its magic, count, reserved word, the entries it uses and
    // those it does not, and its check.
    for (size_t at = 0; at < kept.at(marker_file)->size(); ++at) cases.push_back({marker_file, at});
    for (const std::string& f : k.files)
        for (size_t at : damaged_positions(kept.at(f + ".tmp")->size())) cases.push_back({f + ".tmp", at});

    std::string wrong;
    size_t wrongs = 0;
    for (size_t c = 0; c < cases.size(); ++c) {
        const one_byte& d = cases[c];
        put(kept);
        bytes changed = *kept.at(d.file);
        changed[d.at] ^= static_cast<uint8_t>(1u << (c % 8));
        write_file(d.file, changed);

        testing::internal::CaptureStderr();
        const std::string loaded = judge_old(k);
        const std::vector<std::string> said = lines_of(testing::internal::GetCapturedStderr());
        const bool dropped = said.size() == 1 &&
                             said[0].find("dropped the unfinished save ./data/game.fault.dat.commit: ") !=
                                 std::string::npos &&
                             said[0].find("./" + d.file) != std::string::npos &&
                             said[0].ends_with("; the set stays as it was");
        if (loaded != "old" || !dropped) {
            wrong += d.file + " byte " + std::to_string(d.at) + ": " + loaded + ", said " +
                     testing::PrintToString(said) + "\n";
            ++wrongs;
            put(k.old_files);
        }
    }
    EXPECT_EQ(wrongs, 0u) << "of " << cases.size() << " changes, not dropped:\n" << wrong;
}

// ---------------------------------------------------------------- files recovery may not read

TEST_F(SaveSetGuardsTest, AFileRecoveryMayNotReadIsNamedAndNothingIsDroppedOrRead)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to load as a user the permissions bind";
    struct unreadable {
        const char* what;
        int32_t killed_at_rename;
        std::string path;
        bool read_before_recovery;   // a file at its name, which the load must read
    };
    const unreadable cases[] = {
        {"the unit file's temporary", 1, "data/game.fault.dat.unit.tmp", false},
        {"the structure file's temporary", 1, "data/game.fault.dat.structure.tmp", false},
        {"the descriptor file's temporary", 1, "data/game.fault.dat.descriptor.tmp", false},
        {"the unit file, already in place", 2, "data/game.fault.dat.unit", true},
        {"the structure file, already in place", 3, "data/game.fault.dat.structure", true},
        {"the marker", 1, marker_file, false},
    };
    set_fixture k;
    // The user could drop the save if it took the file for damage.
    fs::permissions("data", fs::perms::all);
    std::vector<std::string> all = {marker_file};
    for (const std::string& f : k.files) all.insert(all.end(), {f, f + ".tmp"});

    for (const unreadable& c : cases) {
        SCOPED_TRACE(c.what);
        interrupt_at_rename(k, c.killed_at_rename);
        ASSERT_TRUE(fs::exists(c.path));
        const snapshot before = take(all);
        const fs::perms mode = fs::status(c.path).permissions();
        fs::permissions(c.path, fs::perms::none);

        testing::internal::CaptureStderr();
        const int status = run_as({other_user, shared_gid, {shared_gid}}, [] {
            fill_tables_before_a_load();
            load_game("fault");
            return tables_as_before_the_load() ? 0 : 1;
        });
        const std::vector<std::string> said = lines_of(testing::internal::GetCapturedStderr());
        EXPECT_EQ(status, 0) << "the tables keep what they held";
        ASSERT_EQ(said.size(), 1u) << testing::PrintToString(said);
        const std::string says = c.read_before_recovery
                                     ? "could not read ./" + c.path + ": Permission denied; nothing read"
                                     : "could not check the unfinished save ./data/game.fault.dat.commit: ./" +
                                           c.path + ": Permission denied; nothing read";
        EXPECT_NE(said[0].find(says), std::string::npos) << said[0];
        EXPECT_TRUE(take(all) == before) << "nothing dropped";

        std::error_code gone;   // where the load wrongly dropped it
        fs::permissions(c.path, mode, gone);
        EXPECT_EQ(k.judge(), "new");
    }
}

// ---------------------------------------------------------------- another reader

TEST_F(SaveSetGuardsTest, ARecoveryBesideAnotherReaderWaitsAndReadsTheSetCompletedMeanwhile)
{
    set_fixture k;
    interrupt_before_the_renames(k);
    std::vector<std::string> left = {marker_file};
    for (const std::string& f : k.files) left.push_back(f + ".tmp");

    // The other reader: this process's own hold, on a description of its own.
    const int held = ::open(lock_file, O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_SH), 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const int child = start_child([&] {
        // Only the parent holds the parent's lock.
        ::close(held);
        if (std::freopen("loader.txt", "w", stderr) == nullptr) return 99;
        fill_tables_before_a_load();
        if (::write(ready[1], "x", 1) != 1) return 98;
        load_game("fault");
        return tables_hold(k.new_files) ? 0 : 1;
    });
    ::close(ready[1]);
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::usleep(200000);

    // Nobody changes a set under a shared hold.
    for (const std::string& f : left) EXPECT_TRUE(fs::exists(f)) << f;
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // flock converts by letting the shared hold go first: a recovery that slipped in
    // between has completed the set itself.
    if (fs::exists(marker_file)) {
        for (const std::string& f : k.files) ASSERT_EQ(::rename((f + ".tmp").c_str(), f.c_str()), 0) << f;
        ASSERT_EQ(::unlink(marker_file), 0);
    }
    ASSERT_EQ(::flock(held, LOCK_UN), 0);
    ::close(held);

    EXPECT_EQ(wait_child(child), 0) << "the child read the new set";
    const bytes said = read_file("loader.txt");
    EXPECT_EQ(std::string(said.begin(), said.end()), "");
    EXPECT_EQ(k.judge(), "new");
}

// ---------------------------------------------------------------- after a recovery that could not finish

TEST_F(SaveSetGuardsTest, AnOperationAfterARecoveryThatCouldNotFinishWritesNothing)
{
    struct after {
        const char* operation;
        int32_t killed_at_rename;
        int error;
    };
    const after cases[] = {
        {"save_game", 1, EIO},         {"save_game", 1, EROFS},         {"save_game", 2, EIO},
        {"save_game", 3, EROFS},       {"upgrade_unit_file", 1, EIO},   {"upgrade_unit_file", 1, EROFS},
        {"upgrade_unit_file", 2, EIO}, {"upgrade_unit_file", 3, EROFS},
    };
    const char* pending[] = {"", "unit", "structure", "descriptor"};
    set_fixture k;
    // The old unit file is of the old layout: an upgrade that went on would convert it.
    (*k.old_files[k.files[0]])[0] = static_cast<uint8_t>(layout_old);
    (*k.old_files[k.files[0]])[1] = 0;

    for (const after& c : cases) {
        SCOPED_TRACE(testing::Message() << c.operation << " after a save killed at rename " << c.killed_at_rename
                                        << ", its recovery failing with " << std::strerror(c.error));
        interrupt_at_rename(k, c.killed_at_rename);
        // Another set in the tables: one written now would show in the files.
        fill(units, unit_count * sizeof(unit), 61);
        fill(structures, structure_file_bytes, 62);
        fill(descriptors, descriptor_file_bytes, 63);
        file_faults_reset();
        file_faults_arm(file_step::rename, 1, file_fault::fail, c.error);
        testing::internal::CaptureStderr();
        const bool written =
            c.operation == std::string("save_game") ? save_game("fault") : upgrade_unit_file("fault");
        const std::vector<std::string> said = lines_of(testing::internal::GetCapturedStderr());
        file_faults_reset();

        EXPECT_FALSE(written);
        ASSERT_EQ(said.size(), 1u) << testing::PrintToString(said);
        EXPECT_NE(said[0].find(std::string("could not finish the saved set ./data/game.fault.dat.commit: rename "
                                           "./data/game.fault.dat.") +
                               pending[c.killed_at_rename] + ".tmp: " + std::strerror(c.error) + "; not written"),
                  std::string::npos)
            << said[0];
        EXPECT_EQ(k.judge(), "new");
    }
}

// ---------------------------------------------------------------- what a replaced file keeps

TEST_F(SaveSetGuardsTest, ARootSaveKeepsEveryModeBitOwnerAndGroupOfTheFilesItReplaces)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the files another owner";
    set_fixture k;
    k.lay_old_set();
    ASSERT_TRUE(save_game("fault"));
    const mode_t modes[] = {04755, 02770, 02640, 01640, 06711, 07777, 0604};
    uint32_t seed = 70;
    for (const mode_t mode : modes) {
        const file_access old = {other_user, shared_gid, mode};
        SCOPED_TRACE(testing::PrintToString(old));
        for (const std::string& f : k.files) give(f, old);
        fill(structures, structure_file_bytes, ++seed);
        ASSERT_TRUE(save_game("fault"));
        EXPECT_TRUE(read_file(k.files[1]) == patterned(structure_file_bytes, seed)) << "the file was replaced";
        for (const std::string& f : k.files) EXPECT_EQ(access_of(f), old) << f;
    }
}

TEST_F(SaveSetGuardsTest, AMemberOfTheGroupSavingKeepsTheModeAndTheGroup)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to save as a member of another group";
    set_fixture k;
    k.lay_old_set();
    ASSERT_TRUE(save_game("fault"));
    give("data", {0, shared_gid, 0770});
    // The member may write each file through the group, so every one has group write.
    const mode_t modes[] = {02770, 02660, 03770, 0660, 04770};
    uint32_t seed = 80;
    for (const mode_t mode : modes) {
        const file_access old = {other_user, shared_gid, mode};
        SCOPED_TRACE(testing::PrintToString(old));
        for (const std::string& f : k.files) give(f, old);
        ++seed;
        EXPECT_EQ(run_as({member, member, {shared_gid}}, [seed] {
                      fill(structures, structure_file_bytes, seed);
                      return save_game("fault") ? 0 : 1;
                  }),
                  0);
        EXPECT_TRUE(read_file(k.files[1]) == patterned(structure_file_bytes, seed)) << "the file was replaced";
        // The owner becomes the member's: only root may give a file away.
        for (const std::string& f : k.files)
            EXPECT_EQ(access_of(f), (file_access{member, shared_gid, mode})) << f;
    }
}


// ---------------------------------------------------------------- the lock file

constexpr const char* guard_lock = "data/game.guard.dat.lock";
const std::vector<std::string> guard_files = {"data/game.guard.dat.unit", "data/game.guard.dat.structure",
                                              "data/game.guard.dat.descriptor"};

struct umask_scope {
    explicit umask_scope(mode_t mask) : was(::umask(mask)) {}
    ~umask_scope() { ::umask(was); }
    umask_scope(const umask_scope&) = delete;
    umask_scope& operator=(const umask_scope&) = delete;
    mode_t was;
};

// How the lock file comes to be: made by the operation, with or without a name first, or there from before.
enum class lock_made : uint8_t { unnamed, in_place, there_already };

const char* made_name(lock_made how)
{
    return how == lock_made::unnamed ? "made without a name" : how == lock_made::in_place ? "made in place" : "there";
}

bool unnamed_files_here()
{
    const int probe = ::open("data", O_TMPFILE | O_RDWR, 0600);
    if (probe < 0) return false;
    ::close(probe);
    return true;
}

// Root follows a link anywhere: a lock opened through one would lock, and give the
// set's access to, whatever it leads to.
TEST_F(SaveSetGuardsTest, ALinkAtTheLocksNameIsRefusedAndWhatItLeadsToStaysAsItWas)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the linked files other owners";
    make_generation(1);
    ASSERT_TRUE(save_game("guard"));
    // What a followed link would hand on to the file it leads to.
    for (const std::string& f : guard_files) give(f, {0, shared_gid, 0664});
    fs::create_directory("outside");
    struct target {
        const char* what;
        std::optional<file_access> a;   // none: the link leads nowhere
    };
    const target targets[] = {
        {"another user's file", file_access{other_user, other_user, 0600}},
        {"root's private file", file_access{0, 0, 0600}},
        {"no file", std::nullopt},
    };
    struct operation {
        const char* what;
        std::function<bool()> refused;
        const char* says;
    };
    const operation operations[] = {
        {"load",
         [] {
             make_generation(9);
             load_game("guard");
             return loaded_generation() == 9;
         },
         "; nothing read"},
        {"save",
         [] {
             make_generation(3);
             return !save_game("guard");
         },
         "; not written"},
    };
    const std::string refused = std::string("could not lock ./data/game.guard.dat.lock: ") + std::strerror(ELOOP);
    for (const target& t : targets) {
        fs::remove(guard_lock);
        fs::remove("outside/victim");
        if (t.a) {
            write_file("outside/victim", patterned(64, 5));
            give("outside/victim", *t.a);
        }
        fs::create_symlink("../outside/victim", guard_lock);
        const auto data = folder_state("data"), outside = folder_state("outside");
        for (const operation& op : operations) {
            SCOPED_TRACE(testing::Message() << "a link to " << t.what << ", " << op.what);
            testing::internal::CaptureStderr();
            EXPECT_TRUE(op.refused());
            const std::vector<std::string> said = lines_of(testing::internal::GetCapturedStderr());
            EXPECT_TRUE(folder_state("data") == data);
            EXPECT_TRUE(folder_state("outside") == outside) << "the file the link leads to is untouched";
            ASSERT_EQ(said.size(), 1u) << testing::PrintToString(said);
            EXPECT_NE(said[0].find(refused + op.says), std::string::npos) << said[0];
        }
    }
}

// Under a narrow umask a new lock is closed to the set's group until it takes the
// set's access: it must have it before anyone can find it by its name.
TEST_F(SaveSetGuardsTest, ANewLockFileHasTheSetsAccessBeforeItHasItsName)
{
    if (!unnamed_files_here()) GTEST_SKIP() << "this file system makes no file without a name";
    const bool root = ::geteuid() == 0;
    make_generation(1);
    ASSERT_TRUE(save_game("guard"));
    fs::remove(guard_lock);
    if (root) {
        ASSERT_EQ(::chown(guard_files[0].c_str(), 0, shared_gid), 0);
    }
    ASSERT_EQ(::chmod(guard_files[0].c_str(), 0664), 0);

    std::vector<file_op> ops;
    {
        const umask_scope mask(077);
        file_faults_record_ops();
        make_generation(9);
        load_game("guard");
        ops = file_faults_ops();
        file_faults_reset();
    }
    EXPECT_EQ(loaded_generation(), 1);
    const auto named = std::find_if(ops.begin(), ops.end(), [](const file_op& op) {
        return op.kind == file_op_kind::named && op.to == "./data/game.guard.dat.lock";
    });
    ASSERT_NE(named, ops.end()) << "the lock was made without a name, then named";
    const int32_t fd = named->fd;
    const auto made = std::find_if(std::make_reverse_iterator(named), ops.rend(), [fd](const file_op& op) {
        return op.kind == file_op_kind::open && op.fd == fd;
    });
    ASSERT_NE(made, ops.rend());
    EXPECT_EQ(made->path, "./data");
    const auto closed = std::find_if(named, ops.end(), [fd](const file_op& op) {
        return op.kind == file_op_kind::close && op.fd == fd;
    });
    auto changes_of_fd = [fd](auto from, auto to) {
        return std::count_if(from, to,
                             [fd](const file_op& op) { return op.kind == file_op_kind::access && op.fd == fd; });
    };
    // Its mode, and as root its group too.
    EXPECT_EQ(changes_of_fd(made.base(), named), root ? 2 : 1) << "before its name";
    EXPECT_EQ(changes_of_fd(named, closed), 0) << "after its name";
    EXPECT_EQ(access_of(guard_lock).mode, 0664u);
    if (root) {
        EXPECT_EQ(access_of(guard_lock).gid, shared_gid);
    }
}

// A set-ID bit on a lock would ask for mandatory locks, and an execute bit means
// nothing; before the set exists, the lock is a new file like the set's will be.
TEST_F(SaveSetGuardsTest, ALockTakesOnlyTheReadAndWriteBitsOfTheUnitFileAndANewFilesModeBeforeTheSetExists)
{
    const umask_scope mask(022);
    make_generation(1);
    ASSERT_TRUE(save_game("guard"));
    struct bits {
        const char* what;
        std::optional<mode_t> unit;   // none: no set yet
        mode_t lock;
    };
    const bits cases[] = {
        {"set-group-ID, group-writable", 02775, 0664},
        {"set-user-ID", 04755, 0644},
        {"executable by all", 0751, 0640},
        {"no set yet", std::nullopt, 0644},
    };
    for (const bits& c : cases)
        for (const lock_made how : {lock_made::unnamed, lock_made::in_place, lock_made::there_already}) {
            // A lock there before its set has nothing to take.
            if (!c.unit && how == lock_made::there_already) continue;
            SCOPED_TRACE(testing::Message() << c.what << ", the lock " << made_name(how));
            const char* name = c.unit ? "guard" : "fresh";
            const std::string lock = std::string("data/game.") + name + ".dat.lock";
            for (const char* kind : {"unit", "structure", "descriptor"})
                fs::remove(std::string("data/game.fresh.dat.") + kind);
            fs::remove(lock);
            if (c.unit) {
                ASSERT_EQ(::chmod(guard_files[0].c_str(), *c.unit), 0);
            }
            if (how == lock_made::there_already) {
                write_file(lock, {});
                ASSERT_EQ(::chmod(lock.c_str(), 0606), 0);
            }
            file_faults_reset();
            if (how == lock_made::in_place) file_faults_refuse_unnamed_files();
            make_generation(9);
            load_game(name);
            file_faults_reset();
            EXPECT_EQ(loaded_generation(), c.unit ? 1 : 9);
            EXPECT_EQ(access_of(lock).mode, c.lock) << std::oct << access_of(lock).mode;
        }
}

TEST_F(SaveSetGuardsTest, AUnitFileThatIsALinkOfTheUsersOwnGivesTheLockTheAccessOfWhatItLeadsTo)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
    make_generation(1);
    ASSERT_TRUE(save_game("guard"));
    fs::remove(guard_lock);
    const std::string& unit = guard_files[0];
    fs::create_directory("mine");
    fs::rename(unit, "mine/unit");
    give("data", {other_user, other_user, 0755});
    give("mine", {other_user, other_user, 0755});
    const file_access shared = {other_user, shared_gid, 0664};
    give("mine/unit", shared);
    for (const std::string& f : {guard_files[1], guard_files[2]}) give(f, {other_user, other_user, 0644});
    // Its umask grants the group nothing: only the unit file's access can.
    const identity user = {other_user, other_user, {shared_gid}, 077};

    for (const lock_made how : {lock_made::unnamed, lock_made::in_place, lock_made::there_already}) {
        SCOPED_TRACE(testing::Message() << "the lock " << made_name(how));
        fs::remove(guard_lock);
        if (how == lock_made::there_already) {
            write_file(guard_lock, {});
            give(guard_lock, {other_user, other_user, 0600});
        }
        const int status = run_as(user, [&] {
            struct stat st;
            if (::lstat(unit.c_str(), &st) != 0 && ::symlink("../mine/unit", unit.c_str()) != 0) return 2;
            if (how == lock_made::in_place) file_faults_refuse_unnamed_files();
            make_generation(9);
            load_game("guard");
            return loaded_generation() == 1 ? 0 : 1;
        });
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(fs::is_symlink(unit));
        EXPECT_EQ(access_of("mine/unit"), shared);
        EXPECT_EQ(access_of(guard_lock), shared);
    }
}

// Only where there is no lock and none may be made (no folder, a folder this user
// may not write, read-only media) is there nothing another process could be doing.
TEST_F(SaveSetGuardsTest, ALockThatCannotBeMadeForWantOfRoomIsNamedAndOnlyNoWayToMakeOneGoesUnlocked)
{
    make_generation(1);
    ASSERT_TRUE(save_game("guard"));
    fs::remove(guard_lock);
    const auto before = folder_state("data");
    struct refusal {
        int error;
        bool locked_out;
    };
    const refusal cases[] = {{ENOSPC, true}, {EDQUOT, true}, {EIO, true},
                             {ENOENT, false}, {EACCES, false}, {EROFS, false}};
    for (const refusal& c : cases)
        for (const bool unnamed : {true, false}) {
            SCOPED_TRACE(testing::Message() << std::strerror(c.error) << (unnamed ? "" : ", no file without a name"));
            file_faults_reset();
            if (!unnamed) file_faults_refuse_unnamed_files();
            file_faults_refuse_new_files(c.error);
            const std::string lock_line =
                std::string("could not lock ./data/game.guard.dat.lock: ") + std::strerror(c.error);

            make_generation(9);
            testing::internal::CaptureStderr();
            load_game("guard");
            std::vector<std::string> said = lines_of(testing::internal::GetCapturedStderr());
            if (c.locked_out) {
                EXPECT_EQ(loaded_generation(), 9) << "nothing read";
                ASSERT_EQ(said.size(), 1u) << testing::PrintToString(said);
                EXPECT_NE(said[0].find(lock_line + "; nothing read"), std::string::npos) << said[0];
            } else {
                EXPECT_EQ(loaded_generation(), 1) << "read unlocked";
                EXPECT_EQ(said, std::vector<std::string>{});
            }
            EXPECT_TRUE(folder_state("data") == before);

            make_generation(3);
            testing::internal::CaptureStderr();
            EXPECT_FALSE(save_game("guard"));
            said = lines_of(testing::internal::GetCapturedStderr());
            file_faults_reset();
            ASSERT_EQ(said.size(), 1u) << testing::PrintToString(said);
            // Unlocked, the save is refused its first temporary instead.
            if (c.locked_out) {
                EXPECT_NE(said[0].find(lock_line + "; not written"), std::string::npos) << said[0];
            } else {
                EXPECT_EQ(said[0].find("could not lock"), std::string::npos) << said[0];
            }
            EXPECT_TRUE(folder_state("data") == before);
        }
}

// ---------------------------------------------------------------- unfinished saves read where they lie

TEST_F(SaveSetGuardsTest, AnInterruptedSaveWithNoLockFileAndNoWayToMakeOneIsReadWhereItLies)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to load as a user who may not write the folder";
    struct cut {
        int32_t killed_at_rename;
        const char* first_pending;
    };
    const cut cases[] = {{1, "unit"}, {3, "descriptor"}};
    set_fixture k;
    for (const cut& c : cases) {
        SCOPED_TRACE(testing::Message() << "killed at rename " << c.killed_at_rename);
        interrupt_at_rename(k, c.killed_at_rename);
        fs::remove(lock_file);
        ASSERT_EQ(access_of("data"), (file_access{0, 0, 0755})) << "the user may not make a lock file here";
        const auto before = folder_state("data");

        testing::internal::CaptureStderr();
        const int status = run_as({other_user, other_user}, [&k] {
            fill_tables_before_a_load();
            load_game("fault");
            return tables_hold(k.new_files) ? 0 : 1;
        });
        const std::vector<std::string> said = lines_of(testing::internal::GetCapturedStderr());
        EXPECT_EQ(status, 0) << "the load read the saved set";
        ASSERT_EQ(said.size(), 1u) << testing::PrintToString(said);
        EXPECT_NE(said[0].find(std::string("could not finish the saved set ./data/game.fault.dat.commit: rename "
                                           "./data/game.fault.dat.") +
                               c.first_pending + ".tmp: Permission denied; read it where it lies"),
                  std::string::npos)
            << said[0];
        EXPECT_TRUE(folder_state("data") == before) << "no file changed";
        EXPECT_EQ(k.judge(), "new");
    }
}

// Only a change from outside puts a temporary in out of the save's order; a recovery
// that then cannot finish still reads each file where it is.
TEST_F(SaveSetGuardsTest, AfterARefusedRenameAFileInPlaceBeyondAPendingOneIsReadAtItsName)
{
    struct state {
        int32_t put_in;          // the file whose temporary was put in place from outside
        int32_t refused_rename;  // of the recovery
        const char* refused;
    };
    const state cases[] = {{2, 1, "unit"}, {1, 1, "unit"}, {2, 2, "structure"}};
    set_fixture k;
    for (const state& c : cases) {
        SCOPED_TRACE(testing::Message() << k.files[c.put_in] << " in place, rename " << c.refused_rename
                                        << " of the recovery refused");
        interrupt_before_the_renames(k);
        fs::rename(k.files[c.put_in] + ".tmp", k.files[c.put_in]);
        fill_tables_before_a_load();
        file_faults_reset();
        file_faults_arm(file_step::rename, c.refused_rename, file_fault::fail, EIO);
        testing::internal::CaptureStderr();
        load_game("fault");
        const std::vector<std::string> said = lines_of(testing::internal::GetCapturedStderr());
        file_faults_reset();
        ASSERT_EQ(said.size(), 1u) << testing::PrintToString(said);
        EXPECT_NE(said[0].find(std::string("could not finish the saved set ./data/game.fault.dat.commit: rename "
                                           "./data/game.fault.dat.") +
                               c.refused + ".tmp: " + std::strerror(EIO) + "; read it where it lies"),
                  std::string::npos)
            << said[0];
        EXPECT_TRUE(tables_hold(k.new_files)) << "the saved set, each file from where it lies";
        EXPECT_EQ(k.judge(), "new");
    }
}

// ---------------------------------------------------------------- files behind symbolic links

TEST_F(SaveSetGuardsTest, FilesOfOneNameInTwoFoldersAreTwoFilesAndAreSaved)
{
    struct two {
        const char* what;
        int32_t to_a, to_b;   // the set's files that lead to a/x and to b/x
    };
    const two cases[] = {{"the structure and descriptor files", 1, 2}, {"the unit and descriptor files", 0, 2}};
    uint32_t seed = 40;
    for (const two& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& f : guard_files) fs::remove(f);
        for (const char* folder : {"a", "b"}) {
            fs::remove_all(folder);
            fs::create_directory(folder);
            write_file(std::string(folder) + "/x", patterned(100, 1));
        }
        fs::create_symlink("../a/x", guard_files[c.to_a]);
        fs::create_symlink("../b/x", guard_files[c.to_b]);
        ++seed;
        fill(units, unit_count * sizeof(unit), seed);
        fill(structures, structure_file_bytes, seed + 100);
        fill(descriptors, descriptor_file_bytes, seed + 200);

        testing::internal::CaptureStderr();
        EXPECT_TRUE(save_game("guard"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        const bytes saved[] = {bytes_of(units, unit_file_bytes), bytes_of(structures, structure_file_bytes),
                               bytes_of(descriptors, descriptor_file_bytes)};
        EXPECT_TRUE(read_file("a/x") == saved[c.to_a]);
        EXPECT_TRUE(read_file("b/x") == saved[c.to_b]);
        EXPECT_EQ(fs::read_symlink(guard_files[c.to_a]), "../a/x");
        EXPECT_EQ(fs::read_symlink(guard_files[c.to_b]), "../b/x");
        EXPECT_EQ(leftovers("a", {"x"}), std::vector<std::string>{});
        EXPECT_EQ(leftovers("b", {"x"}), std::vector<std::string>{});

        fill(units, unit_count * sizeof(unit), 1);
        fill(structures, structure_file_bytes, 2);
        fill(descriptors, descriptor_file_bytes, 3);
        load_game("guard");
        EXPECT_TRUE(bytes_of(units, unit_file_bytes) == saved[0]);
        EXPECT_TRUE(bytes_of(structures, structure_file_bytes) == saved[1]);
        EXPECT_TRUE(bytes_of(descriptors, descriptor_file_bytes) == saved[2]);
    }
}

// ---------------------------------------------------------------- what a stale marker says

// Moves each set file there, and its temporary, to own/, leaving a link at its name.
void move_behind_links(const std::vector<std::string>& files)
{
    fs::create_directories("own");
    for (const std::string& f : files) {
        if (!fs::exists(f)) continue;
        const std::string kept = "own/" + fs::path(f).filename().string();
        fs::rename(f, kept);
        if (fs::exists(f + ".tmp")) fs::rename(f + ".tmp", kept + ".tmp");
        fs::create_symlink("../" + kept, f);
    }
}

// Only a change from outside leaves a stale marker after some of its files went in:
// every file already the new one is named, wherever it stands, as the set names it.
TEST_F(SaveSetGuardsTest, AStaleMarkerNamesEveryFileInPlaceByTheSetsOwnNames)
{
    struct outside_change {
        const char* what;
        int32_t killed_at_rename;
        int32_t put_in;        // a temporary put in place, or -1
        int32_t hard_linked;   // a file in place given its temporary back as another name, or -1
        int32_t damaged;       // the temporary cut short
        const char* says;
    };
    const outside_change cases[] = {
        {"a file in place just after the stale one", 1, 2, -1, 1,
         "; ./data/game.fault.dat.descriptor is already the new one, the other files stay as they were"},
        {"a file in place whose temporary is another name of it", 2, -1, 0, 2,
         "; ./data/game.fault.dat.unit is already the new one, the other files stay as they were"},
    };
    set_fixture k;
    for (const outside_change& c : cases)
        for (const bool linked : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (linked ? ", the files behind links" : ""));
            fs::remove_all("own");
            interrupt_at_rename(k, c.killed_at_rename);
            if (c.put_in >= 0) fs::rename(k.files[c.put_in] + ".tmp", k.files[c.put_in]);
            if (c.hard_linked >= 0) fs::create_hard_link(k.files[c.hard_linked], k.files[c.hard_linked] + ".tmp");
            const std::string damaged = k.files[c.damaged] + ".tmp";
            fs::resize_file(damaged, fs::file_size(damaged) - 1);
            if (linked) move_behind_links(k.files);
            snapshot before = take(k.files);
            // A load makes a missing file empty.
            for (auto& [file, c] : before)
                if (!c) c = bytes{};

            testing::internal::CaptureStderr();
            load_game("fault");
            const std::vector<std::string> said = lines_of(testing::internal::GetCapturedStderr());
            ASSERT_EQ(said.size(), 1u) << testing::PrintToString(said);
            EXPECT_NE(said[0].find("dropped the unfinished save ./data/game.fault.dat.commit: "), std::string::npos)
                << said[0];
            EXPECT_TRUE(said[0].ends_with(c.says)) << said[0];
            EXPECT_TRUE(take(k.files) == before) << "the files stay as they are";
            EXPECT_EQ(leftovers("data", k.files), std::vector<std::string>{});
            if (linked) {
                EXPECT_EQ(leftovers("own", k.files), std::vector<std::string>{});
                EXPECT_TRUE(fs::is_symlink(k.files[0]));
            }
        }
}

}  // namespace
}  // namespace wyrmhold
