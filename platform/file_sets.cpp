// Save sets: the lock that keeps other processes out, the marker that says a set
// is saved (naming each file's size and content digest), the commit that writes
// it, and the recovery that completes or drops what an interrupted save left.
#include "platform/file_steps.h"
#include "platform/platform.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace wyrmhold {

using namespace file_steps;

namespace {

// ---------------------------------------------------------------- digests

constexpr uint64_t digest_k1 = 0x9E3779B185EBCA87ull, digest_k2 = 0xC2B2AE3D27D4EB4Full;
// The part buffer's size is also the block size, so a filled part can go through digest_blocks as
// it is. digest_blocks reads four 8-byte words a step, so it covers every byte without overlap
// just when this is 32.
constexpr size_t digest_block = sizeof content_digest::part;

// memcpy lets p have any alignment, as callers pass data from any address. The swap gives the same
// word from the same bytes on either byte order.
uint64_t load_le64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// The order of words counts, since each round multiplies and rotates what came before. A lane of 0
// fed a word of 0 stays 0, which is why digest_start gives the lanes nonzero values.
uint64_t digest_round(uint64_t lane, uint64_t word) { return std::rotl(lane ^ (word * digest_k1), 31) * digest_k2; }

// Each step can be undone (a shift-xor, or a multiply by an odd number), so two different inputs
// cannot give the same output.
uint64_t digest_mix(uint64_t h)
{
    h = (h ^ (h >> 33)) * 0xFF51AFD7ED558CCDull;
    h = (h ^ (h >> 33)) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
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

}  // namespace

namespace file_steps {

// The lanes start apart so that the same word counts differently in each. The byte count must be
// back at 0 too, because digest_add takes its place in the part buffer from it.
void digest_start(content_digest* d)
{
    *d = {};
    d->lanes[0] = digest_k1;
    d->lanes[1] = digest_k2;
    d->lanes[2] = ~digest_k1;
    d->lanes[3] = ~digest_k2;
}

// The digest depends on the bytes alone, not on how they were cut into calls: a save adds them as
// they are written, a recovery in large reads, and both must agree. With 32-byte blocks, adds of
// 10 and then 50 bytes park 10, fill the part with 22 and digest it, then park the last 28.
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
        // The part is still short and waits for the next add; digesting it now would take in bytes
        // that were not given.
        if (have + take < digest_block) return;
        digest_blocks(d, d->part, 1);
    }
    digest_blocks(d, p, static_cast<size_t>(count / digest_block));
    std::memcpy(d->part, p + count / digest_block * digest_block, static_cast<size_t>(count % digest_block));
}

// Leaves the digest unchanged, so more data may still be added. The length goes in first, then the
// lanes, then the bytes still parked in the part one at a time: 60 bytes with 32-byte blocks leave
// 28 of them.
uint64_t digest_value(const content_digest& d)
{
    uint64_t h = digest_mix(d.bytes ^ digest_k2);
    for (uint64_t lane : d.lanes) h = digest_round(h, digest_mix(lane));
    for (size_t k = 0; k < d.bytes % digest_block; ++k) h = digest_round(h, d.part[k]);
    return digest_mix(h);
}

}  // namespace file_steps

namespace {

uint64_t digest_of(const void* data, uint64_t count)
{
    content_digest d;
    digest_start(&d);
    digest_add(&d, data, count);
    return digest_value(d);
}

// ---------------------------------------------------------------- the marker and the commit

// The marker of a saved set: the size and digest of each file, in the set's order.
struct marker_entry {
    uint64_t size;
    uint64_t digest;
};

// Written to disk as it lies in memory, so its layout and byte order are the file format. A change
// of replacement_set_max changes its size, and read_marker then takes an older marker for stale.
struct marker_record {
    char magic[8];
    uint32_t count;
    uint32_t reserved;
    marker_entry files[replacement_set_max];
    uint64_t check;   // digest of the bytes before it
};
// These keep padding out of the record, as padding would reach the disk and the check with no set
// value. For a maximum of 4 files the sizes would be 16 + 64 + 8 = 88 bytes.
static_assert(sizeof(marker_entry) == 16);
static_assert(offsetof(marker_record, files) == 16);
static_assert(offsetof(marker_record, check) == 16 + 16 * replacement_set_max);
static_assert(sizeof(marker_record) == 24 + 16 * replacement_set_max);

constexpr char marker_magic[8] = {'w', 'y', 'r', 'm', 's', 'e', 't', '1'};

// Covers the unused entries and the reserved field as well, so the record must be zeroed before it
// is filled in.
uint64_t marker_check(const marker_record& m) { return digest_of(&m, offsetof(marker_record, check)); }

// The folders whose names a set changes: its files' (a link may lead elsewhere) and its marker's last.
struct folder_list {
    std::vector<std::string> folders;

