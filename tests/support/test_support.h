// Shared helpers of the test suites: the start-up buffers once per process,
// a scratch working directory, file helpers and framebuffer readers.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace wyrmhold::test {

// The start-up buffers once per process, after a headless reset and a window.
// A suite of the whole program links program_support.cpp (create_game_window
// and alloc_globals); a suite of the role-playing library alone links
// library_support.cpp (its own window and the library's buffers).
void ensure_globals();

// Program suites only (program_support.cpp):
// Releases what free_globals keeps on purpose: the lap records and the trig tables.
void discard_kept_tables();
// Runs WinMain on a freshly reset headless backend, after prepare() has posted its
// messages and set its hooks; returns the exit code. The start-up buffers are gone
// afterwards; ensure_globals makes them again.
int run_program(const std::function<void()>& prepare = {});

// A fresh empty directory made the working directory for the scope; optionally with data/.
class scratch_dir {
public:
    explicit scratch_dir(bool with_data_folder = true);
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    const std::filesystem::path& path() const { return dir_; }

private:
    std::filesystem::path dir_, previous_;
};

// Runs body in a forked child, which ends with body's result (or is killed after a
// minute); the parent goes on. as_nobody: when root, the child first becomes uid and
// gid 65534, so that permission bits bind.
int start_child(const std::function<int()>& body, bool as_nobody = false);
// Waits for the child: its exit status, or 128 + the signal that ended it.
int wait_child(int child);
// Both at once.
int run_in_child(const std::function<int()>& body, bool as_nobody = false);

std::vector<uint8_t> read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::vector<uint8_t>& bytes);

// The colour of a logical pixel (its physical pixel (2x, 2y)) in a framebuffer.
std::array<uint8_t, 3> logical_pixel(int x, int y);
std::array<uint8_t, 3> logical_pixel(const std::vector<uint8_t>& frame, int x, int y);
// True when all four physical pixels of the logical pixel hold the colour.
bool logical_block_is(int x, int y, std::array<uint8_t, 3> colour);

// Source tree root (for golden files and assets).
std::filesystem::path source_dir();

}  // namespace wyrmhold::test
