#include "shell/lifecycle.h"

#include "base/input.h"
#include "base/rand.h"
#include "base/view.h"
#include "platform/platform.h"
#include "race/race.h"
#include "race/track.h"
#include "render/graphics_store.h"
#include "render/screen.h"
#include "shell/globals.h"
#include "shell/window.h"

#include <ctime>

namespace wyrmhold {

int WinMain(module_handle instance, module_handle, char*, int)
{
    instance_handle = instance;
    if (!init_game()) {
        destroy_game_window();
        return exit_no_window;
    }
    if (quit_requested == 0) load_race_map(".\\data\\race1.map");
    map_sx = 0;
    map_sy = 0;
    while (quit_requested == 0) run_race_frame();
    clear_screen();
    present_screen();
    shutdown_game();
    return 0;
}

bool init_game()
{
    // The largest buffers fill on helper threads while the window is made.
    prepare_globals();
    bool windowed = create_game_window();
    os_show_cursor(false);
    if (!windowed) {
        drop_prepared_globals();
        return false;
    }
    alloc_globals();
    load_graphics_dat();
    // Every track cell is off the track already: alloc_globals filled the map so.
    srand(static_cast<uint32_t>(std::time(nullptr)));
    return true;
}

void shutdown_game()
{
    free_globals();
    destroy_game_window();
}

}  // namespace wyrmhold
