// cycle_instructions: a fixed amount of work for callgrind to count, run by
// bench/instruction-counts. No timing: the figures are instructions.
//
//   cycle_instructions bare|traced|log [N]
//
// bare:   N scan cycles (__run) of the bell, nothing traced, forced or
//         retained, the Python lock free every cycle.
// traced: N scan cycles with every variable of the table traced; the host's
//         FreeDebugData runs after each cycle, outside __run.
// log:    N calls of LogMessage with a 24-byte message.
//
// The runtime is initialised as startPLC does it (semaphores, __init) but
// without the cycle thread: this thread runs the cycles itself, with
// __CURRENT_TIME advanced by one period before each, as the cycle thread's
// stamp does, so that the bell's timers run as in a real cycle.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/bench_runtime.h"
#include "runtime/app_interface.h"
#include "talvane/talvane.h"

namespace {

int usage() {
    fprintf(stderr, "usage: cycle_instructions bare|traced|log [N]\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) return usage();
    const char *mode = argv[1];
    long n = argc == 3 ? strtol(argv[2], nullptr, 10) : 2000;
    if (n < 1) return usage();

    if (strcmp(mode, "log") == 0) {
        char message[24];
        memset(message, 'm', sizeof message);
        for (long i = 0; i < n; ++i) LogMessage(LOG_INFO, message, sizeof message);
        return GetLogCount(LOG_INFO) == static_cast<uint32_t>(n) ? 0 : 1;
    }
    const bool traced = strcmp(mode, "traced") == 0;
    if (!traced && strcmp(mode, "bare") != 0) return usage();

    bench_init_runtime();
    if (traced) {
        suspendDebug(0);
        ResetDebugVariables();
        for (uint32_t i = 0; i < dbgvardsc_count; ++i) RegisterDebugVariable(i, nullptr);
        resumeDebug();
    }
    TimeSpec now = {1000, 0};
    uint32_t traces = 0;
    for (long i = 0; i < n; ++i) {
        bench_stamp(&now);
        __run();
        if (traced) {
            uint32_t tick = 0, size = 0;
            void *buffer = nullptr;
            if (GetDebugData(&tick, &size, &buffer) == 0 && size == debug_buffer_capacity) ++traces;
            FreeDebugData();
        }
    }
    if (traced && traces != static_cast<uint32_t>(n)) {
        fprintf(stderr, "cycle_instructions: %u of %ld cycles traced all variables\n", traces, n);
        return 1;
    }
    return 0;
}
