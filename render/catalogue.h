// The graphics catalogue: which picture file under ".\bitmap\" each of the
// 196 graphics ids shows.
#pragma once

namespace wyrmhold {

// Loads the 196 entries in ascending id order; each failure shows its box and loading goes on.
void load_graphics_catalogue();

}  // namespace wyrmhold
