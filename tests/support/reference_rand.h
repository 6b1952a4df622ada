// The system generator stepped by hand on its own state, to count and predict
// the draws an operation makes.
#pragma once

#include <cstdint>
#include <functional>

namespace wyrmhold::test {

struct lcg {
    uint32_t state;
    int next()
    {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
};

// The generator's state after that many draws.
inline uint32_t lcg_after(uint32_t state, int draws)
{
    lcg g{state};
    for (int i = 0; i < draws; ++i) g.next();
    return g.state;
}

// The first seed from 1 whose draws satisfy the test.
inline uint32_t seed_where(const std::function<bool(lcg&)>& wanted)
{
    for (uint32_t seed = 1;; ++seed) {
        lcg g{seed};
        if (wanted(g)) return seed;
    }
}

}  // namespace wyrmhold::test
