// Test controls of the file layer: make the n-th write, flush, link or rename
// fail, come up short or kill the process, refuse creating opens of existing
// files, files without a name or any new file, shorten the set lock's wait, see
// how the files were opened, and record every operation on files and folders for
// a power-cut replay. Every backend has them; nothing in the program arms them.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace wyrmhold {

enum class file_step : uint8_t { write, flush, link, rename };
inline constexpr int32_t file_step_count = 4;

enum class file_fault : uint8_t {
    none,
    fail,        // the call fails with the given error
    partial,     // a write moves half its bytes (at least one); later writes go on
    disk_full,   // a write moves half its bytes; it and every later write then fail with ENOSPC
    kill,        // SIGKILL: a write after moving half its bytes, any other step before its call
};

struct file_open_record {
    std::string path;   // native path
    bool writes;        // write access was asked
};

// One operation on files or folders, as it succeeded. Paths are native and as used.
enum class file_op_kind : uint8_t {
    open,        // path opened as fd; created: the name was made by this open
    write,       // data written to fd at offset
    flush,       // fd flushed: a file's data, or a folder's names
    close,       // fd closed
    link,        // a new name `to` for the file at path
    rename,      // path moved to `to`, over what was there
    remove,      // the name path removed
    committed,   // a replacement of path (a set: its marker) returned success
    access,      // the mode, owner or group of the file open as fd changed
    named,       // the file open as fd, made without a name, took the name `to`
};

struct file_op {
    file_op_kind kind = file_op_kind::open;
    int32_t fd = -1;
    bool created = false;
    bool folder = false;       // open: path is a folder
    uint64_t offset = 0;
    std::vector<uint8_t> data = {};
    std::string path = {}, to = {};
};

// Clears the plans, the counts, the disk-full state, the refusals, the lock wait and the records.
void file_faults_reset();
// The nth call of the step (counted from 1 since the reset) gets the fault. Up to
// four calls a step may be armed; arming a call again replaces its fault.
void file_faults_arm(file_step step, int32_t nth, file_fault fault, int error = EIO);
// Calls of the step since the reset.
int32_t file_faults_count(file_step step);
// Calls of the step up to the first fault (its own call included); all calls when none came.
int32_t file_faults_count_at_fault(file_step step);
// From now on every open is recorded (until the reset).
void file_faults_record_opens();
const std::vector<file_open_record>& file_faults_opens();
// From now on an open that may create refuses an existing file with the error, as
// some systems do (fs.protected_regular, some network file systems).
void file_faults_refuse_creating_opens(int error);
// From now on a file without a name (O_TMPFILE) cannot be made, as on file systems that have none.
void file_faults_refuse_unnamed_files();
// From now on no new file can be made, with or without a name: every such open fails
// with the error (ENOSPC, EDQUOT, EIO).
void file_faults_refuse_new_files(int error);
// The set lock's wait, in milliseconds, in place of set_lock_wait_ms.
void file_faults_set_lock_wait(int32_t milliseconds);
// From now on every operation on files and folders is recorded (until the reset).
void file_faults_record_ops();
const std::vector<file_op>& file_faults_ops();

}  // namespace wyrmhold
