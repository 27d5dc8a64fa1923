// The runtime as startPLC sets it up (the four semaphores, then __init) but
// without the cycle thread, for benchmarks whose own thread runs the scan
// cycles, and the stamp that each such cycle starts with.
#pragma once

#include "platform/platform.h"
#include "runtime/app_interface.h"
#include "talvane/talvane.h"

// Once per process; later calls do nothing.
inline void bench_init_runtime() {
    static bool done = false;
    if (done) return;
    done = true;
    debug_sem = plat_sem_create(1, 1);
    debug_wait_sem = plat_sem_create(0, 1);
    python_sem = plat_sem_create(1, 1);
    python_wait_sem = plat_sem_create(0, 1);
    __init(0, nullptr);
}

// Advances `now` by one period and publishes it as __CURRENT_TIME, as the
// cycle thread's stamp does, so that the bell's timers run as in a real
// cycle.
inline void bench_stamp(TimeSpec *now) {
    now->tv_nsec += static_cast<int32_t>(common_ticktime__ % 1000000000);
    now->tv_sec += static_cast<int32_t>(common_ticktime__ / 1000000000) + now->tv_nsec / 1000000000;
    now->tv_nsec %= 1000000000;
    __CURRENT_TIME = *now;
}
