// Data files over POSIX. The system names its files with '\' separators;
// they become '/' here. Share modes have no counterpart; a save set's lock
// (flock on a lock file beside it) keeps other processes out of a set instead.
#include "platform/file_faults.h"
#include "platform/platform.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/file.h>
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
    int refuse_creating = 0;
    int32_t lock_wait_ms = set_lock_wait_ms;
    bool record_ops = false;
    std::vector<file_op> ops;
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

void record(file_op op)
{
    if (faults().record_ops) faults().ops.push_back(std::move(op));
}

ssize_t write_recorded(int fd, const void* data, size_t count)
{
    const off_t at = faults().record_ops ? ::lseek(fd, 0, SEEK_CUR) : 0;
    const ssize_t n = ::write(fd, data, count);
    if (n > 0 && faults().record_ops) {
        const auto* p = static_cast<const uint8_t*>(data);
        record({.kind = file_op_kind::write, .fd = fd, .offset = static_cast<uint64_t>(at),
                .data = std::vector<uint8_t>(p, p + n)});
    }
    return n;
}

ssize_t step_write(int fd, const void* data, size_t count)
{
    const planned_fault* plan = fault_for(file_step::write);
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
        return write_recorded(fd, data, std::max<size_t>(1, count / 2));
    case file_fault::disk_full:
        faults().disk_full = true;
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

// The other steps fail or die before their call.
bool faulted(file_step step)
{
    const planned_fault* plan = fault_for(step);
    if (plan == nullptr) return false;
    if (plan->fault == file_fault::kill) die();
    errno = plan->fault == file_fault::fail ? plan->error : EIO;
    return true;
}

int step_fsync(int fd)
{
    if (faulted(file_step::flush)) return -1;
    const int result = ::fsync(fd);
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
    const int fd = ::open(path, flags, mode);
    if (fd >= 0)
        record({.kind = file_op_kind::open, .fd = fd, .created = creates && !there,
                .folder = (flags & O_DIRECTORY) != 0, .path = path});
    return fd;
}

int step_close(int fd)
{
    record({.kind = file_op_kind::close, .fd = fd});
    return ::close(fd);
}

int step_unlink(const char* path)
{
    const int result = ::unlink(path);
    if (result == 0) record({.kind = file_op_kind::remove, .path = path});
    return result;
}

void note_open(const std::string& path, bool writes)
{
    if (faults().record_opens) faults().opens.push_back({path, writes});
}

void note_committed(const char* path) { record({.kind = file_op_kind::committed, .path = path}); }

// ---------------------------------------------------------------- opening

// Errors of an open that may create where no file may be created.
bool creation_refused(int error) { return error == EACCES || error == EROFS || error == EPERM; }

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

// ---------------------------------------------------------------- digests

constexpr uint64_t digest_k1 = 0x9E3779B185EBCA87ull, digest_k2 = 0xC2B2AE3D27D4EB4Full;
constexpr size_t digest_block = sizeof content_digest::part;

uint64_t load_le64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

uint64_t digest_round(uint64_t lane, uint64_t word) { return std::rotl(lane ^ (word * digest_k1), 31) * digest_k2; }

uint64_t digest_mix(uint64_t h)
{
    h = (h ^ (h >> 33)) * 0xFF51AFD7ED558CCDull;
    h = (h ^ (h >> 33)) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

void digest_start(content_digest* d)
{
    *d = {};
    d->lanes[0] = digest_k1;
    d->lanes[1] = digest_k2;
    d->lanes[2] = ~digest_k1;
    d->lanes[3] = ~digest_k2;
}

void digest_blocks(content_digest* d, const uint8_t* p, size_t blocks)
{
    uint64_t a = d->lanes[0], b = d->lanes[1], c = d->lanes[2], e = d->lanes[3];
    for (; blocks > 0; --blocks, p += digest_block) {
        a = digest_round(a, load_le64(p));
        b = digest_round(b, load_le64(p + 8));
        c = digest_round(c, load_le64(p + 16));
        e = digest_round(e, load_le64(p + 24));
    }
    d->lanes[0] = a;
    d->lanes[1] = b;
    d->lanes[2] = c;
    d->lanes[3] = e;
}

void digest_add(content_digest* d, const void* data, uint64_t count)
{
    auto* p = static_cast<const uint8_t*>(data);
    const size_t have = static_cast<size_t>(d->bytes % digest_block);
    d->bytes += count;
    if (have != 0) {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(digest_block - have, count));
        std::memcpy(d->part + have, p, take);
        p += take;
        count -= take;
        if (have + take < digest_block) return;
        digest_blocks(d, d->part, 1);
    }
    digest_blocks(d, p, static_cast<size_t>(count / digest_block));
    std::memcpy(d->part, p + count / digest_block * digest_block, static_cast<size_t>(count % digest_block));
}

uint64_t digest_value(const content_digest& d)
{
    uint64_t h = digest_mix(d.bytes ^ digest_k2);
    for (uint64_t lane : d.lanes) h = digest_round(h, digest_mix(lane));
    for (size_t k = 0; k < d.bytes % digest_block; ++k) h = digest_round(h, d.part[k]);
    return digest_mix(h);
}

uint64_t digest_of(const void* data, uint64_t count)
{
    content_digest d;
    digest_start(&d);
    digest_add(&d, data, count);
    return digest_value(d);
}

// ---------------------------------------------------------------- messages

const char* program_name() { return program_invocation_short_name; }

void report(const char* target, const char* step, const char* reason)
{
    std::fprintf(stderr, "%s: could not write %s: %s: %s\n", program_name(), target, step, reason);
}

void report(const char* target, const char* step, int error) { report(target, step, std::strerror(error)); }

// ---------------------------------------------------------------- replacing

void remove_quietly(const char* path) { step_unlink(path); }

// Reports the step, removes the temporary; the replacement is dead from then on.
bool fail(file_replacement* r, const char* step, const char* reason)
{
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
    if (!exists(path)) return true;
    errno = error;
    return false;
}

// The same for a replacement's own leftovers: a failure names the path in the way.
bool clear_way(file_replacement* r, const char* path)
{
    if (cleared(path)) return true;
    const int error = errno;
    const std::string step = std::string(path) + " is in the way";
    return fail(r, step.c_str(), error);
}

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
    int error = errno;
    step_close(fd);
    // A file system that cannot flush folders has nothing more to give.
    return result != 0 && error != EINVAL ? error : 0;
}

