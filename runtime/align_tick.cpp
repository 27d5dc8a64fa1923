// Tick alignment: locks the cycle timer to an external sync source.
//
// The host reports every sync event with align_tick(align_ratio), from a
// thread of its own. Calls with a negative ratio calibrate: the first notes
// the time, each further one counts one more sync period. The first call with
// a ratio of 0 or more closes the calibration (it measures Tsync, the sync
// period) and, like every later such call, re-arms the cycle timer so that
// the cycle follows the sync source at the wanted phase (align_ratio percent).
//
// Two regimes, fixed once per calibration by Nticks, the number of whole
// cycle periods in one sync period:
//  - Nticks > 0: the corrected cycle period is the sync period divided among
//    Nticks cycles; every aligning call re-arms the timer.
//  - Nticks <= 0 (sync faster than the cycle): the corrected period is the
//    smallest multiple of Tsync above the cycle period; the timer is re-armed
//    at most once per scan cycle, by the first sync event after it begins.
//
// Arithmetic: sums, differences and products of 64-bit values wrap modulo
// 2^64 (they are done on the unsigned bits, so no overflow is undefined);
// each division is explicitly signed (truncating toward zero) or unsigned.
// The exact widths matter: they decide the results for out-of-range ratios.
//
// The state is used by align_tick alone. The host contract is one sync
// source, calling from one thread at a time; a host that breaks it must not
// end the process (two calls interleaved can see a half-updated calibration
// and divide by zero), so a call that finds another one in progress returns
// at once and its event is ignored: a misused sync source loses events, never
// the process. No call ever waits. It reads the clock at most twice and
// re-arms the timer at most once per call.
#include "runtime/align_tick.h"

#include <cstdint>

#include "platform/export.h"
#include "platform/seam.h"
#include "runtime/cycle_time.h"
#include "talvane/align.h"
#include "talvane/runtime.h"

// __CURRENT_TIME is read from this (host) thread as one 64-bit load and
// written by the cycle thread as one 64-bit store (current_time_stamp /
// publish_current_time), so both fields always come from the same stamp.
// That must be a real atomic instruction, never a lock the cycle thread could
// wait on.
static_assert(__atomic_always_lock_free(sizeof(uint64_t), nullptr),
              "a __CURRENT_TIME stamp must be read and written without a lock");

