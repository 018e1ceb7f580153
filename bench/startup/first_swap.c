/* Preloaded into a GLUT program by bench_startup: at the program's first
   glutSwapBuffers the frame is finished, the time of that moment
   (CLOCK_MONOTONIC, nanoseconds, in decimal) is written to the file
   descriptor named by TARVELON_FIRST_SWAP_FD, and the process ends at once.
   Nothing of the program runs after its first frame. */
#define _GNU_SOURCE
#include <GL/gl.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

void glutSwapBuffers(void) {
    void (*real)(void) = (void (*)(void))dlsym(RTLD_NEXT, "glutSwapBuffers");
    if (real) real();
    glFinish();
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char* fd = getenv("TARVELON_FIRST_SWAP_FD");
    if (fd) {
        char line[32];
        const int n = snprintf(line, sizeof line, "%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
        if (write(atoi(fd), line, (size_t)n) != n) _exit(3);
    }
    _exit(0);
}
