// The allocation helpers of every start-up buffer: a failed allocation is
// reported clearly (box and stderr) and ends the program with status 1.
#pragma once

#include <cstddef>
#include <new>

namespace wyrmhold {

// new T[count], default-initialised.
template <typename T> T* alloc_array(size_t count, const char* what);
// The same, every element value-initialised (zero for plain numbers).
template <typename T> T* alloc_zeroed(size_t count, const char* what);
[[noreturn]] void fail_allocation(size_t bytes, const char* what);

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

}  // namespace wyrmhold
