// The feature phase on hand-built layers of rooms: targets and counts of the
// fourteen kinds, the draw order, stairs pairs, gears and lever chains, torches,
// and the report appended to "output.txt".
#include "tests/world/dungeon_test_fixture.h"

#include "base/rand.h"
#include "tests/support/reference_rnd.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace wyrmhold {
namespace {

// Rooms are laid by hand into the global map, room table and level ranges, furnish_dungeon runs
// over them, and the resulting cells, counters, descriptor records and report are compared with an
// expectation. The expectation comes either from the target rule, rooms / divisor + 1 items, or
// from a replay that makes the same random draws in the same order. A replay holds only if the
// random sources are seeded before the run and rejected picks are drawn too. Input and output both
// live in globals, so layout and settings must be in place before the call.
constexpr int32_t grid_left = 100, grid_top = 100, rooms_per_row = 30;

// count rooms of w x h floor on the layer, in rows, two wall cells apart, recorded
// from record first on; the area around them is wall.
void lay_rooms(int32_t layer, int32_t first, int32_t count, int32_t w, int32_t h)
{
    // Rounds up so that a part-filled last row gets its walls too: 310 rooms give (310 + 29) / 30
    // = 11 rows.
    const int32_t rows = (count + rooms_per_row - 1) / rooms_per_row;
    // The margin of three cells keeps torch picks, which reach from one cell before a room's box
    // to two beyond it, inside laid wall at the edges of the grid.
    for (int32_t y = grid_top - 3; y < grid_top + rows * (h + 2) + 3; ++y)
        for (int32_t x = grid_left - 3; x < grid_left + rooms_per_row * (w + 2) + 3; ++x)
            map[cell_index(x, y, layer)] = code_wall;
    for (int32_t i = 0; i < count; ++i) {
        // With 3 x 3 rooms the step is 5 cells, so room 31 is in column 1 of row 1 and starts at x
        // = 105, y = 105.
        room& r = rooms[first + i];
        r.x = static_cast<uint16_t>(grid_left + (i % rooms_per_row) * (w + 2));
        r.y = static_cast<uint16_t>(grid_top + (i / rooms_per_row) * (h + 2));
        r.sx = static_cast<uint16_t>(w);
        r.sy = static_cast<uint16_t>(h);
        r.layer = static_cast<uint16_t>(layer);
        // The index is the place in the whole room table, not the place within the layer.
        r.index = static_cast<uint32_t>(first + i);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) map[cell_index(r.x + x, r.y + y, layer)] = code_floor;
    }
    // The range is half open: the end is one past the last room, and equal ends mean a layer
    // without rooms.
    level_first_room[layer] = first;
    level_end_room[layer] = first + count;
}

// The same layout of count rooms on layers base .. base + depth - 1.
void lay_dungeon(int32_t base, int32_t depth, int32_t count, int32_t w = 3, int32_t h = 3)
{
    // The range takes in one layer before the first and one after the last, so remains of an
    // earlier layout next to the dungeon are not counted.
    test::clear_layers(base - 1, depth + 2);
    // Layer base + l owns records l * count up to (l + 1) * count, so room i of that layer is
    // rooms[l * count + i]. The draw replay over two layers relies on this.
    for (int32_t l = 0; l < depth; ++l) lay_rooms(base + l, l * count, count, w, h);
}

class DungeonFeaturesTest : public test::dungeon_fixture {};

TEST_F(DungeonFeaturesTest, LayersOfFourRoomsOrFewerGetNothingAndDrawNothing)
{
    GenType = gen_castle;
    lay_dungeon(1, 2, 4);
    level_end_room[2] = level_first_room[2];   // and one with no rooms at all
    // Copies layers 1 and 2 whole, so a change to any cell of map in them shows up in the
    // comparison below.
    const std::vector<uint8_t> before(map + LAYER_CELLS, map + 3 * LAYER_CELLS);
    // The phase draws from two sources, the table read at rnd_position and the rand state. Both
    // get known values here, because unchanged values afterwards show that neither was used.
    rnd_position = 999;
    srand(5);
    furnish_dungeon(dungeon_generator::standard, 300, 300, 1, 2, 40);
    EXPECT_EQ(rnd_position, 999u);
    EXPECT_EQ(rand_state, 5u);
    EXPECT_TRUE(std::vector<uint8_t>(map + LAYER_CELLS, map + 3 * LAYER_CELLS) == before);
    EXPECT_EQ(test::count_code_in_layer(1, mark_torch, map_b), 0);
    EXPECT_EQ(descriptor_count, 0);
}

