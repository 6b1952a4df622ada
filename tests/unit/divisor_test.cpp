// Remainders of rnd's values by a divisor known ahead: those of the division.
#include "worldgen/divisor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace wyrmhold {
namespace {

// Every value by every divisor would be 2^32 cases (all pass, checked once by hand):
// here every value by the divisors up to 300, by 2^16 and by the edges near it.
TEST(Divisor, ShortRemaindersAreThoseOfTheDivision)
{
    auto check = [](uint32_t d) {
        const uint32_t m = short_multiplier(d), want_d = d == 0 ? 1 : d;
        for (uint32_t v = 0; v < 65536; ++v)
            if (short_remainder(v, m, d) != v % want_d) return ::testing::AssertionFailure() << v << " mod " << d;
        return ::testing::AssertionSuccess();
    };
    for (uint32_t d = 0; d <= 300; ++d) ASSERT_TRUE(check(d));
    for (uint32_t d : {1000u, 4095u, 4096u, 4097u, 32767u, 32768u, 32769u, 65533u, 65534u, 65535u, 65536u})
        ASSERT_TRUE(check(d));
}

// Room counts past 2^16: every 16-bit value is its own remainder.
TEST(Divisor, AnyRoomCountDividesTheValuesOfADraw)
{
    std::mt19937 gen(5);
    for (uint32_t n : {0u, 1u, 2u, 19u, 22156u, 65535u, 65536u, 65537u, 99999u, 100000u, 0xFFFFFFFFu}) {
        const short_divisor by = short_divisor_of(n);
        for (int k = 0; k < 20000; ++k) {
            const uint32_t v = gen() & 0xFFFFu;
            ASSERT_EQ(by.of(v), v % (n == 0 ? 1 : n)) << v << " mod " << n;
        }
        ASSERT_EQ(by.of(65535), 65535u % (n == 0 ? 1 : n)) << n;
    }
}

}  // namespace
}  // namespace wyrmhold
