// The random-bit stream: pairs, draws, position folds, the data file, and the
// fast draws against the plain one-pair-at-a-time stream.
#include "base/input.h"
#include "platform/headless.h"
#include "tests/support/reference_rnd.h"
#include "tests/support/test_support.h"
#include "world/random_bits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace wyrmhold {
namespace {

class RandomBitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_table_ = random_table;
        saved_position_ = rnd_position;
        saved_saved_ = rnd_saved;
        table_.reset(new uint8_t[random_table_size]());
        random_table = table_.get();
        rnd_position = 0;
        rnd_saved = 0;
    }
    void TearDown() override
    {
        random_table = saved_table_;
        rnd_position = saved_position_;
        rnd_saved = saved_saved_;
    }

    void fill(uint8_t value) { std::memset(table_.get(), value, random_table_size); }
    void set_ones(std::initializer_list<uint32_t> entries)
    {
        fill(0);
        for (uint32_t e : entries) table_[e] = 1;
    }
    // From position 0 the k-th draw pairs entries k and k + 1: chain the entries so
    // that the first `bits` draws spell `value`, lowest bit first.
    void spell_from_zero(uint32_t value, int bits)
    {
        fill(0);
        for (int k = 0; k < bits; ++k) table_[k + 2] = table_[k + 1] ^ ((value >> k) & 1);
    }
    void fill_random(uint32_t seed, std::vector<uint8_t> alphabet)
    {
        std::mt19937 gen(seed);
        std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
        for (uint32_t i = 0; i < random_table_size; ++i) table_[i] = alphabet[pick(gen)];
    }

    std::unique_ptr<uint8_t[]> table_;

private:
    uint8_t* saved_table_ = nullptr;
    uint32_t saved_position_ = 0, saved_saved_ = 0;
};

TEST_F(RandomBitsTest, PairRule)
{
    struct pair_case {
        uint8_t a, b, bit;
    };
    const pair_case cases[] = {
        {0, 1, 1}, {1, 0, 1}, {0, 0, 0}, {1, 1, 0},
        {2, 0, 0}, {0, 2, 0}, {2, 1, 0}, {1, 2, 0}, {2, 3, 0}, {3, 2, 0},
        {255, 0, 0}, {0, 255, 0}, {255, 1, 0}, {1, 255, 0}, {254, 255, 0}, {255, 254, 0},
        {129, 128, 0}, {128, 1, 0}, {0, 129, 0},
    };
    for (const pair_case& c : cases) {
        table_[10] = c.a;
        table_[20] = c.b;
        EXPECT_EQ(rnd_pair_bit(10, 20), c.bit) << int(c.a) << "," << int(c.b);
    }
}

// Which pair a draw reads, told apart by which single or double marks give a 1.
TEST_F(RandomBitsTest, EachDrawReadsItsPair)
{
    struct draw_case {
        uint32_t start;
        uint32_t i, j;   // the pair the draw from start must read
    };
    const draw_case cases[] = {
        {0, 1, 2},                  // the first draw
        {1, 2, 3},                  // the second
        {799995, 799996, 799997},   // the last pair of the first pass without a wrap
        {799996, 799997, 0},        // the partner wraps at 799,998
        {799997, 799998, 1},
        {799998, 799999, 2},
        {799999, 0, 4},             // the second pass pairs four places on
        {800000, 1, 5},
        {1599993, 799994, 0},
        {1599999, 0, 7},            // the third pass, seven on
        {1999999999, 0, 7501},      // pass 2500
    };
    for (const draw_case& c : cases) {
        auto bit_with = [&](std::initializer_list<uint32_t> ones) {
            set_ones(ones);
            rnd_position = c.start;
            uint8_t b = rnd_bit();
            EXPECT_EQ(rnd_position, c.start + 1);
            return b;
        };
        EXPECT_EQ(bit_with({c.i}), 1) << c.start;
        EXPECT_EQ(bit_with({c.j}), 1) << c.start;
        EXPECT_EQ(bit_with({c.i, c.j}), 0) << c.start;
        EXPECT_EQ(bit_with({}), 0) << c.start;
    }
}

TEST_F(RandomBitsTest, FourBitDrawOfTheShortTable)
{
    const uint8_t start[] = {0, 0, 1, 1, 0, 1};
    std::memcpy(table_.get(), start, sizeof start);
    EXPECT_EQ(rnd_bits(10, 4), 3u);
    EXPECT_EQ(rnd_position, 225u);   // 4 draws, then 13 x 17
    rnd_position = 0;
    EXPECT_EQ(rnd_bits(1000, 4), 13u);
}

