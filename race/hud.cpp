#include "race/hud.h"

namespace wyrmhold {

void draw_track_and_hud() {}

}  // namespace wyrmhold