TEST_F(DungeonFeaturesTest, FiveRoomsGetCandelabraAndTorchesInTheOrderOfTheDraws)
{
    GenType = gen_castle;
    lay_dungeon(1, 1, 5);
    // Five rooms give 5 / 5 = 1 for candelabra and for torches, and a target of 1 places two.
    // Kinds with a larger divisor get a target of 0, which places none and draws nothing, not one
    // item as the "target plus one" rule might suggest.
    rnd_position = 4321;
    test::reference_rnd ref{random_table, 4321};

    std::set<int32_t> candles;
    // A candidate costs three draws: room, x, then y. No retry is replayed here, so another start
    // position must also give two different cells; a pick of a taken cell would cost three more
    // draws.
    for (int k = 0; k < 2; ++k) {   // target 1: up to two, and every cell of these rooms is floor
        const room& r = rooms[ref.rnd(5)];
        const int32_t x = r.x + static_cast<int32_t>(ref.rnd(3)), y = r.y + static_cast<int32_t>(ref.rnd(3));
        candles.insert(cell_index(x, y, 1));
    }
    furnish_dungeon(dungeon_generator::standard, 300, 300, 1, 1, 40);

    for (int32_t c : candles) EXPECT_EQ(map[c], code_candelabrum);
    EXPECT_EQ(test::count_code_in_layer(1, code_candelabrum), static_cast<int32_t>(candles.size()));
    EXPECT_EQ(candelabrum_count, 2);
    EXPECT_EQ(candelabrum_target, 1);

    // Torches: walls from one before to two beyond a room's box, next to floor.
    std::set<int32_t> torches;
    int32_t placed = 0;
    // Replayed after the run on purpose: candelabra are already in map, as they were when the
    // torches were placed, and torches change only map_b, so the wall and floor tests see the same
    // cells.
    while (placed < 2) {
        const room& r = rooms[ref.rnd(5)];
        // The range is the room's size plus 3, shifted back by one: a 3-cell room at x = 100 gives
        // 99 to 104.
        const int32_t x = r.x + static_cast<int32_t>(ref.rnd(6)) - 1, y = r.y + static_cast<int32_t>(ref.rnd(6)) - 1;
        auto floor = [](int32_t fx, int32_t fy) { return test::cell(fx, fy, 1) == code_floor; };
        // A rejected pick does not count as placed, but its three draws are spent, so the loop
        // must draw before it tests.
        if (test::cell(x, y, 1) != code_wall) continue;
        if (!floor(x + 1, y) && !floor(x - 1, y) && !floor(x, y + 1) && !floor(x, y - 1)) continue;
        // A set, because the same wall may be picked twice: that counts as two torches but one lit
        // cell.
        torches.insert(cell_index(x, y, 1));
        ++placed;
    }
    for (int32_t c : torches) EXPECT_EQ(map_b[c], mark_torch);
    EXPECT_EQ(test::count_code_in_layer(1, mark_torch, map_b), static_cast<int32_t>(torches.size()));
    EXPECT_EQ(torch_count, 2);
    // Equal positions show that the run made exactly the replayed number of table draws, with none
    // for the kinds without a target.
    EXPECT_EQ(rnd_position, ref.position);
    // No other kind has a target on five rooms.
    EXPECT_EQ(chest_target + coffin_target + spawn_target + trap_target + gear_target, 0);
    EXPECT_EQ(descriptor_count, 0);
}