TEST_F(RandomBitsTest, SixteenBitDrawAndItsBound)
{
    spell_from_zero(0xBEEF, 16);
    struct bound_case {
        uint32_t n, result;
    };
    const bound_case cases[] = {
        {0, 0}, {1, 0}, {2, 1}, {1000, 0xBEEF % 1000}, {0xBEEF, 0}, {0xBEF0, 0xBEEF},
        {65536, 0xBEEF}, {0xFFFFFFFF, 0xBEEF},
    };
    for (const bound_case& c : cases) {
        rnd_position = 0;
        EXPECT_EQ(rnd(c.n), c.result) << c.n;
        EXPECT_EQ(rnd_position, 32u) << c.n;
    }
}

TEST_F(RandomBitsTest, SixteenBitDrawFoldsPastTwoBillion)
{
    struct fold_case {
        uint32_t start, end;
    };
    const fold_case cases[] = {
        {0, 32},
        {1999999968, 2000000000},   // lands on the limit: not folded
        {1999999969, 1},
        {1999999990, 22},
        {2000000000, 32},
        {4294967295u, 31},          // a restored position past the limit
    };
    fill_random(7, {0, 1});
    for (const fold_case& c : cases) {
        rnd_position = c.start;
        test::reference_rnd ref{random_table, c.start};
        EXPECT_EQ(rnd(60000), ref.rnd(60000)) << c.start;
        EXPECT_EQ(rnd_position, c.end) << c.start;
        EXPECT_EQ(ref.position, c.end) << c.start;
    }
}

TEST_F(RandomBitsTest, BitCountIsClampedToOneToThirtyTwo)
{
    // Every pair of the first pass is (0, 1) or (1, 0): every bit drawn there is 1.
    for (uint32_t i = 0; i < random_table_size; ++i) table_[i] = i & 1;
    struct clamp_case {
        int32_t bits;
        int draws;
    };
    const clamp_case cases[] = {
        {std::numeric_limits<int32_t>::min(), 1}, {-5, 1}, {0, 1}, {1, 1}, {7, 7}, {16, 16},
        {17, 17}, {31, 31}, {32, 32}, {33, 32}, {40, 32}, {std::numeric_limits<int32_t>::max(), 32},
    };
    for (const clamp_case& c : cases) {
        rnd_position = 0;
        uint32_t value = c.draws == 32 ? 0xFFFFFFFFu : (1u << c.draws) - 1;
        EXPECT_EQ(rnd_bits(0xFFFFFFFFu, c.bits), value % 0xFFFFFFFFu) << c.bits;
        EXPECT_EQ(rnd_position, c.draws + (value * 17u) % 800000u) << c.bits;
    }
}

TEST_F(RandomBitsTest, JumpAfterTheDraws)
{
    struct jump_case {
        uint32_t value;
        int bits;
        uint32_t step;
    };
    const jump_case cases[] = {
        {0, 8, 0},
        {13, 4, 221},
        {100000, 17, 100000},       // 1,700,000 mod 800,000
        {47059, 16, 3},             // 800,003
        {47058, 16, 799986},
        {0x80000000u, 32, 283648},  // the product wraps to 2^31
        {0xFFFFFFFFu, 32, (0xFFFFFFFFu * 17u) % 800000u},
    };
    for (const jump_case& c : cases) {
        spell_from_zero(c.value, c.bits);
        rnd_position = 0;
        EXPECT_EQ(rnd_bits(0xFFFFFFFFu, c.bits), c.value % 0xFFFFFFFFu) << c.value;
        EXPECT_EQ(rnd_position, c.bits + c.step) << c.value;
    }
}

TEST_F(RandomBitsTest, JumpFoldsPastTwoBillion)
{
    // The same value drawn in the same place of another pass: pass 2499 pairs
    // entry i with i + 7498, so chain the entries that far apart.
    const uint32_t value = 47058;   // step 799,986
    fill(0);
    for (int k = 0; k < 16; ++k) table_[800 + k + 7498] = table_[800 + k] ^ ((value >> k) & 1);
    rnd_position = 2499u * 800000u + 799;   // 1,999,200,799
    EXPECT_EQ(rnd_bits(0xFFFFFFFFu, 16), value);
    EXPECT_EQ(rnd_position, 1999200815u + 799986u - 2000000000u);
}

