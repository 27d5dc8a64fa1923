// Clocks: the wall clock at the millisecond resolution the runtime works in
// and the monotonic clock of the cycle timer and the cycle statistics (both
// replaceable by tests).
#include <time.h>

#include <atomic>

#include "platform/platform.h"

namespace {

void system_wall_clock(int32_t *seconds, uint16_t *milliseconds) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    *seconds = static_cast<int32_t>(ts.tv_sec);
    *milliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
}

std::atomic<PlatWallClock> wall_clock{system_wall_clock};

int64_t system_monotonic_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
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
