// Data files over POSIX, their replacement, and the steps and test hook under both.
// The system names its files with '\' separators; they become '/' here. Share
// modes have no counterpart; a save set's lock (file_sets.cpp) keeps other
// processes out of a set instead.
#include "platform/file_faults.h"
#include "platform/file_steps.h"
#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <climits>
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

using namespace file_steps;

namespace {

// ---------------------------------------------------------------- the test hook

struct planned_fault {
    // Calls count from 1, so 0 matches none. A slot is free while its fault is none.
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
    int refuse_creating = 0;
    bool refuse_unnamed = false;
    int refuse_new = 0;
    int32_t lock_wait_ms = set_lock_wait_ms;
    bool record_ops = false;
    std::vector<file_op> ops;
};

// Made on first use, so a step that runs during static initialisation finds it ready.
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
    // The count goes up before the plans are compared. With a fault armed for the second write,
    // the first write makes the count 1 and passes, the next makes it 2 and gets the plan.
    const int32_t call = ++f.calls[k];
    for (const planned_fault& plan : f.plans[k])
        if (plan.nth == call && plan.fault != file_fault::none) {
            if (!f.fired) std::copy(std::begin(f.calls), std::end(f.calls), f.calls_at_fault);
            f.fired = true;
            return &plan;
        }
    return nullptr;
}

// SIGKILL cannot be caught, so no handler or exit code runs and no stdio buffer is written out, as
// in a real kill. The abort is there for the noreturn promise.
[[noreturn]] void die() { ::kill(::getpid(), SIGKILL); std::abort(); }

void record(file_op op)
{
    if (faults().record_ops) faults().ops.push_back(std::move(op));
}

ssize_t write_recorded(int fd, const void* data, size_t count)
{
    // The write moves the file position, so it has to be asked for first, and just when operations
    // are recorded.
    const off_t at = faults().record_ops ? ::lseek(fd, 0, SEEK_CUR) : 0;
    const ssize_t n = ::write(fd, data, count);
    if (n > 0 && faults().record_ops) {
        const auto* p = static_cast<const uint8_t*>(data);
        // Holds the n bytes that were really written, not the count asked for, so a replay sees
        // short writes as they happened.
        record({.kind = file_op_kind::write, .fd = fd, .offset = static_cast<uint64_t>(at),
                .data = std::vector<uint8_t>(p, p + n)});
    }
    return n;
}

// The other steps fail or die before their call.
bool faulted(file_step step)
{
    const planned_fault* plan = fault_for(step);
    if (plan == nullptr) return false;
    if (plan->fault == file_fault::kill) die();
    // A partial or disk-full fault has a meaning for writes alone; armed on another step it fails
    // with EIO.
    errno = plan->fault == file_fault::fail ? plan->error : EIO;
    return true;
}

// ---------------------------------------------------------------- opening