TEST_F(RandomBitsTest, ZeroAndOneBoundsGiveZero)
{
    spell_from_zero(0xDEADBEEF, 32);
    for (uint32_t n : {0u, 1u}) {
        rnd_position = 0;
        EXPECT_EQ(rnd_bits(n, 32), 0u);
        EXPECT_EQ(rnd_position, 32 + (0xDEADBEEFu * 17u) % 800000u);
    }
}

TEST_F(RandomBitsTest, SingleValueTablesGiveOnlyZeros)
{
    for (uint8_t v : {0, 1, 2, 255}) {
        fill(v);
        rnd_position = 12345;
        EXPECT_EQ(rnd(65536), 0u) << int(v);
        EXPECT_EQ(rnd_position, 12345u + 32) << int(v);
        EXPECT_EQ(rnd_bits(0xFFFFFFFFu, 32), 0u) << int(v);
        EXPECT_EQ(rnd_position, 12345u + 64) << int(v);
    }
}

TEST_F(RandomBitsTest, SaveAndRestoreRepeatAStretch)
{
    fill_random(11, {0, 1});
    rnd_position = 777777;
    save_rnd_position();
    EXPECT_EQ(rnd_saved, 777777u);
    std::vector<uint32_t> first;
    for (int k = 0; k < 50; ++k) first.push_back(k % 2 ? rnd(1000) : rnd_bits(100000, k % 33));
    uint32_t end = rnd_position;
    restore_rnd_position();
    EXPECT_EQ(rnd_position, 777777u);
    for (int k = 0; k < 50; ++k) EXPECT_EQ(k % 2 ? rnd(1000) : rnd_bits(100000, k % 33), first[k]);
    EXPECT_EQ(rnd_position, end);
}

// ------------------------------------------------------------ the data file

class RandomDatTest : public RandomBitsTest {
protected:
    void SetUp() override
    {
        test::ensure_globals();
        forget_input();
        RandomBitsTest::SetUp();
        fill(7);
    }
    void TearDown() override
    {
        forget_input();
        RandomBitsTest::TearDown();
    }
    static void forget_input()
    {
        while (headless_pending_messages() > 0) pump_message();
        keys['Q'] = keys['W'] = 0;
    }
    size_t bytes_equal_to(uint8_t v, uint32_t from, uint32_t to)
    {
        size_t n = 0;
        for (uint32_t i = from; i < to; ++i) n += table_[i] == v;
        return n;
    }
};

TEST_F(RandomDatTest, MissingFileIsCreatedEmptyAndTableKept)
{
    test::scratch_dir dir;
    load_random_dat();
    std::filesystem::path file = dir.path() / "data" / "random.dat";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    EXPECT_EQ(bytes_equal_to(7, 0, random_table_size), random_table_size);
}

TEST_F(RandomDatTest, ShortFileFillsItsLength)
{
    test::scratch_dir dir;
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (i * 7 / 3) & 1;
    test::write_file(dir.path() / "data" / "random.dat", bytes);
    load_random_dat();
    EXPECT_EQ(std::memcmp(table_.get(), bytes.data(), bytes.size()), 0);
    EXPECT_EQ(bytes_equal_to(7, 1000, random_table_size), random_table_size - 1000);
    // The reader does not write.
    EXPECT_EQ(test::read_file(dir.path() / "data" / "random.dat"), bytes);
}

TEST_F(RandomDatTest, LongFileFillsOnlyTheTable)
{
    test::scratch_dir dir;
    std::vector<uint8_t> bytes(random_table_size + 64, 1);
    for (size_t i = 0; i < bytes.size(); i += 3) bytes[i] = 0;
    test::write_file(dir.path() / "data" / "random.dat", bytes);
    // Bytes past the table would land in the guard.
    std::unique_ptr<uint8_t[]> guarded(new uint8_t[random_table_size + 64]);
    std::memset(guarded.get(), 9, random_table_size + 64);
    random_table = guarded.get();
    load_random_dat();
    EXPECT_EQ(std::memcmp(guarded.get(), bytes.data(), random_table_size), 0);
    for (uint32_t i = random_table_size; i < random_table_size + 64; ++i) EXPECT_EQ(guarded[i], 9) << i;
}

TEST_F(RandomDatTest, PumpsOneMessageBeforeAndOneAfterTheRead)
{
    test::scratch_dir dir;
    test::write_file(dir.path() / "data" / "random.dat", std::vector<uint8_t>(100, 1));
    headless_post(msg_key_down, 'Q');
    headless_post(msg_key_down, 'W');
    headless_post(msg_key_down, 'Q');
    load_random_dat();
    EXPECT_EQ(keys['Q'], 1);
    EXPECT_EQ(keys['W'], 1);
    EXPECT_EQ(headless_pending_messages(), 1);
    EXPECT_EQ(table_[99], 1);
}