namespace {

// Calibration state, kept for the life of the library: neither startPLC nor
// stopPLC touches it.
int32_t calibration_count = CAL_NONE;
TimeSpec cal_begin = {0, 0};
int64_t Tsync = 0;
int32_t Nticks = 0;
int64_t FreqCorr = 0;
uint32_t last_tick = 0;

// The re-arm call, the "align_set_timer" seam (see align_tick.h).
TALVANE_SEAM(set_timer, "align_set_timer", AlignTimerSetter, PLC_SetTimer);

// Set while a call of align_tick uses the state; see the top of this file.
bool in_use = false;

// The longest period PLC_SetTimer accepts: whole milliseconds up to
// 2 147 483 647, the rest of the nanoseconds truncated away.
constexpr uint64_t LONGEST_PERIOD_NS = 2147483647ull * 1000000ull + 999999ull;

int64_t wrap_add(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t wrap_sub(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
int64_t wrap_mul(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// The cycle period in ns. __init replaces a compiled 0 by 1 ms before the
// first cycle; a call before that (or a host that wrote 0) gets the same
// 1 ms here, so no division below is by zero.
uint64_t cycle_period_ns() { return common_ticktime__ != 0 ? common_ticktime__ : 1000000u; }

// (to.tv_sec - from.tv_sec) * 1e9 + (to.tv_nsec - from.tv_nsec): each
// difference formed in 32-bit signed arithmetic (wrapping) and widened with
// its sign. The full product cannot overflow 64 bits.
int64_t elapsed_ns(const TimeSpec &from, const TimeSpec &to) {
    int32_t seconds = static_cast<int32_t>(static_cast<uint32_t>(to.tv_sec) -
                                           static_cast<uint32_t>(from.tv_sec));
    int32_t nanoseconds = static_cast<int32_t>(static_cast<uint32_t>(to.tv_nsec) -
                                               static_cast<uint32_t>(from.tv_nsec));
    return static_cast<int64_t>(seconds) * 1000000000 + static_cast<int64_t>(nanoseconds);
}

// Closes the calibration: measures Tsync over calibration_count + 1 sync
// periods and derives Nticks and FreqCorr. Returns false, leaving the old
// Tsync, Nticks and FreqCorr in place and the library uncalibrated, when the
// measurement is unusable:
//  - Tsync = 0: the closing call read the same millisecond as the first
//    event, so the period is too short to measure (and the Nticks <= 0
//    formula would divide by it); Tsync < 0: the clock was set back during
//    the calibration. Neither is a sync period.
//  - more whole cycle periods than the 32-bit Nticks holds (a sync period of
//    about 497 days at 20 ms): the truncated Nticks would fall into the
//    short-sync regime with a "period" of Tsync, and stall the cycle.
// A new calibration is needed after a failure; re-arming the timer with a
// meaningless period would be worse than leaving it as it runs.
bool calibrate(uint64_t cycle_ns) {
    TimeSpec now;
    PLC_GetTime(&now);
    int64_t elapsed = elapsed_ns(cal_begin, now);
    // calibration_count + 1 periods: one per event after the first, one for
    // this call. Formed in 64 bits; the count never exceeds INT32_MAX.
    int64_t measured = elapsed / (static_cast<int64_t>(calibration_count) + 1);  // signed
    if (measured <= 0 || static_cast<uint64_t>(measured) / cycle_ns > INT32_MAX) {
        calibration_count = CAL_NONE;
        return false;
    }
    Tsync = measured;
    uint64_t sync_ns = static_cast<uint64_t>(Tsync);
    Nticks = static_cast<int32_t>(static_cast<uint32_t>(sync_ns / cycle_ns));  // unsigned, low 32 bits
    if (Nticks > 0) {
        FreqCorr = static_cast<int64_t>(sync_ns % cycle_ns);  // unsigned
    } else {
        FreqCorr = wrap_sub(Tsync, static_cast<int64_t>(cycle_ns % sync_ns));  // unsigned remainder
    }
    calibration_count = CAL_DONE;
    return true;
}

// Hands the new delay and period to the timer. Any delay is valid: 0 or
// less means "at once", which is what a first expiry already past needs.
// A period that PLC_SetTimer would reject (negative, that is above 2^63 as
// unsigned, or beyond its longest period), or one of 0, which a ratio above
// 100 or an elapsed time far beyond a cycle can produce (with ratios of 0 to
// 100 the period is always at least one sync period), is replaced by the
// corrected cycle period TickPeriod, the period the cycle is meant to run at
// anyway (or by the longest valid period if even that is out of range). A
// period of 0 would otherwise arm the timer's shortest, 1 ms.
void rearm(int64_t delay, int64_t period, int64_t tick_period) {
    if (period <= 0 || static_cast<uint64_t>(period) > LONGEST_PERIOD_NS) {
        period = tick_period > 0 && static_cast<uint64_t>(tick_period) <= LONGEST_PERIOD_NS
                     ? tick_period
                     : static_cast<int64_t>(LONGEST_PERIOD_NS);
    }
    set_timer(static_cast<uint64_t>(delay), static_cast<uint64_t>(period));
}

// Re-arms the cycle timer from the stored calibration.
void align(int32_t align_ratio, uint64_t cycle_ns) {
    // __tick is read before the stamp: the cycle thread stamps __CURRENT_TIME
    // and then advances __tick, so a cycle that begins between the two reads
    // pairs the old tick with the new stamp (the elapsed time is then right
    // for the new cycle, and its next sync event re-arms once more) rather
    // than the new tick with the old stamp (a cycle's only re-arm computed
    // from the previous cycle's start).
    uint32_t tick = current_tick();
    if (Nticks <= 0) {
        // At most one re-arm per scan cycle. __tick changes with every cycle,
        // so "not the tick of the latest re-arm" is a new cycle. (An ordered
        // comparison would also hold off every re-arm for a whole wrap of
        // __tick once it wraps to 0, or to 0 at greatest_tick_count__.)
        if (tick == last_tick) return;
        last_tick = tick;
    }

    TimeSpec cycle_start = current_time_stamp();
    TimeSpec now;
    PLC_GetTime(&now);
    int64_t CycleElapsed = elapsed_ns(cycle_start, now);
    // A negative elapsed time means the clock was set back since the cycle
    // began; how far the cycle really got is unknown. Taken as 0 (the cycle
    // has just begun): with a large set-back the raw value would push the
    // first expiry, and so every cycle, out by about the set-back while the
    // short-sync period went negative.
    if (CycleElapsed < 0) CycleElapsed = 0;

    const int64_t cycle = static_cast<int64_t>(cycle_ns);
    const int64_t ratio = align_ratio;  // widened with its sign
    if (Nticks > 0) {
        int64_t TickPeriod = wrap_add(cycle, FreqCorr / Nticks);  // signed
        int64_t PhaseCorr =
            static_cast<int64_t>(static_cast<uint64_t>(wrap_mul(ratio, TickPeriod)) / 100u);  // unsigned
        int64_t NextTickOffset =
            wrap_add(wrap_add(wrap_sub(CycleElapsed, PhaseCorr), FreqCorr) / Nticks, cycle);  // signed
        int64_t period = Nticks == 1 ? TickPeriod : NextTickOffset;
        rearm(wrap_sub(NextTickOffset, CycleElapsed), period, TickPeriod);
    } else {
        int64_t TickPeriod = wrap_add(cycle, FreqCorr);
        // Signed division by -100: minus the truncated ratio percent of Tsync.
        int64_t NextTickOffset = wrap_add(wrap_add(TickPeriod, CycleElapsed), wrap_mul(ratio, Tsync) / -100);
        rearm(wrap_sub(NextTickOffset, CycleElapsed), NextTickOffset, TickPeriod);
    }
}

}  // namespace

AlignState align_state() {
    return AlignState{calibration_count, cal_begin, Tsync, Nticks, FreqCorr, last_tick};
}

void align_set_state(const AlignState &state) {
    calibration_count = state.calibration_count;
    cal_begin = state.cal_begin;
    Tsync = state.Tsync;
    Nticks = state.Nticks;
    FreqCorr = state.FreqCorr;
    last_tick = state.last_tick;
}

namespace {

void align_tick_alone(int32_t align_ratio) {
    if (align_ratio < 0) {
        // A calibration event. The first one (also the first after CAL_DONE:
        // a new calibration) notes the time; each further one counts a period.
        if (calibration_count < 0) {
            PLC_GetTime(&cal_begin);
            calibration_count = 0;
        } else if (calibration_count < INT32_MAX) {
            // Saturates rather than overflowing into the negative states
            // after 2^31 events (some 200 days of an 8 ms source).
            ++calibration_count;
        }
        return;  // the timer is not touched
    }
    if (calibration_count < 0 && calibration_count != CAL_DONE) return;  // never calibrated
    uint64_t cycle_ns = cycle_period_ns();
    if (calibration_count >= 0 && !calibrate(cycle_ns)) return;
    align(align_ratio, cycle_ns);
}

}  // namespace

extern "C" {

TALVANE_EXPORT void align_tick(int32_t align_ratio) {
    if (__atomic_exchange_n(&in_use, true, __ATOMIC_ACQUIRE)) return;  // another call is in progress
    align_tick_alone(align_ratio);
    __atomic_store_n(&in_use, false, __ATOMIC_RELEASE);
}

}  // extern "C"
