// Data files over POSIX. The system names its files with '\' separators;
// they become '/' here. Share modes have no counterpart and are not enforced.
#include "platform/platform.h"

#include <cerrno>
#include <fcntl.h>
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

}  // namespace

file_handle os_open_file(const char* path, uint32_t access, uint32_t /*share*/)
{
    if (path == nullptr) return invalid_file;
    int flags = O_CREAT | O_CLOEXEC;
    bool reads = access & file_read_data, writes = access & file_write_data;
    flags |= reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
    int fd = ::open(native_path(path).c_str(), flags, 0666);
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
        ssize_t n = ::write(static_cast<int>(file), p + total, count - total);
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
    if (path == nullptr) return nullptr;
    return std::fopen(native_path(path).c_str(), mode);
}

}  // namespace wyrmhold
