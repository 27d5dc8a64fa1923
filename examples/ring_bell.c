/* A minimal C host: starts the bell, requests it to ring by writing the
 * exported program instance, and prints the bell's output for a few seconds.
 * (The full host program, with tracing and forcing through the debugger,
 * is `talvane`.) Usage: ring_bell [seconds] */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "talvane/bell.h"
#include "talvane/talvane.h"

int main(int argc, char **argv) {
    int seconds = argc > 1 ? atoi(argv[1]) : 3;
    if (seconds <= 0 || seconds > 3600) {
        fprintf(stderr, "usage: ring_bell [seconds 1..3600]\n");
        return 2;
    }
    if (startPLC(0, NULL) != 0) return 1;
    __atomic_store_n(&RES0__INSTANCE0.RING_REQUEST.value, 1, __ATOMIC_RELAXED);

    struct timespec step = {0, 20 * 1000 * 1000};
    int last = -1;
    for (int i = 0; i < seconds * 50; ++i) {
        int out = __atomic_load_n(&RES0__INSTANCE0.BELL_OUT.value, __ATOMIC_RELAXED) != 0;
        if (out != last) {
            printf("tick %6u  BELL_OUT %s\n", (unsigned)__atomic_load_n(&__tick, __ATOMIC_RELAXED),
                   out ? "TRUE" : "FALSE");
            fflush(stdout);
            last = out;
        }
        nanosleep(&step, NULL);
    }
    stopPLC();
    printf("stopped after %u cycles\n", (unsigned)__tick);
    return 0;
}
