// Types that the Win32 backend of the platform layer gives to the runtime.
// <windows.h> stays out of the runtime's sources: the lock is storage of
// the size and alignment of a CRITICAL_SECTION (checked in lock.cpp).
#pragma once

// The lock behind the 64-bit compare-exchange: a critical section.
struct TalvaneLock {
    alignas(void *) unsigned char storage[6 * sizeof(void *)];
};

// The code plat_last_error() gives for a call refused for an invalid
// argument: ERROR_INVALID_PARAMETER.
constexpr int PLAT_ERROR_INVALID_ARGUMENT = 87;
