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

}  // namespace wyrmhold
