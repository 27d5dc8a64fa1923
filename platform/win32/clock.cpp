// Clocks: the wall clock at the millisecond resolution the runtime works in
// (the C runtime's _ftime) and the monotonic clock of the cycle timer and the
// cycle statistics (the performance counter); both replaceable by tests.
#include <sys/timeb.h>
#include <windows.h>

#include <atomic>

#include "platform/platform.h"

namespace {

void system_wall_clock(int32_t *seconds, uint16_t *milliseconds) {
    struct _timeb reading;
    _ftime(&reading);
    *seconds = static_cast<int32_t>(reading.time);
    *milliseconds = static_cast<uint16_t>(reading.millitm);
}

std::atomic<PlatWallClock> wall_clock{system_wall_clock};

int64_t counter_frequency() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);  // never fails since Windows XP
    return frequency.QuadPart;
}

int64_t system_monotonic_ns() {
    static const int64_t frequency = counter_frequency();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    // Whole seconds and the remainder apart, so that the product cannot
    // overflow for any uptime.
    int64_t seconds = count.QuadPart / frequency;
    int64_t rest = count.QuadPart % frequency;
    return seconds * 1000000000 + rest * 1000000000 / frequency;
}

std::atomic<PlatMonotonicClock> monotonic_clock{system_monotonic_ns};

}  // namespace

void plat_wall_time(int32_t *seconds, uint16_t *milliseconds) {
    wall_clock.load(std::memory_order_acquire)(seconds, milliseconds);
}

void plat_set_wall_clock(PlatWallClock source) {
    wall_clock.store(source != nullptr ? source : system_wall_clock, std::memory_order_release);
}

int64_t plat_monotonic_ns() { return monotonic_clock.load(std::memory_order_acquire)(); }

void plat_set_monotonic_clock(PlatMonotonicClock source) {
    monotonic_clock.store(source != nullptr ? source : system_monotonic_ns, std::memory_order_release);
}
