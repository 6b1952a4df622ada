// Start-up and shut-down of the program; WinMain itself is declared by the
// platform layer, which calls it.
#pragma once

namespace wyrmhold {

// Window, hidden cursor, global buffers, graphics store, all-off track, seeded rand.
void init_game();
// Releases the global buffers, then the window.
void shutdown_game();

}  // namespace wyrmhold
