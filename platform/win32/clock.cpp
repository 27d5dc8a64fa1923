// The system's clocks: the wall clock at the millisecond resolution the
// runtime works in (the C runtime's _ftime), and the monotonic clock of the
// cycle timer and the cycle statistics (the performance counter).
// (platform/clocks.cpp makes both replaceable.)
#include <sys/timeb.h>
#include <windows.h>

#include "platform/platform.h"

namespace {

int64_t counter_frequency() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);  // never fails since Windows XP
    return frequency.QuadPart;
}

}  // namespace

void plat_system_wall_time(int32_t *seconds, uint16_t *milliseconds) {
    struct _timeb reading;
    _ftime(&reading);
    *seconds = static_cast<int32_t>(reading.time);
    *milliseconds = static_cast<uint16_t>(reading.millitm);
}

int64_t plat_system_monotonic_ns() {
    static const int64_t frequency = counter_frequency();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    // Whole seconds and the remainder apart, so that the product cannot
    // overflow for any uptime.
    int64_t seconds = count.QuadPart / frequency;
    int64_t rest = count.QuadPart % frequency;
    return seconds * 1000000000 + rest * 1000000000 / frequency;
}
