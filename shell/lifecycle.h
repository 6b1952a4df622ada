// Start-up and shut-down of the program; WinMain itself is declared by the
// platform layer, which calls it.
#pragma once

namespace wyrmhold {

// WinMain's result when the window or its OpenGL context could not be made:
// a program with no window could neither show a frame nor be told to stop.
inline constexpr int exit_no_window = 1;

// Window, hidden cursor, global buffers, graphics store, all-off track, seeded rand;
// false, with nothing allocated, when there is no window.
bool init_game();
// Releases the global buffers, then the window.
void shutdown_game();

}  // namespace wyrmhold
