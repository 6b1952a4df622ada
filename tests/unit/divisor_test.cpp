// Remainders by a divisor known ahead: the same as the division for every value.
#include "worldgen/divisor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace wyrmhold {
namespace {

TEST(Divisor, RemaindersAreThoseOfTheDivision)
{
    // Every 16-bit value (what rnd yields) by every small bound and room size.
    for (uint32_t n = 0; n <= 64; ++n) {
        const divisor by = divisor_of(n);
        const uint32_t d = n == 0 ? 1 : n;
        for (uint32_t v = 0; v < 65536; ++v) ASSERT_EQ(remainder_by(v, by), v % d) << v << " mod " << n;
    }
    // Any 32-bit value by any divisor, the edges included.
    std::mt19937 gen(5);
    const uint32_t edges[] = {0, 1, 2, 3, 65535, 65536, 65537, 99999, 100000, 0x7FFFFFFFu, 0x80000000u,
                              0xFFFFFFFEu, 0xFFFFFFFFu};
    for (uint32_t n : edges)
        for (uint32_t v : edges) ASSERT_EQ(remainder_by(v, divisor_of(n)), v % (n == 0 ? 1 : n)) << v << " mod " << n;
    for (int k = 0; k < 200000; ++k) {
        const uint32_t n = gen() >> (gen() % 32), v = gen();
        ASSERT_EQ(remainder_by(v, divisor_of(n)), v % (n == 0 ? 1 : n)) << v << " mod " << n;
    }
}

// The short form, for rnd's 16-bit values: every value by every divisor below 2^16
// would be 2^32 cases; every value by the divisors up to 300 and by the edges.
TEST(Divisor, ShortRemaindersAreThoseOfTheDivision)
{
    auto check = [](uint32_t d) {
        const uint32_t m = short_multiplier(d), want_d = d == 0 ? 1 : d;
        for (uint32_t v = 0; v < 65536; ++v)
            if (short_remainder(v, m, d) != v % want_d) return ::testing::AssertionFailure() << v << " mod " << d;
        return ::testing::AssertionSuccess();
    };
    for (uint32_t d = 0; d <= 300; ++d) ASSERT_TRUE(check(d));
    for (uint32_t d : {1000u, 4095u, 4096u, 4097u, 32767u, 32768u, 32769u, 65533u, 65534u, 65535u}) ASSERT_TRUE(check(d));
}

}  // namespace
}  // namespace wyrmhold
