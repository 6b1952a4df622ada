// The file layer's own steps, shared by its plain files and replacements
// (files.cpp) and its save sets (file_sets.cpp). Every call that touches a file or
// folder goes through a step, where the test hook counts, fails or records it.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace wyrmhold::file_steps {

// '\' separators become '/'.
std::string native_path(const char* path);

ssize_t step_write(int fd, const void* data, size_t count);
int step_fsync(int fd);
int step_link(const char* from, const char* to);
int step_rename(const char* from, const char* to);
int step_open(const char* path, int flags, mode_t mode);
int step_close(int fd);
int step_unlink(const char* path);
int step_fchmod(int fd, mode_t mode);
int step_fchown(int fd, uid_t owner, gid_t group);
// Gives the file open as fd, made without a name, the name path.
int step_name_unnamed(int fd, const char* path);
// Records that a replacement of path (a set: its marker) now counts as written.
void note_committed(const char* path);
// Records an open for the test hook (the native path; whether it asks to write).
void note_open(const std::string& path, bool writes);
// How long a set lock waits (the hook may shorten it).
int32_t lock_wait_ms();

bool exists(const char* path);
void remove_quietly(const char* path);
// Removes what a kill left at path; false (errno set) when something there will not go.
bool cleared(const char* path);
// Errors of an open that may create where no file may be created.
bool creation_refused(int error);
bool write_all(int fd, const void* data, uint64_t count);

const char* program_name();
// "could not write <target>: <step>: <reason>"
void report(const char* target, const char* step, const char* reason);
void report(const char* target, const char* step, int error);
// Reports the step, removes the temporary; the replacement is dead from then on.
bool fail(file_replacement* r, const char* step, const char* reason);
bool fail(file_replacement* r, const char* step, int error);

std::string folder_of(const char* path);
// Makes the folder's names durable: 0, or the error.
int flush_folder_names(const std::string& folder);
// Where a name leads, its symbolic links followed where this user or the owner of
// the folder each lies in made it; why is left empty, or says what was not followed.
std::string follow_links(const std::string& name, std::string* why);
// The replacement's paths: as given, the target (links followed), its temporary and
// backup. False where the target may not be written: why says so, or is empty where
// the path is too long.
bool set_paths(file_replacement* r, const char* path, std::string* why);
// Gives a new file the mode, owner and group of the file it replaces, where they may be set.
void take_old_attributes(int fd, const char* old_file);
// Carries the old tail over when kept, flushes and closes the temporary.
bool finish(file_replacement* r, old_tail tail);
void abandon_all(file_replacement* set, int32_t count);

void digest_start(content_digest* d);
void digest_add(content_digest* d, const void* data, uint64_t count);
uint64_t digest_value(const content_digest& d);

}  // namespace wyrmhold::file_steps
