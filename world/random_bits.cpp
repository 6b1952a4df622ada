#include "world/random_bits.h"

#include "base/input.h"
#include "platform/platform.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace wyrmhold {

uint8_t* random_table = nullptr;
uint32_t rnd_position = 0;
uint32_t rnd_saved = 0;
uint64_t rnd_draws = 0;

namespace {

// Below this, 32 more positions and the pair index sum cannot wrap 32 bits.
constexpr uint32_t fast_position_limit = 4000000000u;

uint64_t load_le64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Bit k set when a[k], b[k] are one 0 and one 1; the pair rule on eight entries at once.
uint32_t pair_bits8(const uint8_t* a, const uint8_t* b)
{
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr uint64_t high = 0x8080808080808080ull;
    uint64_t x = load_le64(a), y = load_le64(b);
    // A byte is zero exactly when its xor and its or are both 1: the pair (0, 1) or (1, 0).
    uint64_t z = ((x ^ y) ^ ones) | ((x | y) ^ ones);
    uint64_t nonzero = (((z & low7) + low7) | z) & high;
    uint64_t hit = (~nonzero & high) >> 7;
    // Gathers the low bit of byte k into bit 56 + k.
    return static_cast<uint32_t>((hit * 0x0102040810204080ull) >> 56);
}

// The next count (1 to 32) bits of the stream, the first as the lowest. When the
// draws stay inside one pass and both members of every pair run on without a
// wrap, the pairs are contiguous runs of the table and are read eight at a time.
uint32_t draw_bits(int32_t count)
{
    uint32_t first = rnd_position + 1;
    uint32_t span = (static_cast<uint32_t>(count) + 7) & ~7u;
    if constexpr (std::endian::native == std::endian::little) {
        if (rnd_position < fast_position_limit) {
            uint32_t i = first % random_table_size;
            uint32_t j = (first + first / random_table_size + 1) % rnd_pair_span;
            if (i + span <= random_table_size && j + span <= rnd_pair_span) {
                uint32_t value = 0;
                for (uint32_t c = 0; c < span; c += 8)
                    value |= pair_bits8(random_table + i + c, random_table + j + c) << c;
                if (count < 32) value &= (1u << count) - 1;
                rnd_position += static_cast<uint32_t>(count);
                return value;
            }
        }
    }
    uint8_t bit[32];
    for (int32_t k = 0; k < count; ++k) bit[k] = rnd_bit();
    uint32_t value = 0;
    for (int32_t k = 0; k < count; ++k) value += static_cast<uint32_t>(bit[k]) << k;
    return value;
}

void advance_folded(uint32_t step)
{
    if (rnd_position + step <= rnd_fold)
        rnd_position += step;
    else
        rnd_position = rnd_position + step - rnd_fold;
}

}  // namespace

void load_random_dat()
{
    char filename[100];
    std::snprintf(filename, sizeof filename, ".\\data\\random.dat");
    file_handle file = os_open_file(filename, file_read_data, file_share_read);
    if (file == invalid_file) return;
    pump_message();
    uint32_t writelength = 0;
    os_read_file(file, random_table, random_table_size, &writelength);
    pump_message();
    os_close_file(file);
}

uint8_t rnd_pair_bit(uint32_t i, uint32_t j)
{
    uint8_t a = random_table[i], b = random_table[j];
    return (a == 0 && b == 1) || (a == 1 && b == 0) ? 1 : 0;
}

uint8_t rnd_bit()
{
    rnd_position = rnd_position + 1;
    uint32_t p = rnd_position;
    uint32_t i = p % random_table_size;
    uint32_t j = (p + p / random_table_size + 1) % rnd_pair_span;
    return rnd_pair_bit(i, j);
}

uint32_t rnd_edge(uint32_t n)
{
    if (n == 0) n = 1;
    rnd_draws += 1;
    uint32_t value = draw_bits(16);
    advance_folded(16);
    return value % n;
}

uint32_t rnd_bits(uint32_t n, int32_t bits)
{
    if (n == 0) n = 1;
    rnd_draws += 1;
    if (bits < 1) bits = 1;
    if (bits > 32) bits = 32;
    uint32_t value = draw_bits(bits);
    advance_folded((value * 17u) % random_table_size);
    return value % n;
}

void save_rnd_position() { rnd_saved = rnd_position; }

void restore_rnd_position() { rnd_position = rnd_saved; }

}  // namespace wyrmhold
