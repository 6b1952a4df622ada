// The platform layer: window, messages, input, OpenGL, memory, threads, files, time.
// The game calls only this header; the backends (SDL2 + OpenGL, headless)
// implement it. The layer knows nothing of the game beyond the entry point
// WinMain and the window procedure handed to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace wyrmhold {

struct os_window;
struct os_device;
struct os_gl_context;
struct os_module;

using window_handle = os_window*;
using device_handle = os_device*;
using gl_handle = os_gl_context*;
using module_handle = os_module*;

// The program's entry point, defined by the game and called by the layer's main.
int WinMain(module_handle instance, module_handle previous, char* command_line, int show_mode);

// ---------------------------------------------------------------- messages

enum : uint32_t {
    msg_null = 0,
    msg_destroy,          // the window is being destroyed (sent by os_destroy_window)
    msg_close,            // the window system asks the window to close
    msg_key_down,         // wparam: virtual key; auto-repeat delivers more of them
    msg_key_up,           // wparam: virtual key
    msg_sys_key_down,     // a key with Alt held (or Alt itself)
    msg_sys_key_up,
    msg_sys_command,      // move, minimise, close from the system menu
    msg_mouse_move,       // lparam: x in the low 16 bits, y in the high 16 bits (client pixels)
    msg_lbutton_down, msg_lbutton_up,
    msg_rbutton_down, msg_rbutton_up,
    msg_mbutton_down, msg_mbutton_up,
    msg_other,            // anything else the window receives
};

struct os_message {
    window_handle window;
    uint32_t id;
    uintptr_t wparam;
    intptr_t lparam;
};

using window_proc_fn = intptr_t (*)(window_handle, uint32_t id, uintptr_t wparam, intptr_t lparam);

// Virtual-key codes, as the window procedure records them in its key table.
inline constexpr int vk_return = 0x0D, vk_shift = 0x10, vk_control = 0x11, vk_menu = 0x12,
                     vk_escape = 0x1B, vk_space = 0x20,
                     vk_left = 0x25, vk_up = 0x26, vk_right = 0x27, vk_down = 0x28,
                     vk_add = 0x6B, vk_subtract = 0x6D, vk_divide = 0x6F,
                     vk_f1 = 0x70, vk_f2 = 0x71,
                     vk_oem_plus = 0xBB, vk_oem_minus = 0xBD, vk_oem_4 = 0xDB, vk_oem_6 = 0xDD;
// Letters and digits use their upper-case ASCII codes ('A' 0x41, '1' 0x31).

// ---------------------------------------------------------------- windows

struct window_class_desc {
    uint32_t style;
    window_proc_fn proc;
    int32_t class_extra;
    int32_t window_extra;
    module_handle instance;
    const char* class_name;
};
inline constexpr uint32_t class_style_own_dc = 0x20;

// Registers a window class; returns its atom (0 on failure).
uint16_t os_register_class(const window_class_desc* desc);
// Removes a registered class; false when it was not registered.
bool os_unregister_class(const char* class_name, module_handle instance);
// A popup window (no border), created hidden; null on failure.
window_handle os_create_window(const char* class_name, const char* title, int x, int y,
                               int width, int height, module_handle instance);
void os_show_window(window_handle window);
// Sends msg_destroy to the window's procedure, then destroys the window.
bool os_destroy_window(window_handle window);
// The default handling of a message the game does not handle itself.
intptr_t os_default_window_proc(window_handle window, uint32_t id, uintptr_t wparam, intptr_t lparam);
// Desktop size in pixels.
int os_desktop_width();
int os_desktop_height();
// The program's own module.
module_handle os_module_handle();

// Takes at most one pending message of the given window out of the queue.
bool os_peek_message(os_message* out, window_handle window);
// Runs the window procedure of the message's window on it.
intptr_t os_dispatch_message(const os_message* message);
// Posts a quit message that nobody is obliged to read.
void os_post_quit_message(int exit_code);
// Keyboard state now, whatever window has the focus: bit 15 set while the key is down.
int16_t os_async_key_state(int virtual_key);
// Shows (true) or hides (false) the system cursor; returns the display counter.
int os_show_cursor(bool show);
// A modal box with an OK button; returns when it is closed. Falls back to stderr.
void os_message_box(window_handle owner, const char* text, const char* caption);

// ---------------------------------------------------------------- display mode

struct display_mode {
    uint32_t size;
    uint32_t fields;
    uint32_t bits_per_pixel;
    uint32_t width;
    uint32_t height;
};
inline constexpr uint32_t dm_bits_per_pel = 0x40000, dm_pels_width = 0x80000, dm_pels_height = 0x100000;
inline constexpr uint32_t cds_fullscreen = 4;
inline constexpr int32_t disp_change_successful = 0, disp_change_failed = -1, disp_change_badmode = -2;