TEST_F(RandomDatTest, UnopenableFileDoesNothing)
{
    test::scratch_dir dir(false);   // no data folder: the open fails
    headless_post(msg_key_down, 'Q');
    load_random_dat();
    EXPECT_EQ(headless_pending_messages(), 1);
    EXPECT_EQ(keys['Q'], 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "data"));
    EXPECT_EQ(bytes_equal_to(7, 0, random_table_size), random_table_size);
}

// A rewritten table is seen by the very next draw.
TEST_F(RandomDatTest, DrawsFollowAReloadedTable)
{
    test::scratch_dir dir;
    fill_random(5, {0, 1});
    std::vector<uint8_t> flipped(table_.get(), table_.get() + random_table_size);
    for (uint8_t& b : flipped) b = b ? 0 : 2;   // no pair of 0 and 1 is left
    rnd_position = 1000;
    ASSERT_NE(rnd_bits(0xFFFFFFFFu, 32), 0u);
    test::write_file(dir.path() / "data" / "random.dat", flipped);
    load_random_dat();
    rnd_position = 1000;
    EXPECT_EQ(rnd_bits(0xFFFFFFFFu, 32), 0u);
    // Written directly: the first draw from 1000 pairs entries 1001 and 1002.
    table_[1001] = 1;
    table_[1002] = 0;
    rnd_position = 1000;
    EXPECT_EQ(rnd_bits(0xFFFFFFFFu, 32), 1u);
}

// ------------------------------------------------------------ fast against plain

struct draw_kind {
    bool sixteen;   // rnd, else rnd_bits
    uint32_t n;
    int32_t bits;
};

// Runs one draw from start on both streams; false with a description on any difference.
::testing::AssertionResult same_draw(uint32_t start, const draw_kind& d)
{
    rnd_position = start;
    test::reference_rnd ref{random_table, start};
    uint32_t got = d.sixteen ? rnd(d.n) : rnd_bits(d.n, d.bits);
    uint32_t want = d.sixteen ? ref.rnd(d.n) : ref.rnd_bits(d.n, d.bits);
    if (got == want && rnd_position == ref.position) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "from " << start << (d.sixteen ? " rnd(" : " rnd_bits(") << d.n << ", " << d.bits << "): value "
           << got << " position " << rnd_position << ", plain value " << want << " position " << ref.position;
}

const draw_kind edge_kinds[] = {
    {true, 0, 0}, {true, 65536, 0}, {false, 0xFFFFFFFFu, 1}, {false, 0xFFFFFFFFu, 8},
    {false, 0xFFFFFFFFu, 9}, {false, 0xFFFFFFFFu, 16}, {false, 0xFFFFFFFFu, 17},
    {false, 0xFFFFFFFFu, 25}, {false, 0xFFFFFFFFu, 32}, {false, 1000, -3},
};

class FastAgainstPlainTest : public RandomBitsTest {
protected:
    // Every start around each position, for every edge kind; stops at the first difference.
    void check_around(const std::vector<uint32_t>& centres, uint32_t before, uint32_t after)
    {
        for (uint32_t c : centres)
            for (uint32_t start = c - before; start != c + after; ++start)
                for (const draw_kind& d : edge_kinds) ASSERT_TRUE(same_draw(start, d));
    }
    void check_all_places()
    {
        std::vector<uint32_t> centres;
        // Pass boundaries, near and far (2500 is the fold, 5368 the last whole pass).
        for (uint32_t q : {1u, 2u, 3u, 17u, 1000u, 2499u, 2500u, 2501u, 4999u, 5000u, 5368u})
            centres.push_back(q * 800000u);
        // Where the second member of a pair wraps at 799,998.
        for (uint32_t q : {0u, 1u, 2u, 333u, 2499u, 5000u})
            centres.push_back(q * 800000u + (2u * rnd_pair_span - 3u * q - 1u) % rnd_pair_span);
        // The fold, the top of the 32-bit range and zero after a wrap.
        for (uint32_t p : {1999999968u, 2000000000u, 4000000000u, 4294961000u, 4294967295u, 0u})
            centres.push_back(p);
        check_around(centres, 48, 48);
        if (HasFatalFailure()) return;

        std::mt19937 gen(99);
        std::uniform_int_distribution<uint32_t> any;
        std::uniform_int_distribution<int32_t> bits(-2, 34);
        for (int k = 0; k < 40000; ++k) {
            draw_kind d{k % 2 == 0, any(gen) % 70000, bits(gen)};
            ASSERT_TRUE(same_draw(any(gen), d));
            ASSERT_TRUE(same_draw(any(gen) % 2000000001u, d));
        }
    }
    // A long run of mixed draws from one start, both streams carried along.
    void check_run(uint32_t start, int draws)
    {
        rnd_position = start;
        test::reference_rnd ref{random_table, start};
        std::mt19937 gen(start);
        for (int k = 0; k < draws; ++k) {
            uint32_t n = gen() % 100000;
            int32_t bits = static_cast<int32_t>(gen() % 40) - 3;
            bool sixteen = gen() % 4 != 0;
            uint32_t got = sixteen ? rnd(n) : rnd_bits(n, bits);
            uint32_t want = sixteen ? ref.rnd(n) : ref.rnd_bits(n, bits);
            ASSERT_EQ(got, want) << "draw " << k << " from " << start;
            ASSERT_EQ(rnd_position, ref.position) << "draw " << k << " from " << start;
        }
    }
};

