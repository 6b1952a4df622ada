// The world's records, whose byte layouts are file formats, their tables,
// and the structure helpers.
//
// The save set writes these tables as their raw memory image, so every field
// sits at a fixed offset with a fixed width, and every reserved byte is kept.
// Carried stretches have no reader in the system; they travel byte for byte.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace wyrmhold {

// The files are little-endian images of memory.
static_assert(std::endian::native == std::endian::little, "the record layouts are little-endian file formats");

struct unit {
    uint16_t layout_version;      // record 0: 3 for this layout, 2 for the old one
    uint16_t file_mark;           // record 0: 5 from create_party; a load accepts 4 or 5
    uint8_t in_use;               // 1 = live unit
    uint8_t reserved_5[3];
    uint8_t carried_8[4];
    uint8_t carried_12[4];
    uint16_t x;                   // map cell
    uint16_t y;
    uint16_t layer;
    uint8_t reserved_22[2];
    float action_timer;           // grows by speed every tick until 40.0
    uint8_t reserved_28[12];
    uint16_t order;               // 0 none, 1 walk to dest, 200 follow follow_unit
    uint16_t dest_x;
    uint16_t dest_y;
    uint16_t next_x;              // the cell being stepped into
    uint16_t next_y;
    uint16_t follow_unit;
    uint16_t stepping;            // 1 while moving into next_x/next_y
    uint8_t reserved_54[2];
    float step_progress;          // ends at 16.0
    float offset_x;               // drawing offset towards next_x
    float offset_y;
    uint16_t state;               // an obstacle to the path search only when 1
    uint8_t reserved_70[2];
    uint16_t graphic;             // graphics id of the unit's picture
    uint16_t present;             // non-zero: an obstacle to the path search
    uint8_t in_dungeon;
    uint8_t reserved_77[1];
    uint16_t carried_78[2];
    uint16_t dungeon_base;        // first layer of the dungeon the unit is in
    uint16_t prev_x;              // position before the last move or teleport
    uint16_t prev_y;
    uint16_t prev_layer;
    uint8_t leader;               // record 0: the unit the player controls
    uint8_t carried_91[8];
    uint8_t header_byte;          // record 0
    uint16_t member_word_a;
    uint16_t member_word_b;
    uint16_t member_word_c;
    uint8_t carried_106;
    uint8_t reserved_107[1];
    uint8_t carried_108[2][4];
    uint8_t carried_116[3];
    uint8_t reserved_119[1];
    int16_t gauge1_max;           // status bars
    int16_t gauge1_cur;
    int16_t gauge2_max;
    int16_t gauge2_cur;
    int16_t gauge3_max;
    int16_t gauge3_cur;
    uint8_t carried_132[4];
    uint8_t reserved_136[1];
    uint8_t attributes[6];        // each at most 12
    uint8_t reserved_143[1];
    uint8_t carried_144[3][4];
    uint8_t carried_156[22];
    uint8_t reserved_178[2];
    uint8_t carried_180[2][4];
    float speed;
    uint16_t carried_192[25];
    uint8_t reserved_242[2];
    uint8_t carried_244[5][4];
    uint8_t reserved_264[4];
    uint8_t member_byte;
    uint8_t reserved_269[13];
    uint8_t carried_282;
    uint8_t reserved_283[1];
    uint16_t carried_284[3];
    uint8_t reserved_290[166];
};