// Never blocks on a FIFO or device: it opens without waiting, and only a regular file is kept.
int open_regular(const std::string& path, int flags)
{
    int fd = step_open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    // Where no file may be created the open can still find one that is there.
    if (fd < 0 && (flags & O_CREAT) && creation_refused(errno))
        fd = step_open(path.c_str(), (flags & ~O_CREAT) | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        step_close(fd);
        // Set after the close, which may change errno. It is how callers learn that the path is
        // not a regular file.
        errno = EINVAL;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// ---------------------------------------------------------------- replacing

// Clears a replacement's own leftover at path; a failure names the path in the way.
bool clear_way(file_replacement* r, const char* path)
{
    // A file left by a kill is removed without a word. What cannot be unlinked, such as a folder,
    // ends the replacement.
    if (cleared(path)) return true;
    const int error = errno;
    const std::string step = std::string(path) + " is in the way";
    return fail(r, step.c_str(), error);
}

bool flush_folder(const std::string& folder, const char* named)
{
    const int error = flush_folder_names(folder);
    if (error != 0) report(named, "flush of the folder", error);
    return error == 0;
}

bool carry_tail(file_replacement* r)
{
    // A link put at the name since it was followed is not read from.
    int old = open_regular(r->target, O_RDONLY | O_NOFOLLOW);
    if (old < 0) return errno == ENOENT || fail(r, "reading the old file", errno);
    struct stat st;
    if (::fstat(old, &st) != 0) {
        int error = errno;
        step_close(old);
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
            step_close(old);
            return fail(r, n <= 0 ? "reading the old file" : "write", n == 0 ? EIO : error);
        }
        if (r->digested) digest_add(&r->digest, buffer.get(), static_cast<uint64_t>(n));
        at += static_cast<uint64_t>(n);
    }
    step_close(old);
    return true;
}

// Where links do not exist, the old file cannot be kept aside.
bool links_unsupported(int error) { return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == EXDEV; }

// Puts one finished temporary in place, keeping the old file aside until the
// rename is on disk so that a failure can put it back.
bool install_one(file_replacement* r)
{
    // The old content keeps a name on disk until the new name is durable. True means just that;
    // false can still leave the new file in place when no backup could be made or the undo failed.
    const std::string folder = folder_of(r->target);
    if (!clear_way(r, r->backup)) return false;
    const bool had_old = exists(r->target);
    bool backed = false;
    if (had_old) {
        // A link gives the old file a second name without taking the first, so at no moment is the
        // target missing.
        if (step_link(r->target, r->backup) == 0) {
            backed = true;
        } else if (!links_unsupported(errno)) {
            // The links could have worked here but this one failed, so the replacement stops while
            // the target is still untouched.
            report(r->name, "keeping the old file", errno);
            os_abandon_replacement(r);
            return false;
        }
    }
    const bool renamed = step_rename(r->temporary, r->target) == 0;
    if (!renamed) report(r->name, "rename", errno);
    // A rename can be lost in a power cut until its folder is flushed, so the backup is kept until
    // then.
    if (renamed && flush_folder(folder, r->name)) {
        remove_quietly(r->backup);
        note_committed(r->target);
        return true;
    }
    // Without a link there is nothing to put back: a new file in place stays.
    if (had_old && !backed) {
        if (!renamed) os_abandon_replacement(r);
        return false;
    }
    // The undo moves the backup over the new file, or removes the new file where there was none
    // before. If that fails, the backup is left alone, since it may be the last name of the old
    // content.
    if (renamed && (had_old ? step_rename(r->backup, r->target) : step_unlink(r->target)) != 0) {
        report(r->name, "putting the old file back", errno);
        return false;
    }
    // The undo must be on disk before anything else is removed; if it cannot be flushed, the
    // leftovers stay.
    if (!flush_folder(folder, r->name)) return false;
    os_abandon_replacement(r);
    // When the rename never happened, the backup is still a second name of the old file and goes
    // here. After an undo it has already moved back.
    remove_quietly(r->backup);
    return false;
}

}  // namespace

// ---------------------------------------------------------------- steps

