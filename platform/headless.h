// The headless backend's test controls: a test posts messages and key state,
// then reads what the program did with the window, the screen and the clock.
// Nothing here opens a window, touches OpenGL or really sleeps.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wyrmhold {

struct headless_box {
    std::string text;
    std::string caption;
};

struct headless_window_record {
    bool exists = false;
    bool visible = false;
    bool destroyed = false;
    int x = 0, y = 0, width = 0, height = 0;
    std::string class_name, title;
};

// Forgets every message, key, record and hook; the desktop goes back to 1920 x 1080.
void headless_reset();
// Queues a message for the game window (the next os_peek_message takes the oldest).
void headless_post(uint32_t id, uintptr_t wparam = 0, intptr_t lparam = 0);
// Queues a key-down or key-up message and sets the asynchronous state of the key.
void headless_press(int virtual_key);
void headless_release(int virtual_key);
// Sets only the asynchronous state of a key (what os_async_key_state answers).
void headless_set_async_key(int virtual_key, bool down);
// Messages still waiting in the queue.
int headless_pending_messages();

void headless_set_desktop(int width, int height);
// Which full-screen depths the pretend display accepts.
void headless_set_display_modes(bool accepts_32, bool accepts_16);
// Makes os_create_window fail.
void headless_fail_window_creation(bool fail);
// Makes os_gl_create_context fail.
void headless_fail_gl_context(bool fail);

// Called after each presented frame (at the buffer swap) with the frame count so far.
void headless_on_present(std::function<void(int frames)> hook);
// Called inside each message box, as if while it is open.
void headless_on_message_box(std::function<void()> hook);

int headless_frames_presented();
int headless_clears();
// The last pixel rectangle that was presented (640 x 480 x 3 bytes as drawn).
const std::vector<uint8_t>& headless_last_frame();
const std::vector<headless_box>& headless_message_boxes();
// Total of every sleep the program asked for, in milliseconds.
uint64_t headless_sleep_total_ms();
const headless_window_record& headless_window();
bool headless_class_registered();
bool headless_quit_posted();
int headless_cursor_counter();
bool headless_gl_current();
// Display mode requests: every os_change_display_mode call, null ones as depth 0.
const std::vector<uint32_t>& headless_display_mode_requests();

}  // namespace wyrmhold
