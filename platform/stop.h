// How the process ends when it is told to stop (SIGTERM, SIGINT) or loses its
// display. Used by the backends and the process entry; the game never sees it
// beyond the close request a stop signal turns into.
#pragma once

#include <cstdint>

namespace wyrmhold {

// After a stop signal the program has this long to end on its own.
inline constexpr unsigned stop_grace_seconds = 1;
// A peek this recent means the game is pumping messages and will hear a close.
inline constexpr int64_t stop_listening_ns = 250'000'000;

// Installs the handlers of SIGTERM and SIGINT (a signal ignored at start stays
// ignored, as for any program started in the background). While the game pumps
// messages a stop signal becomes one close request and the program ends the
// usual way, forced after stop_grace_seconds; in any other state (start-up, a
// message box, a blocking call) the process ends at once. A second signal
// always ends it at once. The status is then 128 + the signal number.
void os_catch_stop_signals();
// Called by each backend's peek: notes that the game is listening; true once
// after a stop signal, when the peek is to hand the game a close request.
bool os_stop_requested();
// Called before a call that may block (a message box): a stop signal arriving
// before the next peek ends the process at once.
void os_stop_not_listening();
// The process's exit status: 128 + the stop signal when one came, else the program's own.
int os_exit_status(int program_result);
// Writes the line to stderr and ends the process with status 1 at once, with
// no exit handlers (safe in a signal handler and on a dead display connection).
[[noreturn]] void os_die(const char* line);

}  // namespace wyrmhold
