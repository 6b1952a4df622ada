// The world's own random source: pairs of a 0/1 table read from
// ".\data\random.dat", walked by a position counter.
//
// rnd and rnd_bits read the table bytes on every call and keep no copy or
// summary of them, so random_table may be rewritten or replaced at any time
// (by load_random_dat or directly) without telling anyone.
#pragma once

#include <cstdint>

namespace wyrmhold {

inline constexpr uint32_t random_table_size = 800000;
inline constexpr uint32_t rnd_pair_span = 799998;       // the second entry of a pair wraps here
inline constexpr uint32_t rnd_fold = 2000000000;        // positions fold back past this

extern uint8_t* random_table;   // 800,000 entries, meant to be 0 or 1
extern uint32_t rnd_position;   // position in the stream, folded back past 2,000,000,000
extern uint32_t rnd_saved;      // the position kept by save_rnd_position
extern uint64_t rnd_draws;      // calls of rnd and rnd_bits so far: a measure that nothing reads

// Reads ".\data\random.dat" into random_table, pumping one message before and after.
void load_random_dat();
// 1 when one entry is 0 and the other 1, else 0.
uint8_t rnd_pair_bit(uint32_t i, uint32_t j);
// The next bit of the stream; the position advances by 1.
uint8_t rnd_bit();
// A value below n (below 1 when n is 0) from 16 bits; the position advances by 32 in all.
uint32_t rnd(uint32_t n);
// A value below n from 1 to 32 bits; the position then jumps by the value.
uint32_t rnd_bits(uint32_t n, int32_t bits);
void save_rnd_position();
void restore_rnd_position();

}  // namespace wyrmhold