// One-cell rooms: a room takes one item, and a pick of a furnished room is spent.
// The kinds up to the altars, worked out from the draws alone.
TEST_F(DungeonFeaturesTest, OrdinaryKindsAndTheirValuesFollowTheDraws)
{
    GenType = gen_castle;
    constexpr int32_t n = 320;
    // In one-cell rooms the x and y offsets are always 0, so a room number alone identifies a
    // cell. The draws for the offsets are still made and must be replayed.
    lay_dungeon(1, 1, n, 1, 1);
    rnd_position = 31337;
    test::reference_rnd ref{random_table, 31337};
    std::vector<uint8_t> want(n, code_floor);
    // The order of the entries is the order of placing and must match the phase, since each kind
    // starts where the draws of the one before ended. The last two codes are not cell codes: 0
    // selects the circles and 1 the altars, whose code is drawn.
    struct { int32_t divisor; uint8_t code; } order[] = {
        {25, code_chest}, {5, code_candelabrum}, {25, code_coffin}, {180, code_floor_bones}, {6, code_spawn},
        {120, code_source}, {60, code_fountain}, {160, 0}, {160, 1},
    };
    for (const auto& k : order) {
        const int32_t target = n / k.divisor;
        // Runs to target inclusive, so 320 / 25 = 12 gives 13 chests. The nine kinds together take
        // 162 of the 320 rooms, which leaves 158 for the later ones.
        for (int32_t count = 0; count <= target;) {
            const uint32_t r = ref.rnd(n);
            ref.rnd(1);
            ref.rnd(1);
            if (want[r] != code_floor) continue;
            uint8_t code = k.code;
            if (k.divisor == 160) {
                // The variant is drawn only once the room is accepted. One case in ten is the rare
                // form and costs a single draw; otherwise a second draw chooses between the two
                // common forms.
                const bool rare = ref.rnd(10) == 0;
                const uint32_t roll = rare ? 0 : ref.rnd(2) + 1;
                if (k.code == 0) code = rare ? code_golden_circle : roll == 1 ? code_circle : code_aflame_circle;
                else code = rare ? code_jewelled_altar : roll == 1 ? code_altar : code_dark_altar;
            }
            want[r] = code;
            ++count;
        }
    }
    furnish_dungeon(dungeon_generator::standard, 300, 300, 1, 1, 40);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t got = test::cell(rooms[i].x, rooms[i].y, 1);
        // Later kinds (traps, monsters, gears, levers) take only rooms still bare.
        if (want[i] == code_floor) {
            EXPECT_TRUE(got == code_floor || got == code_trap || got == code_monster || got == code_gear_mechanism ||
                        got == code_lever) << i;
        } else {
            EXPECT_EQ(got, want[i]) << i;
        }
    }
}

// A kind whose cell code is fixed, so its count can be checked from the divisor alone: 420 rooms /
// 25 = 16, hence 17 chests. Circles and altars have three codes each and are summed separately.
struct kind_count {
    const char* name;
    uint8_t code;
    int32_t divisor;
};

