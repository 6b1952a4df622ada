// The track view (one cell per logical pixel) and every text of the race.
#pragma once

#include <cstdint>

namespace wyrmhold {

inline constexpr const char* gear_format = "Gear : %d";
inline constexpr const char* difficulty_words[4] = {nullptr, "Easy", "Though", "Advanced"};
inline constexpr const char* best_cycle_format = "                          Best Cycle : %d";
inline constexpr const char* race_ended_format = "Race ended : %d           Cycle : %d";
inline constexpr const char* penalty_format = "                          Punition : %d";
inline constexpr const char* free_camera_format = "map_sx: %d  map_sy: %d";
inline constexpr const char* project_name_text = "WIN32ZINTRAX001";
inline constexpr const char* keys_help_text = "Press A,Z,UP,DOWN,LEFT,RIGHT,ESCAPE,1,2,3,[,]";
// Only characters the small font has: codes 32 to 95 and 97 to 122.
inline constexpr const char* notice_text = "Stay on the grey road: each wheel on the grass costs a point.";

// The 320 x 240 view of the track at the view origin and the five state texts.
void draw_track_and_hud();
// The view alone: cell (map_sx + lx, map_sy + ly) at logical (lx, ly), green off the track, grey on it.
void draw_track_view();
// The same picture, one plot_2x2 per cell: the reference the fast view is held to.
void draw_track_view_plain();
// The white texts of gear, difficulty, best cycle, last lap and cycle, penalty.
void draw_state_texts();
// The view origin, while the free camera holds the view.
void draw_free_camera_text();
// The three yellow lines: project name, keys, notice.
void draw_fixed_texts();

}  // namespace wyrmhold
