/*
 * Defines the window handles and input globals, which start as null or zero, beside thin wrappers
 * over the platform calls. The pump takes a message into the shared global and dispatches it,
 * while the key tests poll the system and ignore the keys array.
 */
#include "base/input.h"

#include <cstdarg>
#include <cstdio>

namespace wyrmhold {

window_handle main_window = nullptr;
device_handle device_context = nullptr;
os_message message = {};

int32_t keys[256] = {};
int32_t mouse_x = 0, mouse_y = 0;
int32_t mouse_buttons[3] = {};
int32_t quit_requested = 0;

namespace {

void show_formatted_box(const char* format, va_list args)
{
    if (format == nullptr) return;
    char text[1000];
    std::vsnprintf(text, sizeof text, format, args);
    os_message_box(main_window, text, "M");
}

}  // namespace

void pump_message()
{
    if (os_peek_message(&message, main_window)) os_dispatch_message(&message);
}

int is_key_down(int virtual_key)
{
    // The mask keeps the top bit alone, so a state of 0x8000 gives 1 and 0x0001 gives 0.
    return (static_cast<uint16_t>(os_async_key_state(virtual_key)) & 0x8000) != 0 ? 1 : 0;
}

int is_key_up(int virtual_key) { return is_key_down(virtual_key) ? 0 : 1; }

void show_error_box(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    show_formatted_box(format, args);
    va_end(args);
}

void show_error_box_alias(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    show_formatted_box(format, args);
    va_end(args);
}

}  // namespace wyrmhold
