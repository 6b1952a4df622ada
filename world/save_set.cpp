#include "world/save_set.h"

#include "base/input.h"
#include "base/rand.h"
#include "platform/platform.h"
#include "world/random_bits.h"
#include "world/records.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <utility>

namespace wyrmhold {

namespace {

constexpr size_t filename_size = 100;
constexpr const char* unit_file_format = ".\\data\\game.%s.dat.unit";
constexpr const char* structure_file_format = ".\\data\\game.%s.dat.structure";
constexpr const char* descriptor_file_format = ".\\data\\game.%s.dat.descriptor";
// Present while a saved set is being put in place (see save_set.h).
constexpr const char* marker_file_format = ".\\data\\game.%s.dat.commit";
// Locked by every operation on the set, never removed.
constexpr const char* lock_file_format = ".\\data\\game.%s.dat.lock";

constexpr uint16_t file_mark_party = 5;
constexpr uint16_t file_mark_older = 4;
constexpr uint32_t rnd_position_span = 2000000000;

static_assert(unit_file_bytes == 8000 * sizeof(unit) + 400);
static_assert(unit_file_bytes <= unit_count * sizeof(unit));
static_assert(old_unit_file_bytes == unit_count * sizeof(unit_old));
static_assert(structure_file_bytes == structure_count * sizeof(structure));
static_assert(descriptor_file_bytes == descriptor_count_max * sizeof(descriptor));
// The longest name, in the longest path, with its terminator.
static_assert(std::char_traits<char>::length(".\\data\\game..dat.descriptor") + game_name_max + 1 == filename_size);
static_assert(std::char_traits<char>::length(marker_file_format) <= std::char_traits<char>::length(descriptor_file_format));
static_assert(std::char_traits<char>::length(lock_file_format) <= std::char_traits<char>::length(descriptor_file_format));

// The name goes into a path: refuse anything that could leave data/ or overflow filename.
bool game_name_usable(const char* name, const char* operation)
{
    const char* why = nullptr;
    if (name == nullptr) {
        why = "no name given";
    } else {
        size_t length = 0;
        while (length <= static_cast<size_t>(game_name_max) && name[length] != '\0') ++length;
        if (length == 0)
            why = "the name is empty";
        else if (length > static_cast<size_t>(game_name_max))
            why = "the name is longer than 72 characters";
        else if (std::strpbrk(name, "/\\:") != nullptr)
            why = "the name holds a path character ('/', '\\' or ':')";
        else if (std::strstr(name, "..") != nullptr)
            why = "the name holds \"..\"";
    }
    if (why == nullptr) return true;
    std::fprintf(stderr, "zintrax: %s refused the game name: %s\n", operation, why);
    return false;
}

// One read into the start of a table from a file of the set, which it then closes;
// nothing where there is no file to read.
void read_into(file_handle file, void* table, uint32_t bytes)
{
    if (file == invalid_file) return;
    pump_message();
    uint32_t writelength = 0;
    os_read_file(file, table, bytes, &writelength);
    pump_message();
    os_close_file(file);
}

// One write from the start of a table into the file's replacement.
bool write_from(file_replacement* out, const char* path, const void* table, uint32_t bytes, bool in_set)
{
    if (!os_begin_replacement(out, path, in_set)) return false;
    pump_message();
    bool written = os_write_replacement(out, table, bytes);
    pump_message();
    return written;
}

void format_path(char (&filename)[filename_size], const char* format, const char* name)
{
    std::snprintf(filename, sizeof filename, format, name);
}

bool marks_accepted(const unit& first)
{
    return first.file_mark == file_mark_party || first.layout_version == layout_current ||
           first.file_mark == file_mark_older || first.layout_version == layout_old;
}

// The three paths of a set, the marker that says its temporaries are whole, and its lock.
struct save_set_paths {
    char unit[filename_size], structure[filename_size], descriptor[filename_size], marker[filename_size],
        lock[filename_size];
    const char* files[3] = {unit, structure, descriptor};

    save_set_paths(const save_set_paths&) = delete;
    save_set_paths& operator=(const save_set_paths&) = delete;
    explicit save_set_paths(const char* name)
    {
        format_path(unit, unit_file_format, name);
        format_path(structure, structure_file_format, name);
        format_path(descriptor, descriptor_file_format, name);
        format_path(marker, marker_file_format, name);
        format_path(lock, lock_file_format, name);
    }
};

// The files of a set an operation reads: bit i for file i.
constexpr uint32_t reads_nothing = 0, reads_unit_file = 1, reads_whole_set = 7;

// Holds the set's lock from recovery to the end of the operation, and the files it
// reads, opened by the recovery once the set is whole.
class open_set {
public:
    open_set(const char* name, set_use use, uint32_t reads) : paths_(name)
    {
        lock_.fd = -1;
        std::fill(std::begin(from_.file), std::end(from_.file), invalid_file);
        if (os_lock_set(&lock_, paths_.lock, paths_.unit, use == set_use::write))
            state_ = os_recover_set(paths_.files, 3, paths_.marker, &lock_, &from_, use, reads);
    }
    ~open_set()
    {
        os_close_sources(&from_);
        os_unlock_set(&lock_);
    }
    open_set(const open_set&) = delete;
    open_set& operator=(const open_set&) = delete;

