// The shipped data: the two race circuits drawn with the track brushes, and
// the graphics store packed from the pictures in assets/bitmap/.
#pragma once

namespace wyrmhold {

// Writes data/race1.map, data/race2.map and data/graphics.dat under the working directory.
// Needs the start-up buffers (track_map, bitmaps); leaves track_map holding circuit 2.
void make_shipped_data();

}  // namespace wyrmhold
