// The sine and cosine tables built at start-up, and the degree factor every
// conversion of an angle uses.
#pragma once

#include <cstdint>

namespace wyrmhold {

inline constexpr int32_t trig_table_size = 3600000;   // thousandths of a degree, ten turns
// Degrees to radians: 3.141592653 / 180, not pi / 180.
inline constexpr double degrees_to_radians = 0.017453292516666667;

extern float* sin_table;   // sin(i / 1000 degrees), rounded to single precision
extern float* cos_table;   // cos(i / 1000 degrees), rounded to single precision

// Allocates and fills both tables; they are never released. Keeps the
// tables that reserve_trig_tables made.
void build_trig_tables();
// Both tables on huge pages, filled later by the parts of fill_trig_tables_part;
// false (nothing kept) when the memory is not there or they are already made.
bool reserve_trig_tables();
inline constexpr uint32_t trig_fill_parts = 55;   // 65536 entries each, the last one short
void fill_trig_tables_part(uint32_t part);
// Releases the tables however they were made (the program never does).
void release_trig_tables();

}  // namespace wyrmhold
