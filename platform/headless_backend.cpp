// The headless backend: one pretend window, a message queue filled by tests,
// frames captured at each swap, sleeps counted instead of slept.
#include "platform/headless.h"
#include "platform/stop.h"

#include <cstring>
#include <deque>
#include <string>

namespace wyrmhold {

// Stands in for the window system, OpenGL and the clock so that the game can run under a test with
// nothing on screen. Handles point to four fixed dummy objects that carry no data; the real
// bookkeeping sits in one shared state object, which the headless controls set up and read back
// and the os_ functions consult and update. Posted messages wait in a queue until the game peeks
// them, and dispatching hands them to the registered window procedure. Drawn pixels are held until
// a buffer swap makes them the presented frame. A class must be registered before a window can be
// created.
struct os_window { int unused; };
struct os_device { int unused; };
struct os_gl_context { int unused; };
struct os_module { int unused; };

namespace {

os_window the_window;
os_device the_device;
os_gl_context the_context;
os_module the_module;

struct state {
    std::deque<os_message> queue;
    // Indexed by virtual-key code; the functions that touch it check for 0 to 255 first.
    bool async_keys[256] = {};
    int desktop_w = 1920, desktop_h = 1080;
    bool accepts_32 = false, accepts_16 = false;
    bool fail_window = false, fail_context = false;
    std::function<void(int)> present_hook;
    std::function<void()> box_hook;