TEST_F(DungeonFeaturesTest, EveryKindPlacesOneMoreThanItsTargetOnAmpleFloor)
{
    GenType = gen_castle;
    // Enough rooms for the largest divisor, 310, to give a target of 1, and so two gears per
    // layer.
    constexpr int32_t n = 420;
    lay_dungeon(5, 2, n);
    furnish_dungeon(dungeon_generator::standard, 300, 300, 5, 2, 40);

    const kind_count plain[] = {
        {"chest", code_chest, 25},       {"candelabrum", code_candelabrum, 5}, {"coffin", code_coffin, 25},
        {"bones", code_floor_bones, 180}, {"spawn", code_spawn, 6},            {"source", code_source, 120},
        {"fountain", code_fountain, 60}, {"trap", code_trap, 6},               {"monster", code_monster, 210},
        {"gear", code_gear_mechanism, 310},
    };
    for (int32_t l = 5; l <= 6; ++l) {
        SCOPED_TRACE(l);
        for (const kind_count& k : plain) EXPECT_EQ(test::count_code_in_layer(l, k.code), n / k.divisor + 1) << k.name;
        EXPECT_EQ(test::count_code_in_layer(l, code_circle) + test::count_code_in_layer(l, code_aflame_circle) +
                      test::count_code_in_layer(l, code_golden_circle),
                  n / 160 + 1);
        EXPECT_EQ(test::count_code_in_layer(l, code_altar) + test::count_code_in_layer(l, code_dark_altar) +
                      test::count_code_in_layer(l, code_jewelled_altar),
                  n / 160 + 1);
        // A wall cell may be lit twice: never more torch cells than torches.
        const int32_t lit = test::count_code_in_layer(l, mark_torch, map_b);
        EXPECT_GT(lit, 0);
        EXPECT_LE(lit, n / 5 + 1);
    }
    // The counter holds the last layer's torches, 420 / 5 + 1 = 85, not the sum over both layers.
    EXPECT_EQ(torch_count, n / 5 + 1);

    // Stairs only from the second layer: up on it, down at the same cell of the layer before.
    EXPECT_EQ(test::count_code_in_layer(6, code_stairs_up), n / 40 + 1);
    EXPECT_EQ(test::count_code_in_layer(5, code_stairs_down), n / 40 + 1);
    EXPECT_EQ(test::count_code_in_layer(6, code_stairs_down), 0);
    EXPECT_EQ(test::count_code_in_layer(5, code_stairs_up), 0);
    // The same offset i within both layers, so the two ends of a staircase must share x and y.
    for (int32_t i = 0; i < LAYER_CELLS; ++i) {
        if (map[i + 6 * LAYER_CELLS] == code_stairs_up) {
            EXPECT_EQ(map[i + 5 * LAYER_CELLS], code_stairs_down) << i;
        }
    }

    // Every lever cell has its record.
    const int32_t levers = test::count_code_in_layer(5, code_lever) + test::count_code_in_layer(6, code_lever);
    // The 4 is the gears: 420 / 310 + 1 = 2 on each of the two layers. The rest of the records are
    // levers.
    EXPECT_EQ(levers + 4, descriptor_count);
}

TEST_F(DungeonFeaturesTest, StairsFollowTheGeneratorsRule)
{
    struct stairs_case {
        const char* name;
        dungeon_generator gen;
        int32_t divisor;
        uint8_t upper, lower;   // written on the layer furnished, and on the one before it
    };
    // The two celest generators turn the pair round: down on the layer being furnished and up on
    // the one before it. The other two place up here and down there.
    const stairs_case cases[] = {
        {"celest", dungeon_generator::celest, 180, code_stairs_down, code_stairs_up},
        {"celest palace", dungeon_generator::celest_palace, 25, code_stairs_down, code_stairs_up},
        {"standard", dungeon_generator::standard, 40, code_stairs_up, code_stairs_down},
        {"cavern", dungeon_generator::cavern, 200, code_stairs_up, code_stairs_down},
    };
    constexpr int32_t n = 400;
    for (const stairs_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Laid afresh for each case, so stairs of the previous generator neither take floor nor
        // enter the counts. With 400 rooms the cases expect 3, 17, 11 and 3 pairs.
        lay_dungeon(3, 2, n);
        furnish_dungeon(c.gen, 300, 300, 3, 2, 40);
        EXPECT_EQ(test::count_code_in_layer(4, c.upper), n / c.divisor + 1);
        EXPECT_EQ(test::count_code_in_layer(3, c.lower), n / c.divisor + 1);
        EXPECT_EQ(test::count_code_in_layer(4, c.lower), 0);
        EXPECT_EQ(test::count_code_in_layer(3, c.upper), 0);
        EXPECT_EQ(stairs_count, n / c.divisor + 1);
    }
}

