// Build-time switches of the race, all off in the program. A test build
// turns them on (RACE_VIEW_KEYS, RACE_FREE_CAMERA, RACE_TRACK_EDITOR = 1).
#pragma once

#ifndef RACE_VIEW_KEYS
#define RACE_VIEW_KEYS 0
#endif
#ifndef RACE_FREE_CAMERA
#define RACE_FREE_CAMERA 0
#endif
#ifndef RACE_TRACK_EDITOR
#define RACE_TRACK_EDITOR 0
#endif

namespace wyrmhold {

// The race frame calls handle_view_keys between the track view and the option keys.
inline constexpr bool view_keys_switch = RACE_VIEW_KEYS != 0;
// The option keys end by setting free_camera from Ctrl + Shift + Return / keypad divide.
inline constexpr bool free_camera_switch = RACE_FREE_CAMERA != 0;
// The track editor paints with the mouse right after the option keys.
inline constexpr bool track_editor_switch = RACE_TRACK_EDITOR != 0;

}  // namespace wyrmhold
