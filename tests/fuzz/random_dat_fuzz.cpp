// The random-bit table file on any content. The input is a start position (u32 LE)
// followed by the file. The table takes the file's bytes as far as both reach and
// keeps the rest; draws from any position then match the plain pair-by-pair stream.
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/reference_rnd.h"
#include "world/random_bits.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using namespace wyrmhold;

constexpr uint8_t untouched = 1;

struct draw {
    uint32_t n;
    int32_t bits;   // 0: rnd(n), else rnd_bits(n, bits)
};
constexpr draw draws[] = {{0, 0}, {7, 0}, {65536, 0}, {1, 1}, {1000, 13}, {0xFFFFFFFF, 32}, {3, 40}, {5, -2}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint32_t start = fuzz::take_le32(data, size);
    std::memset(random_table, untouched, random_table_size);
    fuzz::write_scratch_file("data/random.dat", data, size);
    {
        fuzz::in_scratch here;
        load_random_dat();
    }
    const size_t read = std::min<size_t>(size, random_table_size);
    fuzz::require(std::memcmp(random_table, data, read) == 0, "the table does not start with the file");
    fuzz::require(std::all_of(random_table + read, random_table + random_table_size,
                              [](uint8_t b) { return b == untouched; }),
                  "entries past the file's end changed");

    test::reference_rnd plain{random_table, start};
    rnd_position = start;
    for (const draw& d : draws) {
        const uint32_t got = d.bits == 0 ? rnd(d.n) : rnd_bits(d.n, d.bits);
        const uint32_t want = d.bits == 0 ? plain.rnd(d.n) : plain.rnd_bits(d.n, d.bits);
        fuzz::require(got == want && rnd_position == plain.position, "a draw differs from the plain stream");
    }
    return 0;
}