// Walks the descriptor records from first: each gear, then its levers.
void check_chains(int32_t first, int32_t base, int32_t depth, bool complete)
{
    int32_t i = first;
    int32_t gears = 0;
    while (i < descriptor_count) {
        const descriptor& g = descriptors[i];
        ASSERT_EQ(g.kind, descriptor_kind_gear) << i;
        EXPECT_EQ(g.active, 1);
        EXPECT_EQ(g.index, static_cast<uint32_t>(i));
        EXPECT_EQ(g.next, i + 1);
        EXPECT_EQ(map[cell_index(g.x, g.y, g.layer)], code_gear_mechanism);
        ++gears;
        int32_t j = i + 1, levers = 0;
        bool ended = false;
        while (j < descriptor_count && descriptors[j].kind == descriptor_kind_lever) {
            const descriptor& v = descriptors[j];
            EXPECT_EQ(v.owner, i);
            EXPECT_EQ(v.index, static_cast<uint32_t>(j));
            EXPECT_EQ(map[cell_index(v.x, v.y, v.layer)], code_lever);
            // The lever's subtype is kept in map_b at the lever's cell and ranges from 0 to 6.
            EXPECT_LE(map_b[cell_index(v.x, v.y, v.layer)], 6);
            // A lever may be one layer away from its gear at most, cut to the layers of the
            // dungeon: with base 1, a gear on layer 1 cannot have a lever on layer 0.
            EXPECT_GE(v.layer, std::max(base, g.layer - 1));
            EXPECT_LE(v.layer, std::min(base + depth - 1, g.layer + 1));
            ++levers;
            ++j;
            // A next of 0 ends the chain. It cannot be mistaken for a link to another lever,
            // because a gear precedes its levers and so no lever has index 0.
            if (v.next == 0) {
                ended = true;
                break;
            }
            // j has already moved on, so this compares next with the index of the record after v.
            EXPECT_EQ(v.next, j);
        }
        if (complete) {
            EXPECT_TRUE(ended) << "gear " << i;
            // The chain's target is 5 to 8 and one more lever than the target is placed, hence 6
            // to 9.
            EXPECT_GE(levers, 6);
            EXPECT_LE(levers, 9);
        } else {
            EXPECT_FALSE(ended) << "gear " << i;
        }
        i = j;
    }
    // Without this the check would pass on an empty range of records.
    EXPECT_GT(gears, 0);
}

TEST_F(DungeonFeaturesTest, GearsHeadChainsOfLeversOnTheirOwnOrANeighbouringLayer)
{
    GenType = gen_castle;
    // 310 rooms are just enough for a gear target of 1, so each of the three layers gets two
    // gears, six in all.
    lay_dungeon(1, 3, 310);
    descriptor_count = 17;   // the numbering runs on from earlier generations
    furnish_dungeon(dungeon_generator::standard, 300, 300, 1, 3, 40);
    EXPECT_EQ(descriptors[17].kind, descriptor_kind_gear);
    check_chains(17, 1, 3, true);
    int32_t gears = 0;
    for (int32_t l = 1; l <= 3; ++l) gears += test::count_code_in_layer(l, code_gear_mechanism);
    EXPECT_EQ(gears, 6);
    // Levers spread to every neighbour within the dungeon, and no further.
    std::set<int32_t> reached[4];
    for (int32_t i = 17; i < descriptor_count; ++i)
        if (descriptors[i].kind == descriptor_kind_lever)
            reached[descriptors[descriptors[i].owner].layer].insert(descriptors[i].layer);
    EXPECT_EQ(reached[1], (std::set<int32_t>{1, 2}));
    EXPECT_EQ(reached[2], (std::set<int32_t>{1, 2, 3}));
    EXPECT_EQ(reached[3], (std::set<int32_t>{2, 3}));
}

