// Types that the POSIX backend of the platform layer gives to the runtime.
#pragma once

#include <pthread.h>

// The lock behind the 64-bit compare-exchange (a critical section on Win32).
struct TalvaneLock {
    pthread_mutex_t mutex;
};
