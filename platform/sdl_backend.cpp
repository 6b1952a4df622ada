// The SDL2 + OpenGL backend: one real window with a compatibility context;
// SDL events become the layer's messages, one per peek.
#include "platform/platform.h"
#include "platform/stop.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdio>
#include <string>

namespace wyrmhold {

// A null sdl means that no window exists. The struct itself is the static the_window, so a handle
// keeps its address after the window is destroyed and only sdl tells whether it is still usable.
struct os_window { SDL_Window* sdl = nullptr; window_proc_fn proc = nullptr; };
struct os_device { os_window* window = nullptr; };
struct os_gl_context { SDL_GLContext sdl = nullptr; };
struct os_module { int unused; };

namespace {

os_module the_module;
std::string class_name;
window_proc_fn class_proc = nullptr;
os_window the_window;
os_device the_device;
// Set by os_change_display_mode and read when os_create_window builds the window, so a mode has to
// be chosen before the window is created.
bool fullscreen_mode = false;
SDL_DisplayMode fullscreen_display{};

// Letters, digits and the arrow and function keys by key symbol; punctuation
// by its position on the keyboard, as the game names keys by position.
int virtual_key_of(const SDL_Keysym& k)
{
    SDL_Keycode sym = k.sym;
    // Letters become their upper-case ASCII codes: SDLK_c is two past SDLK_a, so it gives 'A' + 2
    // = 'C'.
    if (sym >= SDLK_a && sym <= SDLK_z) return 'A' + (sym - SDLK_a);
    if (sym >= SDLK_0 && sym <= SDLK_9) return '0' + (sym - SDLK_0);
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return vk_f1 + (sym - SDLK_F1);
    switch (k.scancode) {
    case SDL_SCANCODE_LEFTBRACKET: return vk_oem_4;
    case SDL_SCANCODE_RIGHTBRACKET: return vk_oem_6;
    case SDL_SCANCODE_EQUALS: return vk_oem_plus;
    case SDL_SCANCODE_MINUS: return vk_oem_minus;
    default: break;
    }
    switch (sym) {
    case SDLK_LEFT: return vk_left;
    case SDLK_UP: return vk_up;
    case SDLK_RIGHT: return vk_right;
    case SDLK_DOWN: return vk_down;
    case SDLK_ESCAPE: return vk_escape;
    case SDLK_RETURN: case SDLK_KP_ENTER: return vk_return;
    case SDLK_SPACE: return vk_space;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return vk_shift;
    case SDLK_LCTRL: case SDLK_RCTRL: return vk_control;
    case SDLK_LALT: case SDLK_RALT: return vk_menu;
    case SDLK_KP_PLUS: return vk_add;
    case SDLK_KP_MINUS: return vk_subtract;
    case SDLK_KP_DIVIDE: return vk_divide;
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_TAB: return 0x09;
    // Zero stands for a key with no virtual code; translate drops such events.
    default: return 0;
    }
}

// The SDL scancodes that one virtual key stands for (up to two).
int scancodes_of(int vk, SDL_Scancode out[2])
{
    // The reverse of virtual_key_of, so a key added to one belongs in the other too. Only as many
    // entries of out as the returned count are set.
    switch (vk) {
    case vk_shift: out[0] = SDL_SCANCODE_LSHIFT; out[1] = SDL_SCANCODE_RSHIFT; return 2;
    case vk_control: out[0] = SDL_SCANCODE_LCTRL; out[1] = SDL_SCANCODE_RCTRL; return 2;
    case vk_menu: out[0] = SDL_SCANCODE_LALT; out[1] = SDL_SCANCODE_RALT; return 2;
    case vk_return: out[0] = SDL_SCANCODE_RETURN; out[1] = SDL_SCANCODE_KP_ENTER; return 2;
    case vk_oem_4: out[0] = SDL_SCANCODE_LEFTBRACKET; return 1;
    case vk_oem_6: out[0] = SDL_SCANCODE_RIGHTBRACKET; return 1;
    case vk_oem_plus: out[0] = SDL_SCANCODE_EQUALS; return 1;
    case vk_oem_minus: out[0] = SDL_SCANCODE_MINUS; return 1;
    default: break;
    }
    SDL_Keycode key = SDLK_UNKNOWN;
    if (vk >= 'A' && vk <= 'Z') key = SDLK_a + (vk - 'A');
    else if (vk >= '0' && vk <= '9') key = SDLK_0 + (vk - '0');
    else if (vk >= vk_f1 && vk < vk_f1 + 12) key = SDLK_F1 + (vk - vk_f1);
    else switch (vk) {
        case vk_left: key = SDLK_LEFT; break;
        case vk_up: key = SDLK_UP; break;
        case vk_right: key = SDLK_RIGHT; break;
        case vk_down: key = SDLK_DOWN; break;
        case vk_escape: key = SDLK_ESCAPE; break;
        case vk_space: key = SDLK_SPACE; break;
        case vk_add: key = SDLK_KP_PLUS; break;
        case vk_subtract: key = SDLK_KP_MINUS; break;
        case vk_divide: key = SDLK_KP_DIVIDE; break;
        default: return 0;
        }
    // The lookup goes through the current keyboard layout, which matches the key symbols used in
    // virtual_key_of. On a French layout 'A' yields the scancode of the key that is Q on a US
    // keyboard.
    out[0] = SDL_GetScancodeFromKey(key);
    return out[0] == SDL_SCANCODE_UNKNOWN ? 0 : 1;
}

// One SDL event as the window's message; false when it means nothing to the window.
bool translate(const SDL_Event& e, os_message* m)
{
    // These fields are written before the event is judged, so m is changed even when the result is
    // false.
    m->window = &the_window;
    m->wparam = 0;
    m->lparam = 0;
    switch (e.type) {
    case SDL_QUIT:
        m->id = msg_close;
        return true;
    case SDL_WINDOWEVENT:
        if (e.window.event != SDL_WINDOWEVENT_CLOSE) return false;
        m->id = msg_close;
        return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        int vk = virtual_key_of(e.key.keysym);
        if (vk == 0) return false;
        // SDL lets go of every held key when the window loses the keyboard; the
        // game, like any window, only hears the key-ups that reach it.
        if (e.type == SDL_KEYUP && SDL_GetKeyboardFocus() != the_window.sdl) return false;
        // Releasing Alt arrives with the modifier already cleared, so Alt itself has to be tested
        // besides KMOD_ALT for its key-up to count as a system key like its key-down.
        bool system_key = (e.key.keysym.mod & KMOD_ALT) || vk == vk_menu;
        if (e.type == SDL_KEYDOWN) m->id = system_key ? msg_sys_key_down : msg_key_down;
        else m->id = system_key ? msg_sys_key_up : msg_key_up;
        m->wparam = static_cast<uintptr_t>(vk);
        return true;
    }
    case SDL_MOUSEMOTION:
        m->id = msg_mouse_move;
        // y goes in the upper 16 bits and x in the lower 16: x = 300, y = 200 gives 200 * 65536 +
        // 300 = 13107500. The masks matter for negative positions, as the sign bits of x would
        // otherwise overwrite y.
        m->lparam = static_cast<intptr_t>((static_cast<uint32_t>(e.motion.y) & 0xFFFF) << 16 |
                                          (static_cast<uint32_t>(e.motion.x) & 0xFFFF));
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        if (e.button.button == SDL_BUTTON_LEFT) m->id = down ? msg_lbutton_down : msg_lbutton_up;
        else if (e.button.button == SDL_BUTTON_RIGHT) m->id = down ? msg_rbutton_down : msg_rbutton_up;
        else if (e.button.button == SDL_BUTTON_MIDDLE) m->id = down ? msg_mbutton_down : msg_mbutton_up;
        else return false;
        m->lparam = static_cast<intptr_t>((static_cast<uint32_t>(e.button.y) & 0xFFFF) << 16 |
                                          (static_cast<uint32_t>(e.button.x) & 0xFFFF));
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

uint16_t os_register_class(const window_class_desc* desc)
{
    // One class can be registered at a time; a non-empty class_name marks the slot as taken until
    // os_unregister_class clears it. Zero reports failure.
    if (desc == nullptr || desc->class_name == nullptr || !class_name.empty()) return 0;
    class_name = desc->class_name;
    class_proc = desc->proc;
    return 1;
}

bool os_unregister_class(const char* name, module_handle)
{
    if (name == nullptr || class_name != name) return false;
    class_name.clear();
    class_proc = nullptr;
    return true;
}

window_handle os_create_window(const char* name, const char* title, int x, int y, int width,
                               int height, module_handle)
{
    // Needs the registered class name, and refuses a second window while the first one lives.
    if (name == nullptr || class_name != name || the_window.sdl != nullptr) return nullptr;
    // SDL picks the window's pixel format from these attributes, so they must be set before
    // SDL_CreateWindow. The compatibility profile keeps glDrawPixels, which the core profile
    // lacks.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
    if (fullscreen_mode) flags |= SDL_WINDOW_FULLSCREEN;
    SDL_Window* w = SDL_CreateWindow(title ? title : "", x, y, width, height, flags);
    if (w == nullptr) return nullptr;
    // Without this, SDL would go by the window's size and the desktop's format and refresh rate,
    // not by the mode that was accepted earlier.
    if (fullscreen_mode) SDL_SetWindowDisplayMode(w, &fullscreen_display);
    the_window.sdl = w;
    // The window keeps its own copy of the procedure, so messages still reach it after the class
    // is unregistered.
    the_window.proc = class_proc;
    return &the_window;
}

void os_show_window(window_handle w)
{
    if (w && w->sdl) {
        SDL_ShowWindow(w->sdl);
        SDL_RaiseWindow(w->sdl);
    }
}

bool os_destroy_window(window_handle w)
{
    if (w == nullptr || w->sdl == nullptr) return false;
    // The procedure hears msg_destroy while the SDL window still exists, so it can still reach the
    // device and the GL context. Clearing sdl afterwards lets os_create_window succeed again and
    // makes a second destroy return false.
    if (w->proc) w->proc(w, msg_destroy, 0, 0);
    SDL_DestroyWindow(w->sdl);
    w->sdl = nullptr;
    return true;
}

intptr_t os_default_window_proc(window_handle, uint32_t, uintptr_t, intptr_t) { return 0; }

int os_desktop_width()
{
    SDL_DisplayMode mode;
    return SDL_GetDesktopDisplayMode(0, &mode) == 0 ? mode.w : 640;
}

int os_desktop_height()
{
    SDL_DisplayMode mode;
    return SDL_GetDesktopDisplayMode(0, &mode) == 0 ? mode.h : 480;
}

module_handle os_module_handle() { return &the_module; }

bool os_peek_message(os_message* out, window_handle)
{
    // Must run on every peek, even with an empty queue: the call also records the time by which
    // the signal handler judges whether the program is listening. The close request comes ahead of
    // queued SDL events, which wait for later peeks.
    if (os_stop_requested()) {
        *out = {&the_window, msg_close, 0, 0};
        return true;
    }
    SDL_Event e;
    // Events that translate rejects are used up here, so false means the queue is empty, not
    // merely that the next event was of no interest.
    while (SDL_PollEvent(&e))
        if (translate(e, out)) return true;
    return false;
}

intptr_t os_dispatch_message(const os_message* m)
{
    if (m == nullptr || m->window == nullptr || m->window->proc == nullptr) return 0;
    return m->window->proc(m->window, m->id, m->wparam, m->lparam);
}

void os_post_quit_message(int) {}

int16_t os_async_key_state(int vk)
{
    // Brings SDL's key array up to date even if no peek has run lately. The events gathered stay
    // queued for os_peek_message.
    SDL_PumpEvents();
    int n = 0;
    const Uint8* state = SDL_GetKeyboardState(&n);
    SDL_Scancode codes[2];
    int count = scancodes_of(vk, codes);
    // Either key of a pair is enough, such as left or right Shift. A held key returns 0x8000,
    // which is negative as an int16_t, so callers can test the sign or the top bit.
    for (int i = 0; i < count; ++i)
        if (codes[i] < n && state[codes[i]]) return static_cast<int16_t>(0x8000);
    return 0;
}

int os_show_cursor(bool show)
{
    // Calls nest: from 0, two hides give -2, one show gives -1 with the cursor still hidden, and a
    // second show gives 0 and brings it back.
    static int counter = 0;
    counter += show ? 1 : -1;
    SDL_ShowCursor(counter >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return counter;
}

void os_message_box(window_handle owner, const char* text, const char* caption)
{
    SDL_Window* parent = owner ? owner->sdl : nullptr;
    // The box blocks and no peek runs meanwhile. Without this call, a stop signal soon after the
    // last peek would wait out the grace period for a close that nobody reads.
    os_stop_not_listening();
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption ? caption : "",
                                 text ? text : "", parent) != 0)
        std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
}

int32_t os_change_display_mode(const display_mode* mode, uint32_t)
{
    // A null mode means back to the desktop: a live window leaves fullscreen, and later windows
    // are created without it.
    if (mode == nullptr) {
        if (fullscreen_mode && the_window.sdl) SDL_SetWindowFullscreen(the_window.sdl, 0);
        fullscreen_mode = false;
        return disp_change_successful;
    }
    SDL_DisplayMode want{};
    want.w = static_cast<int>(mode->width);
    want.h = static_cast<int>(mode->height);
    want.format = mode->bits_per_pixel == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
    SDL_DisplayMode got;
    // SDL may offer a larger mode, so the size must match exactly: a request for 640x480 answered
    // with 800x600 is refused. A deeper format than requested is refused too, and a refusal leaves
    // the earlier choice in place.
    if (SDL_GetClosestDisplayMode(0, &want, &got) == nullptr || got.w != want.w || got.h != want.h ||
        SDL_BITSPERPIXEL(got.format) > mode->bits_per_pixel)
        return disp_change_badmode;
    // The display does not switch here; the mode is only stored for the next os_create_window.
    fullscreen_display = got;
    fullscreen_mode = true;
    return disp_change_successful;
}

device_handle os_get_device(window_handle w)
{
    if (w == nullptr || w->sdl == nullptr) return nullptr;
    // There is a single device, shared by all callers and pointing at the window last asked for.
    // It is static, so os_release_device has nothing to free.
    the_device.window = w;
    return &the_device;
}

void os_release_device(window_handle, device_handle) {}
// The format was settled by the GL attributes at window creation, so the requested one is ignored
// and any device gets format number 1.
int os_choose_pixel_format(device_handle d, const pixel_format*) { return d ? 1 : 0; }
bool os_set_pixel_format(device_handle d, int, const pixel_format*) { return d != nullptr; }

gl_handle os_gl_create_context(device_handle d)
{
    if (d == nullptr || d->window == nullptr || d->window->sdl == nullptr) return nullptr;
    SDL_GLContext c = SDL_GL_CreateContext(d->window->sdl);
    if (c == nullptr) return nullptr;
    // The display's rate, where the driver can wait for it; Xvfb cannot, which is fine.
    SDL_GL_SetSwapInterval(1);
    // The caller owns the handle and frees it with os_gl_delete_context. The swap interval above
    // applies to the current context, which SDL_GL_CreateContext has just made this one.
    return new os_gl_context{c};
}

bool os_gl_make_current(device_handle d, gl_handle c)
{
    // A null device or context means detach whatever is current; with no current window there is
    // nothing to detach, and that counts as success.
    if (d == nullptr || c == nullptr) {
        SDL_Window* w = SDL_GL_GetCurrentWindow();
        return w == nullptr || SDL_GL_MakeCurrent(w, nullptr) == 0;
    }
    return d->window && d->window->sdl && SDL_GL_MakeCurrent(d->window->sdl, c->sdl) == 0;
}

bool os_gl_delete_context(gl_handle c)
{
    if (c == nullptr) return false;
    SDL_GL_DeleteContext(c->sdl);
    delete c;
    return true;
}

void os_swap_buffers(device_handle d)
{
    if (d && d->window && d->window->sdl) SDL_GL_SwapWindow(d->window->sdl);
}

void os_gl_clear(uint32_t mask)
{
    // GL calls need a current context, so without one the clear is skipped.
    if (SDL_GL_GetCurrentContext()) glClear(mask);
}

void os_gl_draw_pixels(int width, int height, uint32_t format, uint32_t type, const void* pixels)
{
    if (SDL_GL_GetCurrentContext()) glDrawPixels(width, height, format, type, pixels);
}

void os_sleep(uint32_t ms) { SDL_Delay(ms); }

}  // namespace wyrmhold
