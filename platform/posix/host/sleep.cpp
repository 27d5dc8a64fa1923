// Sleeping on the monotonic clock, so that setting the wall clock does not
// stretch or cut a sleep.
#include <time.h>

#include <cerrno>

#include "platform/host.h"

void plat_sleep_ms(uint32_t ms) {
    timespec remaining;
    remaining.tv_sec = static_cast<time_t>(ms / 1000);
    remaining.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &remaining, &remaining) == EINTR) {
    }
}
