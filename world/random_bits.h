// The world's own random source: pairs of a 0/1 table read from
// ".\data\random.dat", walked by a position counter.
#pragma once

#include <cstdint>

namespace wyrmhold {

inline constexpr uint32_t random_table_size = 800000;

extern uint8_t* random_table;   // 800,000 entries, meant to be 0 or 1

}  // namespace wyrmhold
