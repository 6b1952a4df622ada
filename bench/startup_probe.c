/* Times a program from its exec to the first frame it presents: polls one
   pixel of the centred 640 x 480 window on the root window of the X server
   until it holds the expected colour, prints the milliseconds, then kills the
   program.
   Usage: startup_probe DIR X Y R G B PROGRAM [ARGS...]
   X, Y: the pixel inside the window; DIR: the program's working directory. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static int shifted(unsigned long pixel, unsigned long mask)
{
    if (mask == 0) return 0;
    while ((mask & 1) == 0) {
        mask >>= 1;
        pixel >>= 1;
    }
    return (int)(pixel & mask);
}

/* A pixel of the root window as 0xRRGGBB (screen depth 24). */
static long root_pixel(Display* d, int x, int y)
{
    XImage* im = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (im == NULL) return -1;
    unsigned long p = XGetPixel(im, 0, 0);
    long rgb = (long)shifted(p, im->red_mask) << 16 | (long)shifted(p, im->green_mask) << 8 |
               (long)shifted(p, im->blue_mask);
    XDestroyImage(im);
    return rgb;
}

static void pause_us(long us)
{
    struct timespec t = {0, us * 1000};
    nanosleep(&t, NULL);
}

int main(int argc, char** argv)
{
    if (argc < 8) {
        fprintf(stderr, "usage: %s DIR X Y R G B PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    for (int i = 0; d == NULL && i < 100; ++i) {   /* a server just started may not listen yet */
        pause_us(20000);
        d = XOpenDisplay(NULL);
    }
    if (d == NULL) {
        fprintf(stderr, "startup_probe: cannot open display\n");
        return 1;
    }
    int x = (DisplayWidth(d, DefaultScreen(d)) - 640) / 2 + atoi(argv[2]);
    int y = (DisplayHeight(d, DefaultScreen(d)) - 480) / 2 + atoi(argv[3]);
    long want = (atol(argv[4]) & 255) << 16 | (atol(argv[5]) & 255) << 8 | (atol(argv[6]) & 255);

    /* A window of the previous run may still be going away. */
    for (int i = 0; root_pixel(d, x, y) == want; ++i) {
        if (i == 5000) {
            fprintf(stderr, "startup_probe: the pixel already shows the colour\n");
            return 1;
        }
        pause_us(1000);
    }

    double start = now_ms();
    pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        if (chdir(argv[1]) != 0) _exit(127);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[7], argv + 7);
        _exit(127);
    }
    int status = 0;
    double elapsed = -1;
    while (elapsed < 0) {
        if (root_pixel(d, x, y) == want) {
            elapsed = now_ms() - start;
            break;
        }
        if (waitpid(child, &status, WNOHANG) == child) {
            fprintf(stderr, "startup_probe: %s ended before its first frame\n", argv[7]);
            return 1;
        }
        if (now_ms() - start > 30000) {
            fprintf(stderr, "startup_probe: no frame within 30 s\n");
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return 1;
        }
        pause_us(250);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    printf("%.3f\n", elapsed);
    XCloseDisplay(d);
    return 0;
}
