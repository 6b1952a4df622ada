/*
 * Creates the game window with its OpenGL context, turns window messages into input state, and
 * takes it all down again. create_game_window registers the class, changes the display mode if
 * asked, makes the window and lets setup_gl attach the context and show it. The handles are kept
 * in globals, which drawing and teardown use later. window_proc only records state; the main loop
 * acts on it, and quit_requested is the signal that ends that loop.
 */
#include "shell/window.h"

#include "base/input.h"
#include "render/screen.h"

namespace wyrmhold {

module_handle instance_handle = nullptr;
gl_handle gl_context = nullptr;
window_class_desc window_class = {};
pixel_format pixelf = {};
display_mode ss = {};

int32_t fullscreen = 0;

namespace {

constexpr int window_w = 640, window_h = 480;

void fill_display_mode(uint32_t bits)
{
    ss = {};
    ss.size = 156;
    // The mask names the three values filled in below; other display settings are not part of the
    // request.
    ss.fields = dm_bits_per_pel | dm_pels_width | dm_pels_height;
    ss.width = 320;
    ss.height = 240;
    ss.bits_per_pixel = bits;
}

// The display-mode change; returns the depth of its last try.
uint8_t change_display_mode()
{
    fill_display_mode(32);
    if (os_change_display_mode(&ss, cds_fullscreen) == disp_change_successful) {
        quit_requested = 0;
        return 32;
    }
    // quit_requested doubles as the failure signal. It is cleared again if 16 bits works; if both
    // depths fail it stays 1, and the main loop does not run.
    quit_requested = 1;
    fill_display_mode(16);
    if (os_change_display_mode(&ss, cds_fullscreen) == disp_change_successful) {
        quit_requested = 0;
        return 16;
    }
    quit_requested = 1;
    show_error_box("Video Mode Not Supported");
    return 16;
}

}  // namespace

bool register_window_class()
{
    window_class = {};
    // The window keeps one device context of its own for its whole life, so the handle taken in
    // setup_gl stays usable for every later present_screen.
    window_class.style = class_style_own_dc;
    window_class.proc = window_proc;
    window_class.class_extra = 0;
    window_class.window_extra = 0;
    window_class.instance = os_module_handle();
    window_class.class_name = window_class_name;
    return os_register_class(&window_class) != 0;
}

bool create_game_window()
{
    register_window_class();
    // In windowed mode the depth passed on is 0, as no display mode was chosen.
    uint8_t bits = fullscreen != 0 ? change_display_mode() : 0;
    screen_width = window_w;
    screen_height = window_h;
    int desktop_w = os_desktop_width(), desktop_h = os_desktop_height();
    // Centred on the desktop: at 1920 x 1080 the corner is at ((1920 - 640) / 2, (1080 - 480) / 2)
    // = (640, 300).
    main_window = os_create_window(window_class_name, window_title, (desktop_w - window_w) / 2,
                                   (desktop_h - window_h) / 2, window_w, window_h, instance_handle);
    // setup_gl needs a window, so it is skipped when there is none. On failure nothing is released
    // here; WinMain calls destroy_game_window for that.
    bool made = main_window != nullptr && setup_gl(bits);
    if (!made) os_message_box(nullptr, "Window Creation Error", "Test");
    return made;
}

bool setup_gl(uint8_t colour_bits)
{
    device_context = os_get_device(main_window);
    pixelf = {};
    pixelf.size = 40;
    pixelf.version = 1;
    pixelf.flags = pfd_doublebuffer | pfd_draw_to_window | pfd_swap_layer_buffers | pfd_generic_accelerated;
    pixelf.pixel_type = pfd_type_rgba;
    pixelf.colour_bits = colour_bits;
    pixelf.depth_bits = 16;
    pixelf.layer_type = pfd_main_plane;
    int format = os_choose_pixel_format(device_context, &pixelf);
    // The pixel format must be set on the device context before an OpenGL context can be created
    // from it.
    os_set_pixel_format(device_context, format, &pixelf);
    gl_context = os_gl_create_context(device_context);
    if (gl_context == nullptr || !os_gl_make_current(device_context, gl_context)) return false;
    // Showing the window comes last, so a failed context never leaves an empty window on the
    // screen.
    os_show_window(main_window);
    return true;
}

intptr_t window_proc(window_handle window, uint32_t id, uintptr_t wparam, intptr_t lparam)
{
    switch (id) {
    case msg_mouse_move:
        // The position is packed in one value, x in the low 16 bits and y in the next 16:
        // 0x00F00140 gives x = 320, y = 240.
        mouse_x = static_cast<int32_t>(static_cast<uint32_t>(lparam) & 0xFFFF);
        mouse_y = static_cast<int32_t>((static_cast<uint32_t>(lparam) >> 16) & 0xFFFF);
        return 0;
    case msg_lbutton_down: mouse_buttons[0] = 1; return 0;
    case msg_lbutton_up: mouse_buttons[0] = 0; return 0;
    case msg_rbutton_down: mouse_buttons[1] = 1; return 0;
    case msg_rbutton_up: mouse_buttons[1] = 0; return 0;
    case msg_mbutton_down: mouse_buttons[2] = 1; return 0;
    case msg_mbutton_up: mouse_buttons[2] = 0; return 0;
    case msg_key_down:
        // The bound keeps key codes inside the table. Auto-repeat just stores 1 again, so an entry
        // means held down, not newly pressed.
        if (wparam < 256) keys[wparam] = 1;
        return 0;
    case msg_key_up:
        if (wparam < 256) keys[wparam] = 0;
        return 0;
    case msg_close:
    case msg_destroy:
        // The window is not destroyed here; the main loop ends and shutdown does it. That
        // destruction sends msg_destroy, which repeats these same harmless steps.
        os_post_quit_message(0);
        quit_requested = 1;
        return 0;
    case msg_sys_command:
        // System commands end here instead of in the default procedure, which would act on the
        // title-bar buttons and the window menu.
        return 0;
    default:
        return os_default_window_proc(window, id, wparam, lparam);
    }
}

void set_display_mode()
{
    // The returned depth is not needed here; a failure still shows in quit_requested.
    if (fullscreen != 0) change_display_mode();
}

void destroy_game_window()
{
    os_change_display_mode(nullptr, 0);
    os_show_cursor(true);
    // Order matters: the context is detached before it is deleted, the device context is released
    // while its window still exists, and the class can be unregistered only once its window is
    // gone.
    os_gl_make_current(nullptr, nullptr);
    os_gl_delete_context(gl_context);
    os_release_device(main_window, device_context);
    os_destroy_window(main_window);
    os_unregister_class(window_class_name, instance_handle);
}

}  // namespace wyrmhold