bool flush_folder(const std::string& folder, const char* named)
{
    const int error = flush_folder_names(folder);
    if (error != 0) report(named, "flush of the folder", error);
    return error == 0;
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

// A new file is made private; before it takes a name it gets the mode of the file it
// replaces (or a new file's mode), and that file's owner and group where they may be set.
void take_old_attributes(int fd, const char* old_file)
{
    struct stat now, old;
    if (::fstat(fd, &now) != 0) return;
    mode_t mode;
    if (::stat(old_file, &old) == 0 && S_ISREG(old.st_mode)) {
        // Root keeps both; a member of the file's group keeps the group.
        if ((old.st_uid != now.st_uid || old.st_gid != now.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0 &&
            old.st_gid != now.st_gid)
            (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // Some file systems have no modes to set; the file is written all the same.
    if ((now.st_mode & 07777) != mode) (void)::fchmod(fd, mode);
}

bool carry_tail(file_replacement* r)
{
    int old = open_regular(r->target, O_RDONLY);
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

bool finish(file_replacement* r, old_tail tail)
{
    if (r->failed) return false;
    if (tail == old_tail::kept && !carry_tail(r)) return false;
    take_old_attributes(r->fd, r->target);
    if (step_fsync(r->fd) != 0) return fail(r, "flush", errno);
    int fd = r->fd;
    r->fd = -1;
    if (step_close(fd) != 0) return fail(r, "flush", errno);
    r->finished = true;
    return true;
}

// Where links do not exist, the old file cannot be kept aside.
bool links_unsupported(int error) { return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == EXDEV; }

void abandon_all(file_replacement* set, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) os_abandon_replacement(&set[i]);
}

// Puts one finished temporary in place, keeping the old file aside until the
// rename is on disk so that a failure can put it back.
bool install_one(file_replacement* r)
{
    const std::string folder = folder_of(r->target);
    if (!clear_way(r, r->backup)) return false;
    const bool had_old = exists(r->target);
    bool backed = false;
    if (had_old) {
        if (step_link(r->target, r->backup) == 0) {
            backed = true;
        } else if (!links_unsupported(errno)) {
            report(r->name, "keeping the old file", errno);
            os_abandon_replacement(r);
            return false;
        }
    }
    const bool renamed = step_rename(r->temporary, r->target) == 0;
    if (!renamed) report(r->name, "rename", errno);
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
    if (renamed && (had_old ? step_rename(r->backup, r->target) : step_unlink(r->target)) != 0) {
        report(r->name, "putting the old file back", errno);
        return false;
    }
    if (!flush_folder(folder, r->name)) return false;
    os_abandon_replacement(r);
    remove_quietly(r->backup);
    return false;
}

// ---------------------------------------------------------------- save sets

// The marker of a saved set: the size and digest of each file, in the set's order.
struct marker_entry {
    uint64_t size;
    uint64_t digest;
};

struct marker_record {
    char magic[8];
    uint32_t count;
    uint32_t reserved;
    marker_entry files[replacement_set_max];
    uint64_t check;   // digest of the bytes before it
};
static_assert(sizeof(marker_entry) == 16);
static_assert(offsetof(marker_record, files) == 16);
static_assert(offsetof(marker_record, check) == 16 + 16 * replacement_set_max);
static_assert(sizeof(marker_record) == 24 + 16 * replacement_set_max);

constexpr char marker_magic[8] = {'w', 'y', 'r', 'm', 's', 'e', 't', '1'};

uint64_t marker_check(const marker_record& m) { return digest_of(&m, offsetof(marker_record, check)); }

// The folders whose names a set changes: its files' (a link may lead elsewhere) and its marker's last.
struct folder_list {
    std::vector<std::string> folders;

    void add(const std::string& folder)
    {
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
};

folder_list folders_of(const file_replacement* set, int32_t count, const std::string& marker)
{
    folder_list list;
    for (int32_t i = 0; i < count; ++i) list.add(folder_of(set[i].target));
    list.add(folder_of(marker.c_str()));
    return list;
}

int flush_folders(const folder_list& list)
{
    for (const std::string& folder : list.folders)
        if (const int error = flush_folder_names(folder); error != 0) return error;
    return 0;
}

void report_unplaced(const char* name, const char* step, int error)
{
    std::fprintf(stderr, "%s: saved %s, but could not put it in place: %s: %s; the next load completes the save\n",
                 program_name(), name, step, std::strerror(error));
}

// Writes and flushes the marker; false (reported, the marker gone) when it is not whole.
bool write_marker(const std::string& marker, const marker_record& m, const char* attributes_of)
{
    int fd = step_open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        report(marker.c_str(), "creating the file", errno);
        return false;
    }
    // Whoever may read the set may read its marker.
    take_old_attributes(fd, attributes_of);
    const char* step = "write";
    bool whole = write_all(fd, &m, sizeof m);
    if (whole) {
        step = "flush";
        whole = step_fsync(fd) == 0;
    }
    int error = errno;
    if (step_close(fd) != 0 && whole) {
        whole = false;
        error = errno;
    }
    if (!whole) {
        report(marker.c_str(), step, error);
        remove_quietly(marker.c_str());
    }
    return whole;
}

bool install_set(file_replacement* set, int32_t count, const char* marker_path)
{
    const std::string marker = native_path(marker_path);
    const folder_list folders = folders_of(set, count, marker);
    marker_record m = {};
    std::memcpy(m.magic, marker_magic, sizeof m.magic);
    m.count = static_cast<uint32_t>(count);
    for (int32_t i = 0; i < count; ++i) m.files[i] = {set[i].digest.bytes, digest_value(set[i].digest)};
    m.check = marker_check(m);

    if (!cleared(marker.c_str())) {
        report(set[0].name, (marker + " is in the way").c_str(), errno);
        abandon_all(set, count);
        return false;
    }
    if (!write_marker(marker, m, set[0].target)) {
        abandon_all(set, count);
        return false;
    }
    // One flush makes the temporaries' names and the marker durable together.
    if (const int error = flush_folders(folders); error != 0) {
        report(marker.c_str(), "flush of the folder", error);
        if (step_unlink(marker.c_str()) == 0) {
            abandon_all(set, count);
            return false;
        }
        report_unplaced(set[0].name, "withdrawing the marker", errno);
        return true;
    }
    // Saved: from here on the next recovery completes the set.
    note_committed(marker.c_str());
    for (int32_t i = 0; i < count; ++i)
        if (step_rename(set[i].temporary, set[i].target) != 0) {
            report_unplaced(set[i].name, "rename", errno);
            return true;
        }
    if (const int error = flush_folders(folders); error != 0) {
        report_unplaced(set[0].name, "flush of the folder", error);
        return true;
    }
    // A marker that came back would name the files now in place: harmless, but flushed away all the same.
    remove_quietly(marker.c_str());
    flush_folders(folders);
    return true;
}

// ---------------------------------------------------------------- the set lock

const char* unused_part(set_use use) { return use == set_use::read ? "nothing read" : "not written"; }

bool lock_unsupported(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL; }

// Waits for the lock in short sleeps, at most the lock's wait.
bool take_lock(set_lock* lock, bool exclusive, set_use use)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(faults().lock_wait_ms);
    long sleep_us = 200;
    for (;;) {
        if (::flock(lock->fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
            lock->exclusive = exclusive;
            return true;
        }
        if (errno == EINTR) continue;
        if (lock_unsupported(errno)) {
            // A file system without locks: the set goes unlocked, as it would anywhere else.
            step_close(lock->fd);
            lock->fd = -1;
            return true;
        }
        if (errno != EWOULDBLOCK || clock::now() >= deadline) {
            const int error = errno;
            if (error == EWOULDBLOCK)
                std::fprintf(stderr, "%s: could not lock %s: another process held it for %d ms; %s\n", program_name(),
                             lock->path, faults().lock_wait_ms, unused_part(use));
            else
                std::fprintf(stderr, "%s: could not lock %s: %s; %s\n", program_name(), lock->path,
                             std::strerror(error), unused_part(use));
            return false;
        }
        const timespec pause = {0, sleep_us * 1000};
        ::nanosleep(&pause, nullptr);
        sleep_us = std::min(sleep_us * 2, 16000L);
    }
}

// An exclusive hold for a recovery under a shared one. The shared hold goes first,
// so two readers never wait on each other; what they saw is looked at again.
bool lock_exclusive(set_lock* lock, set_use use)
{
    if (lock->fd < 0 || lock->exclusive) return true;
    if (take_lock(lock, true, use)) return true;
    os_unlock_set(lock);
    return false;
}

// ---------------------------------------------------------------- recovery

enum class match : uint8_t { same, absent, differs, unreadable };

// Whether path holds, as a regular file, the content the marker names; why it does not.
match matches(const char* path, const marker_entry& saved, std::string* why)
{
    struct stat st;
    if (::lstat(path, &st) != 0) {
        *why = std::string(path) + " is missing";
        return errno == ENOENT || errno == ENOTDIR ? match::absent : match::unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = std::string(path) + " is not a regular file";
        return match::differs;
    }
    if (static_cast<uint64_t>(st.st_size) != saved.size) {
        *why = std::string(path) + " holds " + std::to_string(st.st_size) + " bytes, not " + std::to_string(saved.size);
        return match::differs;
    }
    int fd = step_open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) {
        *why = std::string(path) + ": " + std::strerror(errno);
        return match::unreadable;
    }
    content_digest d;
    digest_start(&d);
    constexpr size_t chunk = 1 << 20;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[chunk]);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get(), chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *why = std::string(path) + ": " + std::strerror(errno);
            step_close(fd);
            return match::unreadable;
        }
        if (n == 0) break;
        digest_add(&d, buffer.get(), static_cast<uint64_t>(n));
    }
    step_close(fd);
    if (d.bytes != saved.size || digest_value(d) != saved.digest) {
        *why = std::string(path) + " is not what was saved";
        return match::differs;
    }
    return match::same;
}

