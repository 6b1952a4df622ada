// The one window of the system: class, window, OpenGL context, the window
// procedure that records keyboard and mouse state, the one-message pump,
// the asynchronous key test, the error box and the teardown.
#pragma once

#include "platform/platform.h"

#include <cstdint>

namespace wyrmhold {

extern module_handle instance_handle;    // the instance given to WinMain
extern window_handle main_window;        // null when creation failed
extern device_handle device_context;     // the window's device context
extern gl_handle gl_context;             // the OpenGL rendering context
extern window_class_desc window_class;   // filled by register_window_class
extern os_message message;               // filled by pump_message
extern pixel_format pixelf;              // the pixel format asked for by setup_gl
extern display_mode ss;                  // the full-screen mode record

// Input state, written only by window_proc.
extern int32_t keys[256];                // 1 from key-down to key-up of that virtual key
extern int32_t mouse_x, mouse_y;         // pointer of the last mouse move, client pixels
extern int32_t mouse_buttons[3];         // left, right, middle: 1 while down

extern int32_t quit_requested;           // the system's one stop flag
extern int32_t fullscreen;               // selects the 320 x 240 display-mode change; 0

inline constexpr const char* window_class_name = "Wyrmhold - Zintrax";
inline constexpr const char* window_title = "Wyrmhold - Zintrax V0.1";

// Registers the class, creates and shows the window with its OpenGL context.
void create_game_window();
// True when the class was registered; the caller ignores it.
bool register_window_class();
// Device context, pixel format, context made current, window shown.
void setup_gl(uint8_t colour_bits);
// The standard window procedure: records input, close and destroy.
intptr_t window_proc(window_handle window, uint32_t id, uintptr_t wparam, intptr_t lparam);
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
// The 320 x 240 full-screen mode change, 32 bits first, then 16.
void set_display_mode();
// Restores the display, shows the cursor, releases the context and the window.
void destroy_game_window();

}  // namespace wyrmhold
