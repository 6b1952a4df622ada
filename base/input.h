// What the window hands the game: its handles, the one-message pump, the
// input state and the stop flag, the asynchronous key test and the error box.
// The window itself, and the procedure that writes this state, belong to the
// program's shell.
#pragma once

#include "platform/platform.h"

#include <cstdint>

namespace wyrmhold {

extern window_handle main_window;        // null when creation failed
extern device_handle device_context;     // the window's device context
extern os_message message;               // filled by pump_message

// Input state, written only by the window procedure.
extern int32_t keys[256];                // 1 from key-down to key-up of that virtual key
extern int32_t mouse_x, mouse_y;         // pointer of the last mouse move, client pixels
extern int32_t mouse_buttons[3];         // left, right, middle: 1 while down

extern int32_t quit_requested;           // the system's one stop flag

// Handles at most one pending message of the game window.
void pump_message();
// 1 when the key is down right now (whatever window has the focus), else 0.
int is_key_down(int virtual_key);
// The opposite of is_key_down.
int is_key_up(int virtual_key);
// Formats a text (at most 999 characters) and shows it in a box with caption "M".
void show_error_box(const char* format, ...);
// The same operation as show_error_box.
void show_error_box_alias(const char* format, ...);

}  // namespace wyrmhold
