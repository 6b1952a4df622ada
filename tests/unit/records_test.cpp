// Record layouts as they reach the save files, and the structure helpers in
// the program's 2 x 2 x 1 world.
#include "tests/support/test_support.h"
#include "tests/support/world_tables.h"
#include "render/shapes.h"
#include "base/rand.h"
#include "world/dimensions.h"
#include "world/map.h"
#include "world/records.h"
#include "world/save_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>
#include <tuple>
#include <vector>

namespace wyrmhold {
namespace {

using image = std::vector<uint8_t>;

// Stores the low byte first, so 0xA016 at offset 16 gives byte 16 = 0x16 and byte 17 = 0xA0. The
// expected records are built this way, independent of the structs' own layout.
void put_u16(image& m, size_t at, uint16_t v)
{
    m[at] = static_cast<uint8_t>(v);
    m[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put_u32(image& m, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k) m[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// Copies n bytes from offset at. There is no bounds check, so callers first assert the file's
// size; a missing or short file then ends the test before an iterator runs past the end.
image slice(const image& file, size_t at, size_t n)
{
    return {file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + n)};
}

// Tests here fill one record in memory, call save_game with the name "layout" and read the result
// back as raw bytes. The save files turn up in the data folder under the scratch directory.
class RecordLayoutTest : public ::testing::Test {
protected:
    test::world_tables_scope world;
    test::scratch_dir dir;
};

// Most values spell their own file offset in decimal digits: 0xA016 belongs at byte 16, 0x76 at
// byte 76, and -120 at byte 120. A field that moves therefore shows up as a readable mismatch.
TEST_F(RecordLayoutTest, UnitFieldsLandAtTheirFileOffsets)
{
    reset_world();
    unit& u = units[1];
    // Every byte that no assignment below touches stays 0xEE, and the expected image starts from
    // the same fill. Padding and unlisted bytes are thus compared too, and must reach the file
    // unchanged.
    std::memset(&u, 0xEE, sizeof u);
    u.layout_version = 0xA000;
    u.file_mark = 0xA002;
    u.in_use = 0x04;
    u.x = 0xA016;
    u.y = 0xA018;
    u.layer = 0xA020;
    u.action_timer = 1.5f;
    u.order = 0xA040;
    u.dest_x = 0xA042;
    u.dest_y = 0xA044;
    u.next_x = 0xA046;
    u.next_y = 0xA048;
    u.follow_unit = 0xA050;
    u.stepping = 0xA052;
    u.step_progress = -2.0f;
    u.offset_x = 0.25f;
    u.offset_y = 16.0f;
    u.state = 0xA068;
    u.graphic = 0xA072;
    u.present = 0xA074;
    u.in_dungeon = 0x76;
    u.dungeon_base = 0xA082;
    u.prev_x = 0xA084;
    u.prev_y = 0xA086;
    u.prev_layer = 0xA088;
    u.leader = 0x90;
    u.header_byte = 0x99;
    u.member_word_a = 0xA100;
    u.member_word_b = 0xA102;
    u.member_word_c = 0xA104;
    u.gauge1_max = -120;
    u.gauge1_cur = -122;
    u.gauge2_max = -124;
    u.gauge2_cur = -126;
    u.gauge3_max = -128;
    u.gauge3_cur = -130;
    // Single bytes from offset 137, an odd address that no 16-bit field would be aligned to. The
    // values run from 0x37 to 0x3C, so the match with the offset's digits ends after byte 139.
    for (int k = 0; k < 6; ++k) u.attributes[k] = static_cast<uint8_t>(0x37 + k);
    u.speed = 3.0f;
    u.member_byte = 0x68;

    save_game("layout");
    image file = test::read_file(dir.path() / "data" / "game.layout.dat.unit");
    // This is 8000 times 456 plus 400, so the length is not a whole number of 456-byte records.
    // ASSERT is needed because the slice below reads up to byte 911.
    ASSERT_EQ(file.size(), 3648400u);

    image want(456, 0xEE);
    put_u16(want, 0, 0xA000);
    put_u16(want, 2, 0xA002);
    want[4] = 0x04;
    put_u16(want, 16, 0xA016);
    put_u16(want, 18, 0xA018);
    put_u16(want, 20, 0xA020);
    put_u32(want, 24, 0x3FC00000);   // 1.5f
    put_u16(want, 40, 0xA040);
    put_u16(want, 42, 0xA042);
    put_u16(want, 44, 0xA044);
    put_u16(want, 46, 0xA046);
    put_u16(want, 48, 0xA048);
    put_u16(want, 50, 0xA050);
    put_u16(want, 52, 0xA052);
    put_u32(want, 56, 0xC0000000);   // -2.0f
    put_u32(want, 60, 0x3E800000);   // 0.25f
    put_u32(want, 64, 0x41800000);   // 16.0f
    put_u16(want, 68, 0xA068);
    put_u16(want, 72, 0xA072);
    put_u16(want, 74, 0xA074);
    want[76] = 0x76;
    put_u16(want, 82, 0xA082);
    put_u16(want, 84, 0xA084);
    put_u16(want, 86, 0xA086);
    put_u16(want, 88, 0xA088);
    want[90] = 0x90;
    want[99] = 0x99;
    put_u16(want, 100, 0xA100);
    put_u16(want, 102, 0xA102);
    put_u16(want, 104, 0xA104);
    // The gauges are signed 16-bit values in two's complement: 65536 - 120 = 65416 = 0xFF88. The
    // last one, -130, would not fit in a signed byte.
    put_u16(want, 120, 0xFF88);   // -120
    put_u16(want, 122, 0xFF86);
    put_u16(want, 124, 0xFF84);
    put_u16(want, 126, 0xFF82);
    put_u16(want, 128, 0xFF80);
    put_u16(want, 130, 0xFF7E);
    for (int k = 0; k < 6; ++k) want[137 + k] = static_cast<uint8_t>(0x37 + k);
    put_u32(want, 188, 0x40400000);   // 3.0f
    want[268] = 0x68;

    // Record 1 starts at 1 * 456. Using a record other than 0 keeps the test values clear of the
    // mark that saving writes into record 0, and checks the record size as well.
    image got = slice(file, 456, 456);
    for (size_t at = 0; at < 456; ++at) EXPECT_EQ(got[at], want[at]) << "unit byte " << at;

    // Record 0 carries the layout mark the save just set.
    EXPECT_EQ(file[0], 3);
    // High byte of the same little-endian 16-bit field, so the whole mark reads as 3.
    EXPECT_EQ(file[1], 0);
}

// The same method for two more tables: a 0xEE fill, values that name their offsets, and a
// byte-by-byte comparison. Structure 2 starts at 2 * 36 = 72 and descriptor 3 at 3 * 40 = 120, so
// a wrong record size would shift every byte compared.
TEST_F(RecordLayoutTest, StructureAndDescriptorFieldsLandAtTheirFileOffsets)
{
    reset_world();
    structure& s = structures[2];
    std::memset(&s, 0xEE, sizeof s);
    s.x = 0xB000;
    s.y = 0xB002;
    s.layer = 0xB004;
    s.in_use = 0x06;
    s.ident_a = 0xB014;
    s.ident_b = 0xB016;
    s.ident_c = 0xB018;
    s.dungeon = 0xB024;

    descriptor& d = descriptors[3];
    std::memset(&d, 0xEE, sizeof d);
    d.x = 0xC000;
    d.y = 0xC002;
    d.layer = 0xC004;
    d.active = 0x06;
    d.index = 0xC0080A0B;
    d.kind = 0x0C;
    d.next = 0xC014;
    d.owner = 0xC022;

    save_game("layout");
    image sfile = test::read_file(dir.path() / "data" / "game.layout.dat.structure");
    image dfile = test::read_file(dir.path() / "data" / "game.layout.dat.descriptor");
    // 10800 / 36 gives 300 structure records, and 40000 / 40 below gives 1000 descriptors.
    ASSERT_EQ(sfile.size(), 10800u);
    ASSERT_EQ(dfile.size(), 40000u);

    image ws(36, 0xEE);
    put_u16(ws, 0, 0xB000);
    put_u16(ws, 2, 0xB002);
    put_u16(ws, 4, 0xB004);
    ws[6] = 0x06;
    put_u16(ws, 14, 0xB014);
    put_u16(ws, 16, 0xB016);
    put_u16(ws, 18, 0xB018);
    put_u16(ws, 24, 0xB024);
    image gs = slice(sfile, 2 * 36, 36);
    for (size_t at = 0; at < 36; ++at) EXPECT_EQ(gs[at], ws[at]) << "structure byte " << at;

    image wd(40, 0xEE);
    put_u16(wd, 0, 0xC000);
    put_u16(wd, 2, 0xC002);
    put_u16(wd, 4, 0xC004);
    wd[6] = 0x06;
    // A full 32-bit field, stored as 0B 0A 08 C0 in bytes 8 to 11. The four different bytes reveal
    // a wrong width or byte order.
    put_u32(wd, 8, 0xC0080A0B);
    wd[12] = 0x0C;
    put_u16(wd, 14, 0xC014);
    put_u16(wd, 22, 0xC022);
    image gd = slice(dfile, 3 * 40, 40);
    for (size_t at = 0; at < 40; ++at) EXPECT_EQ(gd[at], wd[at]) << "descriptor byte " << at;
}

// ---------------------------------------------------------------- structures

class StructureTest : public ::testing::Test {
protected:
    // Runs before each test, so the records start zeroed. Many expectations lean on that: an
    // untouched record has coordinates (0, 0, 0), identity (0, 0, 0) and in_use 0.
    void SetUp() override { reset_world(); }
    test::world_tables_scope world;
};

using triple = std::tuple<int, int, int>;
triple ident_of(const structure& s) { return {s.ident_a, s.ident_b, s.ident_c}; }

// The generator's arithmetic, kept apart from the one under test.
struct lcg {
    uint32_t state;
    int draw()
    {
        // Unsigned arithmetic wraps modulo 2^32, which the sequence depends on; a signed state
        // would overflow with undefined behaviour.
        state = state * 214013u + 2531011u;
        // Takes bits 16 to 30, so a draw lies in 0 to 32767. From state 1 the new state is
        // 2745024, and shifting it right by 16 gives 41.
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
    triple attempt()
    {
        // Declarators in one declaration are evaluated left to right, so a, b and c get the first,
        // second and third draw. Their ranges are 0 to 352, 0 to 155 and 0 to 50.
        int a = draw() % 353, b = draw() % 156, c = draw() % 51;
        // Advances the state without using the value. Without this call a second attempt would
        // start one draw too early and the twin would part from rand_state.
        draw();
        return {a, b, c};
    }
};

TEST_F(StructureTest, PlainLandMakesNoStructure)
{
    create_structures_from_map();
    for (int i = 0; i < structure_count; ++i) EXPECT_EQ(structures[i].in_use, 0) << i;
}

// Within a row x runs first, so the cells are met as (0, 0), (1, 0), (0, 1). They fill records 1,
// 2 and 3 in that order, while record 0 is passed over.
TEST_F(StructureTest, SitesBecomeStructuresInRowOrder)
{
    map[cell_index(0, 0, 0)] = code_castle;
    map[cell_index(1, 0, 0)] = code_castle;
    map[cell_index(0, 1, 0)] = code_castle;
    // A fixed seed makes the identities, and so the inequality checks below, the same on every
    // run.
    srand(77);
    create_structures_from_map();

    const int want[][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int k = 0; k < 3; ++k) {
        const structure& s = structures[k + 1];
        EXPECT_EQ(s.in_use, 1);
        EXPECT_EQ(s.x, want[k][0]) << "structure " << k + 1;
        EXPECT_EQ(s.y, want[k][1]) << "structure " << k + 1;
        EXPECT_EQ(s.layer, 0);
        EXPECT_NE(ident_of(s), triple(0, 0, 0)) << "the zeroed records already hold (0, 0, 0)";
    }
    EXPECT_EQ(structures[0].in_use, 0);
    EXPECT_EQ(structures[4].in_use, 0);
    EXPECT_NE(ident_of(structures[1]), ident_of(structures[2]));
    EXPECT_NE(ident_of(structures[1]), ident_of(structures[3]));
    EXPECT_NE(ident_of(structures[2]), ident_of(structures[3]));
    EXPECT_EQ(rect_layer, 0);
}

TEST_F(StructureTest, EverySiteCodeMakesAStructureAndNothingElseDoes)
{
    const uint8_t sites[] = {40, 41, 42, 43, 44, 46, 47, 48, 49, 200, 201, 230, 231, 120, 121, 123, 140, 141, 142, 143};
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    // Codes such as 45 and 122, which lie between site codes, must give nothing.
    for (int code = 0; code < 256; ++code) {
        // Frees record 1 again; otherwise the structure from an earlier code would still be there
        // and a later non-site code would seem to make one.
        reset_world();
        map[cell_index(1, 1, 0)] = static_cast<uint8_t>(code);
        create_structures_from_map();
        bool is_site = std::find(std::begin(sites), std::end(sites), code) != std::end(sites);
        EXPECT_EQ(structures[1].in_use, is_site ? 1 : 0) << "code " << code;
        EXPECT_EQ(is_site_code(static_cast<uint8_t>(code)), is_site) << "code " << code;
    }
}

TEST_F(StructureTest, FullTableWritesEachFurtherSiteIntoRecordZero)
{
    // Leaves no free record from 1 upwards. The village at (1, 0) then goes into record 0, and the
    // ruin at (1, 1) overwrites it, which is why y ends as 1.
    for (int i = 1; i < structure_count; ++i) structures[i].in_use = 1;
    map[cell_index(1, 0, 0)] = code_village;
    map[cell_index(1, 1, 0)] = code_ruin;
    create_structures_from_map();

    EXPECT_EQ(structures[0].in_use, 1);
    EXPECT_EQ(structures[0].x, 1);
    EXPECT_EQ(structures[0].y, 1) << "the later site replaces the earlier one";
    EXPECT_EQ(structures[1].x, 0) << "records in use are left alone";
}

// A run does not look for a structure already on the cell. The first run fills records 1 and 2,
// the second repeats both sites in 3 and 4, each with an identity of its own.
TEST_F(StructureTest, SecondRunMakesSecondStructures)
{
    map[cell_index(1, 0, 0)] = code_castle;
    map[cell_index(0, 1, 0)] = code_mine;
    create_structures_from_map();
    create_structures_from_map();
    EXPECT_EQ(structures[3].x, 1);
    EXPECT_EQ(structures[3].y, 0);
    EXPECT_EQ(structures[4].x, 0);
    EXPECT_EQ(structures[4].y, 1);
    std::set<triple> idents;
    for (int i = 1; i <= 4; ++i) idents.insert(ident_of(structures[i]));
    EXPECT_EQ(idents.size(), 4u);
}

TEST_F(StructureTest, IdentityDrawsFourValuesPerAttempt)
{
    srand(4242);
    lcg twin{4242};
    // The expected result needs this first triple to differ from (0, 0, 0), which the reset
    // records hold and which would force a redraw.
    triple first = twin.attempt();
    assign_structure_identity(9);
    EXPECT_EQ(ident_of(structures[9]), first);
    EXPECT_EQ(rand_state, twin.state) << "the fourth draw is made and dropped";
}

TEST_F(StructureTest, IdentityRedrawsWhenAnyRecordHoldsTheTriple)
{
    // Wherever the clashing triple sits: an unused record, record 0, or the target itself.
    for (int holder : {200, 0, 9}) {
        // Clears the clash planted for the previous holder as well as the identity given to record
        // 9, so each pass tests exactly one holder.
        reset_world();
        lcg twin{991};
        triple clash = twin.attempt();
        triple second = twin.attempt();
        structures[holder].ident_a = static_cast<uint16_t>(std::get<0>(clash));
        structures[holder].ident_b = static_cast<uint16_t>(std::get<1>(clash));
        structures[holder].ident_c = static_cast<uint16_t>(std::get<2>(clash));

        srand(991);
        assign_structure_identity(9);
        EXPECT_EQ(ident_of(structures[9]), second) << "clash held by record " << holder;
        EXPECT_EQ(rand_state, twin.state) << "eight draws for two attempts, holder " << holder;
    }
}

TEST_F(StructureTest, FindStructureAtTakesTheFirstRecordOnTheCell)
{
    EXPECT_EQ(find_structure_at(0, 0, 0), 0) << "record 0 lies at (0, 0, 0)";
    // No record lies on this cell, so 0 also means "nothing found". The return value alone cannot
    // tell that from a match on record 0.
    EXPECT_EQ(find_structure_at(1, 1, 0), 0);

    // in_use stays 0 in all these records, yet they are found: the search compares coordinates
    // only. Records 3 and 7 share a cell, and the lower index wins.
    structures[3].x = 1;
    structures[3].y = 1;
    structures[7].x = 1;
    structures[7].y = 1;
    structures[5].x = 1;
    structures[5].y = 1;
    structures[5].layer = 2;
    structures[8].x = 65535;
    structures[8].y = 1;
    EXPECT_EQ(find_structure_at(1, 1, 0), 3);
    EXPECT_EQ(find_structure_at(1, 1, 2), 5) << "the layer must match too";
    EXPECT_EQ(find_structure_at(65535, 1, 0), 8);
    EXPECT_EQ(find_structure_at(-1, 1, 0), 0) << "coordinates are unsigned in the record";
}

struct link_case {
    const char* what;
    uint8_t code;
    uint16_t dungeon;
    uint32_t want;
};

// A dungeon entrance and a pillar temple give fixed results whatever the record holds. Castles,
// mines, ruins and the other linked codes pass the record's value on, up to 65535, and the rest
// give 0 even when the record has a link.
TEST_F(StructureTest, DungeonLinkByCellCode)
{
    const link_case cases[] = {
        {"castle without dungeon", code_castle, 0, 0},
        {"castle with dungeon 7", code_castle, 7, 7},
        {"dungeon entrance", code_dungeon_entrance, 0, 1000000},
        {"dungeon entrance with a link", code_dungeon_entrance, 9, 1000000},
        {"pillar temple", code_pillar_temple, 4, 1000001},
        {"village", code_village, 7, 0},
        {"oak forest", code_oak_forest, 7, 0},
        {"fire temple", code_fire_temple, 65535, 65535},
        {"water temple", code_water_temple, 2, 2},
        {"earth temple", code_earth_temple, 2, 2},
        {"air temple", code_air_temple, 2, 2},
        {"grottus entrance", code_grottus_entrance, 3, 3},
        {"dark castle entrance", code_dark_castle_entrance, 3, 3},
        {"mine", code_mine, 3, 3},
        {"ruin", code_ruin, 3, 3},
        {"plain land", code_plain_land, 3, 0},
    };
    for (const link_case& c : cases) {
        reset_world();
        map[cell_index(1, 0, 0)] = c.code;
        // y and layer keep their zeros from the reset, which puts record 4 on (1, 0, 0). in_use is
        // left 0, so the lookup does not depend on it.
        structures[4].x = 1;
        structures[4].dungeon = c.dungeon;
        EXPECT_EQ(dungeon_link_at(1, 0, 0), c.want) << c.what;
    }
}

// The same cell code gives 0 where no record lies and 1000000 where record 0 does, so here a match
// on record 0 counts as a structure.
TEST_F(StructureTest, DungeonLinkNeedsAStructureOnTheCell)
{
    map[cell_index(1, 0, 0)] = code_dungeon_entrance;
    EXPECT_EQ(dungeon_link_at(1, 0, 0), 0u);
    // The zeroed record 0 sits at (0, 0, 0), in use or not.
    map[cell_index(0, 0, 0)] = code_dungeon_entrance;
    EXPECT_EQ(dungeon_link_at(0, 0, 0), 1000000u);
}

// Two runs leave records 1 and 2 on one castle cell. The lookup goes on past a record whose
// dungeon is 0, unlike find_structure_at, which stops at the first record on the cell. With links
// 5 and 12 the lower record's 5 wins.
TEST_F(StructureTest, DungeonLinkAfterTwoRunsAnswersTheFirstLinkedRecord)
{
    map[cell_index(1, 1, 0)] = code_castle;
    create_structures_from_map();
    create_structures_from_map();
    ASSERT_EQ(structures[1].x, 1);
    ASSERT_EQ(structures[2].x, 1);

    EXPECT_EQ(dungeon_link_at(1, 1, 0), 0u);
    structures[2].dungeon = 12;
    EXPECT_EQ(dungeon_link_at(1, 1, 0), 12u) << "an unlinked first record is passed over";
    structures[1].dungeon = 5;
    EXPECT_EQ(dungeon_link_at(1, 1, 0), 5u);
}

}  // namespace
}  // namespace wyrmhold