// Changes the display to the mode (full screen); null restores the desktop mode.
int32_t os_change_display_mode(const display_mode* mode, uint32_t flags);

// ---------------------------------------------------------------- OpenGL

struct pixel_format {
    uint16_t size;
    uint16_t version;
    uint32_t flags;
    uint8_t pixel_type;
    uint8_t colour_bits;
    uint8_t depth_bits;
    uint8_t layer_type;
};
inline constexpr uint32_t pfd_doublebuffer = 0x1, pfd_draw_to_window = 0x4,
                          pfd_generic_accelerated = 0x1000, pfd_swap_layer_buffers = 0x800;
inline constexpr uint8_t pfd_type_rgba = 0, pfd_main_plane = 0;

device_handle os_get_device(window_handle window);
void os_release_device(window_handle window, device_handle device);
int os_choose_pixel_format(device_handle device, const pixel_format* format);
bool os_set_pixel_format(device_handle device, int format_index, const pixel_format* format);
gl_handle os_gl_create_context(device_handle device);
// Null device and context release the current context.
bool os_gl_make_current(device_handle device, gl_handle context);
bool os_gl_delete_context(gl_handle context);
void os_swap_buffers(device_handle device);

// The two OpenGL calls of the renderer, with OpenGL's own constants.
inline constexpr uint32_t gl_colour_buffer_bit = 0x4000, gl_depth_buffer_bit = 0x0100;
inline constexpr uint32_t gl_rgb = 0x1907, gl_unsigned_byte = 0x1401;
void os_gl_clear(uint32_t mask);
// Pixel rectangle at the initial raster position (lower left corner), rows bottom-up.
void os_gl_draw_pixels(int width, int height, uint32_t format, uint32_t type, const void* pixels);

// ---------------------------------------------------------------- memory and helper threads

inline constexpr size_t huge_page_bytes = size_t{2} << 20;

// Asks for huge pages on a 2 MB-aligned range; does nothing where the system has none.
void os_advise_huge_pages(void* start, size_t bytes);

struct os_thread { uintptr_t id; };
// Runs fn(arg) on a new thread with a small stack; false when no thread can be made.
bool os_start_thread(os_thread* out, void (*fn)(void*), void* arg);
// Waits for the thread to end.
void os_join_thread(os_thread thread);

// ---------------------------------------------------------------- time

void os_sleep(uint32_t milliseconds);

// ---------------------------------------------------------------- files
// Paths are the system's own text (".\data\race1.map"); '\' separates folders.

using file_handle = intptr_t;
inline constexpr file_handle invalid_file = -1;
inline constexpr uint32_t file_read_data = 1, file_write_data = 2;     // access
inline constexpr uint32_t file_share_read = 1, file_share_write = 2;   // share mode

// Opens with open-always semantics: a missing file is created empty where the folder
// allows it; nothing is truncated. Only a regular file opens: a FIFO, device or folder
// at the name fails at once, like a file that cannot be opened.
file_handle os_open_file(const char* path, uint32_t access, uint32_t share);
// Reads up to count bytes (all of them unless the file ends); done receives the count.
bool os_read_file(file_handle file, void* buffer, uint32_t count, uint32_t* done);
bool os_write_file(file_handle file, const void* buffer, uint32_t count, uint32_t* done);
bool os_close_file(file_handle file);
// Bytes from the current position to the end of the file (0 when unknown).
uint64_t os_file_remaining(file_handle file);
// The standard stream open, on the system's path form; a reading open takes only a regular file.
std::FILE* os_fopen(const char* path, const char* mode);

// ---------------------------------------------------------------- replacing files
// No file is written over in place. The new content goes to a temporary beside it
// ("<name>.tmp", made private: no access for group or others), which is flushed to
// disk and renamed over the name; it takes the old file's mode, and its owner and
// group where the writer may set them. The folder is flushed after the rename, and
// until then a hard link "<name>.old" keeps the old file so that any failure can put
// it back. A failed step removes the temporary and prints one line on stderr naming
// the file, the path in the way where there is one, and the reason; the old file
// stays as it was. What a kill leaves behind is never read and is replaced by the
// next write. A symbolic link is followed where this user or the owner of the
// folder it lies in made it: the link stays, its file is replaced; another user's
// link is refused.

enum class old_tail : uint8_t {
    dropped,   // the file ends where the new content ends
    kept,      // what an older, longer file holds beyond the new content stays
};

inline constexpr int32_t replacement_path_size = 1024;
inline constexpr int32_t replacement_set_max = 8;