// The 400-byte record of old unit files, kept only to convert them.
struct unit_old {
    uint16_t layout_version;      // record 0: 2
    uint8_t reserved_2[2];
    uint8_t in_use;
    uint8_t reserved_5[3];
    uint8_t carried_8[4];
    uint8_t carried_12[4];
    uint16_t x;
    uint16_t y;
    uint16_t layer;
    uint16_t graphic;
    uint16_t present;
    uint8_t in_dungeon;
    uint8_t reserved_27[1];
    uint16_t carried_28[2];
    uint16_t dungeon_base;
    uint16_t prev_x;
    uint16_t prev_y;
    uint16_t prev_layer;
    uint8_t leader;
    uint8_t carried_41[8];
    uint8_t header_byte;
    uint16_t member_word_a;
    uint16_t member_word_b;
    uint16_t member_word_c;
    uint8_t carried_56;
    uint8_t reserved_57[3];
    uint8_t carried_60[2][4];
    uint8_t carried_68[3];
    uint8_t reserved_71[1];
    int16_t gauge1_max;
    int16_t gauge1_cur;
    int16_t gauge2_max;
    int16_t gauge2_cur;
    uint8_t carried_80[4];
    uint8_t reserved_84[1];
    uint8_t attributes[6];
    uint8_t reserved_91[1];
    uint8_t carried_92[3][4];
    uint8_t carried_104[22];
    uint8_t reserved_126[2];
    uint8_t carried_128[2][4];
    float speed;
    uint16_t carried_140[25];
    uint8_t reserved_190[2];
    uint8_t carried_192[5][4];
    uint8_t member_byte;
    uint8_t reserved_213[13];
    uint8_t carried_226;
    uint8_t reserved_227[1];
    uint16_t carried_228[3];
    uint8_t reserved_234[166];
};

struct structure {
    uint16_t x;                   // map cell of the site
    uint16_t y;
    uint16_t layer;
    uint8_t in_use;
    uint8_t reserved_7[7];
    uint16_t ident_a;             // identity triple, unique when assigned: 0-352
    uint16_t ident_b;             // 0-155
    uint16_t ident_c;             // 0-50
    uint8_t reserved_20[4];
    uint16_t dungeon;             // generated dungeon's index + 1; 0 = none
    uint8_t reserved_26[10];
};

// One gear or lever of a dungeon mechanism.
struct descriptor {
    uint16_t x;
    uint16_t y;
    uint16_t layer;
    uint8_t active;
    uint8_t reserved_7[1];
    uint32_t index;               // the record's own index
    uint8_t kind;                 // 8 gear, 12 lever
    uint8_t reserved_13[1];
    uint16_t next;                // next record of the chain; 0 = end
    uint8_t reserved_16[6];
    uint16_t owner;               // lever: its gear's record
    uint8_t reserved_24[16];
};

// ---------------------------------------------------------------- layout checks

template <typename T> constexpr bool is_file_record = std::is_standard_layout_v<T> && std::is_trivially_copyable_v<T>;
static_assert(is_file_record<unit> && is_file_record<unit_old> && is_file_record<structure> && is_file_record<descriptor>);

