// The program's process entry on SDL: start the video system, make sure a
// real display is behind it, and hand over to WinMain.
#include "platform/platform.h"
#include "platform/stop.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if WYRM_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace {

#if WYRM_HAVE_X11
// Xlib's own handler exits through the exit handlers, and SDL's teardown then
// waits for events on the dead connection for ever.
int on_display_lost(Display*)
{
    wyrmhold::os_die("zintrax: lost the connection to the display\n");
}
#endif

void watch_display(const char* driver)
{
#if WYRM_HAVE_X11
    if (std::strcmp(driver, "x11") == 0) XSetIOErrorHandler(on_display_lost);
#else
    (void)driver;
#endif
}

}  // namespace

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    // Before anything that may block, such as connecting to the display.
    wyrmhold::os_catch_stop_signals();
    // Mesa writes its shader cache from a thread of the lowest priority, and a
    // process has not ended before all its threads have: on a busy machine the
    // end took seconds. The program's few shaders are quickly made again.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Alt+F4 is a system command, which the game window ignores (where the window
    // system leaves that to the program).
    SDL_SetHint(SDL_HINT_WINDOWS_NO_CLOSE_ON_ALT_F4, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "zintrax: no display available (%s)\n", SDL_GetError());
        return 1;
    }
    std::atexit(SDL_Quit);
    // Without a display SDL falls back to drivers that show nothing and take
    // no input; the game would run invisible and could not be stopped.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    bool invisible = driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
                     std::strcmp(driver, "dummy") == 0;
    if (invisible && (asked == nullptr || driver == nullptr || std::strcmp(asked, driver) != 0)) {
        std::fprintf(stderr, "zintrax: no display available (set DISPLAY or WAYLAND_DISPLAY)\n");
        return 1;
    }
    if (driver != nullptr) watch_display(driver);
    SDL_StopTextInput();
    char command_line[] = "";
    return wyrmhold::os_exit_status(wyrmhold::WinMain(wyrmhold::os_module_handle(), nullptr, command_line, 1));
}
