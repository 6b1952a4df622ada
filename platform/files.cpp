// Data files over POSIX. The system names its files with '\' separators;
// they become '/' here. Share modes have no counterpart and are not enforced.
#include "platform/file_faults.h"
#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace wyrmhold {
namespace {

std::string native_path(const char* path)
{
    std::string p = path;
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

// ---------------------------------------------------------------- the test hook

struct planned_fault {
    int32_t nth = 0;
    file_fault fault = file_fault::none;
    int error = 0;
};

// A few plans a step: a second fault may fall on the undoing of the first.
constexpr int32_t plans_per_step = 4;

struct fault_state {
    int32_t calls[file_step_count] = {};
    planned_fault plans[file_step_count][plans_per_step];
    bool fired = false;
    int32_t calls_at_fault[file_step_count] = {};
    bool disk_full = false;
    bool record_opens = false;
    std::vector<file_open_record> opens;
};

fault_state& faults()
{
    static fault_state state;
    return state;
}

// Counts the call and returns the fault planned for it.
const planned_fault* fault_for(file_step step)
{
    fault_state& f = faults();
    const auto k = static_cast<size_t>(step);
    const int32_t call = ++f.calls[k];
    for (const planned_fault& plan : f.plans[k])
        if (plan.nth == call && plan.fault != file_fault::none) {
            if (!f.fired) std::copy(std::begin(f.calls), std::end(f.calls), f.calls_at_fault);
            f.fired = true;
            return &plan;
        }
    return nullptr;
}

[[noreturn]] void die() { ::kill(::getpid(), SIGKILL); std::abort(); }

ssize_t step_write(int fd, const void* data, size_t count)
{
    const planned_fault* plan = fault_for(file_step::write);
    if (faults().disk_full) {
        errno = ENOSPC;
        return -1;
    }
    if (plan == nullptr) return ::write(fd, data, count);
    switch (plan->fault) {
    case file_fault::fail:
        errno = plan->error;
        return -1;
    case file_fault::partial:
        return ::write(fd, data, std::max<size_t>(1, count / 2));
    case file_fault::disk_full:
        faults().disk_full = true;
        if (count / 2 == 0) {
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, data, count / 2);
    case file_fault::kill: {
        ssize_t half = ::write(fd, data, count / 2);
        (void)half;
        die();
    }
    case file_fault::none:
        break;
    }
    return ::write(fd, data, count);
}

// The other steps fail or die before their call.
bool faulted(file_step step)
{
    const planned_fault* plan = fault_for(step);
    if (plan == nullptr) return false;
    if (plan->fault == file_fault::kill) die();
    errno = plan->fault == file_fault::fail ? plan->error : EIO;
    return true;
}

int step_fsync(int fd) { return faulted(file_step::flush) ? -1 : ::fsync(fd); }
int step_link(const char* from, const char* to) { return faulted(file_step::link) ? -1 : ::link(from, to); }
int step_rename(const char* from, const char* to) { return faulted(file_step::rename) ? -1 : ::rename(from, to); }

void note_open(const std::string& path, bool writes)
{
    if (faults().record_opens) faults().opens.push_back({path, writes});
}

// ---------------------------------------------------------------- opening

// Never blocks on a FIFO or device: it opens without waiting, and only a regular file is kept.
int open_regular(const std::string& path, int flags)
{
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    // Where no file may be created the open can still find one that is there.
    if (fd < 0 && (flags & O_CREAT) && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd = ::open(path.c_str(), (flags & ~O_CREAT) | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool write_all(int fd, const void* data, uint64_t count)
{
    auto* p = static_cast<const char*>(data);
    while (count > 0) {
        ssize_t n = step_write(fd, p, static_cast<size_t>(std::min<uint64_t>(count, 1u << 30)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        p += n;
        count -= static_cast<uint64_t>(n);
    }
    return true;
}

// ---------------------------------------------------------------- replacing

const char* program_name() { return program_invocation_short_name; }

void report(const char* target, const char* step, const char* reason)
{
    std::fprintf(stderr, "%s: could not write %s: %s: %s\n", program_name(), target, step, reason);
}

void report(const char* target, const char* step, int error) { report(target, step, std::strerror(error)); }

bool exists(const char* path)
{
    struct stat st;
    return ::lstat(path, &st) == 0;
}

void remove_quietly(const char* path) { ::unlink(path); }

// Reports the step, removes the temporary; the replacement is dead from then on.
bool fail(file_replacement* r, const char* step, const char* reason)
{
    report(r->name, step, reason);
    if (r->fd >= 0) ::close(r->fd);
    r->fd = -1;
    remove_quietly(r->temporary);
    r->failed = true;
    return false;
}

bool fail(file_replacement* r, const char* step, int error) { return fail(r, step, std::strerror(error)); }

std::string folder_of(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return ".";
    if (slash == path) return "/";
    return std::string(path, slash);
}

// Makes the folder's names (renames, new and removed files) durable.
bool flush_folder(const std::string& folder, const char* named)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        report(named, "flush of the folder", errno);
        return false;
    }
    int result = step_fsync(fd);
    int error = errno;
    ::close(fd);
    // A file system that cannot flush folders has nothing more to give.
    if (result != 0 && error != EINVAL) {
        report(named, "flush of the folder", error);
        return false;
    }
    return true;
}

bool set_paths(file_replacement* r, const char* path)
{
    std::string target = native_path(path);
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    if (target.size() + 5 > static_cast<size_t>(replacement_path_size)) return false;
    std::snprintf(r->name, sizeof r->name, "%s", native_path(path).c_str());
    std::snprintf(r->target, sizeof r->target, "%s", target.c_str());
    std::snprintf(r->temporary, sizeof r->temporary, "%s.tmp", target.c_str());
    std::snprintf(r->backup, sizeof r->backup, "%s.old", target.c_str());
    return true;
}

bool carry_tail(file_replacement* r)
{
    int old = open_regular(r->target, O_RDONLY);
    if (old < 0) return errno == ENOENT || fail(r, "reading the old file", errno);
    struct stat st;
    if (::fstat(old, &st) != 0) {
        int error = errno;
        ::close(old);
        return fail(r, "reading the old file", error);
    }
    constexpr size_t chunk = 1 << 20;
    std::unique_ptr<char[]> buffer;
    uint64_t at = r->written;
    while (at < static_cast<uint64_t>(st.st_size)) {
        if (!buffer) buffer.reset(new char[chunk]);
        ssize_t n = ::pread(old, buffer.get(), chunk, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || !write_all(r->fd, buffer.get(), static_cast<uint64_t>(n))) {
            int error = errno;
            ::close(old);
            return fail(r, n <= 0 ? "reading the old file" : "write", n == 0 ? EIO : error);
        }
        at += static_cast<uint64_t>(n);
    }
    ::close(old);
    return true;
}

bool finish(file_replacement* r, old_tail tail)
{
    if (r->failed) return false;
    if (tail == old_tail::kept && !carry_tail(r)) return false;
    if (step_fsync(r->fd) != 0) return fail(r, "flush", errno);
    int fd = r->fd;
    r->fd = -1;
    if (::close(fd) != 0) return fail(r, "flush", errno);
    r->finished = true;
    return true;
}

// Where links do not exist, the old file cannot be kept aside.
bool links_unsupported(int error) { return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == EXDEV; }

// The folders whose names a set changes: its files' (a link may lead elsewhere) and its marker's.
struct folder_list {
    std::vector<std::string> folders;

    void add(const std::string& folder)
    {
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
};

bool flush_folder(const folder_list& list, const char* named)
{
    for (const std::string& folder : list.folders)
        if (!flush_folder(folder, named)) return false;
    return true;
}

// Removes the marker; true when that is on disk, so the temporaries may go too.
bool withdraw_marker(const std::string& marker, const folder_list& folder, const char* named)
{
    remove_quietly(marker.c_str());
    return flush_folder(folder, named);
}

void abandon_all(file_replacement* set, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) os_abandon_replacement(&set[i]);
}

// Puts the finished temporaries in place; see platform.h for the order.
bool install(file_replacement* set, int32_t count, const char* marker_path)
{
    const std::string marker = marker_path ? native_path(marker_path) : std::string();
    folder_list folder;
    for (int32_t i = 0; i < count; ++i) folder.add(folder_of(set[i].target));
    if (marker_path) folder.add(folder_of(marker.c_str()));
    if (marker_path) {
        if (!flush_folder(folder, set[0].name)) {
            abandon_all(set, count);
            return false;
        }
        remove_quietly(marker.c_str());
        int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            report(marker.c_str(), "creating the file", errno);
            abandon_all(set, count);
            return false;
        }
        ::close(fd);
        if (!flush_folder(folder, marker.c_str())) {
            if (withdraw_marker(marker, folder, marker.c_str())) abandon_all(set, count);
            return false;
        }
    }

    bool had_old[replacement_set_max] = {};
    bool backed = true;
    for (int32_t i = 0; i < count; ++i) {
        remove_quietly(set[i].backup);
        had_old[i] = exists(set[i].target);
        if (!had_old[i] || step_link(set[i].target, set[i].backup) == 0) continue;
        int error = errno;
        for (int32_t k = 0; k < i; ++k) remove_quietly(set[k].backup);
        if (links_unsupported(error)) {
            backed = false;
            break;
        }
        report(set[i].name, "keeping the old file", error);
        if (!marker_path || withdraw_marker(marker, folder, marker.c_str())) abandon_all(set, count);
        return false;
    }

    int32_t renamed = 0;
    bool in_place = true;
    for (; renamed < count; ++renamed)
        if (step_rename(set[renamed].temporary, set[renamed].target) != 0) {
            report(set[renamed].name, "rename", errno);
            in_place = false;
            break;
        }
    if (in_place && flush_folder(folder, set[0].name)) {
        if (marker_path) remove_quietly(marker.c_str());
        for (int32_t i = 0; i < count; ++i) remove_quietly(set[i].backup);
        return true;
    }

    if (!backed) {
        // Nothing to put back: the first new file is in place. A set is completed
        // by the next recovery; a single file keeps its new content.
        if (renamed == 0 && (!marker_path || withdraw_marker(marker, folder, marker.c_str()))) abandon_all(set, count);
        return false;
    }
    // Each file put back first gets its temporary again, so that a kill on the way
    // still leaves a marked set whose recovery completes it.
    for (int32_t i = renamed - 1; i >= 0; --i) {
        file_replacement& r = set[i];
        bool back = (!marker_path || step_link(r.target, r.temporary) == 0) &&
                    (had_old[i] ? step_rename(r.backup, r.target) == 0 : ::unlink(r.target) == 0);
        if (!back) {
            report(r.name, "putting the old file back", errno);
            return false;
        }
    }
    if (!flush_folder(folder, set[0].name)) return false;
    if (marker_path && !withdraw_marker(marker, folder, marker.c_str())) return false;
    abandon_all(set, count);
    for (int32_t i = 0; i < count; ++i) remove_quietly(set[i].backup);
    return false;
}

}  // namespace

// ---------------------------------------------------------------- the test hook

void file_faults_reset() { faults() = fault_state{}; }

void file_faults_arm(file_step step, int32_t nth, file_fault fault, int error)
{
    planned_fault* plans = faults().plans[static_cast<size_t>(step)];
    planned_fault* slot = std::find_if(plans, plans + plans_per_step, [nth](const planned_fault& p) {
        return p.nth == nth || p.fault == file_fault::none;
    });
    *(slot == plans + plans_per_step ? plans : slot) = {nth, fault, error};
}

int32_t file_faults_count(file_step step) { return faults().calls[static_cast<size_t>(step)]; }
int32_t file_faults_count_at_fault(file_step step)
{
    const fault_state& f = faults();
    return f.fired ? f.calls_at_fault[static_cast<size_t>(step)] : f.calls[static_cast<size_t>(step)];
}
void file_faults_record_opens() { faults().record_opens = true; }
const std::vector<file_open_record>& file_faults_opens() { return faults().opens; }

// ---------------------------------------------------------------- plain files

file_handle os_open_file(const char* path, uint32_t access, uint32_t /*share*/)
{
    if (path == nullptr) return invalid_file;
    bool reads = access & file_read_data, writes = access & file_write_data;
    const std::string native = native_path(path);
    note_open(native, writes);
    int fd = open_regular(native, O_CREAT | (reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY));
    return fd < 0 ? invalid_file : fd;
}

bool os_read_file(file_handle file, void* buffer, uint32_t count, uint32_t* done)
{
    uint32_t total = 0;
    auto* p = static_cast<char*>(buffer);
    while (total < count) {
        ssize_t n = ::read(static_cast<int>(file), p + total, count - total);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (done) *done = total;
            return n == 0;
        }
        total += static_cast<uint32_t>(n);
    }
    if (done) *done = total;
    return true;
}

bool os_write_file(file_handle file, const void* buffer, uint32_t count, uint32_t* done)
{
    uint32_t total = 0;
    auto* p = static_cast<const char*>(buffer);
    while (total < count) {
        ssize_t n = step_write(static_cast<int>(file), p + total, count - total);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (done) *done = total;
            return false;
        }
        total += static_cast<uint32_t>(n);
    }
    if (done) *done = total;
    return true;
}

bool os_close_file(file_handle file)
{
    return ::close(static_cast<int>(file)) == 0;
}

uint64_t os_file_remaining(file_handle file)
{
    struct stat st;
    if (::fstat(static_cast<int>(file), &st) != 0) return 0;
    off_t at = ::lseek(static_cast<int>(file), 0, SEEK_CUR);
    if (at < 0 || st.st_size < at) return 0;
    return static_cast<uint64_t>(st.st_size - at);
}

std::FILE* os_fopen(const char* path, const char* mode)
{
    if (path == nullptr || mode == nullptr) return nullptr;
    const std::string native = native_path(path);
    const bool reads_only = mode[0] == 'r' && std::strchr(mode, '+') == nullptr;
    note_open(native, !reads_only);
    if (!reads_only) return std::fopen(native.c_str(), mode);
    int fd = open_regular(native, O_RDONLY);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, mode);
    if (f == nullptr) ::close(fd);
    return f;
}