namespace file_steps {

// Every backslash is replaced, so a POSIX name that really contains one cannot be reached through
// this layer.
std::string native_path(const char* path)
{
    std::string p = path;
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

ssize_t step_write(int fd, const void* data, size_t count)
{
    // Asked before the disk-full test, so writes refused by a full disk are counted as well.
    const planned_fault* plan = fault_for(file_step::write);
    // Once set, this refuses writes on every file until the reset, not just on the one that met
    // the fault.
    if (faults().disk_full) {
        errno = ENOSPC;
        return -1;
    }
    if (plan == nullptr) return write_recorded(fd, data, count);
    switch (plan->fault) {
    case file_fault::fail:
        errno = plan->error;
        return -1;
    case file_fault::partial:
        // Half of 10 bytes is 5. Of a single byte half would be 0, which callers take for a
        // failure, so at least one byte is moved.
        return write_recorded(fd, data, std::max<size_t>(1, count / 2));
    case file_fault::disk_full:
        faults().disk_full = true;
        // Half of a single byte is nothing, so the write fails at once instead of returning 0.
        if (count / 2 == 0) {
            errno = ENOSPC;
            return -1;
        }
        return write_recorded(fd, data, count / 2);
    case file_fault::kill: {
        ssize_t half = write_recorded(fd, data, count / 2);
        (void)half;
        die();
    }
    case file_fault::none:
        break;
    }
    return write_recorded(fd, data, count);
}

int step_fsync(int fd)
{
    if (faulted(file_step::flush)) return -1;
    const int result = ::fsync(fd);
    // Here and in the link, rename and remove steps, an operation is recorded after it succeeded,
    // so the record holds what really happened.
    if (result == 0) record({.kind = file_op_kind::flush, .fd = fd});
    return result;
}

int step_link(const char* from, const char* to)
{
    if (faulted(file_step::link)) return -1;
    const int result = ::link(from, to);
    if (result == 0) record({.kind = file_op_kind::link, .path = from, .to = to});
    return result;
}

int step_rename(const char* from, const char* to)
{
    if (faulted(file_step::rename)) return -1;
    const int result = ::rename(from, to);
    if (result == 0) record({.kind = file_op_kind::rename, .path = from, .to = to});
    return result;
}

// lstat makes a link count even when it leads nowhere. An error other than a missing file also
// gives false.
bool exists(const char* path)
{
    struct stat st;
    return ::lstat(path, &st) == 0;
}

int step_open(const char* path, int flags, mode_t mode)
{
    const bool creates = (flags & O_CREAT) != 0;
    const bool there = (creates && (faults().refuse_creating != 0 || faults().record_ops)) && exists(path);
    if (creates && !(flags & O_EXCL) && there && faults().refuse_creating != 0) {
        errno = faults().refuse_creating;
        return -1;
    }
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    if (unnamed && faults().refuse_unnamed) {
        errno = EOPNOTSUPP;
        return -1;
    }
    if (faults().refuse_new != 0 && (unnamed || (creates && !exists(path)))) {
        errno = faults().refuse_new;
        return -1;
    }
    const int fd = ::open(path, flags, mode);
    if (fd >= 0)
        record({.kind = file_op_kind::open, .fd = fd, .created = creates && !there,
                .folder = (flags & O_DIRECTORY) != 0, .path = path});
    return fd;
}

int step_close(int fd)
{
    // Recorded before the call and whatever it returns, as Linux gives up the descriptor even when
    // close reports an error.
    record({.kind = file_op_kind::close, .fd = fd});
    return ::close(fd);
}

int step_unlink(const char* path)
{
    const int result = ::unlink(path);
    if (result == 0) record({.kind = file_op_kind::remove, .path = path});
    return result;
}

int step_fchmod(int fd, mode_t mode)
{
    const int result = ::fchmod(fd, mode);
    if (result == 0) record({.kind = file_op_kind::access, .fd = fd});
    return result;
}

int step_fchown(int fd, uid_t owner, gid_t group)
{
    const int result = ::fchown(fd, owner, group);
    if (result == 0) record({.kind = file_op_kind::access, .fd = fd});
    return result;
}

int step_name_unnamed(int fd, const char* path)
{
    const std::string unnamed = "/proc/self/fd/" + std::to_string(fd);
    const int result = ::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW);
    if (result == 0) record({.kind = file_op_kind::named, .fd = fd, .to = path});
    return result;
}

void note_committed(const char* path) { record({.kind = file_op_kind::committed, .path = path}); }

// Errors of an open that may create where no file may be created.
bool creation_refused(int error) { return error == EACCES || error == EROFS || error == EPERM; }

// Short writes are carried on until all is written, and a count of 0 succeeds without a call. One
// call is asked for at most 1 GiB, so 3 GiB take at least three. On false, part of the data may be
// in the file.
bool write_all(int fd, const void* data, uint64_t count)
{
    auto* p = static_cast<const char*>(data);
    while (count > 0) {
        ssize_t n = step_write(fd, p, static_cast<size_t>(std::min<uint64_t>(count, 1u << 30)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, and callers report errno, so it gets a value
            // here.
            if (n == 0) errno = ENOSPC;
            return false;
        }
        p += n;
        count -= static_cast<uint64_t>(n);
    }
    return true;
}

const char* program_name() { return program_invocation_short_name; }

void report(const char* target, const char* step, const char* reason)
{
    std::fprintf(stderr, "%s: could not write %s: %s: %s\n", program_name(), target, step, reason);
}

void report(const char* target, const char* step, int error) { report(target, step, std::strerror(error)); }

// A missing file or a failed removal is ignored, but errno may change, so callers read it first.
void remove_quietly(const char* path) { step_unlink(path); }

// Reports the step, removes the temporary; the replacement is dead from then on.
bool fail(file_replacement* r, const char* step, const char* reason)
{
    // Returns false on every path so that callers can report and leave in one statement. The error
    // comes in as text or a saved number, because the close and the removal below may change
    // errno.
    report(r->name, step, reason);
    if (r->fd >= 0) step_close(r->fd);
    r->fd = -1;
    remove_quietly(r->temporary);
    r->failed = true;
    return false;
}

bool fail(file_replacement* r, const char* step, int error) { return fail(r, step, std::strerror(error)); }

// Removes what a kill left at path; false (errno set) when something there will not go.
bool cleared(const char* path)
{
    if (step_unlink(path) == 0 || errno == ENOENT) return true;
    const int error = errno;
    // Some systems refuse a removal, for instance on a read-only file system, before they notice
    // that the name is not there. With nothing at the path, nothing is in the way.
    if (!exists(path)) return true;
    // The look above may have changed errno, and callers report the removal's own error.
    errno = error;
    return false;
}

void note_open(const std::string& path, bool writes)
{
    // Callers note the open before they try it, so an open that fails is listed too.
    if (faults().record_opens) faults().opens.push_back({path, writes});
}

// "save/a.dat" gives "save", "a.dat" gives "." and "/a.dat" gives "/", so the result can be opened
// as a folder in each case.
std::string folder_of(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return ".";
    if (slash == path) return "/";
    return std::string(path, slash);
}

// Makes the folder's names (renames, new and removed files) durable: 0, or the error.
int flush_folder_names(const std::string& folder)
{
    int fd = step_open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return errno;
    int result = step_fsync(fd);
    // Saved because the close may change it; it has a meaning just when the flush failed.
    int error = errno;
    step_close(fd);
    // A file system that cannot flush folders has nothing more to give.
    return result != 0 && error != EINVAL ? error : 0;
}

// Where a name leads. A symbolic link is followed only where this process's user
// or the owner of the folder it lies in made it: the rule the kernel keeps in shared
// sticky folders, kept here in every folder, since following links ourselves goes
// around the kernel's. A link's own path is walked a part at a time from the real
// folder it lies in, each link on the way held to that rule; the result is the real
// path, or where a dangling link leads. why says what was not followed.
std::string follow_links(const std::string& name, std::string* why)
{
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    char* real = ::realpath(folder_of(name.c_str()).c_str(), nullptr);
    if (real == nullptr) {
        *why = std::strerror(errno);
        return name;
    }
    std::string done = real, rest = name.substr(name.rfind('/') + 1);
    std::free(real);
    constexpr int32_t most_links = 40;   // as the kernel allows
    for (int32_t links = 0; !rest.empty();) {
        const size_t cut = rest.find('/');
        const std::string part = rest.substr(0, cut);
        rest = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            done = folder_of(done.c_str());
            continue;
        }
        const std::string next = done == "/" ? "/" + part : done + "/" + part;
        if (::lstat(next.c_str(), &st) != 0) {
            // Not there: the rest is where the link leads.
            if (errno != ENOENT && errno != ENOTDIR) *why = std::strerror(errno);
            return rest.empty() ? next : next + "/" + rest;
        }
        if (!S_ISLNK(st.st_mode)) {
            done = next;
            continue;
        }
        struct stat folder;
        if (st.st_uid != ::geteuid() && (::stat(done.c_str(), &folder) != 0 || folder.st_uid != st.st_uid)) {
            *why = (links == 0 ? std::string("it") : next) + " is a symbolic link of another user (uid " +
                   std::to_string(st.st_uid) + ")";
            return name;
        }
        char to[PATH_MAX];
        const ssize_t n = ::readlink(next.c_str(), to, sizeof to);
        if (++links > most_links || n <= 0 || n == static_cast<ssize_t>(sizeof to)) {
            *why = std::strerror(links > most_links ? ELOOP : n < 0 ? errno : ENAMETOOLONG);
            return name;
        }
        rest = std::string(to, static_cast<size_t>(n)) + (rest.empty() ? "" : "/" + rest);
        if (to[0] == '/') done = "/";
    }
    return done;
}

bool set_paths(file_replacement* r, const char* path, std::string* why)
{
    const std::string native = native_path(path);
    std::snprintf(r->name, sizeof r->name, "%.*s", replacement_path_size - 1, native.c_str());
    const std::string target = follow_links(native, why);
    if (!why->empty() || target.size() + 5 > static_cast<size_t>(replacement_path_size)) return false;
    std::snprintf(r->target, sizeof r->target, "%s", target.c_str());
    std::snprintf(r->temporary, sizeof r->temporary, "%s.tmp", target.c_str());
    std::snprintf(r->backup, sizeof r->backup, "%s.old", target.c_str());
    return true;
}

// A new file is made private; before it takes a name it gets the mode of the file it
// replaces (or a new file's mode), and that file's owner and group where they may be set.
void take_old_attributes(int fd, const char* old_file)
{
    struct stat now, old;
    if (::fstat(fd, &now) != 0) return;
    mode_t mode;
    if (::lstat(old_file, &old) == 0 && S_ISREG(old.st_mode)) {
        // Root keeps both; a member of the file's group keeps the group.
        if ((old.st_uid != now.st_uid || old.st_gid != now.st_gid) && step_fchown(fd, old.st_uid, old.st_gid) != 0 &&
            old.st_gid != now.st_gid)
            (void)step_fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // Some file systems have no modes to set; the file is written all the same.
    if ((now.st_mode & 07777) != mode) (void)step_fchmod(fd, mode);
}

// The flush comes after the tail and the attributes so that it covers both. The temporary must be
// whole on disk before any rename or marker relies on it, or a power cut could leave a good name
// on lost data.
bool finish(file_replacement* r, old_tail tail)
{
    if (r->failed) return false;
    if (tail == old_tail::kept && !carry_tail(r)) return false;
    take_old_attributes(r->fd, r->target);
    if (step_fsync(r->fd) != 0) return fail(r, "flush", errno);
    int fd = r->fd;
    // Cleared before the close, so that fail does not close the same number again when the close
    // goes wrong.
    r->fd = -1;
    if (step_close(fd) != 0) return fail(r, "flush", errno);
    r->finished = true;
    return true;
}

void abandon_all(file_replacement* set, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) os_abandon_replacement(&set[i]);
}

int32_t lock_wait_ms() { return faults().lock_wait_ms; }

}  // namespace file_steps

