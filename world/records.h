// The world's records, whose byte layouts are file formats, their tables,
// and the structure helpers.
#pragma once

#include <cstdint>

namespace wyrmhold {

struct unit { uint8_t bytes[456]; };
struct unit_old { uint8_t bytes[400]; };
struct structure { uint8_t bytes[36]; };
struct descriptor { uint8_t bytes[40]; };

inline constexpr int32_t unit_count = 8400;
inline constexpr int32_t structure_count = 300;
inline constexpr int32_t descriptor_count_max = 1000;
inline constexpr int32_t record84_count = 1000;
inline constexpr int32_t record84_size = 84;
inline constexpr int32_t area_440000_size = 440000;

extern unit* units;                 // 8400 records; record 0 holds the file marks and the leader
extern unit_old* units_old;         // read buffer of old unit files
extern structure* structures;       // 300 records
extern descriptor* descriptors;     // 1000 records
extern uint8_t* records84;          // 1000 records of 84 bytes; byte 0 non-zero = in use
extern uint8_t* area_440000;        // 440,000 bytes

}  // namespace wyrmhold
