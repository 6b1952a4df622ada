// The random-bit stream written the plain way, one pair at a time, to check
// the real one against. Works on its own table pointer and position.
#pragma once

#include <cstdint>

namespace wyrmhold::test {

// The table must be set before drawing and hold at least 800000 bytes.
struct reference_rnd {
    const uint8_t* table = nullptr;
    uint32_t position = 0;

    uint8_t pair_bit(uint32_t i, uint32_t j) const
    {
        uint8_t a = table[i], b = table[j];
        return (a == 0 && b == 1) || (a == 1 && b == 0) ? 1 : 0;
    }

    // Steps first, then compares two table bytes. The second index shifts by one more on each pass
    // of 800000: position 1 pairs bytes 1 and 2, position 800000 pairs 0 and 4.
    uint8_t bit()
    {
        position = position + 1;
        uint32_t p = position;
        return pair_bit(p % 800000u, (p + p / 800000u + 1u) % 799998u);
    }

    // Sixteen bits, lowest first, reduced modulo n; n of 0 acts as 1 and gives 0. The extra skip
    // makes each call advance 32 positions before any wrap.
    uint32_t rnd(uint32_t n)
    {
        if (n == 0) n = 1;
        uint8_t bits[32];
        for (int k = 0; k < 16; ++k) bits[k] = bit();
        uint32_t value = 0;
        for (int k = 0; k < 16; ++k) value += static_cast<uint32_t>(bits[k]) << k;
        if (position + 16u <= 2000000000u)
            position += 16u;
        else
            position = position + 16u - 2000000000u;
        return value % n;
    }

    uint32_t rnd_bits(uint32_t n, int32_t count)
    {
        if (n == 0) n = 1;
        if (count < 1) count = 1;
        if (count > 32) count = 32;
        uint8_t bits[32];
        for (int k = 0; k < count; ++k) bits[k] = bit();
        uint32_t value = 0;
        for (int k = 0; k < count; ++k) value += static_cast<uint32_t>(bits[k]) << k;
        // The skip depends on the value drawn: 3 moves the position on by 51.
        uint32_t step = (value * 17u) % 800000u;
        if (position + step <= 2000000000u)
            position += step;
        else
            position = position + step - 2000000000u;
        return value % n;
    }
};

}  // namespace wyrmhold::test
