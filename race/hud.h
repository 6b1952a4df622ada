// The track view (one cell per logical pixel) and every text of the race.
#pragma once

namespace wyrmhold {

// The 320 x 240 view of the track at the view origin and the five state texts.
void draw_track_and_hud();

}  // namespace wyrmhold