// ---------------------------------------------------------------- the test hook

void file_faults_reset() { faults() = fault_state{}; }

void file_faults_arm(file_step step, int32_t nth, file_fault fault, int error)
{
    planned_fault* plans = faults().plans[static_cast<size_t>(step)];
    // Takes the first slot that is free or already holds this call. When other calls fill all
    // four, the first slot is overwritten.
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
void file_faults_refuse_creating_opens(int error) { faults().refuse_creating = error; }
void file_faults_refuse_unnamed_files() { faults().refuse_unnamed = true; }
void file_faults_refuse_new_files(int error) { faults().refuse_new = error; }
void file_faults_set_lock_wait(int32_t milliseconds) { faults().lock_wait_ms = milliseconds; }
void file_faults_record_ops() { faults().record_ops = true; }
const std::vector<file_op>& file_faults_ops() { return faults().ops; }

// ---------------------------------------------------------------- plain files

file_handle os_open_file(const char* path, uint32_t access, uint32_t /*share*/)
{
    if (path == nullptr) return invalid_file;
    bool reads = access & file_read_data, writes = access & file_write_data;
    const std::string native = native_path(path);
    note_open(native, writes);
    // A missing file is created even when just reading is asked, and with neither access bit set
    // the file opens for reading.
    int fd = open_regular(native, O_CREAT | (reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY));
    return fd < 0 ? invalid_file : fd;
}

// The end of the file is a success with a smaller count: asking for 100 bytes with 30 left gives
// true and 30 in done. On an error, done still tells how many bytes arrived before it.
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
        // A write that moves nothing ends the loop, which could otherwise run forever. done then
        // tells how much is already in the file.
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
    return step_close(static_cast<int>(file)) == 0;
}

