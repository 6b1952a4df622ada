// The one window of the system: class, window, OpenGL context, the window
// procedure that records keyboard and mouse state (base/input.h), the
// display-mode change and the teardown.
#pragma once

#include "platform/platform.h"

#include <cstdint>

namespace wyrmhold {

extern module_handle instance_handle;    // the instance given to WinMain
extern gl_handle gl_context;             // the OpenGL rendering context
extern window_class_desc window_class;   // filled by register_window_class
extern pixel_format pixelf;              // the pixel format asked for by setup_gl
extern display_mode ss;                  // the full-screen mode record

extern int32_t fullscreen;               // selects the 320 x 240 display-mode change; 0

inline constexpr const char* window_class_name = "Wyrmhold - Zintrax";
inline constexpr const char* window_title = "Wyrmhold - Zintrax V0.1";

// Registers the class, creates and shows the window with its OpenGL context.
// False, after the "Window Creation Error" box, when the window or its context
// could not be made; the window is then not shown.
bool create_game_window();
// True when the class was registered; the caller ignores it.
bool register_window_class();
// Device context, pixel format, context made current, window shown; false,
// with the window left hidden, when no context could be made current.
bool setup_gl(uint8_t colour_bits);
// The standard window procedure: records input, close and destroy.
intptr_t window_proc(window_handle window, uint32_t id, uintptr_t wparam, intptr_t lparam);
// The 320 x 240 full-screen mode change, 32 bits first, then 16.
void set_display_mode();
// Restores the display, shows the cursor, releases the context and the window.
void destroy_game_window();

}  // namespace wyrmhold
