// What the file-writing tests share: snapshots of files, what a writer left beside
// them, every writer with its old and new files, and the save set "fault" with an
// old set on disk, a new one in the tables and a judge of which one a load finds.
#pragma once

#include "base/view.h"
#include "platform/file_faults.h"
#include "race/track.h"
#include "render/bitmap.h"
#include "render/bmp_file.h"
#include "render/graphics_store.h"
#include "render/screen.h"
#include "tests/support/test_support.h"
#include "tools/circuits.h"
#include "world/records.h"
#include "world/save_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace wyrmhold::test {

using bytes = std::vector<uint8_t>;
// A file's content, or nothing when it is not there.
using content = std::optional<bytes>;
using snapshot = std::map<std::string, content>;

inline bytes patterned(size_t n, uint32_t seed)
{
    bytes b(n);
    uint32_t v = seed * 2654435761u + 1;
    for (size_t k = 0; k < n; ++k) {
        v = v * 1103515245u + 12345u;
        b[k] = static_cast<uint8_t>(v >> 16);
    }
    return b;
}

inline void fill(void* p, size_t n, uint32_t seed)
{
    bytes b = patterned(n, seed);
    std::memcpy(p, b.data(), n);
}

inline bytes bytes_of(const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return bytes(b, b + n);
}

inline content read_if_there(const std::filesystem::path& p)
{
    if (!std::filesystem::exists(p)) return std::nullopt;
    return read_file(p);
}

inline snapshot take(const std::vector<std::string>& files)
{
    snapshot s;
    for (const std::string& f : files) s[f] = read_if_there(f);
    return s;
}

inline void put(const snapshot& s)
{
    for (const auto& [file, c] : s) {
        std::filesystem::remove(file);
        if (c) write_file(file, *c);
    }
}

// Names in the folder beside the writer's own files: what a failure or kill left.
// A set's lock file stays for good.
inline std::vector<std::string> leftovers(const std::filesystem::path& folder, const std::vector<std::string>& files)
{
    std::set<std::string> own;
    for (const std::string& f : files) own.insert(std::filesystem::path(f).filename().string());
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (!own.count(name) && !name.ends_with(".dat.lock")) left.push_back(name);
    }
    std::sort(left.begin(), left.end());
    return left;
}

inline std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// How many calls of each step one run of the work makes.
struct step_counts {
    int32_t of[file_step_count] = {};
    int32_t operator[](file_step s) const { return of[static_cast<int>(s)]; }
};

inline step_counts count_steps(const std::function<bool()>& work)
{
    file_faults_reset();
    EXPECT_TRUE(work());
    step_counts c;
    for (int32_t s = 0; s < file_step_count; ++s) c.of[s] = file_faults_count(static_cast<file_step>(s));
    file_faults_reset();
    return c;
}

// A child that holds the set's lock (shared or exclusive) until it is let go, or
// for the given time.
class lock_holder {
public:
    lock_holder(const char* path, int how, useconds_t hold_us = 0)
    {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(release_), 0);
        child_ = start_child([&] {
            int fd = ::open(path, O_RDWR | O_CREAT, 0644);
            if (fd < 0 || ::flock(fd, how) != 0 || ::write(ready[1], "x", 1) != 1) return 1;
            if (hold_us > 0) return ::usleep(hold_us);
            char c;
            return ::read(release_[0], &c, 1) == 1 ? 0 : 2;
        });
        ::close(ready[1]);
        char c;
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
    }
    ~lock_holder()
    {
        EXPECT_EQ(::write(release_[1], "x", 1), 1);
        EXPECT_EQ(wait_child(child_), 0);
        ::close(release_[0]);
        ::close(release_[1]);
    }
    lock_holder(const lock_holder&) = delete;
    lock_holder& operator=(const lock_holder&) = delete;

private:
    int child_ = -1;
    int release_[2] = {-1, -1};
};

// ---------------------------------------------------------------- the set "fault"

inline constexpr uint32_t old_unit_bytes = 3700000;   // longer than a saved unit file: its tail stays

