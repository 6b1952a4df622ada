// The one-time allocation and release of every global buffer, and the two
// trigonometric tables built at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace wyrmhold {

inline constexpr int32_t trig_table_size = 3600000;   // thousandths of a degree, ten turns
// Degrees to radians: 3.141592653 / 180, not pi / 180.
inline constexpr double degrees_to_radians = 0.017453292516666667;

extern float* sin_table;   // sin(i / 1000 degrees), rounded to single precision
extern float* cos_table;   // cos(i / 1000 degrees), rounded to single precision

// Allocates and initialises every global buffer, in table order, then the path arrays.
void alloc_globals();
// Releases the buffers (null ones skipped); lap records and trig tables stay.
void free_globals();

// new T[count], default-initialised; a failure is reported clearly (box and stderr)
// and the program exits with 1.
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