// ---------------------------------------------------------------- replacing files

bool os_begin_replacement(file_replacement* r, const char* path)
{
    r->fd = -1;
    r->failed = false;
    r->finished = false;
    r->written = 0;
    r->name[0] = r->target[0] = r->temporary[0] = r->backup[0] = '\0';
    if (path == nullptr || !set_paths(r, path)) {
        std::snprintf(r->name, sizeof r->name, "%.*s", replacement_path_size - 1, path ? path : "(no name)");
        return fail(r, "open", ENAMETOOLONG);
    }
    note_open(r->target, true);
    struct stat st;
    const bool there = ::stat(r->target, &st) == 0;
    if (there && !S_ISREG(st.st_mode)) return fail(r, "open", "not a regular file");
    // A file that may not be written stays as it is, though its folder could take a new one.
    if (there && ::faccessat(AT_FDCWD, r->target, W_OK, AT_EACCESS) != 0) return fail(r, "open", errno);
    remove_quietly(r->temporary);
    r->fd = ::open(r->temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (r->fd < 0) return fail(r, "creating the temporary", errno);
    if (there) ::fchmod(r->fd, st.st_mode & 07777);
    return true;
}

bool os_write_replacement(file_replacement* r, const void* data, uint64_t count)
{
    if (r->failed || r->fd < 0) return false;
    if (!write_all(r->fd, data, count)) return fail(r, "write", errno);
    r->written += count;
    return true;
}

bool os_commit_replacement(file_replacement* r, old_tail tail)
{
    return os_commit_replacement_set(r, 1, tail, nullptr);
}

void os_abandon_replacement(file_replacement* r)
{
    if (r->fd >= 0) ::close(r->fd);
    r->fd = -1;
    if (r->temporary[0] != '\0') remove_quietly(r->temporary);
    r->failed = true;
}

bool os_commit_replacement_set(file_replacement* set, int32_t count, old_tail tail, const char* marker)
{
    if (count < 1 || count > replacement_set_max) {
        abandon_all(set, count < 0 ? 0 : std::min(count, replacement_set_max));
        return false;
    }
    bool whole = true;
    for (int32_t i = 0; i < count && whole; ++i) whole = finish(&set[i], tail);
    if (!whole) {
        abandon_all(set, count);
        return false;
    }
    return install(set, count, marker);
}

bool os_recover_set(const char* const* paths, int32_t count, const char* marker_path)
{
    const std::string marker = native_path(marker_path);
    const bool marked = exists(marker.c_str());
    std::vector<file_replacement> set(static_cast<size_t>(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i)
        if (!set_paths(&set[i], paths[i])) return true;   // such a set was never written
    if (marked) {
        for (int32_t i = 0; i < count; ++i)
            if (exists(set[i].temporary) && step_rename(set[i].temporary, set[i].target) != 0) {
                report(set[i].name, "completing the interrupted save", errno);
                return false;
            }
        folder_list folder;
        for (const file_replacement& r : set) folder.add(folder_of(r.target));
        folder.add(folder_of(marker.c_str()));
        if (!flush_folder(folder, marker.c_str())) return false;
    }
    // A temporary that is still there names the same file as its target (a put-back
    // cut short) or was never complete.
    for (int32_t i = 0; i < count; ++i) {
        remove_quietly(set[i].temporary);
        remove_quietly(set[i].backup);
    }
    if (marked) remove_quietly(marker.c_str());
    return true;
}

}  // namespace wyrmhold