enum class marker_read : uint8_t { whole, stale, unreadable };

marker_read read_marker(const std::string& marker, int32_t count, marker_record* m, std::string* why)
{
    int fd = step_open(marker.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) {
        *why = marker + ": " + std::strerror(errno);
        return errno == ELOOP ? marker_read::stale : marker_read::unreadable;
    }
    struct stat st;
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        uint8_t bytes[sizeof(marker_record) + 1];
        do n = ::read(fd, bytes, sizeof bytes);
        while (n < 0 && errno == EINTR);
        if (n == static_cast<ssize_t>(sizeof *m)) std::memcpy(m, bytes, sizeof *m);
    } else {
        n = 0;
    }
    const int error = errno;
    step_close(fd);
    if (n < 0) {
        *why = marker + ": " + std::strerror(error);
        return marker_read::unreadable;
    }
    if (n != static_cast<ssize_t>(sizeof *m) || std::memcmp(m->magic, marker_magic, sizeof marker_magic) != 0 ||
        m->count != static_cast<uint32_t>(count) || m->check != marker_check(*m)) {
        *why = marker + " is not a whole marker";
        return marker_read::stale;
    }
    return marker_read::whole;
}

void drop_leftovers(const file_replacement* set, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        remove_quietly(set[i].temporary);
        remove_quietly(set[i].backup);
    }
}