    // Empty means that no class is registered, so this string doubles as the flag that
    // registration and headless_class_registered test.
    std::string class_name;
    window_proc_fn class_proc = nullptr;
    headless_window_record window;
    bool gl_current = false;
    // The swap exchanges these two: drawn takes the pixels of the frame in progress, presented is
    // what tests read.
    std::vector<uint8_t> drawn, presented;
    int frames = 0, clears = 0;
    std::vector<headless_box> boxes;
    uint64_t slept = 0;
    bool quit_posted = false;
    int cursor_counter = 0;
    // Refused requests are recorded too; 0 marks a null mode, which restores the desktop.
    std::vector<uint32_t> mode_requests;
};

// The state is built on the first call, so it is ready even if another file's static initialiser
// gets here first.
state& s()
{
    static state st;
    return st;
}

}  // namespace

// Assigning a fresh state puts every field back to its initialiser in one step, so a field added
// to the struct is reset without further work here. The dummy handle objects lie outside it and
// keep their addresses.
void headless_reset() { s() = state{}; }

void headless_post(uint32_t id, uintptr_t wparam, intptr_t lparam)
{
    s().queue.push_back({&the_window, id, wparam, lparam});
}

void headless_set_async_key(int vk, bool down)
{
    if (vk >= 0 && vk < 256) s().async_keys[vk] = down;
}

// Sets both views of the keyboard, since the game can learn of a key from its messages or by
// asking for the state directly. A code outside 0 to 255 leaves the state alone but is still
// posted.
void headless_press(int vk)
{
    headless_set_async_key(vk, true);
    headless_post(msg_key_down, static_cast<uintptr_t>(vk), 0);
}

void headless_release(int vk)
{
    headless_set_async_key(vk, false);
    headless_post(msg_key_up, static_cast<uintptr_t>(vk), 0);
}

int headless_pending_messages() { return static_cast<int>(s().queue.size()); }
void headless_set_desktop(int w, int h) { s().desktop_w = w; s().desktop_h = h; }
void headless_set_display_modes(bool a32, bool a16) { s().accepts_32 = a32; s().accepts_16 = a16; }
void headless_fail_window_creation(bool fail) { s().fail_window = fail; }
void headless_fail_gl_context(bool fail) { s().fail_context = fail; }
void headless_on_present(std::function<void(int)> hook) { s().present_hook = std::move(hook); }
void headless_on_message_box(std::function<void()> hook) { s().box_hook = std::move(hook); }
int headless_frames_presented() { return s().frames; }
int headless_clears() { return s().clears; }
const std::vector<uint8_t>& headless_last_frame() { return s().presented; }
const std::vector<headless_box>& headless_message_boxes() { return s().boxes; }
uint64_t headless_sleep_total_ms() { return s().slept; }
const headless_window_record& headless_window() { return s().window; }
bool headless_class_registered() { return !s().class_name.empty(); }
bool headless_quit_posted() { return s().quit_posted; }
int headless_cursor_counter() { return s().cursor_counter; }
bool headless_gl_current() { return s().gl_current; }
const std::vector<uint32_t>& headless_display_mode_requests() { return s().mode_requests; }

// ---------------------------------------------------------------- the layer

uint16_t os_register_class(const window_class_desc* desc)
{
    // One class at a time: a second registration returns 0 until the first is unregistered.
    if (desc == nullptr || desc->class_name == nullptr || !s().class_name.empty()) return 0;
    // The name is copied, so the caller's string need not outlive the call.
    s().class_name = desc->class_name;
    s().class_proc = desc->proc;
    return 1;
}

bool os_unregister_class(const char* class_name, module_handle)
{
    if (class_name == nullptr || s().class_name != class_name) return false;
    s().class_name.clear();
    s().class_proc = nullptr;
    return true;
}

window_handle os_create_window(const char* class_name, const char* title, int x, int y,
                               int width, int height, module_handle)
{
    if (s().fail_window || class_name == nullptr || s().class_name != class_name) return nullptr;
    // Overwrites the whole record, so a new window starts hidden and with the destroyed mark of an
    // earlier one cleared.
    s().window = {true, false, false, x, y, width, height, class_name, title ? title : ""};
    return &the_window;
}

void os_show_window(window_handle w)
{
    if (w == &the_window && s().window.exists) s().window.visible = true;
}

bool os_destroy_window(window_handle w)
{
    if (w != &the_window || !s().window.exists) return false;
    // The procedure runs while the record still says the window exists, so its msg_destroy handler
    // sees a live window; the flags change only after it returns.
    if (s().class_proc) s().class_proc(w, msg_destroy, 0, 0);
    s().window.exists = false;
    s().window.visible = false;
    s().window.destroyed = true;
    return true;
}

intptr_t os_default_window_proc(window_handle, uint32_t, uintptr_t, intptr_t) { return 0; }
int os_desktop_width() { return s().desktop_w; }
int os_desktop_height() { return s().desktop_h; }
module_handle os_module_handle() { return &the_module; }

bool os_peek_message(os_message* out, window_handle)
{
    // A stop request goes ahead of the queue: while it is reported, each call yields msg_close and
    // the posted messages stay where they are.
    if (os_stop_requested()) {
        *out = {&the_window, msg_close, 0, 0};
        return true;
    }
    if (s().queue.empty()) return false;
    *out = s().queue.front();
    s().queue.pop_front();
    return true;
}

intptr_t os_dispatch_message(const os_message* m)
{
    // Once the window is destroyed or its class unregistered, messages are dropped with result 0.
    if (m == nullptr || s().class_proc == nullptr || !s().window.exists) return 0;
    return s().class_proc(m->window, m->id, m->wparam, m->lparam);
}

void os_post_quit_message(int) { s().quit_posted = true; }

int16_t os_async_key_state(int vk)
{
    // 0x8000 sets bit 15, which makes the int16_t negative (-32768), so a caller may test either
    // the bit or the sign.
    return vk >= 0 && vk < 256 && s().async_keys[vk] ? static_cast<int16_t>(0x8000) : 0;
}

// Returns the counter after the change: from 0, hiding gives -1 and showing again gives 0.
int os_show_cursor(bool show) { return show ? ++s().cursor_counter : --s().cursor_counter; }

void os_message_box(window_handle, const char* text, const char* caption)
{
    os_stop_not_listening();
    // Recorded before the hook runs, so the hook already finds this box last in
    // headless_message_boxes.
    s().boxes.push_back({text ? text : "", caption ? caption : ""});
    if (s().box_hook) s().box_hook();
}

int32_t os_change_display_mode(const display_mode* mode, uint32_t)
{
    if (mode == nullptr) {
        s().mode_requests.push_back(0);
        return disp_change_successful;
    }
    s().mode_requests.push_back(mode->bits_per_pixel);
    // Only the depth decides; width and height are ignored. With 16 accepted but not 32, a 32-bit
    // request gives disp_change_badmode, a 16-bit one then succeeds, and the record reads 32, 16.
    bool ok = (mode->bits_per_pixel == 32 && s().accepts_32) || (mode->bits_per_pixel == 16 && s().accepts_16);
    return ok ? disp_change_successful : disp_change_badmode;
}

device_handle os_get_device(window_handle w) { return w == &the_window ? &the_device : nullptr; }
void os_release_device(window_handle, device_handle) {}
int os_choose_pixel_format(device_handle d, const pixel_format*) { return d ? 1 : 0; }
bool os_set_pixel_format(device_handle d, int, const pixel_format*) { return d != nullptr; }
gl_handle os_gl_create_context(device_handle d) { return d && !s().fail_context ? &the_context : nullptr; }

bool os_gl_make_current(device_handle d, gl_handle c)
{
    // Both handles must be non-null to count as current; passing nulls releases the context and
    // still returns true.
    s().gl_current = d != nullptr && c != nullptr;
    return true;
}

bool os_gl_delete_context(gl_handle c) { return c == &the_context; }

void os_swap_buffers(device_handle)
{
    // Like a real back buffer, the drawn picture is gone after the swap; the next
    // frame draws a whole new one.
    s().presented.swap(s().drawn);
    // Counted before the hook is called, so the hook gets 1 for the first frame and can already
    // read that frame through headless_last_frame.
    ++s().frames;
    if (s().present_hook) s().present_hook(s().frames);
}

void os_gl_clear(uint32_t) { ++s().clears; }

void os_gl_draw_pixels(int width, int height, uint32_t, uint32_t, const void* pixels)
{
    if (pixels == nullptr || width <= 0 || height <= 0) return;
    const auto* p = static_cast<const uint8_t*>(pixels);
    // Copies the pixels, so the caller may reuse its buffer at once, and replaces the earlier
    // drawing whatever its size. Three bytes per pixel are taken regardless of format and type:
    // 640 x 480 gives 921600 bytes. Widening to size_t first keeps the product out of int
    // arithmetic.
    s().drawn.assign(p, p + static_cast<size_t>(width) * height * 3);
}

// Returns at once; the sum is 64-bit, so many 32-bit sleeps add up without wrapping.
void os_sleep(uint32_t ms) { s().slept += ms; }

}  // namespace wyrmhold