uint64_t os_file_remaining(file_handle file)
{
    struct stat st;
    if (::fstat(static_cast<int>(file), &st) != 0) return 0;
    off_t at = ::lseek(static_cast<int>(file), 0, SEEK_CUR);
    // A position past the end gives 0; the difference would be negative and turn into a huge
    // unsigned number. With 100 bytes and a position of 40, 60 remain.
    if (at < 0 || st.st_size < at) return 0;
    return static_cast<uint64_t>(st.st_size - at);
}

std::FILE* os_fopen(const char* path, const char* mode)
{
    if (path == nullptr || mode == nullptr) return nullptr;
    const std::string native = native_path(path);
    // "r" and "rb" just read, while "r+" can write too. A pure read goes through open_regular, so
    // a FIFO at the path is refused instead of blocking.
    const bool reads_only = mode[0] == 'r' && std::strchr(mode, '+') == nullptr;
    note_open(native, !reads_only);
    if (!reads_only) return std::fopen(native.c_str(), mode);
    int fd = open_regular(native, O_RDONLY);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, mode);
    // A failed fdopen leaves the descriptor with this function; after a success the stream owns it
    // and fclose closes it.
    if (f == nullptr) step_close(fd);
    return f;
}

// ---------------------------------------------------------------- replacing files

