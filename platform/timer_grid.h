// The cycle timer's absolute grid, which both backends keep themselves: the
// next expiry is `next_ns`, and every later one a whole number of periods
// after it, however late a waiter comes.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// Whether the expiry at `next_ns` has passed at `now`. If it has, the wait
// ends: the expiries that passed unobserved merge into the latest one,
// `*next_ns` moves to the grid point after it, and `wake` (when not null)
// says what ended the wait.
inline bool timer_grid_take(int64_t *next_ns, int64_t period_ns, int64_t now, PlatTimerWake *wake) {
    if (now < *next_ns) return false;
    const int64_t passed = (now - *next_ns) / period_ns;  // unobserved expiries
    const int64_t due = *next_ns;
    const int64_t expiry = due + passed * period_ns;
    *next_ns = expiry + period_ns;
    if (wake != nullptr) {
        wake->expiry_ns = expiry;
        wake->due_ns = due;
        wake->woke_ns = now;
        wake->merged = static_cast<uint32_t>(passed > 0xFFFFFFFF ? 0xFFFFFFFF : passed);
    }
    return true;
}