static_assert(sizeof(unit) == 456);
static_assert(offsetof(unit, layout_version) == 0 && offsetof(unit, file_mark) == 2);
static_assert(offsetof(unit, in_use) == 4 && offsetof(unit, reserved_5) == 5);
static_assert(offsetof(unit, carried_8) == 8 && offsetof(unit, carried_12) == 12);
static_assert(offsetof(unit, x) == 16 && offsetof(unit, y) == 18 && offsetof(unit, layer) == 20);
static_assert(offsetof(unit, reserved_22) == 22 && offsetof(unit, action_timer) == 24);
static_assert(offsetof(unit, reserved_28) == 28 && offsetof(unit, order) == 40);
static_assert(offsetof(unit, dest_x) == 42 && offsetof(unit, dest_y) == 44);
static_assert(offsetof(unit, next_x) == 46 && offsetof(unit, next_y) == 48);
static_assert(offsetof(unit, follow_unit) == 50 && offsetof(unit, stepping) == 52);
static_assert(offsetof(unit, reserved_54) == 54 && offsetof(unit, step_progress) == 56);
static_assert(offsetof(unit, offset_x) == 60 && offsetof(unit, offset_y) == 64);
static_assert(offsetof(unit, state) == 68 && offsetof(unit, reserved_70) == 70);
static_assert(offsetof(unit, graphic) == 72 && offsetof(unit, present) == 74);
static_assert(offsetof(unit, in_dungeon) == 76 && offsetof(unit, reserved_77) == 77);
static_assert(offsetof(unit, carried_78) == 78 && offsetof(unit, dungeon_base) == 82);
static_assert(offsetof(unit, prev_x) == 84 && offsetof(unit, prev_y) == 86 && offsetof(unit, prev_layer) == 88);
static_assert(offsetof(unit, leader) == 90 && offsetof(unit, carried_91) == 91);
static_assert(offsetof(unit, header_byte) == 99 && offsetof(unit, member_word_a) == 100);
static_assert(offsetof(unit, member_word_b) == 102 && offsetof(unit, member_word_c) == 104);
static_assert(offsetof(unit, carried_106) == 106 && offsetof(unit, reserved_107) == 107);
static_assert(offsetof(unit, carried_108) == 108 && offsetof(unit, carried_116) == 116);
static_assert(offsetof(unit, reserved_119) == 119);
static_assert(offsetof(unit, gauge1_max) == 120 && offsetof(unit, gauge1_cur) == 122);
static_assert(offsetof(unit, gauge2_max) == 124 && offsetof(unit, gauge2_cur) == 126);
static_assert(offsetof(unit, gauge3_max) == 128 && offsetof(unit, gauge3_cur) == 130);
static_assert(offsetof(unit, carried_132) == 132 && offsetof(unit, reserved_136) == 136);
static_assert(offsetof(unit, attributes) == 137 && offsetof(unit, reserved_143) == 143);
static_assert(offsetof(unit, carried_144) == 144 && offsetof(unit, carried_156) == 156);
static_assert(offsetof(unit, reserved_178) == 178 && offsetof(unit, carried_180) == 180);
static_assert(offsetof(unit, speed) == 188 && offsetof(unit, carried_192) == 192);
static_assert(offsetof(unit, reserved_242) == 242 && offsetof(unit, carried_244) == 244);
static_assert(offsetof(unit, reserved_264) == 264 && offsetof(unit, member_byte) == 268);
static_assert(offsetof(unit, reserved_269) == 269 && offsetof(unit, carried_282) == 282);
static_assert(offsetof(unit, reserved_283) == 283 && offsetof(unit, carried_284) == 284);
static_assert(offsetof(unit, reserved_290) == 290);

static_assert(sizeof(unit_old) == 400);
static_assert(offsetof(unit_old, layout_version) == 0 && offsetof(unit_old, reserved_2) == 2);
static_assert(offsetof(unit_old, in_use) == 4 && offsetof(unit_old, reserved_5) == 5);
static_assert(offsetof(unit_old, carried_8) == 8 && offsetof(unit_old, carried_12) == 12);
static_assert(offsetof(unit_old, x) == 16 && offsetof(unit_old, y) == 18 && offsetof(unit_old, layer) == 20);
static_assert(offsetof(unit_old, graphic) == 22 && offsetof(unit_old, present) == 24);
static_assert(offsetof(unit_old, in_dungeon) == 26 && offsetof(unit_old, reserved_27) == 27);
static_assert(offsetof(unit_old, carried_28) == 28 && offsetof(unit_old, dungeon_base) == 32);
static_assert(offsetof(unit_old, prev_x) == 34 && offsetof(unit_old, prev_y) == 36);
static_assert(offsetof(unit_old, prev_layer) == 38 && offsetof(unit_old, leader) == 40);
static_assert(offsetof(unit_old, carried_41) == 41 && offsetof(unit_old, header_byte) == 49);
static_assert(offsetof(unit_old, member_word_a) == 50 && offsetof(unit_old, member_word_b) == 52);
static_assert(offsetof(unit_old, member_word_c) == 54 && offsetof(unit_old, carried_56) == 56);
static_assert(offsetof(unit_old, reserved_57) == 57 && offsetof(unit_old, carried_60) == 60);
static_assert(offsetof(unit_old, carried_68) == 68 && offsetof(unit_old, reserved_71) == 71);
static_assert(offsetof(unit_old, gauge1_max) == 72 && offsetof(unit_old, gauge1_cur) == 74);
static_assert(offsetof(unit_old, gauge2_max) == 76 && offsetof(unit_old, gauge2_cur) == 78);
static_assert(offsetof(unit_old, carried_80) == 80 && offsetof(unit_old, reserved_84) == 84);
static_assert(offsetof(unit_old, attributes) == 85 && offsetof(unit_old, reserved_91) == 91);
static_assert(offsetof(unit_old, carried_92) == 92 && offsetof(unit_old, carried_104) == 104);
static_assert(offsetof(unit_old, reserved_126) == 126 && offsetof(unit_old, carried_128) == 128);
static_assert(offsetof(unit_old, speed) == 136 && offsetof(unit_old, carried_140) == 140);
static_assert(offsetof(unit_old, reserved_190) == 190 && offsetof(unit_old, carried_192) == 192);
static_assert(offsetof(unit_old, member_byte) == 212 && offsetof(unit_old, reserved_213) == 213);
static_assert(offsetof(unit_old, carried_226) == 226 && offsetof(unit_old, reserved_227) == 227);
static_assert(offsetof(unit_old, carried_228) == 228 && offsetof(unit_old, reserved_234) == 234);

