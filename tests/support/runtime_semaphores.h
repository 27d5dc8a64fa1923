// The four semaphores as startPLC creates them, for tests that drive the
// handshakes or cycles by hand without a running runtime.
#pragma once

#include "platform/platform.h"
#include "talvane/runtime.h"

inline void create_runtime_semaphores() {
    debug_sem = plat_sem_create(1, 1);
    debug_wait_sem = plat_sem_create(0, 1);
    python_sem = plat_sem_create(1, 1);
    python_wait_sem = plat_sem_create(0, 1);
}

inline void close_runtime_semaphores() {
    for (TalvaneHandle *h : {&debug_wait_sem, &debug_sem, &python_wait_sem, &python_sem}) {
        plat_sem_close(*h);
        *h = nullptr;
    }
}
