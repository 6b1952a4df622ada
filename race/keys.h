// The race option keys (difficulty, track switch, F1 and F2) and the view keys.
#pragma once

#include <cstdint>

namespace wyrmhold {

extern int32_t race_difficulty;   // 1 "Easy", 2 "Though", 3 "Advanced"; starts at 3
extern int32_t race_track;        // 1 or 2; starts at 1
extern uint8_t f1_toggle;         // flipped by F1
extern int32_t f2_counter;        // 1 at start
extern int32_t view_value;        // 0 to 1000, written only by the view keys
extern int32_t current_layer;     // the map layer the role-playing library shows and edits

// Difficulty, track switch with a full reset, F1 and F2; every race frame.
void handle_race_option_keys();
// Scrolls the view and changes the view values (behind a build-time switch).
void handle_view_keys();

}  // namespace wyrmhold