TEST_F(FastAgainstPlainTest, TableOfZerosAndOnes)
{
    fill_random(1, {0, 1});
    check_all_places();
    check_run(0, 200000);
    check_run(1999000000u, 100000);
}

TEST_F(FastAgainstPlainTest, TableWithOtherBytes)
{
    fill_random(2, {0, 1, 2, 3, 127, 128, 129, 254, 255});
    check_all_places();
    check_run(0, 100000);
}

TEST_F(FastAgainstPlainTest, TableOfEveryByte)
{
    std::vector<uint8_t> all(256);
    for (int v = 0; v < 256; ++v) all[v] = static_cast<uint8_t>(v);
    fill_random(3, all);
    check_all_places();
    check_run(5000000, 100000);
}

TEST_F(FastAgainstPlainTest, AlternatingTable)
{
    for (uint32_t i = 0; i < random_table_size; ++i) table_[i] = i & 1;
    check_all_places();
    check_run(0, 100000);
}

// A run read from its two stretches of entries gives the draws one by one; it is
// refused only where a draw of it would meet a pass end, a wrap or the fold.
TEST_F(FastAgainstPlainTest, RunsOfDrawsAreTheDrawsOneByOne)
{
    fill_random(6, {0, 1, 1, 2});
    std::vector<uint32_t> starts;
    for (uint32_t q : {0u, 1u, 2u, 2499u, 5000u}) {
        const uint32_t pass = q * 800000u, wrap = pass + (2u * rnd_pair_span - 3u * q - 1u) % rnd_pair_span;
        for (uint32_t c : {pass, wrap})
            for (uint32_t d = 0; d < 700; d += 7) starts.push_back(c - 350 + d);
    }
    for (uint32_t p : {1999999000u, 1999999700u, 3999999000u, 4294967000u}) starts.push_back(p);
    std::mt19937 gen(8);
    for (int k = 0; k < 3000; ++k) starts.push_back(gen() % 2000000001u);

    int refused = 0;
    for (uint32_t start : starts) {
        for (uint32_t draws : {1u, 6u, 9u, 40u}) {
            test::reference_rnd ref{random_table, start};
            rnd_run run;
            if (!rnd_run_at(start, draws, run)) {
                ++refused;
                continue;
            }
            for (uint32_t k = 0; k < draws; ++k)
                ASSERT_EQ(rnd_run_value(run, k), ref.rnd(65536)) << "from " << start << " draw " << k;
            // Reading it moved nothing: the run is the caller's to account for.
            ASSERT_EQ(rnd_position, 0u);
        }
    }
    // Near the edges only: about 1 in 3 of the starts sit within a few hundred places of one.
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, static_cast<int>(starts.size()) * 4 / 3);
    rnd_run run;
    EXPECT_TRUE(rnd_run_at(1000, 40, run));
    EXPECT_FALSE(rnd_run_at(1999999000u, 40, run));   // the last draw would fold
}

// Every start of one pass, so that every place of both pair members is read.
TEST_F(FastAgainstPlainTest, EveryStartOfAPass)
{
    fill_random(4, {0, 1, 1, 1, 2});
    const uint32_t pass = 3u * 800000u;
    for (uint32_t start = pass - 40; start < pass + random_table_size; ++start) {
        ASSERT_TRUE(same_draw(start, {true, 0xFFFFFFFFu, 0}));
        ASSERT_TRUE(same_draw(start, {false, 0xFFFFFFFFu, 32}));
    }
}

}  // namespace
}  // namespace wyrmhold
