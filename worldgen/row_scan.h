// Word-wide scans of map rows for the area helpers and the carve: each reads
// exactly the cells it is asked about (overlapping the last word instead of
// reading past the row), and answers the first cell in row order.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wyrmhold {

namespace row_scan_detail {

inline constexpr uint64_t byte_ones = 0x0101010101010101ull;
inline constexpr uint64_t byte_low7 = 0x7F7F7F7F7F7F7F7Full;
inline constexpr uint64_t byte_high = 0x8080808080808080ull;

inline uint64_t load8(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// 0x80 in every byte of x that equals v, 0 in the others (exact in every byte).
inline uint64_t bytes_equal(uint64_t x, uint8_t v)
{
    const uint64_t t = x ^ (byte_ones * v);
    return ~(((t & byte_low7) + byte_low7) | t) & byte_high;
}

inline int32_t first_byte(uint64_t marks) { return std::countr_zero(marks) / 8; }

// The first k < n that marks_at(start) marks, for words of `word` cells from start
// (first_of finds the first marked cell of a word), or n. The last word overlaps the
// one before it rather than reading past cell n - 1.
template <int32_t word, typename MarksAt, typename FirstOf>
int32_t first_marked(int32_t n, MarksAt marks_at, FirstOf first_of)
{
    int32_t k = 0;
    for (; k + word <= n; k += word)
        if (const auto m = marks_at(k)) return k + first_of(m);
    if (k == n) return n;
    // The cells before k are unmarked, so the last word's first mark lies at or after k.
    const auto m = marks_at(n - word);
    return m != 0 ? n - word + first_of(m) : n;
}

inline int32_t first_bit(uint32_t marks) { return std::countr_zero(marks); }

}  // namespace row_scan_detail

// The first k < n with row[k] != v, or n.
inline int32_t first_cell_other(const uint8_t* row, int32_t n, uint8_t v)
{
    using namespace row_scan_detail;
#if defined(__SSE2__)
    if (n >= 16) {
        const __m128i vv = _mm_set1_epi8(static_cast<char>(v));
        return first_marked<16>(n, [&](int32_t k) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k));
            return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, vv))) & 0xFFFFu;
        }, first_bit);
    }
#endif
    if (n >= 8) return first_marked<8>(n, [&](int32_t k) { return load8(row + k) ^ (byte_ones * v); }, first_byte);
    for (int32_t k = 0; k < n; ++k)
        if (row[k] != v) return k;
    return n;
}

// The first k < n whose 2 x 2 block (above[k], above[k + 1] over below[k], below[k + 1])
// pairs walls and floors only across its diagonals, or n. Reads above and below [0 .. n].
inline int32_t first_diagonal_junction(const uint8_t* above, const uint8_t* below, int32_t n, uint8_t wall,
                                       uint8_t floor)
{
    using namespace row_scan_detail;
#if defined(__SSE2__)
    if (n >= 16) {
        const __m128i w = _mm_set1_epi8(static_cast<char>(wall)), f = _mm_set1_epi8(static_cast<char>(floor));
        auto hits = [&](int32_t k) {
            auto at = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
            const __m128i a = at(above + k), b = at(above + k + 1), c = at(below + k), d = at(below + k + 1);
            const __m128i walls_ad = _mm_and_si128(_mm_cmpeq_epi8(a, w), _mm_cmpeq_epi8(d, w));
            const __m128i floors_bc = _mm_and_si128(_mm_cmpeq_epi8(b, f), _mm_cmpeq_epi8(c, f));
            const __m128i floors_ad = _mm_and_si128(_mm_cmpeq_epi8(a, f), _mm_cmpeq_epi8(d, f));
            const __m128i walls_bc = _mm_and_si128(_mm_cmpeq_epi8(b, w), _mm_cmpeq_epi8(c, w));
            const __m128i hit = _mm_or_si128(_mm_and_si128(walls_ad, floors_bc), _mm_and_si128(floors_ad, walls_bc));
            return static_cast<uint32_t>(_mm_movemask_epi8(hit));
        };
        return first_marked<16>(n, hits, first_bit);
    }
#endif
    auto hits8 = [&](int32_t k) {
        const uint64_t a = load8(above + k), b = load8(above + k + 1), c = load8(below + k), d = load8(below + k + 1);
        return (bytes_equal(a, wall) & bytes_equal(d, wall) & bytes_equal(b, floor) & bytes_equal(c, floor)) |
               (bytes_equal(a, floor) & bytes_equal(d, floor) & bytes_equal(b, wall) & bytes_equal(c, wall));
    };
    if (n >= 8) return first_marked<8>(n, hits8, first_byte);
    for (int32_t k = 0; k < n; ++k) {
        const uint8_t a = above[k], b = above[k + 1], c = below[k], d = below[k + 1];
        if ((a == wall && d == wall && b == floor && c == floor) || (a == floor && d == floor && b == wall && c == wall))
            return k;
    }
    return n;
}

}  // namespace wyrmhold
