// The room templates and their turned shape in room_grid, and the table of
// placed rooms that the dungeon generators fill.
#pragma once

#include <cstdint>

namespace wyrmhold {

inline constexpr int32_t room_template_slots = 128;   // entries of room_templates
inline constexpr int32_t room_template_count = 43;    // 0 to 42 are templates
inline constexpr int32_t template_row_chars = 30;     // characters of one text row
inline constexpr int32_t template_text_rows = 33;     // header row and 32 shape rows
inline constexpr int32_t room_grid_side = 30;         // room_grid is 30 x 30
inline constexpr int32_t room_table_size = 100000;
inline constexpr uint8_t room_free = 255;             // template of a free record

// Values written into room_grid.
inline constexpr uint8_t grid_none = 0;
inline constexpr uint8_t grid_floor = 1;
inline constexpr uint8_t grid_pillar = 3;

// One placed room: its bounding box after the turn, not the turn itself.
struct room {
    uint16_t x;               // map x of the left column
    uint16_t y;               // map y of the top row
    uint16_t sx;              // width after turning
    uint16_t sy;              // height after turning
    uint16_t layer;           // map layer
    uint32_t index;           // the record's own index
    uint8_t template_index;   // template number; room_free marks a free record
};
static_assert(sizeof(room) == 20);

// 0-42 template texts of 33 rows of 30 characters; 43-73 "1".."31"; the rest null.
extern const char* const room_templates[room_template_slots];

extern int32_t tmpl_w, tmpl_h;     // the template's size before turning
extern int32_t room_sx, room_sy;   // the current room's size after turning
extern room* rooms;                // 100,000 records; no start-up step allocates it

// Shared loop globals of the room scans (rect_x, rect_y and read_r live in render/shapes.h).
extern int32_t loop_counter;       // clears room_grid
extern int32_t stamp_col;          // room_grid column of the template walk
extern int32_t stamp_row;          // room_grid row of the template walk

// What build_room_grid leaves for one template and turn: the grid, the sizes and
// the end of the walk over the text (stamp_row, stamp_col of the last cell written).
// The sizes and rows come first: the generators' tries read them, the grid only when stamping.
struct alignas(64) turned_room {
    int32_t w, h;               // tmpl_w, tmpl_h
    int32_t sx, sy;             // room_sx, room_sy
    bool has_cells;             // false: the walk wrote no cell and leaves stamp_row, stamp_col
    int32_t last_row, last_col;
    uint32_t floor_rows[room_grid_side];   // bit c of row r: grid cell (r, c) is floor
    uint32_t cell_rows[room_grid_side];    // bit c of row r: grid cell (r, c) is floor or pillar
    uint8_t grid[room_grid_side * room_grid_side];
};

// Sets tmpl_w, tmpl_h and, for turns 0 to 3, room_sx and room_sy.
void measure_room_template(int32_t t, int32_t turn);
// Every template in turns 0 to 3, made from the texts when the program is built.
struct turned_room_table {
    turned_room shape[room_template_count][4];
};
extern const turned_room_table turned_rooms;
// Everything build_room_grid sets for that shape but room_grid itself.
void set_room_grid_globals(const turned_room& shape);
// Measures, clears room_grid and writes the turned shape (1 floor, 3 pillar) at its top left.
void build_room_grid(int32_t t, int32_t turn);
// Marks every record of rooms free (template_index 255); other fields stay.
void reset_room_table();
// Allocates rooms zeroed when it is null; the program itself never calls it.
void alloc_room_table();
// Releases rooms and sets it to null.
void free_room_table();

}  // namespace wyrmhold
