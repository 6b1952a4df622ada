/*
 * Holds the room shapes as text and turns them into grids of floor and pillar cells in four
 * orientations. The walk over the text runs at compile time for each template and turn, so
 * building a room from the table is a copy into room_grid plus an update of the size globals.
 * Those globals describe the last room built or measured, so they must be used before the next
 * one. The table of room records is separate: it has to be allocated before it is reset.
 */
#include "worldgen/rooms.h"

#include "base/memory.h"
#include "render/shapes.h"
#include "worldgen/buffers.h"

#include <cstring>
#include <initializer_list>

namespace wyrmhold {

namespace {

// Row 0 is the header, so a shape has at most template_text_rows - 1 rows.
inline constexpr int32_t template_text_size = template_row_chars * template_text_rows;   // 990
inline constexpr char letter_base = 96;   // 'a' is 1
// In header places 4 and 5 this adds nothing, while a letter adds its value to the width or the
// height.
inline constexpr char no_extension = '0';
inline constexpr char cell_floor = 'd';
inline constexpr char cell_pillar = 'p';

struct template_text {
    char c[template_text_size + 1];
};

// Header in row 0, shape rows from row 1; every other character '0'.
constexpr template_text make_template(const char* header, std::initializer_list<const char*> rows)
{
    // Rows shorter than the width keep their '0' filling, which is neither floor nor pillar. A row
    // longer than template_row_chars would run on into the next one.
    template_text t{};
    for (int32_t i = 0; i < template_text_size; ++i) t.c[i] = '0';
    t.c[template_text_size] = '\0';
    for (int32_t i = 0; header[i] != '\0'; ++i) t.c[i] = header[i];
    int32_t r = 1;
    for (const char* row : rows) {
        for (int32_t i = 0; row[i] != '\0'; ++i) t.c[template_row_chars * r + i] = row[i];
        ++r;
    }
    return t;
}

// The position in this table is the template's number: first_room_template relies on the 5 x 5
// room at 13, so inserting a shape in the middle would change what existing numbers mean. The
// header must agree with the rows, since cells outside the stated size are not walked; jkhf00 is 8
// wide and 6 high.
constexpr template_text template_texts[room_template_count] = {
    make_template("jkcc00", {"ddd", "ddd", "ddd"}),   // 0
    make_template("jkca00", {"ddd"}),   // 1
    make_template("jkda00", {"dddd"}),   // 2
    make_template("jkea00", {"ddddd"}),   // 3
    make_template("jkcc00", {"0d0", "ddd", "0d0"}),   // 4
    make_template("jkee00", {"00d00", "0ddd0", "ddddd", "0ddd0", "00d00"}),   // 5
    make_template("jkdb00", {"dddd", "dddd"}),   // 6
    make_template("jkcb00", {"ddd", "ddd"}),   // 7
    make_template("jkeb00", {"ddddd", "ddddd"}),   // 8
    make_template("jkec00", {"ddddd", "d0d0d", "ddddd"}),   // 9
    make_template("jkec00", {"ddddd", "ddddd", "ddddd"}),   // 10
    make_template("jkhg00", {"000dd000", "0dddddd0", "0dddddd0", "dddddddd", "0dddddd0", "0dddddd0", "000dd000"}),   // 11
    make_template("jkdd00", {"dddd", "dddd", "dddd", "dddd"}),   // 12
    make_template("jkee00", {"ddddd", "ddddd", "ddddd", "ddddd", "ddddd"}),   // 13
    make_template("jkii00", {"0000d0000", "00ddddd00", "0ddddddd0", "0ddddddd0", "ddddddddd", "0ddddddd0", "0ddddddd0", "00ddddd00", "0000d0000"}),   // 14
    make_template("jkhf00", {"dddddddd", "dddddddd", "dd000000", "dd000000", "dd000000", "dd000000"}),   // 15
    make_template("jkee00", {"0ddd0", "ddddd", "ddddd", "0ddd0", "0ddd0"}),   // 16
    make_template("jkhd00", {"0dddddd0", "0dddddd0", "dddddddd", "0dddddd0"}),   // 17
    make_template("jkhh00", {"00dddd00", "0dddddd0", "ddd00ddd", "dd0000dd", "ddd00ddd", "0dddddd0", "00dddd00", "00000000"}),   // 18
    make_template("jkii00", {"00ddddd00", "00ddddd00", "ddddddddd", "ddddpdddd", "dddpppddd", "ddddpdddd", "ddddddddd", "00ddddd00", "00ddddd00"}),   // 19
    make_template("jkgg00", {"0pdddp0", "pdddddp", "dddpddd", "ddpppdd", "dddpddd", "pdddddp", "0pdddp0"}),   // 20
    make_template("jkcc00", {"pdp", "ddd", "pdp"}),   // 21
    make_template("jkdd00", {"pddp", "dddd", "dddd", "pddp"}),   // 22
    make_template("jkee00", {"pdddp", "ddddd", "ddddd", "ddddd", "pdddp"}),   // 23
    make_template("jkee00", {"pdddp", "ddddd", "ddpdd", "ddddd", "pdddp"}),   // 24
    make_template("jkge00", {"00dpd00", "pdddddp", "ddddddd", "00ddd00", "00ddd00"}),   // 25
    make_template("jkce00", {"dpd", "ddd", "pdp", "ddd", "dpd"}),   // 26
    make_template("jkgg00", {"pdddddp", "ddddddd", "ddddddd", "ddd0000", "ddd0000", "ddd0000", "pdd0000"}),   // 27
    make_template("jkgg00", {"0000ddp", "0000ddd", "0000ddd", "0000ddd", "ddddddd", "ddddddd", "pdddddp"}),   // 28
    make_template("jkgg00", {"0000ddp", "0000ddd", "0000ddd", "0000ddd", "ddddddd", "ddddddd", "pdddddp"}),   // 29
    make_template("jkaf00", {"d", "d", "d", "d", "d", "d"}),   // 30
    make_template("jkfa00", {"dddddd"}),   // 31
    make_template("jkdb00", {"dddd", "dddd"}),   // 32
    make_template("jkbd00", {"dd", "dd", "dd", "dd"}),   // 33
    make_template("jkli00", {"000000000000", "00000000dd00", "00000dddddd0", "0dddddd00ddd", "ddddd00000dd", "dddddd00dddd", "0ddddddddddd", "00ddddddddd0", "0000ddd00000"}),   // 34
    make_template("jkih00", {"00000dd00", "0000dddd0", "000dddd00", "000dddddd", "0000ddd00", "000dddd00", "00dddddd0", "000dddd00"}),   // 35
    make_template("jkoi00", {"00000d00000d000", "00000dd0000d000", "000000d000dd000", "00000dddd0d0000", "00000dddddddd00", "000000ddd000ddd", "000000d00000000", "00000dd00000000", "000ddd000000000"}),   // 36
    make_template("jkjk00", {"00000000dd", "00000000d0", "000000ddd0", "000000d000", "0000ddd000", "dddddddd00", "000ddddd00", "0000ddd000", "000000d000", "000000ddd0", "00000000d0"}),   // 37
    make_template("jkoj00", {"000000000000000", "000000000000000", "000000ddd000000", "000000dddd00000", "0000000dd000000", "0000dd00d000000", "00dddddddd0ddd0", "0000ddd000ddddd", "000000000000ddd", "0000000000000d0"}),   // 38
    make_template("jkli00", {}),   // 39: nine rows of twelve '0'
    make_template("jkli00", {}),   // 40: nine rows of twelve '0'
    make_template("jkli00", {}),   // 41: nine rows of twelve '0'
    make_template("jkli00", {}),   // 42: nine rows of twelve '0'
};

}  // namespace

// The leading entries must match template_texts index for index: measure_room_template reads
// headers through this table, while turned_rooms is made from template_texts directly. From 43 on
// the slots hold only the numbers 1 to 31 as text.
const char* const room_templates[room_template_slots] = {
    template_texts[0].c,  template_texts[1].c,  template_texts[2].c,  template_texts[3].c,
    template_texts[4].c,  template_texts[5].c,  template_texts[6].c,  template_texts[7].c,
    template_texts[8].c,  template_texts[9].c,  template_texts[10].c, template_texts[11].c,
    template_texts[12].c, template_texts[13].c, template_texts[14].c, template_texts[15].c,
    template_texts[16].c, template_texts[17].c, template_texts[18].c, template_texts[19].c,
    template_texts[20].c, template_texts[21].c, template_texts[22].c, template_texts[23].c,
    template_texts[24].c, template_texts[25].c, template_texts[26].c, template_texts[27].c,
    template_texts[28].c, template_texts[29].c, template_texts[30].c, template_texts[31].c,
    template_texts[32].c, template_texts[33].c, template_texts[34].c, template_texts[35].c,
    template_texts[36].c, template_texts[37].c, template_texts[38].c, template_texts[39].c,
    template_texts[40].c, template_texts[41].c, template_texts[42].c,
    "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12", "13", "14", "15", "16",
    "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31",
};

// The size as written in the header; room_sx and room_sy below are the size after the turn.
int32_t tmpl_w = 0, tmpl_h = 0;
int32_t room_sx = 0, room_sy = 0;
room* rooms = nullptr;

// set_room_grid_globals leaves this at room_grid_size, and stamp_row and stamp_col at the last
// floor or pillar cell of the walk.
int32_t loop_counter = 0;
int32_t stamp_col = 0;
int32_t stamp_row = 0;

namespace {

struct template_size {
    int32_t w, h;
};

constexpr template_size measure_unturned(const char* text)
{
    // The letters are read as signed bytes, as the template texts are plain char.
    template_size m{static_cast<signed char>(text[2]) - letter_base, static_cast<signed char>(text[3]) - letter_base};
    // The values are summed, not read as digits: a width of c with an extension of z is 3 + 26 =
    // 29.
    if (text[4] != no_extension) m.w += static_cast<signed char>(text[4]) - letter_base;
    if (text[5] != no_extension) m.w += static_cast<signed char>(text[5]) - letter_base;
    return m;
}

bool is_turn(int32_t turn) { return turn >= 0 && turn <= 3; }

// Turns 1 and 2 swap the sides; a turn outside 0 to 3 leaves room_sx, room_sy.
void set_turned_size(const template_size& m, int32_t turn)
{
    tmpl_w = m.w;
    tmpl_h = m.h;
    if (!is_turn(turn)) return;
    const bool swapped = turn == 1 || turn == 2;
    room_sx = swapped ? m.h : m.w;
    room_sy = swapped ? m.w : m.h;
}

// The walk over the template's text into a grid, for a turn of 0 to 3.
constexpr void turn_template(const char* text, int32_t turn, turned_room& out)
{
    const template_size m = measure_unturned(text);
    // Everything in out is written first, because build_room_grid passes a turned_room that has
    // not been initialised.
    for (uint8_t& g : out.grid) g = grid_none;
    for (int32_t r = 0; r < room_grid_side; ++r) out.floor_rows[r] = out.cell_rows[r] = 0;
    out.w = m.w;
    out.h = m.h;
    const bool swapped = turn == 1 || turn == 2;
    out.sx = swapped ? m.h : m.w;
    out.sy = swapped ? m.w : m.h;
    out.has_cells = false;
    out.last_row = out.last_col = 0;
    for (int32_t i = 0; i < m.h; ++i) {
        for (int32_t j = 0; j < m.w; ++j) {
            // The + 1 skips the header row.
            const char c = text[template_row_chars * (i + 1) + j];
            uint8_t value;
            if (c == cell_floor) value = grid_floor;
            else if (c == cell_pillar) value = grid_pillar;
            else continue;
            int32_t row, col;
            // Turn 0 keeps the shape, 1 is a quarter turn counterclockwise, 2 swaps rows and
            // columns, and 3 flips it top to bottom. In template 15, 8 wide and 6 high, the floor
            // cell at i = 2, j = 1 goes to row 6, column 2 for turn 1, to row 1, column 2 for turn
            // 2, and to row 3, column 1 for turn 3.
            switch (turn) {
            case 0: row = i, col = j; break;
            case 1: row = m.w - 1 - j, col = i; break;
            case 2: row = j, col = i; break;
            default: row = m.h - 1 - i, col = j; break;
            }
            out.grid[row * room_grid_side + col] = value;
            // The masks hold one bit a column, with pillars only in cell_rows: an unturned row pdp
            // gives floor_rows 2 and cell_rows 7. The shift needs columns below 32.
            if (value == grid_floor) out.floor_rows[row] |= 1u << col;
            out.cell_rows[row] |= 1u << col;
            out.has_cells = true;
            // Overwritten at each cell, so the last one in text order remains; in a turned room
            // that need not be the bottom right one.
            out.last_row = row;
            out.last_col = col;
        }
    }
}

// 43 templates in 4 turns make 172 shapes. As this is evaluated by the compiler, an index outside
// the grid stops the build.
constexpr turned_room_table make_turned_rooms()
{
    turned_room_table table{};
    for (int32_t i = 0; i < room_template_count; ++i)
        for (int32_t k = 0; k < 4; ++k) turn_template(template_texts[i].c, k, table.shape[i][k]);
    return table;
}

}  // namespace

// constinit refuses a fill at run time, so the shapes are ready before any dynamic initialiser
// could ask for them.
constinit const turned_room_table turned_rooms = make_turned_rooms();

// Updates the sizes only; room_grid still holds the room built before, so the two can differ until
// build_room_grid runs.
void measure_room_template(int32_t t, int32_t turn)
{
    set_turned_size(measure_unturned(room_templates[t]), turn);
}

void build_room_grid(int32_t t, int32_t turn)
{
    const template_size m = measure_unturned(room_templates[t]);
    loop_counter = room_grid_size;
    // A turn outside 0 to 3 gives an empty grid and the unturned size, while room_sx, room_sy and
    // the rect and stamp globals keep their old values.
    if (!is_turn(turn)) {
        tmpl_w = m.w;
        tmpl_h = m.h;
        std::memset(room_grid, grid_none, room_grid_size);
        return;
    }
    turned_room made;
    // The comma expression fills made and then yields it, so shape refers either to the table or
    // to made, without a copy. That is why made is declared outside the expression.
    const turned_room& shape = t >= 0 && t < room_template_count ? turned_rooms.shape[t][turn]
                                                                   : (turn_template(room_templates[t], turn, made), made);
    std::memcpy(room_grid, shape.grid, room_grid_size);
    set_room_grid_globals(shape);
}

// Does not touch room_grid: a caller that brings its own shape has to copy the grid as well.
void set_room_grid_globals(const turned_room& shape)
{
    tmpl_w = shape.w;
    tmpl_h = shape.h;
    room_sx = shape.sx;
    room_sy = shape.sy;
    loop_counter = room_grid_size;
    // Where the walk over the text leaves its loop globals.
    if (shape.h > 0) {
        // These are the values nested loops would end on: with no rows the inner loop never
        // starts, so rect_x stays as it was.
        rect_x = shape.w > 0 ? shape.w : 0;
        rect_y = shape.h;
    } else {
        rect_y = 0;
    }
    // Templates 39 to 42 have no cells, so they leave the position from an earlier room.
    if (shape.has_cells) {
        stamp_row = shape.last_row;
        stamp_col = shape.last_col;
    }
}

void reset_room_table()
{
    // Marking template_index is enough to free a record; its other fields keep their old contents.
    // rooms must be allocated by now, and the shared counter read_r ends at room_table_size.
    for (read_r = 0; read_r < static_cast<uint32_t>(room_table_size); ++read_r) rooms[read_r].template_index = room_free;
}

void alloc_room_table()
{
    // A repeated call keeps the table and its contents. New records are zero bytes; the room_free
    // marks are written by reset_room_table.
    if (rooms == nullptr) rooms = alloc_zeroed<room>(room_table_size, "rooms");
}

void free_room_table()
{
    // delete[] accepts null, so a second call does no harm, and clearing the pointer lets
    // alloc_room_table make a new table.
    delete[] rooms;
    rooms = nullptr;
}

}  // namespace wyrmhold