    // A folder already listed keeps its first place and is flushed once: two files and a marker in
    // the same folder give one entry.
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

// Stops at the first error, so a nonzero result says nothing about the folders after it. Callers
// must then treat none of the name changes as durable.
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
    // install_set has just cleared the name, so O_EXCL can insist on a new file and will not write
    // into one that turned up since. The mode stays private until the attributes are taken over.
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
    // Kept before the close, which may change errno. A failed close counts just when the write and
    // flush went well, so the first error is the one reported.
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

// Every entry must be finished: its temporary whole, flushed and closed. The order is what makes
// the set all or nothing: marker, folder flush, renames, folder flush, and the marker's removal
// last. True means the set is saved, even if some files still wait at their temporaries; false
// means the save was withdrawn and the temporaries abandoned.
bool install_set(file_replacement* set, int32_t count, const char* marker_path)
{
    const std::string marker = native_path(marker_path);
    const folder_list folders = folders_of(set, count, marker);
    marker_record m = {};
    std::memcpy(m.magic, marker_magic, sizeof m.magic);
    m.count = static_cast<uint32_t>(count);
    // The digest's byte count is the whole file's size, as a tail carried over by finish was added
    // to it too.
    for (int32_t i = 0; i < count; ++i) m.files[i] = {set[i].digest.bytes, digest_value(set[i].digest)};
    m.check = marker_check(m);

    if (!cleared(marker.c_str())) {
        report(set[0].name, (marker + " is in the way").c_str(), errno);
        abandon_all(set, count);
        return false;
    }
    // No rename has happened yet, so the first target is still the old file and can lend the
    // marker its attributes.
    if (!write_marker(marker, m, set[0].target)) {
        abandon_all(set, count);
        return false;
    }
    // One flush makes the temporaries' names and the marker durable together.
    if (const int error = flush_folders(folders); error != 0) {
        report(marker.c_str(), "flush of the folder", error);
        // After a failed flush the marker may or may not be on disk. The temporaries may go just
        // when the marker is gone, or a recovery could find a marker whose files are missing.
        if (step_unlink(marker.c_str()) == 0) {
            abandon_all(set, count);
            return false;
        }
        // The marker is still there and whole, so a recovery would complete this set. The
        // temporaries are kept and the save counts as done, since calling it failed would be
        // contradicted by the next load.
        report_unplaced(set[0].name, "withdrawing the marker", errno);
        return true;
    }
    // Saved: from here on the next recovery completes the set.
    note_committed(marker.c_str());
    // A failed rename stops the loop and leaves the marker. If the second of three fails, the
    // first file is at its name and the other two at their temporaries, and os_recover_set accepts
    // either place for each file.
    for (int32_t i = 0; i < count; ++i)
        if (step_rename(set[i].temporary, set[i].target) != 0) {
            report_unplaced(set[i].name, "rename", errno);
            return true;
        }
    // The renames must be on disk before the marker goes. Otherwise a power cut could bring back
    // some old names with no marker left to finish the set.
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

// These are taken to mean that the file system cannot lock, not that another process holds the
// lock.
bool lock_unsupported(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL; }

void report_lock(const set_lock* lock, const char* reason, set_use use)
{
    std::fprintf(stderr, "%s: could not lock %s: %s; %s\n", program_name(), lock->path, reason, unused_part(use));
}

// The lock takes the set's access, so that a lock made under a narrow umask (or by
// a writer that gave it none) does not shut out those who share the set: the unit
// file's read and write bits, its group, and its owner where root may give it. A
// lock of another owner only gains bits: losing them would shut the unit file's
// owner out. Only the lock's owner may change it; anyone else's attempt fails and
// changes nothing.
void share_access(int fd, const struct stat& lock, const char* set_file)
{
    struct stat set;
    if (::lstat(set_file, &set) != 0) return;
    // Another user's link leads to no access of the set's.
    std::string why;
    if (S_ISLNK(set.st_mode) && (::stat(follow_links(set_file, &why).c_str(), &set) != 0 || !why.empty())) return;
    if (!S_ISREG(set.st_mode)) return;
    bool owners = lock.st_uid == set.st_uid;
    if (!owners && ::geteuid() == 0 && step_fchown(fd, set.st_uid, set.st_gid) == 0)
        owners = true;
    else if (set.st_gid != lock.st_gid)
        (void)step_fchown(fd, static_cast<uid_t>(-1), set.st_gid);
    // Read and write bits only: a set-group-ID bit without group execution asks for mandatory locks.
    constexpr mode_t lock_bits = 0666;
    const mode_t mode = (set.st_mode & lock_bits) | (owners ? 0 : lock.st_mode & lock_bits);
    if ((lock.st_mode & 07777) != mode) (void)step_fchmod(fd, mode);
}

constexpr int lock_open_flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// Errors of a file system that cannot make a file without a name, or give it one.
bool unnamed_unsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// A new lock file takes the set's access before it takes its name, so that nobody
// who shares the set finds it closed to them even for a moment. -1 with EEXIST
// where another process made it first.
int make_lock(const char* path, const char* set_file)
{
    int fd = step_open(folder_of(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) {
        struct stat st;
        if (::fstat(fd, &st) == 0) share_access(fd, st, set_file);
        if (step_name_unnamed(fd, path) == 0) return fd;
        const int error = errno;
        step_close(fd);
        errno = error;
        if (error == EEXIST) return -1;
    } else if (!unnamed_unsupported(errno)) {
        return -1;
    }
    // Made in place, it is as open as the umask allows until the caller gives it the set's access.
    return step_open(path, O_RDWR | O_CREAT | O_EXCL | lock_open_flags, 0666);
}

// Opens the lock file, making it where there is none; none: there is none and none may be made.
int open_lock(const char* path, const char* set_file, bool* none)
{
    for (int tries = 0; tries < 3; ++tries) {
        int fd = step_open(path, O_RDWR | lock_open_flags, 0);
        // A lock needs no write access: whoever may read the lock file may take it.
        if (fd < 0 && creation_refused(errno)) fd = step_open(path, O_RDONLY | lock_open_flags, 0);
        if (fd >= 0 || errno != ENOENT) return fd;
        fd = make_lock(path, set_file);
        if (fd >= 0 || errno != EEXIST) {
            *none = fd < 0 && (errno == ENOENT || creation_refused(errno));
            return fd;
        }
    }
    return -1;
}

// Waits for the lock in short sleeps, at most the lock's wait.
bool take_lock(set_lock* lock, bool exclusive, set_use use)
{
    using clock = std::chrono::steady_clock;
    // A steady clock, so setting the system time neither stretches nor cuts the wait.
    const auto deadline = clock::now() + std::chrono::milliseconds(lock_wait_ms());
    long sleep_us = 200;
    for (;;) {
        // LOCK_NB keeps the wait in this loop, where the deadline holds. On a descriptor that
        // already has a lock, flock converts it, which is how lock_exclusive moves from shared to
        // exclusive.
        if (::flock(lock->fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
            lock->exclusive = exclusive;
            return true;
        }
        if (errno == EINTR) continue;
        if (lock_unsupported(errno)) {
            // A file system without locks: the set goes unlocked, as it would anywhere else.
            step_close(lock->fd);
            // An fd of -1 with a true result means going on without a lock. lock_exclusive and
            // os_unlock_set both accept that state.
            lock->fd = -1;
            return true;
        }
        // The lock is tried before the deadline is looked at, so a wait of 0 ms still makes one
        // attempt.
        if (errno != EWOULDBLOCK || clock::now() >= deadline) {
            const std::string reason = errno == EWOULDBLOCK ? "another process held it for " +
                                                                  std::to_string(lock_wait_ms()) + " ms"
                                                            : std::strerror(errno);
            report_lock(lock, reason.c_str(), use);
            return false;
        }
        const timespec pause = {0, sleep_us * 1000};
        ::nanosleep(&pause, nullptr);
        // The pauses run 200, 400, 800 and so on up to 12800 microseconds, then stay at 16000, so
        // the wait can overrun its limit by about one such pause.
        sleep_us = std::min(sleep_us * 2, 16000L);
    }
}

// An exclusive hold for a recovery under a shared one. The shared hold goes first,
// so two readers never wait on each other; what they saw is looked at again.
bool lock_exclusive(set_lock* lock, set_use use)
{
    if (lock->fd < 0 || lock->exclusive) return true;
    if (take_lock(lock, true, use)) return true;
    // A failed conversion may already have lost the shared hold. Closing the file makes that
    // plain, and the caller must no longer count on a lock.
    os_unlock_set(lock);
    return false;
}

// ---------------------------------------------------------------- recovery

enum class match : uint8_t { same, absent, differs, unreadable };

// Whether path holds, as a regular file, the content the marker names; why it does not.
match matches(const char* path, const marker_entry& saved, std::string* why)
{
    // Kind and size are checked first, so the content is read just when the size fits. lstat keeps
    // a link from passing for the file. The reason is filled in for every result but same.
    struct stat st;
    if (::lstat(path, &st) != 0) {
        // Only these two errors prove that the file is missing. With another, such as a refused
        // permission, it may well be there, and the recovery must not drop the save because of it.
        const bool absent = errno == ENOENT || errno == ENOTDIR;
        *why = std::string(path) + (absent ? " is missing" : std::string(": ") + std::strerror(errno));
        return absent ? match::absent : match::unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = std::string(path) + " is not a regular file";
        return match::differs;
    }
    if (static_cast<uint64_t>(st.st_size) != saved.size) {
        *why = std::string(path) + " holds " + std::to_string(st.st_size) + " bytes, not " + std::to_string(saved.size);
        return match::differs;
    }
    // The path may have changed since lstat: O_NOFOLLOW refuses a link put there, and O_NONBLOCK
    // keeps the open from hanging on a FIFO.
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
    // The size is compared again with the bytes really read, as the file may have grown or shrunk
    // since lstat.
    if (d.bytes != saved.size || digest_value(d) != saved.digest) {
        *why = std::string(path) + " is not what was saved";
        return match::differs;
    }
    return match::same;
}

// Stale means the marker cannot vouch for a save, which may then be dropped. Unreadable means it
// might still be whole, so the recovery must leave everything as it is.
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
        // One byte more than the record, so that a longer file shows as a wrong size instead of
        // passing by its first bytes.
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
    // The size is tested first because m is filled in just when it fits; the later tests would
    // otherwise read an unset record. A marker for another number of files is stale as well.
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

// A look without changes, so an ordinary load of a set with nothing left over keeps its shared
// lock. Backups count too: install_set makes none, but install_one can leave one behind.
bool any_leftovers(const file_replacement* set, int32_t count, const std::string& marker)
{
    if (exists(marker.c_str())) return true;
    for (int32_t i = 0; i < count; ++i)
        if (exists(set[i].temporary) || exists(set[i].backup)) return true;
    return false;
}

// Names the files already put in place: only a change from outside leaves them beside a stale marker.
void report_stale(const std::string& marker, const std::string& why, const std::vector<std::string>& in_place)
{
    std::string stays = "the set stays as it was";
    if (!in_place.empty()) {
        stays.clear();
        for (const std::string& name : in_place) stays += (stays.empty() ? "" : ", ") + name;
        stays += in_place.size() == 1 ? " is already the new one" : " are already the new ones";
        stays += ", the other files stay as they were";
    }
    std::fprintf(stderr, "%s: dropped the unfinished save %s: %s; %s\n", program_name(), marker.c_str(), why.c_str(),
                 stays.c_str());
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

void report_refused(const char* name, const std::string& why, set_use use)
{
    std::fprintf(stderr, "%s: could not %s %s: %s; %s\n", program_name(), use == set_use::read ? "read" : "write", name,
                 why.c_str(), unused_part(use));
}

// Where a name is: its folder, by device and inode where it can be looked at, and its last part.
struct place {
    dev_t dev = 0;
    ino_t ino = 0;
    std::string folder, name;   // the folder's path only where it cannot be looked at
    bool operator==(const place&) const = default;
};

// A set's names mostly share one folder: each folder is looked at once.
class places {
public:
    place of(const std::string& path)
    {
        const std::string folder = folder_of(path.c_str());
        auto seen = std::find_if(folders_.begin(), folders_.end(), [&](const auto& f) { return f.first == folder; });
        if (seen == folders_.end()) seen = folders_.insert(folders_.end(), {folder, look_at(folder)});
        place p = seen->second;
        const size_t slash = path.rfind('/');
        p.name = slash == std::string::npos ? path : path.substr(slash + 1);
        return p;
    }

private:
    static place look_at(const std::string& folder)
    {
        struct stat st;
        if (::stat(folder.c_str(), &st) != 0) return {0, 0, folder, {}};
        return {st.st_dev, st.st_ino, {}, {}};
    }
    std::vector<std::pair<std::string, place>> folders_;
};

// Two names of a set that lead to one place would overwrite each other, or one would
// be read as the other: the set's files among themselves and against the lock and the
// marker, which are never followed.
bool distinct_places(const file_replacement* set, int32_t count, const char* lock, const std::string& marker,
                     set_use use)
{
    places look;
    const char* names[replacement_set_max + 2] = {lock, marker.c_str()};
    place seen[replacement_set_max + 2] = {look.of(lock), look.of(marker)};
    for (int32_t i = 0; i < count; ++i) {
        const place p = look.of(set[i].target);
        const auto same = std::find(seen, seen + 2 + i, p);
        if (same != seen + 2 + i) {
            report_refused(set[i].name, std::string("it leads to the same file as ") + names[same - seen], use);
            return false;
        }
        seen[2 + i] = p;
        names[2 + i] = set[i].name;
    }
    return true;
}

struct file_id {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const file_id&) const = default;
};

// Opens a file of the set to be read from path; false (reported) where it is there
// but cannot be read. A missing file stays closed.
bool open_for_reading(const char* path, const char* name, set_use use, file_handle* file, file_id* id)
{
    note_open(path, false);
    const int fd = step_open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        report_refused(name, std::strerror(errno), use);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        step_close(fd);
        report_refused(name, "it is not a regular file", use);
        return false;
    }
    *file = fd;
    *id = {st.st_dev, st.st_ino};
    return true;
}

// A missing file is made empty, as every reader's open does where the folder allows it.
void make_missing(const char* path, file_handle* file)
{
    const int fd = step_open(path, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) *file = fd;
}

// No file read may be another of the set, the lock or the marker: one would be read as
// the other (hard links, or a name that changed since it was followed).
bool distinct_files(const file_replacement* set, int32_t count, const set_sources* from, const file_id* ids,
                    const set_lock* lock, const std::string& marker, set_use use)
{
    struct stat st;
    const bool marked = ::lstat(marker.c_str(), &st) == 0;
    const file_id marker_id = {st.st_dev, st.st_ino};
    for (int32_t i = 0; i < count; ++i) {
        if (from->file[i] == invalid_file) continue;
        const char* other = nullptr;
        for (int32_t j = 0; j < i && other == nullptr; ++j)
            if (from->file[j] != invalid_file && ids[j] == ids[i]) other = set[j].name;
        if (lock->fd >= 0 && ids[i] == file_id{static_cast<dev_t>(lock->device), static_cast<ino_t>(lock->inode)})
            other = lock->path;
        if (marked && ids[i] == marker_id) other = marker.c_str();
        if (other != nullptr) {
            report_refused(set[i].name, std::string("it is the same file as ") + other, use);
            return false;
        }
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- save sets

bool os_commit_replacement_set(file_replacement* set, int32_t count, old_tail tail, const char* marker)
{
    if (count < 1 || count > replacement_set_max || marker == nullptr) {
        abandon_all(set, count < 0 ? 0 : std::min(count, replacement_set_max));
        return false;
    }
    bool whole = true;
    // Each file must have been begun as part of a set, since the marker needs its digest. One
    // failure abandons them all, finished ones included, and no target has been touched by then.
    for (int32_t i = 0; i < count && whole; ++i) whole = set[i].digested && finish(&set[i], tail);
    if (!whole) {
        abandon_all(set, count);
        return false;
    }
    return install_set(set, count, marker);
}

bool os_lock_set(set_lock* lock, const char* path, const char* set_file, bool exclusive)
{
    lock->fd = -1;
    lock->exclusive = exclusive;
    lock->device = lock->inode = 0;
    std::snprintf(lock->path, sizeof lock->path, "%s", native_path(path).c_str());
    const std::string shares_with = native_path(set_file);
    const set_use use = exclusive ? set_use::write : set_use::read;
    bool none = false;
    const int fd = open_lock(lock->path, shares_with.c_str(), &none);
    if (fd < 0) {
        // No lock file, and none may be made: this user cannot change the set either.
        if (none) return true;
        report_lock(lock, std::strerror(errno), use);
        return false;
    }
    // Only the lock alone takes the set's access: a file with another name or content is
    // someone else's, planted at the lock's name.
    struct stat st;
    const char* not_the_lock = nullptr;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        not_the_lock = "it is not a regular file";
    else if (st.st_nlink != 1)
        not_the_lock = "it is a file with another name as well";
    else if (st.st_size != 0)
        not_the_lock = "it holds data, as no lock file does";
    if (not_the_lock != nullptr) {
        report_lock(lock, not_the_lock, use);
        step_close(fd);
        return false;
    }
    share_access(fd, st, shares_with.c_str());
    lock->fd = fd;
    lock->device = st.st_dev;
    lock->inode = st.st_ino;
    if (take_lock(lock, exclusive, use)) return true;
    os_unlock_set(lock);
    return false;
}

// Closing the descriptor lets the lock go. The lock file stays, because removing it could leave
// two processes holding locks on different files of the same name. A second call does nothing.
void os_unlock_set(set_lock* lock)
{
    if (lock->fd >= 0) step_close(lock->fd);
    lock->fd = -1;
}

namespace {

// Completes or drops what an interrupted save left, under the exclusive lock;
// from_temporary: the files still to be read at their temporaries.
set_state finish_interrupted(const file_replacement* set, int32_t count, const std::string& marker, set_lock* lock,
                             set_use use, bool* from_temporary)
{
    if (!lock_exclusive(lock, use)) return set_state::unknown;
    if (!exists(marker.c_str())) {
        // Never saved: what a kill left before the marker goes.
        drop_leftovers(set, count);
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
    bool pending[replacement_set_max] = {}, in_place[replacement_set_max] = {};
    bool stale = read == marker_read::stale;
    for (int32_t i = 0; i < count && !stale; ++i) {
        std::string at_temporary, at_name;
        const match t = matches(set[i].temporary, m.files[i], &at_temporary);
        if (t == match::same) {
            pending[i] = true;
            continue;
        }
        const match n = matches(set[i].target, m.files[i], &at_name);
        if (n == match::same) {
            in_place[i] = true;
            continue;
        }
        if (t == match::unreadable || n == match::unreadable) {
            report_unknown(marker, t == match::unreadable ? at_temporary : at_name, use);
            return set_state::unknown;
        }
        stale = true;
        why = at_temporary;
        // The rest only tells the report which files are already the new ones, pending
        // ones included: a temporary may be another name of the file in place.
        for (int32_t j = 0; j < count; ++j)
            in_place[j] = j != i && matches(set[j].target, m.files[j], &at_name) == match::same;
    }
    const folder_list folders = folders_of(set, count, marker);
    if (stale) {
        // What the marker names is not all there: it goes first, then the temporaries.
        std::vector<std::string> new_ones;
        for (int32_t i = 0; i < count; ++i)
            if (in_place[i]) new_ones.push_back(set[i].name);
        if (!cleared(marker.c_str())) why += std::string(", and the marker will not go: ") + std::strerror(errno);
        flush_folders(folders);
        drop_leftovers(set, count);
        report_stale(marker, why, new_ones);
        return set_state::whole;
    }

    for (int32_t i = 0; i < count; ++i)
        if (pending[i] && step_rename(set[i].temporary, set[i].target) != 0) {
            const int error = errno;
            report_unfinished(marker, std::string("rename ") + set[i].temporary, error, use);
            for (int32_t j = i; j < count; ++j) from_temporary[j] = pending[j];
            return set_state::unfinished;
        }
    if (const int error = flush_folders(folders); error != 0) {
        report_unfinished(marker, "flush of the folder", error, use);
        return set_state::unfinished;
    }
    remove_quietly(marker.c_str());
    flush_folders(folders);
    drop_leftovers(set, count);
    return set_state::whole;
}

// Opens the files to be read, each from its name or its temporary; false (reported,
// all closed) where one cannot be read or is one file with another.
bool open_sources(const file_replacement* set, int32_t count, uint32_t reads, const bool* from_temporary,
                  const set_lock* lock, const std::string& marker, set_use use, set_sources* from)
{
    if (reads == 0) return true;
    file_id ids[replacement_set_max];
    for (int32_t i = 0; i < count; ++i)
        if ((reads >> i & 1) != 0 &&
            !open_for_reading(from_temporary[i] ? set[i].temporary : set[i].target, set[i].name, use, &from->file[i],
                              &ids[i])) {
            os_close_sources(from);
            return false;
        }
    if (distinct_files(set, count, from, ids, lock, marker, use)) return true;
    os_close_sources(from);
    return false;
}

}  // namespace

set_state os_recover_set(const char* const* paths, int32_t count, const char* marker_path, set_lock* lock,
                         set_sources* from, set_use use, uint32_t reads)
{
    std::fill(std::begin(from->file), std::end(from->file), invalid_file);
    if (count < 1 || count > replacement_set_max) return set_state::unknown;
    std::vector<file_replacement> set(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        std::string why;
        if (!set_paths(&set[i], paths[i], &why)) {
            report_refused(set[i].name, why.empty() ? std::strerror(ENAMETOOLONG) : why, use);
            return set_state::unknown;
        }
    }
    const std::string marker = native_path(marker_path);
    if (!distinct_places(set.data(), count, lock->path, marker, use)) return set_state::unknown;
    // Nothing is completed for a set that could not then be read whole.
    bool from_temporary[replacement_set_max] = {};
    if (!open_sources(set.data(), count, reads, from_temporary, lock, marker, use, from)) return set_state::unknown;
    set_state state = set_state::whole;
    if (any_leftovers(set.data(), count, marker)) {
        // What is at the names may change while the exclusive hold is awaited: it is opened again after.
        os_close_sources(from);
        state = finish_interrupted(set.data(), count, marker, lock, use, from_temporary);
        if (state == set_state::unknown ||
            !open_sources(set.data(), count, reads, from_temporary, lock, marker, use, from))
            return set_state::unknown;
    }
    for (int32_t i = 0; i < count; ++i)
        if ((reads >> i & 1) != 0 && from->file[i] == invalid_file && !from_temporary[i])
            make_missing(set[i].target, &from->file[i]);
    return state;
}

void os_close_sources(set_sources* from)
{
    for (file_handle& file : from->file) {
        if (file != invalid_file) step_close(static_cast<int>(file));
        file = invalid_file;
    }
}

}  // namespace wyrmhold
