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
    // A window past the file's end and the table's last entries, which a short read must not reach.
    const auto kept = [](size_t from, size_t to) {
        return std::all_of(random_table + from, random_table + to, [](uint8_t b) { return b == untouched; });
    };
    const size_t window = 4096;
    fuzz::require(kept(read, std::min<size_t>(random_table_size, read + window)) &&
                      kept(std::max<size_t>(read, random_table_size - window), random_table_size),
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
