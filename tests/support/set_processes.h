// Processes on one save set: tables that tell one whole generation from a mix,
// children that save or load a set again and again, children of other users, the
// owner, group and mode of the files they share, every operation on the set with
// the line it says when refused, and the state of a folder.
#pragma once

#include "tests/support/file_writers.h"
#include "tests/support/test_support.h"
#include "world/records.h"
#include "world/save_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace wyrmhold::test {

// The group the set's users share, and the set "shared" they work on.
inline constexpr gid_t shared_gid = 3000;
inline const std::string shared_lock = "data/game.shared.dat.lock";
inline const std::vector<std::string> shared_files = {"data/game.shared.dat.unit", "data/game.shared.dat.structure",
                                                      "data/game.shared.dat.descriptor"};

// Every word of a generation's tables follows from the generation, which word 1 of
// each table holds, so a load can tell one whole generation from a mix.
inline uint32_t generation_word(uint32_t gen, uint32_t table, uint32_t k)
{
    return k == 1 ? gen : (gen * 2654435761u) ^ (k * 40503u + table * 977u);
}

struct table_span {
    void* table;
    uint32_t bytes;
};

inline std::vector<table_span> set_tables()
{
    return {{units, unit_file_bytes}, {structures, structure_file_bytes}, {descriptors, descriptor_file_bytes}};
}

inline void make_generation(uint32_t gen)
{
    uint32_t t = 0;
    for (const table_span& s : set_tables()) {
        auto* words = static_cast<uint32_t*>(s.table);
        for (uint32_t k = 0; k < s.bytes / 4; ++k) words[k] = generation_word(gen, t, k);
        ++t;
    }
    units[0].file_mark = 5;
}

// The generation the tables hold, or -1 when they hold no single one.
inline int64_t loaded_generation()
{
    const uint32_t gen = static_cast<const uint32_t*>(static_cast<void*>(units))[1];
    uint32_t t = 0;
    for (const table_span& s : set_tables()) {
        const auto* words = static_cast<const uint32_t*>(s.table);
        // Word 0 of the units holds the marks a save sets.
        for (uint32_t k = t == 0 ? 1 : 0; k < s.bytes / 4; ++k)
            if (words[k] != generation_word(gen, t, k)) return -1;
        ++t;
    }
    return gen;
}

// A user a child becomes (the test runs as root), with the umask it works under.
struct identity {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups = {};
    mode_t umask = 022;
};

// Becomes the user: false when the system refuses.
inline bool become(const identity& who)
{
    ::umask(who.umask);
    return ::setgroups(who.groups.size(), who.groups.data()) == 0 && ::setgid(who.gid) == 0 &&
           ::setuid(who.uid) == 0;
}

// Runs body in a child of the given user; 125 when the child cannot become it.
inline int run_as(const identity& who, const std::function<int()>& body)
{
    return run_in_child([&] { return become(who) ? body() : 125; });
}

// A file's owner, group and mode bits.
struct file_access {
    uid_t uid;
    gid_t gid;
    mode_t mode;
    bool operator==(const file_access&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const file_access& a)
{
    return out << a.uid << ':' << a.gid << " mode " << std::oct << a.mode << std::dec;
}

inline file_access access_of(const std::string& path)
{
    struct stat st = {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

// The owner first: a change of owner clears the set-user-ID and set-group-ID bits.
inline void give(const std::string& path, const file_access& a)
{
    ASSERT_EQ(::chown(path.c_str(), a.uid, a.gid), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), a.mode), 0) << path;
    ASSERT_EQ(access_of(path), a) << path;
}

inline void pause_a_little(std::mt19937& gen)
{
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 1500)(gen));
}

// What a child on the set "shared" does, and as whom (the test's own user when none).
struct set_child {
    const identity* as = nullptr;
    std::string said;   // the file its stderr goes to
};

inline int start_set_child(const set_child& c, std::function<int()> body)
{
    return start_child([c, body] {
        if (std::freopen(c.said.c_str(), "w", stderr) == nullptr) return 99;
        if (c.as != nullptr && !become(*c.as)) return 125;
        return body();
    });
}

// A child that saves generations first .. first + count - 1 in turn; its status is
// the number of saves that failed.
inline int start_saver(uint32_t first, int32_t count, const set_child& c)
{
    return start_set_child(c, [first, count] {
        std::mt19937 gen(first);
        int failed = 0;
        for (int32_t i = 0; i < count; ++i) {
            make_generation(first + static_cast<uint32_t>(i));
            if (!save_game("shared")) ++failed;
            pause_a_little(gen);
        }
        return std::min(failed, 98);
    });
}

// A child that loads the set again and again; its status is the number of loads
// that found no single generation. A load that reads nothing leaves the whole
// generation the tables held.
inline int start_loader(int32_t count, const set_child& c)
{
    return start_set_child(c, [count] {
        std::mt19937 gen(static_cast<uint32_t>(count));
        int mixed = 0;
        for (int32_t i = 0; i < count; ++i) {
            load_game("shared");
            if (loaded_generation() < 0) ++mixed;
            pause_a_little(gen);
        }
        return std::min(mixed, 98);
    });
}

inline std::vector<std::string> lines_in(const std::string& path)
{
    const bytes b = read_file(path);
    return lines_of(std::string(b.begin(), b.end()));
}

// What a child of the user said on stderr, one line each, and its status.
struct child_said {
    int status;
    std::vector<std::string> lines;
};
inline child_said run_saying(const identity* as, std::function<int()> body)
{
    const std::string said = "said.txt";
    const int status = wait_child(start_set_child({as, said}, std::move(body)));
    child_said out = {status, lines_in(said)};
    std::filesystem::remove(said);
    return out;
}

// A load of "shared" that reads nothing leaves the whole generation the tables held.
inline bool load_reads_nothing()
{
    make_generation(9);
    load_game("shared");
    return loaded_generation() == 9;
}

// Each operation on the set "shared", true where it was refused and left the
// tables alone, and the end of the line a refusal says.
struct set_operation {
    const char* what;
    std::function<bool()> refused;
    const char* says;
};
inline const std::vector<set_operation>& set_operations()
{
    static const std::vector<set_operation> operations = {
        {"load", load_reads_nothing, "; nothing read"},
        {"peek",
         [] {
             fill(units_old, old_unit_file_bytes, 9);
             peek_unit_file("shared");
             return std::memcmp(units_old, patterned(old_unit_file_bytes, 9).data(), old_unit_file_bytes) == 0;
         },
         "; nothing read"},
        {"save",
         [] {
             make_generation(3);
             return !save_game("shared");
         },
         "; not written"},
        {"upgrade", [] { return !upgrade_unit_file("shared"); }, "; not written"},
    };
    return operations;
}

// Every name in the folder with its content (a link: where it leads) and access.
struct folder_entry {
    std::string content;
    file_access a;
    bool operator==(const folder_entry&) const = default;
};
inline std::map<std::string, folder_entry> folder_state(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::map<std::string, folder_entry> state;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string p = e.path().string();
        const bytes b = e.is_symlink() || !e.is_regular_file() ? bytes{} : read_file(p);
        struct stat st = {};
        ::lstat(p.c_str(), &st);
        state[p] = {e.is_symlink() ? fs::read_symlink(p).string() : std::string(b.begin(), b.end()),
                    {st.st_uid, st.st_gid, st.st_mode & 07777}};
    }
    return state;
}

}  // namespace wyrmhold::test
