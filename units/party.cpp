/*
 * Sets up, moves and teleports the party's records in the unit table as a block, and answers
 * queries about where units stand. The direction, level and entrance queries go through current(),
 * which indexes units with current_unit, so select_party_leader has to run first; until then
 * record 0, the header, stands in for the unit. Moving and teleporting save the old cells and then
 * refresh current_layer from the current unit, and teleporting also replaces the view origin. The
 * attribute and bar functions work on a record chosen by index.
 */
#include "units/party.h"

#include "base/rand.h"
#include "base/view.h"
#include "render/shapes.h"
#include "world/dimensions.h"
#include "world/map.h"
#include "world/records.h"

namespace wyrmhold {

int32_t current_unit = 0;

namespace {

constexpr uint16_t party_layout_version = 3;
constexpr uint16_t party_file_mark = 5;
constexpr uint16_t member_word_start = 9999;
constexpr uint8_t member_byte_start = 255;
constexpr uint16_t member_graphics[party_size] = {701, 702, 703, 704};   // fighter, cleric, mage, bandit

constexpr float bar_scale = 14.0f;
constexpr float gauge3_scale = 5.0f;
constexpr int32_t bar_span = 14;

const unit& current()
{
    return units[current_unit];
}

// The bar's filled length; false when the bar has nothing to show.
bool filled_length(int16_t cur, int16_t max, float scale, int32_t& length)
{
    // Both false returns leave length untouched, so a caller may use it only after true.
    if (cur <= 0) return false;
    // No fraction of a bar without a positive maximum: the bar is left out.
    if (max <= 0) return false;
    // The cast drops the fraction: 5 of 10 at scale 14 gives 7, while 1 of 20 gives 0.7 and so
    // length 0, still with a true result.
    length = static_cast<int32_t>(static_cast<float>(cur) / static_cast<float>(max) * scale);
    return true;
}

}  // namespace

void select_party_leader()
{
    current_unit = units[0].leader;
}

int32_t find_unit_at(int32_t x, int32_t y, int32_t layer)
{
    // Record 0 is skipped because it holds header fields and because 0 is the answer for no unit.
    // The lowest index wins when several units share a cell.
    for (int32_t i = 1; i < unit_count; ++i) {
        const unit& u = units[i];
        if (u.in_use == 1 && u.x == x && u.y == y && u.layer == layer) return i;
    }
    return 0;
}

int32_t unit_direction_from_current(int32_t n)
{
    const unit& c = current();
    const unit& u = units[n];
    // One coordinate must match exactly: from (5, 5), a unit at (9, 5) gives 1, while one at (9,
    // 6) or on the same cell gives 0.
    if (u.x > c.x && u.y == c.y) return direction_larger_x;
    if (u.y > c.y && u.x == c.x) return direction_larger_y;
    if (u.x < c.x && u.y == c.y) return direction_smaller_x;
    if (u.y < c.y && u.x == c.x) return direction_smaller_y;
    return direction_none;
}

int32_t coord_direction_from_current(int32_t x, int32_t y, int32_t layer)
{
    const unit& c = current();
    if (layer != c.layer) return direction_none;
    if (x > c.x && y == c.y) return direction_larger_x;
    if (y > c.y && x == c.x) return direction_larger_y;
    if (x < c.x && y == c.y) return direction_smaller_x;
    if (y < c.y && x == c.x) return direction_smaller_y;
    return direction_none;
}

int32_t adjacent_cell_direction_from_current(int32_t cell)
{
    const unit& c = current();
    const int32_t k = cell_index(c.x, c.y, c.layer);
    if (cell == k + 1) return direction_larger_x;
    if (cell == k + MAP_W) return direction_larger_y;
    if (cell == k - 1) return direction_smaller_x;
    if (cell == k - MAP_W) return direction_smaller_y;
    return direction_none;
}

int32_t current_unit_dungeon_level()
{
    const unit& c = current();
    if (c.in_dungeon == 0) return c.layer;
    // Layer 5 in a dungeon based at layer 3 gives 5 - 3 + 1 = 3.
    return static_cast<int32_t>(c.layer) - static_cast<int32_t>(c.dungeon_base) + 1;
}

int32_t current_unit_on_dungeon_entrance()
{
    const unit& c = current();
    for (int32_t s = 0; s < structure_count; ++s) {
        const structure& r = structures[s];
        if (r.x == c.x && r.y == c.y && r.layer == c.layer &&
            map[cell_index(c.x, c.y, c.layer)] == code_dungeon_entrance)
            return dungeon_entrance_answer;
    }
    return 0;
}

void create_party()
{
    units[0].layout_version = party_layout_version;
    units[0].file_mark = party_file_mark;
    units[0].header_byte = 0;
    // Positions, gauges and the leader field are not written here, so they have to be filled
    // separately.
    for (int32_t k = 0; k < party_size; ++k) {
        unit& m = units[party_first + k];
        m.in_use = 1;
        m.present = 1;
        m.member_word_a = member_word_start;
        m.member_word_b = member_word_start;
        m.member_word_c = member_word_start;
        for (uint8_t& a : m.attributes) a = 0;
        m.member_byte = member_byte_start;
        m.graphic = member_graphics[k];
    }
}

void move_party(int32_t dx, int32_t dy, int32_t dz)
{
    for (int32_t k = 0; k < party_size; ++k) {
        unit& m = units[party_first + k];
        // The old cell is saved before the coordinates change, since the sums below overwrite it.
        m.prev_x = m.x;
        m.prev_y = m.y;
        m.prev_layer = m.layer;
        // The sum is an int cut back to 16 bits, so negative steps work: 10 + -1 stores 9. The
        // caller must keep the result on the map, as 0 + -1 would store 65535.
        m.x = static_cast<uint16_t>(m.x + dx);
        m.y = static_cast<uint16_t>(m.y + dy);
        m.layer = static_cast<uint16_t>(m.layer + dz);
    }
    // Read from the current unit, not the first member, so it reflects the move only when the
    // controlled unit is a member.
    current_layer = current().layer;
}

void teleport_party(uint16_t x, uint16_t y, uint16_t layer)
{
    for (int32_t k = 0; k < party_size; ++k) {
        unit& m = units[party_first + k];
        m.prev_x = m.x;
        m.prev_y = m.y;
        m.prev_layer = m.layer;
        m.x = x;
        m.y = y;
        m.layer = layer;
    }
    const unit& c = current();
    // Seven is half the view's side. An x of 3 gives -4, which the clamp below raises to 0.
    map_sx = c.x - 7;
    map_sy = c.y - 7;
    current_layer = c.layer;
    if (map_sx < 0) map_sx = 0;
    if (map_sy < 0) map_sy = 0;
    // At this limit the last column shown is MAP_W - 1, so the view stays on the map.
    if (map_sx >= MAP_W - view_cells) map_sx = MAP_W - view_cells;
    if (map_sy >= MAP_H - view_cells) map_sy = MAP_H - view_cells;
}

void set_unit_position(int32_t i, uint16_t x, uint16_t y, uint16_t layer)
{
    units[i].x = x;
    units[i].y = y;
    units[i].layer = layer;
}

int32_t unit_attribute_total(int32_t i)
{
    int32_t total = 0;
    for (uint8_t a : units[i].attributes) total += a;
    return total;
}

void raise_unit_attribute(int32_t i)
{
    uint8_t* a = units[i].attributes;
    // All six at the cap: every draw would land on the cap and raise again, for ever.
    // Above the cap a draw still counts: it may wrap an attribute, and each cut raises.
    bool all_at_cap = true;
    for (int32_t j = 0; j < attribute_count; ++j) all_at_cap = all_at_cap && a[j] == attribute_cap;
    if (all_at_cap) return;
    const int32_t k = rand() % attribute_count;
    a[k] = static_cast<uint8_t>(a[k] + 1);
    for (int32_t j = 0; j < attribute_count; ++j) {
        // A drawn attribute at 12 becomes 13, is cut back here, and its point goes to a new draw
        // by recursion.
        if (a[j] > attribute_cap) {
            a[j] = attribute_cap;
            raise_unit_attribute(i);
        }
    }
}

void draw_unit_bars(int32_t i, int32_t x, int32_t y, int32_t highlight)
{
    const unit& u = units[i];
    int32_t length = 0;
    if (filled_length(u.gauge1_cur, u.gauge1_max, bar_scale, length)) {
        // The unfilled part starts one past the filled one, held within the span: length 7 starts
        // it at x + 8, length 14 at x + 14.
        const int32_t n = length + 1 < bar_span ? length + 1 : bar_span;
        const uint8_t tint = highlight == 1 ? 150 : 0;
        draw_line_blend(x + n, y, x + bar_span, y, 255, 0, tint);
        draw_line_blend(x, y, x + length, y, 0, 255, tint);
    }
    if (filled_length(u.gauge2_cur, u.gauge2_max, bar_scale, length)) {
        // The full span goes first and the filled part over it, so the two calls cannot be
        // swapped.
        draw_line(x, y + 1, x + bar_span, y + 1, 255, 100, 0);
        draw_line(x, y + 1, x + length, y + 1, 0, 0, 255);
    }
    if (filled_length(u.gauge3_cur, u.gauge3_max, gauge3_scale, length)) {
        draw_line(x, y + 10, x, y + 5, 255, 155, 0);
        // Fills upwards from y + 10: 1 of 2 at scale 5 gives 2.5, cut to 2, so the line ends at y
        // + 8.
        draw_line(x, y + 10, x, y + 10 - length, 255, 255, 0);
    }
}

}  // namespace wyrmhold
