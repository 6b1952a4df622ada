/*
 * Reports a failed allocation and exits, and hands out or frees blocks aligned to huge pages,
 * whose aligned delete has to match their aligned new.
 */
#include "base/memory.h"

#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

namespace wyrmhold {

void fail_allocation(size_t bytes, const char* what)
{
    char text[200];
    std::snprintf(text, sizeof text, "Out of memory: cannot allocate %zu bytes for %s.", bytes, what);
    std::fprintf(stderr, "zintrax: %s\n", text);
    os_message_box(nullptr, text, "M");
    std::exit(1);
}

void* try_alloc_huge_bytes(size_t bytes)
{
    // Whole huge pages, so that the last one lies inside the allocation too.
    size_t rounded = (bytes + huge_page_bytes - 1) / huge_page_bytes * huge_page_bytes;
    // A request of 0 bytes rounds to 0 and is raised to one page; 1 byte already rounds up to one.
    if (rounded == 0) rounded = huge_page_bytes;
    void* p = ::operator new[](rounded, std::align_val_t{huge_page_bytes}, std::nothrow);
    if (p != nullptr) os_advise_huge_pages(p, rounded);
    return p;
}

void release_huge_bytes(void* p)
{
    if (p != nullptr) ::operator delete[](p, std::align_val_t{huge_page_bytes});
}

}  // namespace wyrmhold