    // The files are the set: they may be read and replaced.
    bool whole() const { return state_ == set_state::whole; }
    // File i to be read, the caller's to close from now on; invalid_file where there is nothing to read.
    file_handle take(int32_t file) { return std::exchange(from_.file[file], invalid_file); }
    const save_set_paths& paths() const { return paths_; }

private:
    save_set_paths paths_;
    set_lock lock_;
    set_sources from_;
    set_state state_ = set_state::unknown;
};

struct field_run {
    size_t old_at, new_at, length;
};

// Where each old field lives in the current record.
constexpr field_run conversion_runs[] = {
    {offsetof(unit_old, in_use), offsetof(unit, in_use), 1},
    {offsetof(unit_old, carried_8), offsetof(unit, carried_8), 14},      // carried, x, y, layer
    {offsetof(unit_old, graphic), offsetof(unit, graphic), 5},          // graphic, present, in_dungeon
    {offsetof(unit_old, carried_28), offsetof(unit, carried_78), 29},    // to carried_106
    {offsetof(unit_old, carried_60), offsetof(unit, carried_108), 11},   // and carried_116
    {offsetof(unit_old, gauge1_max), offsetof(unit, gauge1_max), 8},    // the first two bars
    {offsetof(unit_old, carried_80), offsetof(unit, carried_132), 4},
    {offsetof(unit_old, attributes), offsetof(unit, attributes), 6},
    {offsetof(unit_old, carried_92), offsetof(unit, carried_144), 34},   // and carried_156
    {offsetof(unit_old, carried_128), offsetof(unit, carried_180), 62},  // speed, carried_192
    {offsetof(unit_old, carried_192), offsetof(unit, carried_244), 20},
    {offsetof(unit_old, member_byte), offsetof(unit, member_byte), 1},
    {offsetof(unit_old, carried_226), offsetof(unit, carried_282), 1},
    {offsetof(unit_old, carried_228), offsetof(unit, carried_284), 6},
};
static_assert(std::size(conversion_runs) == 14);
static_assert(offsetof(unit_old, carried_56) + 1 == offsetof(unit_old, carried_28) + 29);
static_assert(offsetof(unit, carried_106) + 1 == offsetof(unit, carried_78) + 29);
static_assert(offsetof(unit_old, carried_140) + sizeof(unit_old::carried_140) == offsetof(unit_old, carried_128) + 62);
static_assert(offsetof(unit, carried_192) + sizeof(unit::carried_192) == offsetof(unit, carried_180) + 62);

}  // namespace

bool save_game(const char* name)
{
    if (!game_name_usable(name, "save_game")) return false;
    units[0].layout_version = layout_current;
    const open_set set(name, set_use::write, reads_nothing);
    if (!set.whole()) return false;
    const save_set_paths& p = set.paths();

    file_replacement files[3];
    if (!write_from(&files[0], p.unit, units, unit_file_bytes, true)) return false;
    if (!write_from(&files[1], p.structure, structures, structure_file_bytes, true)) {
        os_abandon_replacement(&files[0]);
        return false;
    }
    if (!write_from(&files[2], p.descriptor, descriptors, descriptor_file_bytes, true)) {
        os_abandon_replacement(&files[0]);
        os_abandon_replacement(&files[1]);
        return false;
    }
    return os_commit_replacement_set(files, 3, old_tail::kept, p.marker);
}

void load_game(const char* name)
{
    if (!game_name_usable(name, "load_game")) return;
    {
        // A set that cannot be read whole is not read: the tables stay as they are.
        open_set set(name, set_use::read, reads_whole_set);
        read_into(set.take(0), units, unit_file_bytes);
        // The load goes on either way; the stop flag is the only report.
        if (!marks_accepted(units[0])) quit_requested = 1;
        read_into(set.take(1), structures, structure_file_bytes);
        read_into(set.take(2), descriptors, descriptor_file_bytes);
    }
    srand(static_cast<uint32_t>(std::time(nullptr)));
    rnd_position = static_cast<uint32_t>(std::time(nullptr)) % rnd_position_span;
}

uint16_t peek_unit_file(const char* name)
{
    if (game_name_usable(name, "peek_unit_file")) {
        open_set set(name, set_use::read, reads_unit_file);
        read_into(set.take(0), units_old, old_unit_file_bytes);
    }
    return units_old[0].layout_version;
}

bool upgrade_unit_file(const char* name)
{
    if (!game_name_usable(name, "upgrade_unit_file")) return false;
    open_set set(name, set_use::write, reads_unit_file);
    if (!set.whole()) return false;
    read_into(set.take(0), units_old, old_unit_file_bytes);
    if (units_old[0].layout_version != layout_old) return true;

    convert_unit_records();
    units[0].layout_version = layout_current;
    file_replacement out;
    // The old file stays whole until the converted one is.
    return write_from(&out, set.paths().unit, units, unit_file_bytes, false) &&
           os_commit_replacement(&out, old_tail::kept);
}

void convert_unit_records()
{
    for (int32_t r = 0; r < unit_count; ++r) {
        const auto* from = reinterpret_cast<const uint8_t*>(&units_old[r]);
        auto* to = reinterpret_cast<uint8_t*>(&units[r]);
        for (const field_run& run : conversion_runs) std::memcpy(to + run.new_at, from + run.old_at, run.length);
    }
}

}  // namespace wyrmhold
