// The save set of a named game (unit, structure and descriptor files, each
// the raw image of the start of its table) and the conversion of old unit files.
//
// A game name becomes part of a file path, so a name that is null, empty,
// longer than 72 characters, or holds '/', '\', ':' or ".." is refused:
// the operation then touches no file and no table, and says so on stderr.
//
// A save never writes over the old files: the three new files are made whole
// beside them, then ".\data\game.<name>.dat.commit", naming the size and digest
// of each, marks the set as saved while they are renamed into place. Every
// operation on a name holds the lock ".\data\game.<name>.dat.lock" (shared to
// read, exclusive to write), and first completes a marked set that a kill
// interrupted, or drops an unmarked one or one whose files are not what its marker
// names, so a set is always all old or all new. A save that fails before its
// marker is on disk leaves the old set and returns false; once the marker is on
// disk it returns true, and a file it could not put in place is put there by the
// next operation. A marked set that cannot be put in place (read-only media, a file
// that may not be replaced) is read from where its files lie. A load reads the whole
// set or nothing of it: a file it cannot read, a symbolic link another user made,
// or two names of the set that are one file stop it with one line on stderr. Such a
// link, or names that lead to one file, stop a save or upgrade before anything changes.
#pragma once

#include <cstdint>

namespace wyrmhold {

inline constexpr int32_t game_name_max = 72;            // the descriptor path then fills 99 characters
inline constexpr uint32_t unit_file_bytes = 3648400;    // records 0-7999 and 400 bytes of record 8000
inline constexpr uint32_t old_unit_file_bytes = 3360000;
inline constexpr uint32_t structure_file_bytes = 10800;
inline constexpr uint32_t descriptor_file_bytes = 40000;

inline constexpr uint16_t layout_current = 3;   // layout_version of the 456-byte records
inline constexpr uint16_t layout_old = 2;       // layout_version of the 400-byte records

// Sets layout_version of unit record 0 to 3 and writes the three files; an older,
// longer file keeps its tail. False when the set was not saved: the old one stays.
bool save_game(const char* name);
// Reads the three files as far as each reaches; an unusable unit record 0 sets
// quit_requested. Reseeds rand and the random-bit stream from the clock.
void load_game(const char* name);
// Reads the unit file as old records into units_old; returns record 0's layout mark.
uint16_t peek_unit_file(const char* name);
// Rewrites an old unit file (mark 2) in the current layout; any other file stays as it is.
// False when the converted file could not be written (the old one is then untouched).
bool upgrade_unit_file(const char* name);
// Copies the fields of every units_old record into the units record of the same index.
void convert_unit_records();

}  // namespace wyrmhold