// The gears of a base layer and their levers, worked out from both random sources:
// one-cell rooms, so a pick of a taken room is spent; the kinds before the gears
// take their rooms first, and each lever draws its layer before its room.
TEST_F(DungeonFeaturesTest, GearsAndLeversFollowTheDraws)
{
    GenType = gen_castle;
    constexpr int32_t n = 320;
    lay_dungeon(1, 2, n, 1, 1);
    rnd_position = 2024;
    srand(99);
    test::reference_rnd ref{random_table, 2024};
    uint32_t state = 99;
    // Repeats the rand step: the state wraps at 32 bits and the result is its bits 16 to 30, so 0
    // to 32767.
    auto ref_rand = [&state] {
        state = state * 214013u + 2531011u;
        return static_cast<int32_t>((state >> 16) & 0x7FFFu);
    };
    // One flag per room for layers 1 and 2. The base layer is furnished first, so when its levers
    // look for room on layer 2 that layer is still bare.
    std::vector<uint8_t> bare[2] = {std::vector<uint8_t>(n, 1), std::vector<uint8_t>(n, 1)};
    // Here traps and monsters, the final 6 and 210, are replayed as well, since they take rooms
    // before the gears. Which kind took a room does not matter, only that it is taken.
    for (const int32_t divisor : {25, 5, 25, 180, 6, 120, 60, 160, 160, 6, 210}) {
        for (int32_t count = 0; count <= n / divisor;) {
            const uint32_t r = ref.rnd(n);
            ref.rnd(1);
            ref.rnd(1);
            if (!bare[0][r]) continue;
            // Circles and altars draw once more after acceptance, and a second time unless the
            // first draw is 0. Leaving this out would shift all later draws.
            if (divisor == 160 && ref.rnd(10) != 0) ref.rnd(2);
            bare[0][r] = 0;
            ++count;
        }
    }
    // The expected fields of a descriptor, with the room as a number within its layer. Owner and
    // subtype are -1 for a gear and are not compared.
    struct record {
        uint8_t kind;
        int32_t room, layer, next, owner, subtype;
    };
    std::vector<record> want;
    for (int32_t gears = 0; gears <= n / 310;) {
        const uint32_t r = ref.rnd(n);
        ref.rnd(1);
        ref.rnd(1);
        if (!bare[0][r]) continue;
        bare[0][r] = 0;
        const int32_t g = static_cast<int32_t>(want.size());
        want.push_back({descriptor_kind_gear, static_cast<int32_t>(r), 1, g + 1, -1, -1});
        // Drawn once per gear, after its room is accepted: a result of 2 gives target 7 and so
        // eight levers.
        const int32_t chain_target = ref_rand() % 4 + 5;
        for (int32_t chain = 0; chain <= chain_target;) {
            // The layer comes from rand while the room comes from the table. It is drawn again for
            // each try, so a pick of a taken room costs one rand as well as three table draws.
            const int32_t ll = 1 + ref_rand() % 2;
            const uint32_t lr = ref.rnd(n);
            ref.rnd(1);
            ref.rnd(1);
            if (!bare[ll - 1][lr]) continue;
            bare[ll - 1][lr] = 0;
            const int32_t i = static_cast<int32_t>(want.size());
            // The subtype's rand is spent only on an accepted lever. The last lever gets next 0,
            // the others the index of the record that follows.
            want.push_back({descriptor_kind_lever, static_cast<int32_t>(lr), ll, chain == chain_target ? 0 : i + 1, g,
                            ref_rand() % 7});
            ++chain;
        }
        ++gears;
    }

    furnish_dungeon(dungeon_generator::standard, 300, 300, 1, 2, 40);
    // Layer 2 adds its own chains behind these, so the table may hold more; only the base layer's
    // records are compared.
    ASSERT_GE(descriptor_count, static_cast<int32_t>(want.size()));
    bool both_layers[2] = {false, false};
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        const descriptor& d = descriptors[i];
        const record& w = want[i];
        const room& r = rooms[(w.layer - 1) * n + w.room];
        EXPECT_EQ(d.kind, w.kind);
        EXPECT_EQ(d.active, 1);
        EXPECT_EQ(d.index, i);
        EXPECT_EQ(d.x, r.x);
        EXPECT_EQ(d.y, r.y);
        EXPECT_EQ(d.layer, w.layer);
        EXPECT_EQ(d.next, w.next);
        const int32_t c = cell_index(r.x, r.y, w.layer);
        if (w.kind == descriptor_kind_lever) {
            EXPECT_EQ(d.owner, w.owner);
            EXPECT_EQ(map[c], code_lever);
            EXPECT_EQ(map_b[c], w.subtype);
            both_layers[w.layer - 1] = true;
        } else {
            EXPECT_EQ(map[c], code_gear_mechanism);
        }
    }
    // Makes sure the chosen seeds really put levers on both layers, otherwise the choice of layer
    // would go untested.
    EXPECT_TRUE(both_layers[0] && both_layers[1]);
}

