// The allocation helpers of every start-up buffer: a failed allocation is
// reported clearly (box and stderr) and ends the program with status 1.
// The largest buffers may live on huge pages instead; those have their own
// release, and must never reach delete[].
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <new>
#include <type_traits>

namespace wyrmhold {

// new T[count], default-initialised.
template <typename T> T* alloc_array(size_t count, const char* what);
// The same, every element value-initialised (zero for plain numbers).
template <typename T> T* alloc_zeroed(size_t count, const char* what);
[[noreturn]] void fail_allocation(size_t bytes, const char* what);

// count elements on 2 MB-aligned memory, on huge pages where the system has
// them; null when the memory is not there (nothing is reported). Contents as allocated.
template <typename T> T* try_alloc_huge(size_t count);
// Releases what try_alloc_huge gave; null does nothing.
template <typename T> void release_huge(T* p);

void* try_alloc_huge_bytes(size_t bytes);
void release_huge_bytes(void* p);

template <typename T> T* alloc_array(size_t count, const char* what)
{
    T* p = new (std::nothrow) T[count];
    if (p == nullptr) fail_allocation(count * sizeof(T), what);
    return p;
}

template <typename T> T* alloc_zeroed(size_t count, const char* what)
{
    T* p = new (std::nothrow) T[count]();
    if (p == nullptr) fail_allocation(count * sizeof(T), what);
    return p;
}

template <typename T> T* try_alloc_huge(size_t count)
{
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
    if (count > static_cast<size_t>(-1) / 2 / sizeof(T)) return nullptr;
    return static_cast<T*>(try_alloc_huge_bytes(count * sizeof(T)));
}

template <typename T> void release_huge(T* p) { release_huge_bytes(p); }

}  // namespace wyrmhold
