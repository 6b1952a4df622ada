// The shipped data: the two race circuits drawn with the track brushes, and
// the graphics store packed from the pictures in assets/bitmap/.
#pragma once

#include <cstdint>

namespace wyrmhold {

inline constexpr int32_t circuit_count = 2;
inline constexpr int32_t circuit_half_width = 25;   // radius of the disc painted along the centre line

// A picture of the store and its file under assets/bitmap/ (without ".bmp").
struct shipped_picture {
    int32_t id;
    const char* name;
};
inline constexpr int32_t shipped_picture_count = 2;
inline constexpr shipped_picture shipped_pictures[shipped_picture_count] = {
    {30, "start_end"},      // start marker, centred on the lap square
    {250, "cursor_sword"},  // mouse cursor, its tip at the top-left pixel
};

// The files as the program names them.
inline constexpr const char* race_map_files[circuit_count] = {".\\data\\race1.map", ".\\data\\race2.map"};
inline constexpr const char* graphics_dat_file = ".\\data\\graphics.dat";
inline constexpr int32_t shipped_file_count = circuit_count + 1;   // the race maps, then graphics.dat

// Clears track_map to off-track and paints circuit 1 or 2 on it.
void paint_circuit(int32_t number);
// Length of the centre line of circuit 1 or 2, in cells.
double circuit_length(int32_t number);
// Loads the pictures into the store from the source tree; false when one of them could not be read.
bool load_shipped_pictures();
// Replaces data/race1.map, data/race2.map and data/graphics.dat under the working
// directory with whole new files; a file that cannot be written keeps its old content
// (said on stderr). Needs the start-up buffers (track_map, bitmaps); leaves track_map
// holding circuit 2. written, when given, receives for each of the three files whether
// it was replaced. False when a picture could not be read (the store is written without
// it) or a file could not be written.
bool make_shipped_data(bool* written = nullptr);

}  // namespace wyrmhold