static_assert(sizeof(structure) == 36);
static_assert(offsetof(structure, x) == 0 && offsetof(structure, y) == 2 && offsetof(structure, layer) == 4);
static_assert(offsetof(structure, in_use) == 6 && offsetof(structure, reserved_7) == 7);
static_assert(offsetof(structure, ident_a) == 14 && offsetof(structure, ident_b) == 16);
static_assert(offsetof(structure, ident_c) == 18 && offsetof(structure, reserved_20) == 20);
static_assert(offsetof(structure, dungeon) == 24 && offsetof(structure, reserved_26) == 26);

static_assert(sizeof(descriptor) == 40);
static_assert(offsetof(descriptor, x) == 0 && offsetof(descriptor, y) == 2 && offsetof(descriptor, layer) == 4);
static_assert(offsetof(descriptor, active) == 6 && offsetof(descriptor, reserved_7) == 7);
static_assert(offsetof(descriptor, index) == 8 && offsetof(descriptor, kind) == 12);
static_assert(offsetof(descriptor, reserved_13) == 13 && offsetof(descriptor, next) == 14);
static_assert(offsetof(descriptor, reserved_16) == 16 && offsetof(descriptor, owner) == 22);
static_assert(offsetof(descriptor, reserved_24) == 24);

// ---------------------------------------------------------------- tables

inline constexpr int32_t unit_count = 8400;
inline constexpr int32_t structure_count = 300;
inline constexpr int32_t descriptor_count_max = 1000;
inline constexpr int32_t record84_count = 1000;
inline constexpr int32_t record84_size = 84;
inline constexpr int32_t area_440000_size = 440000;

inline constexpr uint8_t descriptor_kind_gear = 8;
inline constexpr uint8_t descriptor_kind_lever = 12;

// What dungeon_link_at answers for the two site kinds without a stored link.
inline constexpr uint32_t link_dungeon_entrance = 1000000;
inline constexpr uint32_t link_pillar_temple = 1000001;

extern unit* units;                 // 8400 records; record 0 holds the file marks and the leader
extern unit_old* units_old;         // read buffer of old unit files
extern structure* structures;       // 300 records
extern descriptor* descriptors;     // 1000 records
extern uint8_t* records84;          // 1000 records of 84 bytes; byte 0 non-zero = in use
extern uint8_t* area_440000;        // 440,000 bytes

extern int32_t rect_layer;          // layer of the structure scan, beside rect_x and rect_y

// Allocates records84 (a start-up buffer), zeroed.
void alloc_records84();

// ---------------------------------------------------------------- structure helpers

// True for the 20 cell codes that make a structure.
bool is_site_code(uint8_t code);
// True for the 9 site codes whose structures lead into a generated dungeon.
bool is_entrance_code(uint8_t code);

// One new structure for every site cell of layer 0, in row order; a full table reuses record 0.
void create_structures_from_map();
// Gives structure i an identity triple held by no record (four rand draws per attempt).
void assign_structure_identity(int32_t i);
// Index of the first record (in use or not) at the cell; 0 when none.
int32_t find_structure_at(int32_t x, int32_t y, int32_t layer);
// 1,000,000 on a dungeon entrance, 1,000,001 on a pillar temple, else the first non-zero
// dungeon link of a structure on an entrance cell; 0 when none.
uint32_t dungeon_link_at(int32_t x, int32_t y, int32_t layer);

}  // namespace wyrmhold
