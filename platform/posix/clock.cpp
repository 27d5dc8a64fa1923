// The system's clocks: the wall clock at the millisecond resolution the
// runtime works in, and the monotonic clock of the cycle timer and the cycle
// statistics. (platform/clocks.cpp makes both replaceable.)
#include <time.h>

#include "platform/platform.h"

void plat_system_wall_time(int32_t *seconds, uint16_t *milliseconds) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    *seconds = static_cast<int32_t>(ts.tv_sec);
    *milliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
}

int64_t plat_system_monotonic_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
