/*
 * Gives tests an isolated place to run and ways to inspect the outcome. A scratch directory object
 * switches the process's working directory for its lifetime, so relative paths land there. Child
 * runs fork the test process and turn the body's result into an exit code, which the waiting side
 * decodes. The pixel readers map a 320 by 240 logical grid onto a 640 by 480 frame stored bottom
 * row first.
 */
#include "tests/support/test_support.h"

#include "render/screen.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#include <iterator>
#include <random>
#include <stdexcept>

namespace wyrmhold::test {

scratch_dir::scratch_dir(bool with_data_folder)
{
    previous_ = std::filesystem::current_path();
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("wyrmhold-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    if (with_data_folder) std::filesystem::create_directories(dir_ / "data");
    std::filesystem::current_path(dir_);
}

scratch_dir::~scratch_dir()
{
    // Leaves the directory before deleting it; the error_code form keeps a failed removal from
    // throwing out of the destructor.
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

int start_child(const std::function<int()>& body, bool as_nobody)
{
    // Output still buffered at the fork would otherwise be printed by both processes.
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child != 0) return child;
    ::alarm(60);
    constexpr uid_t nobody = 65534;
    // The user id goes last, because without root the groups could no longer be changed. A failed
    // drop exits with 125 before body runs.
    if (as_nobody && ::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
        ::_exit(125);
    int code = body();
    // _exit skips the stdio flush along with the exit handlers and static destructors inherited
    // from the parent.
    std::fflush(nullptr);
    ::_exit(code);
}

int wait_child(int child)
{
    int status = 0;
    // A signal may interrupt the wait, so only other errors give -1.
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int run_in_child(const std::function<int()>& body, bool as_nobody) { return wait_child(start_child(body, as_nobody)); }

std::vector<uint8_t> read_file(const std::filesystem::path& p)
{
    // Opened at its end so that tellg gives the size.
    std::ifstream in(p, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) throw std::runtime_error("cannot read " + p.string());
    return bytes;
}

void write_file(const std::filesystem::path& p, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::array<uint8_t, 3> logical_pixel(const std::vector<uint8_t>& frame, int x, int y)
{
    // Logical (1, 0) is column 2 of stored row 479, so its bytes start at (479 * 640 + 2) * 3 =
    // 919686.
    size_t at = (static_cast<size_t>(479 - 2 * y) * 640 + 2 * x) * 3;
    return {frame[at], frame[at + 1], frame[at + 2]};
}

std::array<uint8_t, 3> logical_pixel(int x, int y)
{
    size_t at = (static_cast<size_t>(479 - 2 * y) * 640 + 2 * x) * 3;
    return {framebuffer[at], framebuffer[at + 1], framebuffer[at + 2]};
}

bool logical_block_is(int x, int y, std::array<uint8_t, 3> colour)
{
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            size_t at = (static_cast<size_t>(479 - (2 * y + dy)) * 640 + 2 * x + dx) * 3;
            if (framebuffer[at] != colour[0] || framebuffer[at + 1] != colour[1] || framebuffer[at + 2] != colour[2])
                return false;
        }
    return true;
}

std::filesystem::path source_dir() { return WYRM_SOURCE_DIR; }

}  // namespace wyrmhold::test