bool os_begin_replacement(file_replacement* r, const char* path, bool in_set)
{
    r->fd = -1;
    r->failed = false;
    r->finished = false;
    r->digested = in_set;
    r->written = 0;
    digest_start(&r->digest);
    r->name[0] = r->target[0] = r->temporary[0] = r->backup[0] = '\0';
    std::string why;
    if (path == nullptr || !set_paths(r, path, &why)) {
        if (!why.empty()) return fail(r, "open", why.c_str());
        std::snprintf(r->name, sizeof r->name, "%.*s", replacement_path_size - 1, path ? path : "(no name)");
        return fail(r, "open", ENAMETOOLONG);
    }
    note_open(r->target, true);
    struct stat st;
    const bool there = ::stat(r->target, &st) == 0;
    if (there && !S_ISREG(st.st_mode)) return fail(r, "open", "not a regular file");
    // A file that may not be written stays as it is, though its folder could take a new one.
    if (there && ::faccessat(AT_FDCWD, r->target, W_OK, AT_EACCESS) != 0) return fail(r, "open", errno);
    if (!clear_way(r, r->temporary)) return false;
    // Private until it is whole: nobody else reads a half-written file.
    r->fd = step_open(r->temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (r->fd < 0) return fail(r, "creating the temporary", errno);
    return true;
}

bool os_write_replacement(file_replacement* r, const void* data, uint64_t count)
{
    if (r->failed || r->fd < 0) return false;
    if (!write_all(r->fd, data, count)) return fail(r, "write", errno);
    // Added after the write succeeded, so the digest and the written count stay in step with the
    // file. A failed write needs no care here, as the replacement is then dead.
    if (r->digested) digest_add(&r->digest, data, count);
    r->written += count;
    return true;
}

bool os_commit_replacement(file_replacement* r, old_tail tail)
{
    if (!finish(r, tail)) {
        os_abandon_replacement(r);
        return false;
    }
    return install_one(r);
}

// May be called again or after a failure: the descriptor is closed once, and removing a missing
// temporary does no harm. The target is not touched, and later writes or commits of this
// replacement fail.
void os_abandon_replacement(file_replacement* r)
{
    if (r->fd >= 0) step_close(r->fd);
    r->fd = -1;
    if (r->temporary[0] != '\0') remove_quietly(r->temporary);
    r->failed = true;
}

}  // namespace wyrmhold
