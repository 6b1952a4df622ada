// Huge pages and helper threads over POSIX, shared by every backend.
#include "platform/platform.h"

#include <pthread.h>
#include <sys/mman.h>

namespace wyrmhold {
namespace {

// The helpers only fill memory: they need little stack, and a small one keeps
// the address space of start-up close to its buffers.
constexpr size_t helper_stack_bytes = size_t{256} << 10;

struct thread_start {
    void (*fn)(void*);
    void* arg;
};

void* run_thread(void* p)
{
    thread_start start = *static_cast<thread_start*>(p);
    delete static_cast<thread_start*>(p);
    start.fn(start.arg);
    return nullptr;
}

}  // namespace

void os_advise_huge_pages(void* start, size_t bytes)
{
#if defined(MADV_HUGEPAGE)
    // Refused where transparent huge pages are off or absent; the memory then stays as it is.
    madvise(start, bytes, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

bool os_start_thread(os_thread* out, void (*fn)(void*), void* arg)
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setstacksize(&attr, helper_stack_bytes);
    auto* start = new thread_start{fn, arg};
    pthread_t id;
    int failed = pthread_create(&id, &attr, run_thread, start);
    pthread_attr_destroy(&attr);
    if (failed != 0) {
        delete start;
        return false;
    }
    out->id = static_cast<uintptr_t>(id);
    return true;
}

void os_join_thread(os_thread thread)
{
    pthread_join(static_cast<pthread_t>(thread.id), nullptr);
}

}  // namespace wyrmhold
