#include "platform/stop.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <unistd.h>

#if defined(__linux__)
#include <pthread.h>
#include <sys/prctl.h>
#endif

namespace wyrmhold {

namespace {

// Written by the signal handlers: only lock-free atomics and the calls POSIX
// allows there (clock_gettime, alarm, write, _exit).
std::atomic<int> stop_signal{0};
std::atomic<int64_t> last_listen_ns{-1};   // -1: not listening
bool stop_delivered = false;
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free);

int64_t now_ns()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

[[noreturn]] void end_now() { _exit(128 + stop_signal.load()); }

void on_stop_signal(int signal_number)
{
    int none = 0;
    if (stop_signal.compare_exchange_strong(none, signal_number)) {
        int64_t last = last_listen_ns.load();
        if (last >= 0 && now_ns() - last < stop_listening_ns) {
            // The frame loop hears the close at its next peek; should it be
            // stuck somewhere instead, the alarm ends the process.
            alarm(stop_grace_seconds);
            return;
        }
    }
    end_now();
}

void on_grace_over(int) { end_now(); }

void catch_signal(int signal_number, void (*handler)(int), bool unless_ignored)
{
    struct sigaction old;
    if (unless_ignored && sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGALRM);
    // Calls the signal interrupts go on: the code around them never expects EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
}

#if defined(__linux__)
pid_t parent_at_fork = 0;

void before_fork() { parent_at_fork = getpid(); }

// The program's only children are the window system's helpers (SDL shows its
// message box from a forked process): none may outlive the program.
void in_forked_child()
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent_at_fork) _exit(1);
}
#endif

}  // namespace

void os_catch_stop_signals()
{
#if defined(__linux__)
    static bool fork_watched = false;
    if (!fork_watched) pthread_atfork(before_fork, nullptr, in_forked_child);
    fork_watched = true;
#endif
    catch_signal(SIGALRM, on_grace_over, false);
    catch_signal(SIGTERM, on_stop_signal, true);
    catch_signal(SIGINT, on_stop_signal, true);
}

bool os_stop_requested()
{
    last_listen_ns.store(now_ns());
    if (stop_signal.load() == 0 || stop_delivered) return false;
    stop_delivered = true;
    return true;
}

void os_stop_not_listening() { last_listen_ns.store(-1); }

int os_exit_status(int program_result)
{
    int signal_number = stop_signal.load();
    return signal_number != 0 ? 128 + signal_number : program_result;
}

void os_die(const char* line)
{
    size_t length = std::strlen(line);
    while (length > 0) {
        ssize_t n = write(STDERR_FILENO, line, length);
        if (n <= 0) break;
        line += n;
        length -= static_cast<size_t>(n);
    }
    _exit(1);
}

}  // namespace wyrmhold
