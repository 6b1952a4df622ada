/*
 * Gives fuzz targets a private scratch folder, small file helpers and one initialised game without
 * a real display. LLVMFuzzerInitialize runs once before the first input; the folder and the global
 * buffers it makes then serve every input, so a target must put back the state it changes. The
 * file helpers work relative to an open folder handle, whatever the working directory is. Game
 * code that opens files by relative name runs inside an in_scratch scope instead.
 */
#include "tests/fuzz/fuzz_support.h"

#include "platform/headless.h"
#include "shell/globals.h"
#include "shell/window.h"
#include "world/map.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace wyrmhold::fuzz {
namespace {

int home_fd = -1;
int scratch_fd = -1;
std::filesystem::path scratch;

void remove_scratch()
{
    // The error_code form does not throw on a file system error, which would otherwise end the
    // program during exit.
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
}

void make_scratch()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "wyrmhold-fuzz-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so the string then holds the real folder
    // name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("wyrmhold fuzz: mkdtemp");
        std::exit(1);
    }
    scratch = pattern;
    std::filesystem::create_directory(scratch / "data");
    // An open handle to the starting folder lets in_scratch return there without its path.
    home_fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    scratch_fd = ::open(scratch.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (home_fd < 0 || scratch_fd < 0) {
        std::perror("wyrmhold fuzz: open folder");
        std::exit(1);
    }
    std::atexit(remove_scratch);
}

bool has_flag(int argc, char** argv, const char* flag)
{
    for (int k = 1; k < argc; ++k)
        if (std::strncmp(argv[k], flag, std::strlen(flag)) == 0) return true;
    return false;
}

// A crash happens while the scratch folder is the working directory, and libFuzzer
// writes the crashing input relative to it: pin it to the folder the run started in.
void pin_artifacts(int* argc, char*** argv)
{
    // A location given on the command line wins.
    if (has_flag(*argc, *argv, "-artifact_prefix=") || has_flag(*argc, *argv, "-exact_artifact_path=")) return;
    // libFuzzer joins prefix and file name directly, so the closing slash is needed: "/work" would
    // give "/workcrash-..." beside the folder. The string and the argument list are static because
    // the caller uses them after this function returns.
    static std::string prefix = "-artifact_prefix=" + std::filesystem::current_path().string() + "/";
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    args.push_back(prefix.data());
    // The closing null is not counted: 3 arguments become 4, in a list of 5 entries.
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
}

}  // namespace

in_scratch::in_scratch()
{
    // The working directory belongs to the whole process, so these scopes must not nest or overlap
    // between threads: the first to end returns everyone to the starting folder.
    if (::fchdir(scratch_fd) != 0) std::abort();
}

in_scratch::~in_scratch()
{
    if (::fchdir(home_fd) != 0) std::abort();
}

void write_scratch_file(const char* path, const uint8_t* data, size_t size)
{
    // Truncating matters because names are reused: a shorter input must not keep the tail of a
    // longer one before it.
    int fd = ::openat(scratch_fd, path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    for (size_t done = 0; done < size;) {
        // write may store only part of the data, so the loop goes on from what is done. A result
        // of 0 aborts too, or the loop might never end.
        ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

void remove_scratch_file(const char* path) { ::unlinkat(scratch_fd, path, 0); }

int64_t scratch_file_size(const char* path)
{
    struct stat st;
    // -1 means no such file, which keeps it apart from an empty file, size 0.
    if (::fstatat(scratch_fd, path, &st, 0) != 0) return -1;
    return st.st_size;
}

size_t read_scratch_file(const char* path, uint8_t* out, size_t size)
{
    int fd = ::openat(scratch_fd, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, out + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    // May be less than size when the file is shorter; a missing file and an empty one both give 0.
    return done;
}

void require(bool holds, const char* what)
{
    if (holds) return;
    std::fprintf(stderr, "wyrmhold fuzz: %s\n", what);
    // abort raises a signal that libFuzzer treats as a crash, so the failing input is saved.
    std::abort();
}

uint32_t take_le32(const uint8_t*& data, size_t& size)
{
    uint32_t v = 0;
    // Consumes the bytes it reads by moving the caller's pointer and size. Short input counts as
    // zeros in the high bytes: 34 12 alone gives 0x1234 and leaves size 0.
    for (int k = 0; k < 4 && size > 0; ++k, ++data, --size) v |= static_cast<uint32_t>(*data) << (8 * k);
    return v;
}

}  // namespace wyrmhold::fuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    using namespace wyrmhold;
    // This has to come first, while the working directory is still the one the run started in.
    fuzz::pin_artifacts(argc, argv);
    fuzz::make_scratch();
    headless_reset();
    create_game_window();
    // prepare_globals was not called, so this makes every buffer itself, with no helper threads
    // started from here.
    alloc_globals();
    alloc_world_tables();
    return 0;
}
