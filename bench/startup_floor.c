/* The floor of the program's start-up: an SDL2 + OpenGL program that opens a
   borderless 640 x 480 window the way the game does (the same attributes, the
   same shader cache setting), presents one frame of the game's off-track green
   with glDrawPixels, and waits to be ended. */
#include <SDL.h>
#include <SDL_opengl.h>

#include <stdio.h>
#include <stdlib.h>

enum { width = 640, height = 480 };

static unsigned char frame[width * height * 3];

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    /* As the program has it: no shader cache, so the floor compiles the same shaders. */
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        fprintf(stderr, "startup_floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_DisplayMode desktop;
    int dw = width, dh = height;
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
        dw = desktop.w;
        dh = desktop.h;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_Window* w = SDL_CreateWindow("startup floor", (dw - width) / 2, (dh - height) / 2, width, height,
                                     SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
    if (w == NULL) {
        fprintf(stderr, "startup_floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GLContext c = SDL_GL_CreateContext(w);
    if (c == NULL) {
        fprintf(stderr, "startup_floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(1);
    SDL_ShowWindow(w);
    SDL_RaiseWindow(w);
    for (int i = 0; i < width * height; ++i) frame[3 * i + 1] = 200;
    glDrawPixels(width, height, GL_RGB, GL_UNSIGNED_BYTE, frame);
    SDL_GL_SwapWindow(w);
    /* The probe watching for the frame ends the program; without one it ends by itself. */
    for (Uint32 start = SDL_GetTicks(); SDL_GetTicks() - start < 10000;) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) start = SDL_GetTicks() - 10000;
        SDL_Delay(10);
    }
    SDL_GL_DeleteContext(c);
    SDL_DestroyWindow(w);
    SDL_Quit();
    return 0;
}
