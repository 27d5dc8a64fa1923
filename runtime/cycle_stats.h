// The recorder behind the cycle statistics (talvane/stats.h), as the cycle
// thread and tests feed it.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// What one timed cycle leaves behind, on the monotonic clock.
struct CycleSample {
    int64_t expiry_ns;     // the programmed expiry the wake-up answered: when
                           // expiries were merged, the first of them
    int64_t woke_ns;       // when the cycle thread resumed
    int64_t run_start_ns;  // when the scan cycle began
    int64_t run_end_ns;    // when it ended
    uint32_t merged;       // further expiries merged into this wake-up
};

// Adds one cycle. One writer only: the cycle thread (or a test standing in
// for it). Allocates nothing, takes no lock, never waits.
void cycle_stats_record(const CycleSample &sample);

// The cycle thread's bookkeeping around one cycle: `wake` as the timer
// reported it, then the monotonic readings before and after the cycle.
inline void cycle_stats_record(const PlatTimerWake &wake, int64_t run_start_ns, int64_t run_end_ns) {
    cycle_stats_record(CycleSample{wake.due_ns, wake.woke_ns, run_start_ns, run_end_ns, wake.merged});
}

// The histogram bucket of a value (talvane/stats.h gives the edges).
int cycle_stats_bucket(int64_t value_ns);

// Observer of every recorded sample, called on the recording thread right
// after the statistics took it: the "cycle_sample" seam (platform/seam.h),
// which does nothing unless replaced (benchmarks keep raw samples this way).
// A replacement must not allocate, lock or wait.
using CycleSampleHook = void (*)(const CycleSample *sample);
