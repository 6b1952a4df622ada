// The program's process entry on SDL: start the video system, make sure a
// real display is behind it, and hand over to WinMain.
#include "platform/platform.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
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
    SDL_StopTextInput();
    char command_line[] = "";
    return wyrmhold::WinMain(wyrmhold::os_module_handle(), nullptr, command_line, 1);
}