bool any_leftovers(const file_replacement* set, int32_t count, const std::string& marker)
{
    if (exists(marker.c_str())) return true;
    for (int32_t i = 0; i < count; ++i)
        if (exists(set[i].temporary) || exists(set[i].backup)) return true;
    return false;
}

void report_stale(const std::string& marker, const std::string& why)
{
    std::fprintf(stderr, "%s: dropped the unfinished save %s: %s; the set stays as it was\n", program_name(),
                 marker.c_str(), why.c_str());
}

void report_unknown(const std::string& marker, const std::string& why, set_use use)
{
    std::fprintf(stderr, "%s: could not check the unfinished save %s: %s; %s\n", program_name(), marker.c_str(),
                 why.c_str(), unused_part(use));
}

void report_unfinished(const std::string& marker, const std::string& step, int error, set_use use)
{
    std::fprintf(stderr, "%s: could not finish the saved set %s: %s: %s; %s\n", program_name(), marker.c_str(),
                 step.c_str(), std::strerror(error),
                 use == set_use::read ? "read it where it lies, the next load finishes it" : "not written");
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
void file_faults_refuse_creating_opens(int error) { faults().refuse_creating = error; }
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
    return step_close(static_cast<int>(file)) == 0;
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

void os_abandon_replacement(file_replacement* r)
{
    if (r->fd >= 0) step_close(r->fd);
    r->fd = -1;
    if (r->temporary[0] != '\0') remove_quietly(r->temporary);
    r->failed = true;
}

bool os_commit_replacement_set(file_replacement* set, int32_t count, old_tail tail, const char* marker)
{
    if (count < 1 || count > replacement_set_max || marker == nullptr) {
        abandon_all(set, count < 0 ? 0 : std::min(count, replacement_set_max));
        return false;
    }
    bool whole = true;
    for (int32_t i = 0; i < count && whole; ++i) whole = set[i].digested && finish(&set[i], tail);
    if (!whole) {
        abandon_all(set, count);
        return false;
    }
    return install_set(set, count, marker);
}

// ---------------------------------------------------------------- save sets

bool os_lock_set(set_lock* lock, const char* path, bool exclusive)
{
    lock->fd = -1;
    lock->exclusive = exclusive;
    std::snprintf(lock->path, sizeof lock->path, "%s", native_path(path).c_str());
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // The lock file holds nothing: whoever may open it may lock it, so it gets a new file's mode.
    int fd = step_open(lock->path, O_RDWR | O_CREAT | flags, 0666);
    if (fd < 0 && creation_refused(errno)) fd = step_open(lock->path, O_RDONLY | flags, 0);
    const set_use use = exclusive ? set_use::write : set_use::read;
    if (fd < 0) {
        // No lock file, and none may be made: nobody can write the set.
        if (errno == ENOENT || creation_refused(errno)) return true;
        std::fprintf(stderr, "%s: could not lock %s: %s; %s\n", program_name(), lock->path, std::strerror(errno),
                     unused_part(use));
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "%s: could not lock %s: it is not a regular file; %s\n", program_name(), lock->path,
                     unused_part(use));
        step_close(fd);
        return false;
    }
    lock->fd = fd;
    if (take_lock(lock, exclusive, use)) return true;
    os_unlock_set(lock);
    return false;
}

