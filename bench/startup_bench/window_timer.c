/* window_timer SETTLE_SECONDS PROGRAM [ARG...]: starts the program and prints, on one line, the
 * seconds from its start until it maps its first top-level window, and its peak resident memory in
 * KiB (VmHWM) SETTLE_SECONDS later; then ends it. Exits 1 when no window is mapped within 60 s.
 * The display is DISPLAY's; top-level windows are the root's children (no window manager). */
#define _GNU_SOURCE
#include <X11/Xlib.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static long peakKib(pid_t pid)
{
    char path[64], line[256];
    long kib = -1;
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE *status = fopen(path, "r");
    if (!status)
        return -1;
    while (fgets(line, sizeof line, status))
        if (strncmp(line, "VmHWM:", 6) == 0)
            kib = strtol(line + 6, NULL, 10);
    fclose(status);
    return kib;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fputs("usage: window_timer SETTLE_SECONDS PROGRAM [ARG...]\n", stderr);
        return 2;
    }
    const double settle = atof(argv[1]);
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fputs("window_timer: no display\n", stderr);
        return 2;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    const double start = now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(ConnectionNumber(display));
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    double shown = -1;
    const int fd = ConnectionNumber(display);
    while (shown < 0 && now() - start < 60) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect && shown < 0)
                shown = now() - start;
        }
        if (shown >= 0 || waitpid(pid, NULL, WNOHANG) == pid)
            break;
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(fd, &ready);
        struct timeval wait = {0, 10000};
        select(fd + 1, &ready, NULL, NULL, &wait);
    }
    if (shown < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, NULL, 0);
        fputs("window_timer: no window within 60 s\n", stderr);
        return 1;
    }
    usleep((useconds_t)(settle * 1e6));
    const long kib = peakKib(pid);
    kill(pid, SIGTERM);
    for (int i = 0; i < 50 && waitpid(pid, NULL, WNOHANG) == 0; ++i)
        usleep(100000);
    kill(pid, SIGKILL);
    waitpid(pid, NULL, 0);
    printf("%.3f %ld\n", shown, kib);
    XCloseDisplay(display);
    return 0;
}
