// The set-up of the role-playing library on its own, as a program using it
// would make it: a window whose procedure turns a close into the stop flag,
// then the start-up buffers the library reads, in their start-up order.
#include "tests/support/test_support.h"

#include "base/input.h"
#include "base/trig.h"
#include "base/view.h"
#include "platform/headless.h"
#include "render/bitmap.h"
#include "render/font.h"
#include "render/screen.h"
#include "render/shapes.h"
#include "units/path_search.h"
#include "world/map.h"
#include "world/records.h"
#include "worldgen/buffers.h"

namespace wyrmhold::test {
namespace {

constexpr const char* library_window_class = "Wyrmhold library tests";

intptr_t library_window_proc(window_handle, uint32_t id, uintptr_t, intptr_t)
{
    if (id == msg_close || id == msg_destroy) quit_requested = 1;
    return 0;
}

void open_library_window()
{
    window_class_desc desc = {};
    desc.proc = library_window_proc;
    desc.instance = os_module_handle();
    desc.class_name = library_window_class;
    os_register_class(&desc);
    main_window = os_create_window(library_window_class, library_window_class, 0, 0, 640, 480, os_module_handle());
    device_context = os_get_device(main_window);
    os_show_window(main_window);
}

}  // namespace

void ensure_globals()
{
    static bool ready = false;
    if (ready) return;
    headless_reset();
    open_library_window();
    alloc_screen_buffers();
    build_trig_tables();
    alloc_track_map();
    alloc_records84();
    alloc_gen_log();
    alloc_info_lines();
    alloc_text_buffer();
    alloc_cell_graphic();
    alloc_room_grid();
    alloc_level_tables();
    alloc_cost_tables();
    alloc_bitmap_store();
    alloc_path_arrays();
    ready = true;
}

}  // namespace wyrmhold::test
