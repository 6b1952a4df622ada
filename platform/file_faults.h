// Test controls of the file layer: make the n-th write, flush, link or rename
// fail, come up short or kill the process, and see how the files were opened.
// Every backend has them; nothing in the program arms them.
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

// Clears the plans, the counts, the disk-full state and the open record.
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

}  // namespace wyrmhold
