// Remainders of rnd's 16-bit values by a divisor known ahead of them, as two
// multiplications instead of a division.
#pragma once

#include <cstdint>

namespace wyrmhold {

// For the 16-bit values of rnd and divisors below 2^16 a 32-bit multiplier serves:
// 2^32 / d rounded up (0 for d = 1), with d itself as the second factor.
constexpr uint32_t short_multiplier(uint32_t d)
{
    return d <= 1 ? 0 : static_cast<uint32_t>(0xFFFFFFFFu / d + 1);
}

// v mod d for v below 2^16 and d up to 2^16, m = short_multiplier(d); 0 when d is 0 (rnd takes it as 1).
inline uint32_t short_remainder(uint32_t v, uint32_t m, uint32_t d)
{
    return static_cast<uint32_t>((static_cast<uint64_t>(m * v) * d) >> 32);
}

// A divisor of any size for values below 2^16: from 2^16 on, every value is its own remainder.
struct short_divisor {
    uint32_t m, d;
    uint32_t of(uint32_t v) const { return short_remainder(v, m, d); }
};

constexpr short_divisor short_divisor_of(uint32_t n)
{
    constexpr uint32_t values = 65536;
    return n < values ? short_divisor{short_multiplier(n), n} : short_divisor{short_multiplier(values), values};
}

}  // namespace wyrmhold
