#include "base/workers.h"

#include "platform/platform.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace wyrmhold {
namespace {

struct job {
    job_part_fn run_part;
    uint32_t first;   // index of part 0 among all queued parts
    uint32_t parts;
};

job jobs[max_jobs];
int job_count = 0;
uint32_t total_parts = 0;
std::atomic<uint32_t> next_part{0};

os_thread helpers[max_helpers];
int helper_count = 0;

// Takes parts until none is left; jobs run in queue order, so an earlier
// job's parts are all taken before a later job's.
void run_parts(void*)
{
    for (;;) {
        uint32_t k = next_part.fetch_add(1, std::memory_order_relaxed);
        if (k >= total_parts) return;
        int j = 0;
        while (k >= jobs[j].first + jobs[j].parts) ++j;
        jobs[j].run_part(k - jobs[j].first);
    }
}

}  // namespace

void queue_job(job_part_fn run_part, uint32_t parts)
{
    if (helper_count != 0 || job_count == max_jobs || parts == 0) {
        // Not a moment for helpers: the job runs here and now.
        for (uint32_t p = 0; p < parts; ++p) run_part(p);
        return;
    }
    jobs[job_count++] = {run_part, total_parts, parts};
    total_parts += parts;
}

void start_helpers()
{
    if (job_count == 0 || helper_count != 0) return;
    next_part.store(0, std::memory_order_relaxed);
    // Fresh memory can cost far more to touch than to fill (a hypervisor that
    // took freed memory back gives it again page by page), so many helpers pay
    // off; but the window's creation, on the main thread and the window
    // system's, slows down once the helpers take nearly every core.
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    int wanted = std::clamp((cores + 1) / 2, 1, max_helpers);
    while (helper_count < wanted && os_start_thread(&helpers[helper_count], run_parts, nullptr)) ++helper_count;
}

void finish_jobs()
{
    if (job_count == 0) return;
    run_parts(nullptr);
    for (int h = 0; h < helper_count; ++h) os_join_thread(helpers[h]);
    helper_count = 0;
    job_count = 0;
    total_parts = 0;
    next_part.store(0, std::memory_order_relaxed);
}

int helpers_running() { return helper_count; }

}  // namespace wyrmhold