inline const std::vector<std::string>& fault_set_files()
{
    static const std::vector<std::string> files = {"data/game.fault.dat.unit", "data/game.fault.dat.structure",
                                                   "data/game.fault.dat.descriptor"};
    return files;
}

// The old set on disk: a long unit file, a short structure file, no descriptor file.
inline void make_old_fault_set()
{
    write_file(fault_set_files()[0], patterned(old_unit_bytes, 1));
    write_file(fault_set_files()[1], patterned(5000, 2));
    std::filesystem::remove(fault_set_files()[2]);
}

// The new set in the tables.
inline void make_new_fault_set()
{
    fill(units, unit_file_bytes, 11);
    fill(structures, structure_file_bytes, 12);
    fill(descriptors, descriptor_file_bytes, 13);
}

struct fault_case {
    file_step step;
    int32_t nth;
    file_fault fault;
    int error;
};

// A writer, the files it replaces (relative to the working directory) and how its
// old files look. An atomic writer keeps all old files when any step fails before
// its point of no return; the others keep the old content of each file that is
// named as failed.
struct writer {
    const char* what;
    std::vector<std::string> files;
    std::string folder;
    bool atomic;
    std::function<void()> make_old;
    std::function<void()> make_new;   // the tables or buffers the writer writes from
    std::function<bool()> run;
    std::vector<fault_case> only = {};   // these cases instead of every step in turn
    std::function<void()> settle = {};   // an atomic writer: what completes a saved set (the next load)
};

inline writer save_set_writer()
{
    return {"save_game",
            fault_set_files(),
            "data",
            true,
            make_old_fault_set,
            make_new_fault_set,
            [] { return save_game("fault"); },
            {},
            [] { load_game("fault"); }};
}

inline writer upgrade_writer()
{
    return {"upgrade_unit_file",
            {"data/game.old.dat.unit"},
            "data",
            false,
            [] {
                bytes old = patterned(old_unit_file_bytes, 3);
                old[0] = 2;
                old[1] = 0;
                write_file("data/game.old.dat.unit", old);
            },
            [] { fill(units, unit_count * sizeof(unit), 14); },
            [] { return upgrade_unit_file("old"); }};
}

inline writer race_map_writer()
{
    return {"save_race_map",
            {"data/race2.map"},
            "data",
            false,
            [] { write_file("data/race2.map", patterned(70000, 4)); },
            [] { std::memset(track_map, 0, 4096); },
            [] { return save_race_map(".\\data\\race2.map"); }};
}

inline writer graphics_store_writer()
{
    return {"save_graphics_dat",
            {"data/graphics.dat"},
            "data",
            false,
            [] { write_file("data/graphics.dat", patterned(20000, 5)); },
            [] {
                bitmap& b = bitmaps[5];
                delete[] b.pixels;
                b.pixels = new uint8_t[768];
                b.width = b.height = 16;
                b.bpp = 3;
                fill(b.pixels, 768, 6);
            },
            [] { return save_graphics_dat(); }};
}

// Writes into the working directory itself.
inline writer screenshot_writer()
{
    return {"save_screen_bmp",
            {"shot.bmp"},
            ".",
            false,
            [] { write_file("shot.bmp", patterned(300000, 7)); },
            [] { fill(framebuffer, framebuffer_bytes, 8); },
            [] { return save_screen_bmp("shot.bmp"); }};
}

inline writer data_maker_writer(std::vector<fault_case> only = {})
{
    return {"make_shipped_data",
            {"data/race1.map", "data/race2.map", "data/graphics.dat"},
            "data",
            false,
            [] {
                write_file("data/race1.map", patterned(1000, 9));
                write_file("data/race2.map", patterned(2000, 10));
                write_file("data/graphics.dat", patterned(3000, 11));
            },
            [] {},
            [] { return make_shipped_data(); },
            std::move(only)};
}

// What the writers' make_new and the data maker leave in the program's buffers, put back.
inline void clear_writer_buffers()
{
    for (int32_t id : {5, 30, 250}) {
        bitmap& b = bitmaps[id];
        delete[] b.pixels;
        b.pixels = nullptr;
        b.width = b.height = b.bpp = 0;
    }
    std::memset(track_map, track_off, track_bytes);
}