// A running 64-bit digest of bytes, the same however they are split into parts.
struct content_digest {
    uint64_t lanes[4];
    uint64_t bytes;
    uint8_t part[32];   // the bytes of an unfinished block
};

struct file_replacement {
    int32_t fd;        // the temporary while it is written, else -1
    bool failed;       // reported, temporary removed; every later step does nothing
    bool finished;     // the temporary is whole and flushed
    bool digested;     // a member of a set: its content is digested for the set's marker
    uint64_t written;  // bytes of new content so far
    content_digest digest;
    char name[replacement_path_size];        // as given, for messages
    char target[replacement_path_size];      // native paths, a link followed
    char temporary[replacement_path_size];
    char backup[replacement_path_size];
};

// Starts the new content of path (a member of a set when in_set). False (reported)
// when the temporary cannot be made, or when the file is there but is no regular
// file or may not be written.
bool os_begin_replacement(file_replacement* r, const char* path, bool in_set = false);
// Appends to the new content; does nothing after a failure.
bool os_write_replacement(file_replacement* r, const void* data, uint64_t count);
// Finishes the content (carrying the old tail over when kept) and puts it in place.
bool os_commit_replacement(file_replacement* r, old_tail tail);
// Drops the new content: the temporary goes, the old file stays.
void os_abandon_replacement(file_replacement* r);

// ---------------------------------------------------------------- save sets
// A set of files in one folder replaced as one transaction. Every operation on a
// set holds its lock from recovery to the end; recovery completes or drops what an
// interrupted save left, so the set on disk is always all old or all new.

// An advisory lock on a set, through a lock file beside it that is never removed:
// shared while the set is only read, exclusive while anything writes or completes it.
struct set_lock {
    int32_t fd;        // the lock file, or -1 when the set goes unlocked
    bool exclusive;
    uint64_t device, inode;   // the lock file's, so that no file of the set is taken for it
    char path[replacement_path_size];
};
// How long a lock waits for another process before it gives up.
inline constexpr int32_t set_lock_wait_ms = 30000;

// Takes the lock at path, waiting for another process's hold to end. The lock file
// is opened for reading where it may not be written (a lock needs no write access)
// and takes the mode and group of set_file, the set's first file, so that whoever
// may read the set may lock it. Only where there is no lock file and none can be
// made (read-only media, a folder this user may not write, no folder) does the set
// go unlocked: this user cannot change it either. False (reported) when the lock
// file cannot be opened, is not the lock alone (a link, no regular file, a file with
// another name or with content), or the wait runs out.
bool os_lock_set(set_lock* lock, const char* path, const char* set_file, bool exclusive);
void os_unlock_set(set_lock* lock);

// Once every temporary is whole and flushed, the marker file is made, naming the size
// and digest of each, and flushed with the folder: from then on the set is saved and
// the result is true, even where a file then cannot be put in place (reported: the
// next recovery completes it). The temporaries are renamed in, the folder flushed,
// then the marker goes and the folder is flushed again. A failure before the marker
// is on disk drops the temporaries and leaves the old set: false.
bool os_commit_replacement_set(file_replacement* set, int32_t count, old_tail tail, const char* marker);

enum class set_use : uint8_t { read, write };
enum class set_state : uint8_t {
    whole,        // the files at their names are the set
    unfinished,   // a saved set could not be put in place: it is read from its temporaries
    unknown,      // the set cannot be told, or is not to be touched: nothing is read or written
};
// The files of a set that an operation reads, open once recovery is done.
struct set_sources {
    file_handle file[replacement_set_max];   // invalid_file: nothing to read
};
// Run under the set's lock before the set is read or written; takes the lock
// exclusive when there is anything to do. A marker is honoured only where each file
// it names is, as a regular file of its size and digest, at its temporary or at its
// name; then the temporaries are renamed in. Else the marker is stale: it and the
// temporaries go and the files stay as they are (reported). Unmarked temporaries
// are dropped. Where completion fails (reported), the set is read from the
// temporaries still out of place.
// Files i whose bit is set in reads are opened for reading into from (a missing one
// is made empty where the folder allows, and reads nothing). Before anything else,
// and reported with nothing read or written: a symbolic link that neither this user
// nor the owner of its folder made, two files of the set or one and the lock or the
// marker that lead to one place, and a file to be read that cannot be opened, is no
// regular file or is one file with another of the set, the lock or the marker.
set_state os_recover_set(const char* const* paths, int32_t count, const char* marker, set_lock* lock,
                         set_sources* from, set_use use, uint32_t reads);
// Closes what recovery opened and the caller did not take.
void os_close_sources(set_sources* from);

}  // namespace wyrmhold
