// The world's own random source: pairs of a 0/1 table read from
// ".\data\random.dat", walked by a position counter.
//
// rnd and rnd_bits read the table bytes on every call and keep no copy or
// summary of them, so random_table may be rewritten or replaced at any time
// (by load_random_dat or directly) without telling anyone.
//
// rnd is inline: where its 16 pairs are two runs of 16 entries (no pass end,
// no wrap of the second member, no fold) it reads them as two 16-byte loads.
// The generators' try loops read whole runs of draws the same way.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
inline uint32_t rnd(uint32_t n);
// rnd where its pairs are not two plain runs: pass ends, wraps, the fold, high positions.
uint32_t rnd_edge(uint32_t n);
// A value below n from 1 to 32 bits; the position then jumps by the value.
uint32_t rnd_bits(uint32_t n, int32_t bits);
void save_rnd_position();
void restore_rnd_position();

// A run of rnd draws from one position: draw k reads entries a[32k .. 32k + 15]
// and b[32k .. 32k + 15] of the table.
struct rnd_run {
    const uint8_t* a;
    const uint8_t* b;
};

// Sets run to the draws from position p and returns how many positions they may
// take as plain runs without a fold: the next n rnd calls are plain when 32 n is
// at most that. Each draw taken moves run and the answer on by 32.
inline uint32_t rnd_run_slack(uint32_t p, rnd_run& run)
{
    // Below this, the positions of a run and the pair index sum cannot wrap 32 bits.
    constexpr uint32_t plain_position_limit = 4000000000u;
    run = {random_table, random_table};
    if (p >= plain_position_limit || p >= rnd_fold) return 0;
    const uint32_t first = p + 1;
    const uint32_t i = first % random_table_size;
    const uint32_t j = (first + first / random_table_size + 1) % rnd_pair_span;
    run = {random_table + i, random_table + j};
    // The last draw of n reads entries up to i + 32 n - 17 and j + 32 n - 17.
    uint32_t slack = rnd_fold - p;
    if (random_table_size - i + 16 < slack) slack = random_table_size - i + 16;
    if (rnd_pair_span - j + 16 < slack) slack = rnd_pair_span - j + 16;
    return slack;
}

// Sets run when the next `draws` rnd calls from position p all read plain runs
// and none of them folds the position; false otherwise.
inline bool rnd_run_at(uint32_t p, uint32_t draws, rnd_run& run)
{
    return rnd_run_slack(p, run) >= 32 * draws;
}

// The pair rule on 16 entries at once, bit k from a[k] and b[k]: one entry 0 and
// the other 1 is exactly a sum of 1 that does not saturate.
inline uint32_t rnd_pairs16(const uint8_t* a, const uint8_t* b)
{
#if defined(__SSE2__)
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_adds_epu8(x, y), _mm_set1_epi8(1))));
#else
    uint32_t v = 0;
    for (int k = 0; k < 16; ++k) {
        const uint32_t s = static_cast<uint32_t>(a[k]) + b[k];
        v |= static_cast<uint32_t>(s == 1) << k;
    }
    return v;
#endif
}

// The 16-bit value of draw k of a run.
inline uint32_t rnd_run_value(const rnd_run& run, uint32_t k)
{
    return rnd_pairs16(run.a + 32 * k, run.b + 32 * k);
}

inline uint32_t rnd(uint32_t n)
{
    rnd_run run;
    if (!rnd_run_at(rnd_position, 1, run)) return rnd_edge(n);
    rnd_draws += 1;
    rnd_position += 32;
    return rnd_run_value(run, 0) % (n == 0 ? 1 : n);
}

}  // namespace wyrmhold
