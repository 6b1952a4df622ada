// Start-up work that helper threads do while the main thread makes the window:
// jobs split into parts that may run in any order on any thread. The helpers
// end before the first frame; from then on the program has one thread.
#pragma once

#include <cstdint>

namespace wyrmhold {

using job_part_fn = void (*)(uint32_t part);

inline constexpr int max_jobs = 8;
inline constexpr int max_helpers = 16;

// Queues a job of parts 0 .. parts - 1; only while no helper runs.
void queue_job(job_part_fn run_part, uint32_t parts);
// Starts helpers on the queued parts. Where no thread can be made, the parts
// wait for finish_jobs.
void start_helpers();
// Runs what is left of the queued parts on this thread, then waits for every
// helper to end; the queue is empty afterwards. Does nothing when nothing is queued.
void finish_jobs();
// Helper threads started and not yet joined.
int helpers_running();

}  // namespace wyrmhold