// The old set on disk, the new one in the tables, and what each looks like once loaded.
struct set_fixture {
    const std::vector<std::string>& files = fault_set_files();
    snapshot old_files, new_files;

    set_fixture()
    {
        make_old_fault_set();
        old_files = take(files);
        make_new_fault_set();
        units[0].layout_version = layout_current;
        new_files = {
            {files[0], bytes_of(units, unit_file_bytes)},
            {files[1], bytes_of(structures, structure_file_bytes)},
            {files[2], bytes_of(descriptors, descriptor_file_bytes)},
        };
        // The old unit file's tail is carried over.
        bytes& unit_file = *new_files[files[0]];
        const bytes& old_unit = *old_files[files[0]];
        unit_file.insert(unit_file.end(), old_unit.begin() + unit_file_bytes, old_unit.end());
        // A load creates the missing old descriptor file empty.
        old_files[files[2]] = bytes{};
    }

    // Loads the set as a player would and says which one it was: "old", "new" or what went wrong.
    std::string judge() const
    {
        fill(units, unit_count * sizeof(unit), 21);
        fill(structures, structure_file_bytes, 22);
        fill(descriptors, descriptor_file_bytes, 23);
        load_game("fault");
        if (!leftovers("data", files).empty()) return "left " + testing::PrintToString(leftovers("data", files));
        const snapshot now = take(files);
        const char* which = now == old_files ? "old" : now == new_files ? "new" : nullptr;
        if (which == nullptr) return "a mix of old and new files";
        if (!loaded_as(units, *now.at(files[0]), unit_file_bytes, 21) ||
            !loaded_as(structures, *now.at(files[1]), structure_file_bytes, 22) ||
            !loaded_as(descriptors, *now.at(files[2]), descriptor_file_bytes, 23))
            return std::string(which) + " on disk but not as loaded";
        return which;
    }

    // Loads the set, expects it whole, old or new, and counts which it was.
    void expect_whole(std::map<std::string, int>& outcomes) const
    {
        const std::string outcome = judge();
        EXPECT_TRUE(outcome == "old" || outcome == "new") << outcome;
        ++outcomes[outcome];
    }

    // The table holds the file as far as it reaches, and after that what it held before.
    static bool loaded_as(const void* table, const bytes& file, size_t table_bytes, uint32_t before_seed)
    {
        const size_t read = std::min(file.size(), table_bytes);
        const bytes before = patterned(table_bytes, before_seed);
        const auto* t = static_cast<const uint8_t*>(table);
        return std::equal(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(read), t) &&
               std::equal(before.begin() + static_cast<std::ptrdiff_t>(read), before.end(), t + read);
    }

    // The old set on disk (without its descriptor file) and the new one in the tables.
    void lay_old_set() const
    {
        put(old_files);
        std::filesystem::remove(files[2]);
        make_new_fault_set();
    }

    // How many calls of each step a save over the old set makes.
    step_counts count_save() const
    {
        lay_old_set();
        return count_steps([] { return save_game("fault"); });
    }

    // Starts a child that saves the new set over the old one.
    int start_save(std::function<void()> arm, int ready_pipe = -1) const
    {
        lay_old_set();
        return start_child([arm, ready_pipe] {
            file_faults_reset();
            arm();
            if (ready_pipe >= 0 && ::write(ready_pipe, "x", 1) != 1) return 3;
            return save_game("fault") ? 0 : 1;
        });
    }
};

// A save killed at its nth rename: the marker, the files before it in place, the rest at their temporaries.
inline void interrupt_at_rename(const set_fixture& k, int32_t nth)
{
    ASSERT_EQ(wait_child(k.start_save([nth] { file_faults_arm(file_step::rename, nth, file_fault::kill); })),
              128 + SIGKILL);
    ASSERT_TRUE(std::filesystem::exists("data/game.fault.dat.commit"));
}

// A save killed just before its first rename: the marker and its three whole temporaries.
inline void interrupt_before_the_renames(const set_fixture& k)
{
    interrupt_at_rename(k, 1);
    for (const std::string& f : k.files) ASSERT_TRUE(std::filesystem::exists(f + ".tmp")) << f;
}

}  // namespace wyrmhold::test
