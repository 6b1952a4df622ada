// The race option keys (difficulty, track switch, F1 and F2) and the view keys.
#pragma once

#include <cstdint>

namespace wyrmhold {

extern int32_t race_difficulty;   // 1 "Easy", 2 "Though", 3 "Advanced"; starts at 3
extern int32_t race_track;        // 1 or 2; starts at 1
extern uint8_t f1_toggle;         // flipped by F1
extern int32_t f2_counter;        // 1 at start
extern int32_t view_value;        // 0 to 1000, written only by the view keys

inline constexpr int32_t race_track_count = 2;
inline constexpr const char* race_map_format = ".\\data\\race%d.map";
inline constexpr uint32_t f1_pause_ms = 400, f2_pause_ms = 300, layer_key_pause_ms = 200;
inline constexpr int32_t view_value_max = 1000;
inline constexpr int32_t layer_max = 199;
inline constexpr int32_t free_camera_held = 10;   // Ctrl + Shift + Return
inline constexpr int32_t free_camera_fixed = 1;   // then Ctrl + Shift + keypad divide

// Difficulty, track switch with a full reset, F1 and F2; every race frame.
void handle_race_option_keys();
// Reads the race map of race_track and resets the race, best lap included.
void switch_race_track();
// Scrolls the view and changes the view values (behind a build-time switch).
void handle_view_keys();

}  // namespace wyrmhold
