// Word-wide row scans against plain byte loops. A scan takes the byte loop, the
// 8-byte SWAR path or the 16-byte SSE2 path by length and overlaps its last word,
// so the cases run every length across the three paths, every start offset in a
// word and the sought cell at every position, with byte values over all 256 and
// the neighbours of 0x00, 0x80 and 0xFF where a SWAR carry or sign slip would
// show. Rows end where their heap block or a mapped page ends: a read past a row
// is reported by the sanitizer build or faults at the guard page in any build.
#include "worldgen/row_scan.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ios>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

namespace wyrmhold {
namespace {

constexpr int32_t max_len = 67;   // four 16-byte words and part of a fifth
constexpr int32_t word_offsets = 16;

// Lengths for the case sets too large to run at every length; together they reach
// each path: the byte loop, one exact SWAR word, SWAR with an overlapped last word,
// one exact SSE word, SSE with an overlapped last word.
constexpr int32_t path_lengths[] = {7, 8, 13, 16, 29};

// Wall and floor codes at the byte boundaries, plus equal pairs, where a junction
// is a uniform 2 x 2 block.
constexpr std::pair<uint8_t, uint8_t> sample_pairs[] = {
    {0x00, 0xFF}, {0xFF, 0x00}, {0x7F, 0x80}, {0x80, 0x7F}, {0x80, 0xFF}, {0xFF, 0x80}, {0x00, 0x80}, {0x00, 0x01},
    {0xFE, 0xFF}, {0x7E, 0x7F}, {61, 60},     {0x00, 0x00}, {0x80, 0x80}, {0xFF, 0xFF}, {0x7F, 0x7F},
};

int32_t plain_first_cell_other(const uint8_t* row, int32_t n, uint8_t v)
{
    for (int32_t k = 0; k < n; ++k)
        if (row[k] != v) return k;
    return n;
}

bool is_junction(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t wall, uint8_t floor)
{
    return (a == wall && d == wall && b == floor && c == floor) || (a == floor && d == floor && b == wall && c == wall);
}

int32_t plain_first_junction(const uint8_t* above, const uint8_t* below, int32_t n, uint8_t wall, uint8_t floor)
{
    for (int32_t k = 0; k < n; ++k)
        if (is_junction(above[k], above[k + 1], below[k], below[k + 1], wall, floor)) return k;
    return n;
}

uint64_t plain_bytes_equal(uint64_t x, uint8_t v)
{
    uint64_t marks = 0;
    for (int lane = 0; lane < 8; ++lane)
        if (static_cast<uint8_t>(x >> (8 * lane)) == v) marks |= uint64_t{0x80} << (8 * lane);
    return marks;
}

// `cells` bytes starting `offset` bytes into a heap block of exactly offset + cells
// bytes: the last cell is the block's last byte, so the sanitizer sees any read past
// it. The bytes before the row differ from the fill, so a read before it shows too.
class tail_row {
public:
    tail_row(int32_t offset, int32_t cells, uint8_t fill = 0)
        : block_(static_cast<size_t>(offset + cells), fill), offset_(offset)
    {
        for (int32_t i = 0; i < offset; ++i) block_[static_cast<size_t>(i)] = static_cast<uint8_t>(~fill);
    }
    uint8_t* data() { return block_.data() + offset_; }
    uint8_t& operator[](int32_t k) { return block_[static_cast<size_t>(offset_ + k)]; }
    void fill(uint8_t v) { std::fill(block_.begin() + offset_, block_.end(), v); }

private:
    std::vector<uint8_t> block_;
    int32_t offset_;
};

// A page between two inaccessible ones: cells at either end of it fault on a read
// outside them in every build, where an exactly sized heap block needs the sanitizer.
class guarded_page {
public:
    guarded_page()
    {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* p = mmap(nullptr, 3 * page_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return;
        base_ = static_cast<uint8_t*>(p);
        if (mprotect(base_ + page_, page_, PROT_READ | PROT_WRITE) != 0) {
            munmap(base_, 3 * page_);
            base_ = nullptr;
        }
    }
    ~guarded_page()
    {
        if (base_) munmap(base_, 3 * page_);
    }
    guarded_page(const guarded_page&) = delete;
    guarded_page& operator=(const guarded_page&) = delete;

    bool ok() const { return base_ != nullptr; }
    uint8_t* front() { return base_ + page_; }
    uint8_t* back(int32_t cells) { return base_ + 2 * page_ - cells; }

private:
    size_t page_ = 0;
    uint8_t* base_ = nullptr;
};

// A background code that is neither wall nor floor, so no block holding it is a junction.
uint8_t neither(uint8_t wall, uint8_t floor)
{
    return static_cast<uint8_t>((wall ^ 0x80) != floor ? wall ^ 0x80 : wall ^ 0x01);
}

// Plants a junction of each diagonal at every k < n on rows of `neither` and expects
// the scan to name k; the rows hold n + 1 cells.
::testing::AssertionResult finds_every_planted_junction(tail_row& above, tail_row& below, int32_t n, uint8_t wall,
                                                        uint8_t floor)
{
    const uint8_t z = neither(wall, floor);
    above.fill(z);
    below.fill(z);
    if (const int32_t got = first_diagonal_junction(above.data(), below.data(), n, wall, floor); got != n)
        return ::testing::AssertionFailure() << "no junction: got " << got << ", n " << n;
    for (int32_t k = 0; k < n; ++k) {
        for (const bool walls_on_ad : {true, false}) {
            const uint8_t ad = walls_on_ad ? wall : floor, bc = walls_on_ad ? floor : wall;
            above[k] = ad;
            above[k + 1] = bc;
            below[k] = bc;
            below[k + 1] = ad;
            const int32_t got = first_diagonal_junction(above.data(), below.data(), n, wall, floor);
            above[k] = above[k + 1] = below[k] = below[k + 1] = z;
            if (got != k)
                return ::testing::AssertionFailure() << "junction at " << k << " (walls on " << (walls_on_ad ? "a, d" : "b, c")
                                                     << "): got " << got << ", n " << n << ", wall " << int{wall}
                                                     << ", floor " << int{floor};
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(RowScanDetail, BytesEqualIsExactInEveryLaneBesideAnyNeighbour)
{
    for (int v = 0; v < 256; ++v) {
        const auto vb = static_cast<uint8_t>(v);
        // Bytes whose difference from v sets the top bit, the low bits or all of them:
        // the ones a carry from one lane into the next would turn wrong.
        const uint8_t neighbours[] = {0x00, 0x01, 0x7F, 0x80, 0x81, 0xFE, 0xFF, vb, static_cast<uint8_t>(vb ^ 0x80),
                                      static_cast<uint8_t>(vb - 1), static_cast<uint8_t>(vb + 1)};
        for (const uint8_t around : neighbours) {
            const uint64_t rest = 0x0101010101010101ull * around;
            for (int lane = 0; lane < 8; ++lane) {
                const int shift = 8 * lane;
                for (int b = 0; b < 256; ++b) {
                    const uint64_t x = (rest & ~(uint64_t{0xFF} << shift)) | (static_cast<uint64_t>(b) << shift);
                    const uint64_t got = row_scan_detail::bytes_equal(x, vb);
                    if (got != plain_bytes_equal(x, vb))
                        FAIL() << std::hex << "x " << x << ", v " << v << ": got " << got << ", want "
                               << plain_bytes_equal(x, vb);
                }
            }
        }
    }
}

TEST(RowScanDetail, BytesEqualMatchesTheByteLoopOnMixedWords)
{
    // Every lane drawn from v's neighbours or anything, so equal lanes sit next to
    // ones that differ in the top bit, the bottom bit or all bits.
    std::mt19937 rng(0x5eed0001u);
    for (int v = 0; v < 256; ++v) {
        const auto vb = static_cast<uint8_t>(v);
        const uint8_t near[] = {vb, vb, static_cast<uint8_t>(vb ^ 0x80), static_cast<uint8_t>(vb ^ 0x01),
                                static_cast<uint8_t>(vb ^ 0xFF), static_cast<uint8_t>(vb - 1), static_cast<uint8_t>(vb + 1),
                                0x00, 0x7F, 0x80, 0xFF};
        for (int i = 0; i < 2048; ++i) {
            uint64_t x = 0;
            for (int lane = 0; lane < 8; ++lane) {
                const uint32_t pick = rng() % 12;
                const uint8_t b = pick < 11 ? near[pick] : static_cast<uint8_t>(rng());
                x |= static_cast<uint64_t>(b) << (8 * lane);
            }
            const uint64_t got = row_scan_detail::bytes_equal(x, vb);
            if (got != plain_bytes_equal(x, vb))
                FAIL() << std::hex << "x " << x << ", v " << v << ": got " << got << ", want " << plain_bytes_equal(x, vb);
        }
    }
}

TEST(RowScan, FirstCellOtherFindsASingleOtherByteAtEveryPosition)
{
    // Every (v, other) pair: a compare wrong for a single pair of byte values shows
    // here, where generated maps would hardly ever put that pair in its way.
    for (int v = 0; v < 256; ++v) {
        const auto vb = static_cast<uint8_t>(v);
        for (const int32_t n : path_lengths) {
            tail_row row((v + n) % word_offsets, n, vb);
            ASSERT_EQ(first_cell_other(row.data(), n, vb), n) << "v " << v << ", n " << n;
            for (int o = 0; o < 256; ++o) {
                if (o == v) continue;
                for (int32_t k = 0; k < n; ++k) {
                    row[k] = static_cast<uint8_t>(o);
                    const int32_t got = first_cell_other(row.data(), n, vb);
                    row[k] = vb;
                    if (got != k) FAIL() << "v " << v << ", other " << o << " at " << k << ", n " << n << ": got " << got;
                }
            }
        }
    }
}

TEST(RowScan, FirstCellOtherMatchesTheByteLoopAtEveryLengthAndOffset)
{
    std::mt19937 rng(0x5eed0002u);
    auto byte = [&] { return static_cast<uint8_t>(rng()); };
    // Chances in 64 that a cell is drawn from all 256 values instead of being v.
    constexpr uint32_t densities[] = {0, 1, 2, 4, 16, 64};
    for (int32_t n = 0; n <= max_len; ++n) {
        for (int32_t off = 0; off < word_offsets; ++off) {
            tail_row row(off, n);
            const uint8_t v = byte();
            row.fill(v);
            ASSERT_EQ(first_cell_other(row.data(), n, v), n) << "n " << n << ", offset " << off;
            for (int32_t k = 0; k < n; ++k) {
                uint8_t o = byte();
                if (o == v) o ^= 0x80;
                row[k] = o;
                ASSERT_EQ(first_cell_other(row.data(), n, v), k)
                    << "v " << int{v} << ", other " << int{o} << ", n " << n << ", offset " << off;
                row[k] = v;
            }
            for (int trial = 0; trial < 36; ++trial) {
                const uint8_t w = byte();
                const uint32_t density = densities[trial % std::size(densities)];
                for (int32_t k = 0; k < n; ++k) row[k] = rng() % 64 < density ? byte() : w;
                ASSERT_EQ(first_cell_other(row.data(), n, w), plain_first_cell_other(row.data(), n, w))
                    << "v " << int{w} << ", n " << n << ", offset " << off << ", trial " << trial;
            }
        }
    }
}

TEST(RowScan, JunctionMatchesTheByteLoopOnWallAndFloorRows)
{
    std::mt19937 rng(0x5eed0003u);
    auto byte = [&] { return static_cast<uint8_t>(rng()); };
    for (int32_t n = 0; n <= max_len; ++n) {
        for (int32_t off = 0; off < word_offsets; ++off) {
            // Both rows hold n + 1 cells; the offsets differ so the two loads are unaligned differently.
            tail_row above(off, n + 1), below((off * 7 + 3) % word_offsets, n + 1);
            std::vector<std::pair<uint8_t, uint8_t>> pairs(std::begin(sample_pairs), std::end(sample_pairs));
            pairs.emplace_back(byte(), byte());
            for (const auto& [wall, floor] : pairs) {
                const uint8_t near[] = {static_cast<uint8_t>(wall ^ 0x80), static_cast<uint8_t>(floor ^ 0x80),
                                        static_cast<uint8_t>(wall + 1),    static_cast<uint8_t>(floor - 1),
                                        static_cast<uint8_t>(wall ^ 0xFF), static_cast<uint8_t>(floor ^ 0x01)};
                auto pick = [&] { return rng() & 1 ? wall : floor; };
                // Independent cells give a junction every few blocks; a lower row that
                // mostly copies the upper one gives few, anywhere; noise puts near
                // misses and arbitrary bytes among them.
                for (const uint32_t copied : {0u, 6u, 7u}) {
                    for (const uint32_t noise : {0u, 3u, 12u}) {
                        for (int32_t i = 0; i <= n; ++i) {
                            above[i] = pick();
                            below[i] = rng() % 8 < copied ? above[i] : pick();
                        }
                        for (tail_row* r : {&above, &below})
                            for (int32_t i = 0; i <= n; ++i)
                                if (rng() % 64 < noise) (*r)[i] = rng() % 4 ? near[rng() % std::size(near)] : byte();
                        ASSERT_EQ(first_diagonal_junction(above.data(), below.data(), n, wall, floor),
                                  plain_first_junction(above.data(), below.data(), n, wall, floor))
                            << "wall " << int{wall} << ", floor " << int{floor} << ", n " << n << ", offset " << off
                            << ", copied " << copied << ", noise " << noise;
                    }
                }
            }
        }
    }
}

TEST(RowScan, JunctionFoundAtEveryPositionForEveryWallAndFloor)
{
    for (const int32_t n : path_lengths) {
        tail_row above(n % word_offsets, n + 1), below((n * 3 + 5) % word_offsets, n + 1);
        for (int wall = 0; wall < 256; ++wall)
            for (int floor = 0; floor < 256; ++floor)
                ASSERT_TRUE(finds_every_planted_junction(above, below, n, static_cast<uint8_t>(wall),
                                                         static_cast<uint8_t>(floor)));
    }
    // The boundary pairs at every length and pair of offsets.
    for (int32_t n = 0; n <= max_len; ++n)
        for (int32_t off = 0; off < word_offsets; ++off) {
            tail_row above(off, n + 1), below((off * 7 + 3) % word_offsets, n + 1);
            for (const auto& [wall, floor] : sample_pairs)
                ASSERT_TRUE(finds_every_planted_junction(above, below, n, wall, floor)) << "offset " << off;
        }
}

TEST(RowScan, JunctionIgnoresABlockWithOneCellOff)
{
    // Every (v, x != v): a junction block with one of v's cells holding x instead.
    // Which diagonal, whether v is the wall or the floor and which of its two cells
    // is off turn with the position, so each pair meets all of them on each path.
    for (int v = 0; v < 256; ++v) {
        const auto vb = static_cast<uint8_t>(v);
        const auto partner = static_cast<uint8_t>(v ^ 0xA5);
        const auto z = static_cast<uint8_t>(v ^ 0x33);   // neither v nor partner
        for (const int32_t n : path_lengths) {
            tail_row above((v + n) % word_offsets, n + 1, z), below((v + 3 * n + 1) % word_offsets, n + 1, z);
            for (int x = 0; x < 256; ++x) {
                if (x == v) continue;
                for (int32_t k = 0; k < n; ++k) {
                    const int variant = (k + x) % 8;
                    const bool v_is_wall = variant & 1, walls_on_ad = variant & 2, second = variant & 4;
                    const uint8_t wall = v_is_wall ? vb : partner, floor = v_is_wall ? partner : vb;
                    const uint8_t ad = walls_on_ad ? wall : floor, bc = walls_on_ad ? floor : wall;
                    uint8_t cells[4] = {ad, bc, bc, ad};   // a, b, c, d
                    const int first_v = cells[0] == vb ? 0 : 1;
                    cells[second ? 3 - first_v : first_v] = static_cast<uint8_t>(x);
                    above[k] = cells[0];
                    above[k + 1] = cells[1];
                    below[k] = cells[2];
                    below[k + 1] = cells[3];
                    const int32_t got = first_diagonal_junction(above.data(), below.data(), n, wall, floor);
                    above[k] = above[k + 1] = below[k] = below[k + 1] = z;
                    if (got != n)
                        FAIL() << "wall " << int{wall} << ", floor " << int{floor} << ", cell " << x << " at " << k
                               << ", n " << n << ": got " << got;
                }
            }
        }
    }
}

TEST(RowScan, ScansReadNoCellOutsideTheRow)
{
    // Rows against a guard page on either side, scanned to their end: a last word
    // placed one cell late or a first one cell early faults here without the sanitizer.
    guarded_page above_page, below_page;
    ASSERT_TRUE(above_page.ok() && below_page.ok());
    constexpr uint8_t v = 0x3C, wall = 61, floor = 60;
    for (int32_t n = 0; n <= max_len; ++n) {
        for (const bool at_back : {true, false}) {
            uint8_t* row = at_back ? above_page.back(n) : above_page.front();
            std::memset(row, v, static_cast<size_t>(n));
            EXPECT_EQ(first_cell_other(row, n, v), n) << "n " << n;
            if (n > 0) {
                row[n - 1] = 0;
                EXPECT_EQ(first_cell_other(row, n, v), n - 1) << "n " << n;
            }

            uint8_t* above = at_back ? above_page.back(n + 1) : above_page.front();
            uint8_t* below = at_back ? below_page.back(n + 1) : below_page.front();
            std::memset(above, wall, static_cast<size_t>(n + 1));
            std::memset(below, wall, static_cast<size_t>(n + 1));
            EXPECT_EQ(first_diagonal_junction(above, below, n, wall, floor), n) << "n " << n;
            if (n > 0) {
                above[n] = floor;
                below[n - 1] = floor;
                EXPECT_EQ(first_diagonal_junction(above, below, n, wall, floor), n - 1) << "n " << n;
            }
        }
    }
}

}  // namespace
}  // namespace wyrmhold