TEST_F(DungeonFeaturesTest, AChainCutShortByTheBudgetHasNoEnd)
{
    GenType = gen_castle;
    lay_dungeon(1, 1, 310);
    // Three tries are enough for the two gears a layer of 310 rooms calls for, but not for the six
    // or more levers of a chain.
    feature_try_limit = 3;
    srand(77);
    furnish_dungeon(dungeon_generator::standard, 300, 300, 1, 1, 40);
    // Two gears of three levers each; one layer: no layer draws, one rand for the
    // chain's length and one for each lever's subtype.
    EXPECT_EQ(descriptor_count, 8);
    check_chains(0, 1, 1, false);
    // The last lever of the first gear still links onward, to record 4, which is the second gear.
    EXPECT_EQ(descriptors[3].next, 4);
    uint32_t want = 77;
    // Two gears at one draw for the chain length plus three for subtypes make 2 * (1 + 3) = 8
    // steps.
    for (int k = 0; k < 8; ++k) want = want * 214013u + 2531011u;
    EXPECT_EQ(rand_state, want);
    EXPECT_LE(candelabrum_count, 3);
}

TEST_F(DungeonFeaturesTest, AFullDescriptorTableTakesNoFurtherRecords)
{
    GenType = gen_castle;
    lay_dungeon(1, 1, 310);
    feature_try_limit = 2000;
    // Leaves five free records: one gear and four levers fill them, and the chain stops there.
    descriptor_count = descriptor_count_max - 5;
    furnish_dungeon(dungeon_generator::standard, 300, 300, 1, 1, 40);
    EXPECT_EQ(descriptor_count, descriptor_count_max);
    // The target asks for two gears, yet only one is on the map: a cell is not marked when its
    // record finds no place.
    EXPECT_EQ(test::count_code_in_layer(1, code_gear_mechanism), 1);
    EXPECT_EQ(test::count_code_in_layer(1, code_lever), 4);
    EXPECT_EQ(descriptors[descriptor_count_max - 5].kind, descriptor_kind_gear);
}

TEST_F(DungeonFeaturesTest, TorchesNeedAWallBesideFloor)
{
    GenType = gen_castle;
    feature_try_limit = 5000;

    // Five rooms on one door cell: its walls touch no floor, so nothing is lit.
    test::clear_layers(0, 3);
    for (int32_t y = 195; y <= 205; ++y)
        for (int32_t x = 195; x <= 205; ++x) map[cell_index(x, y, 1)] = code_wall;
    map[cell_index(200, 200, 1)] = code_door;
    // Five rooms, because four or fewer would skip the layer. They share one cell, so the torch
    // picks of all of them cover the same 4 x 4 cells, 199 to 202 each way.
    for (int32_t i = 0; i < 5; ++i) rooms[i] = room{200, 200, 1, 1, 1, static_cast<uint32_t>(i), 0};
    level_first_room[1] = 0;
    level_end_room[1] = 5;
    furnish_dungeon(dungeon_generator::standard, 200, 200, 1, 1, 20);
    EXPECT_EQ(torch_count, 0);
    EXPECT_EQ(candelabrum_count, 0);
    EXPECT_EQ(test::count_code_in_layer(1, mark_torch, map_b), 0);

    // Floor three cells right of the box: only the wall two beyond it can be lit,
    // and lit again, so two torches share one cell.
    map[cell_index(203, 200, 1)] = code_floor;
    furnish_dungeon(dungeon_generator::standard, 200, 200, 1, 1, 20);
    EXPECT_EQ(torch_count, 2);
    EXPECT_EQ(map_b[cell_index(202, 200, 1)], mark_torch);
    EXPECT_EQ(test::count_code_in_layer(1, mark_torch, map_b), 1);
    // Torches are kept in map_b, and the wall under them stays a wall in map.
    EXPECT_EQ(map[cell_index(202, 200, 1)], code_wall);
}