void os_unlock_set(set_lock* lock)
{
    if (lock->fd >= 0) step_close(lock->fd);
    lock->fd = -1;
}

set_state os_recover_set(const char* const* paths, int32_t count, const char* marker_path, set_lock* lock,
                         set_sources* from, set_use use)
{
    if (count < 1 || count > replacement_set_max) return set_state::unknown;
    for (int32_t i = 0; i < count; ++i) std::snprintf(from->path[i], sizeof from->path[i], "%s", paths[i]);
    std::vector<file_replacement> set(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        if (!set_paths(&set[i], paths[i])) return set_state::whole;   // such a set was never written
    const std::string marker = native_path(marker_path);
    if (!any_leftovers(set.data(), count, marker)) return set_state::whole;
    if (!lock_exclusive(lock, use)) return set_state::unknown;
    if (!exists(marker.c_str())) {
        // Never saved: what a kill left before the marker goes.
        drop_leftovers(set.data(), count);
        return set_state::whole;
    }

    std::string why;
    marker_record m;
    const marker_read read = read_marker(marker, count, &m, &why);
    if (read == marker_read::unreadable) {
        report_unknown(marker, why, use);
        return set_state::unknown;
    }
    // Each file is at its temporary, still to go in, or already at its name.
    bool pending[replacement_set_max] = {};
    bool stale = read == marker_read::stale;
    for (int32_t i = 0; i < count && !stale; ++i) {
        std::string at_temporary, at_name;
        const match t = matches(set[i].temporary, m.files[i], &at_temporary);
        if (t == match::same) {
            pending[i] = true;
            continue;
        }
        const match n = matches(set[i].target, m.files[i], &at_name);
        if (n == match::same) continue;
        if (t == match::unreadable || n == match::unreadable) {
            report_unknown(marker, t == match::unreadable ? at_temporary : at_name, use);
            return set_state::unknown;
        }
        stale = true;
        why = at_temporary;
    }
    const folder_list folders = folders_of(set.data(), count, marker);
    if (stale) {
        // What the marker names is not all there: it goes first, then the temporaries.
        if (!cleared(marker.c_str())) why += std::string(", and the marker will not go: ") + std::strerror(errno);
        flush_folders(folders);
        drop_leftovers(set.data(), count);
        report_stale(marker, why);
        return set_state::whole;
    }

    for (int32_t i = 0; i < count; ++i)
        if (pending[i] && step_rename(set[i].temporary, set[i].target) != 0) {
            const int error = errno;
            report_unfinished(marker, std::string("rename ") + set[i].temporary, error, use);
            for (int32_t j = i; j < count; ++j)
                if (pending[j]) std::snprintf(from->path[j], sizeof from->path[j], "%s", set[j].temporary);
            return set_state::unfinished;
        }
    if (const int error = flush_folders(folders); error != 0) {
        report_unfinished(marker, "flush of the folder", error, use);
        return set_state::unfinished;
    }
    remove_quietly(marker.c_str());
    flush_folders(folders);
    drop_leftovers(set.data(), count);
    return set_state::whole;
}

}  // namespace wyrmhold
