// Types that the POSIX backend of the platform layer gives to the runtime.
#pragma once

#include <pthread.h>

// The lock behind the 64-bit compare-exchange (a critical section on Win32).
struct TalvaneLock {
    pthread_mutex_t mutex;
};

#include <cerrno>

// The code plat_last_error() gives for a call refused for an invalid
// argument.
constexpr int PLAT_ERROR_INVALID_ARGUMENT = EINVAL;
