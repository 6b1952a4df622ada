// Remainders by a divisor known ahead of the values, as two multiplications
// instead of a division (exact for every 32-bit value and divisor).
#pragma once

#include <cstdint>

namespace wyrmhold {

struct divisor {
    uint64_t m;   // 2^64 / d rounded up; 0 for d = 1, where every remainder is 0
    uint32_t d;
};

// The divisor n, with 0 taken as 1 as rnd takes it.
constexpr divisor divisor_of(uint32_t n)
{
    const uint32_t d = n == 0 ? 1 : n;
    return {~0ull / d + 1, d};
}

// v mod the divisor.
inline uint32_t remainder_by(uint32_t v, const divisor& by)
{
    const uint64_t low = by.m * v;
    return static_cast<uint32_t>((static_cast<unsigned __int128>(low) * by.d) >> 64);
}

// For the 16-bit values of rnd and divisors below 2^16 a 32-bit multiplier serves:
// 2^32 / d rounded up (0 for d = 1), with d itself as the second factor.
constexpr uint32_t short_multiplier(uint32_t d)
{
    return d <= 1 ? 0 : static_cast<uint32_t>(0xFFFFFFFFu / d + 1);
}

// v mod d for v and d below 2^16, m = short_multiplier(d); 0 when d is 0 (rnd takes it as 1).
inline uint32_t short_remainder(uint32_t v, uint32_t m, uint32_t d)
{
    return static_cast<uint32_t>((static_cast<uint64_t>(m * v) * d) >> 32);
}

}  // namespace wyrmhold