TEST_F(DungeonFeaturesTest, ReportLinesReachTheFileAsThirteenThirteenTen)
{
    GenType = gen_castle;
    dungeon_number = 3;
    test::clear_layers(0, 7);
    // Equal ends make the layers empty, so only the report is produced.
    for (int32_t l = 1; l <= 5; ++l) level_first_room[l] = level_end_room[l] = 0;
    // Existing content must survive in front of the report, which shows that the file is appended
    // to.
    test::write_file("output.txt", {'o', 'l', 'd'});
    furnish_dungeon(dungeon_generator::standard, 640, 128, 1, 5, 48);
    std::vector<uint8_t> want = {'o', 'l', 'd', 13, 13, 10};
    for (char c : std::string("Castle Dungeon 3")) want.push_back(static_cast<uint8_t>(c));
    for (uint8_t b : {13, 13, 10, 13, 13, 10}) want.push_back(b);
    for (char c : std::string("dgsx=640 dgsy=128 size=48 base=1 depth=5")) want.push_back(static_cast<uint8_t>(c));
    for (uint8_t b : {13, 13, 10, 13, 13, 10}) want.push_back(b);
    EXPECT_EQ(test::read_file("output.txt"), want);

    // A quit before the phase still reports, and furnishes nothing.
    lay_dungeon(1, 1, 20);
    quit_requested = 1;
    GenType = gen_grottus;
    dungeon_number = -2;
    furnish_dungeon(dungeon_generator::cavern, -1, 0, 1, 1, 7);
    // The sizes and the dungeon number are printed as signed values, so -1 and -2 appear as they
    // are.
    const std::string tail = "\r\r\nGrottus -2\r\r\n\r\r\ndgsx=-1 dgsy=0 size=7 base=1 depth=1\r\r\n\r\r\n";
    const std::vector<uint8_t> got = test::read_file("output.txt");
    ASSERT_EQ(got.size(), want.size() + tail.size());
    EXPECT_EQ(std::string(got.begin() + static_cast<long>(want.size()), got.end()), tail);
    // Without the quit, 20 rooms would give 20 / 5 + 1 = 5 candelabra.
    EXPECT_EQ(test::count_code_in_layer(1, code_candelabrum), 0);
}

TEST_F(DungeonFeaturesTest, TitlesByGeneratorAndKind)
{
    struct title_case {
        dungeon_generator gen;
        int32_t gen_type;
        const char* want;   // null: no title
    };
    // The title depends on generator and type together: type 3 is a palace for standard but has no
    // title for celest_palace, and 38 has one for standard but none for cavern. The two Babilon
    // titles carry no number.
    const title_case cases[] = {
        {dungeon_generator::celest, 30, "Babilon Dungeon Celest"},
        {dungeon_generator::celest, 20, nullptr},
        {dungeon_generator::celest_palace, 20, "Water Palace 7"},
        {dungeon_generator::celest_palace, 8, "Air Palace 7"},
        {dungeon_generator::celest_palace, 3, nullptr},
        {dungeon_generator::standard, 38, "Castle Dungeon 7"},
        {dungeon_generator::standard, 3, "Fire Palace 7"},
        {dungeon_generator::standard, 6, "Earth Palace 7"},
        {dungeon_generator::standard, 9, "Ruin 7"},
        {dungeon_generator::standard, 5, "Dark Castle 7"},
        {dungeon_generator::standard, 30, nullptr},
        {dungeon_generator::cavern, 1, "Babilon Dungeon"},
        {dungeon_generator::cavern, 7, "Grottus 7"},
        {dungeon_generator::cavern, 11, "Cavern Mine 7"},
        {dungeon_generator::cavern, 38, nullptr},
    };
    dungeon_number = 7;
    for (const title_case& c : cases) {
        GenType = c.gen_type;
        // Filled beforehand to show that a case without a title also leaves an empty string in the
        // buffer, besides returning false.
        char out[64] = "junk";
        const bool has = dungeon_title(c.gen, out, sizeof out);
        EXPECT_EQ(has, c.want != nullptr) << c.gen_type;
        EXPECT_EQ(std::string(out), c.want != nullptr ? c.want : "") << c.gen_type;
    }
}

}  // namespace
}  // namespace wyrmhold
