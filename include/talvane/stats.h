/* Talvane cycle statistics: how punctually the cycle thread wakes and how long
 * each scan cycle runs, for hosts that watch the runtime's timing.
 *
 * Every timed cycle (each one that a timer expiry started; not the last cycle
 * of a stop) contributes one latency and one execution time:
 * - latency: the instant the cycle thread resumed minus the expiry it was due
 *   to answer, on the monotonic clock, as cyclictest measures it. When the
 *   thread resumed so late that further expiries had passed, or the cycle
 *   before ran past them, those expiries are merged into this one wake-up
 *   (missed expiries are not made up) and the latency counts from the first
 *   of them, so it shows the whole lateness. A re-arm of the timer
 *   (PLC_SetTimer, also through align_tick) starts a new grid of expiries,
 *   and latencies are measured against the new grid.
 * - execution: the time from that wake-up's hand-over to the scan cycle until
 *   the cycle ended (the __CURRENT_TIME stamp and __run).
 * An overrun is a wake-up that absorbed merged expiries: it counts once in
 * overruns, and the expiries it absorbed count in missed_expiries.
 *
 * Every field is 64 bits wide, so the layout has no padding on any target. */
#ifndef TALVANE_STATS_H
#define TALVANE_STATS_H

#include "talvane/types.h"

TALVANE_EXTERN_C_BEGIN

/* Histogram buckets, on a doubling scale of microseconds: bucket 0 holds
 * values below 1 us; bucket i (1 to CYCLE_STATS_BUCKETS - 2) holds values from
 * 2^(i-1) us up to, not including, 2^i us; the last bucket holds 2^22 us
 * (about 4.2 s) and more. */
#define CYCLE_STATS_BUCKETS 24
/* The lowest value, in microseconds, that bucket i holds. */
#define CYCLE_STATS_BUCKET_FLOOR_US(i) ((i) == 0 ? 0ull : (1ull << ((i) - 1)))

/* One measured quantity over the recorded cycles; all zero while count is 0. */
typedef struct CycleTimeStats {
    uint64_t count;   /* values recorded */
    int64_t min_ns;   /* smallest value */
    int64_t max_ns;   /* largest value */
    int64_t mean_ns;  /* total_ns / count, truncated */
    int64_t total_ns; /* sum of all values */
    uint64_t histogram[CYCLE_STATS_BUCKETS];
} CycleTimeStats;

typedef struct CycleStats {
    uint64_t cycles;          /* timed cycles recorded since the last reset */
    uint64_t overruns;        /* wake-ups that absorbed missed expiries */
    uint64_t missed_expiries; /* expiries merged into those wake-ups, in all */
    CycleTimeStats latency;   /* wake-up latency */
    CycleTimeStats execution; /* execution time of the scan cycle */
} CycleStats;

/* Copies a consistent snapshot (all fields from the same moment between two
 * cycles) to *out; any thread, any time, also while the runtime is stopped.
 * A null out is ignored. Never delays a cycle. */
void GetCycleStats(CycleStats *out);
/* Starts the statistics afresh: from the return on, snapshots hold only
 * cycles recorded after the reset (a cycle running at that moment may count).
 * Any thread; never delays a cycle. The statistics carry over a stop and a
 * restart of the runtime until reset. */
void ResetCycleStats(void);

TALVANE_EXTERN_C_END

#endif
