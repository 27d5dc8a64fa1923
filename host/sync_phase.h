// The phase that the cycle reached against the sync source: where in the
// cycle the sync events fall. Aligning puts every sync event at
// --sync-ratio percent of the corrected cycle period after the start of the
// cycle it falls in (the runtime's CycleElapsed at the event equals its
// PhaseCorr), so the figure measured is, per traced cycle, the time from
// the cycle's start (__CURRENT_TIME) to the sync events that follow it,
// modulo that period, against the ratio asked for.
//
// The corrected period U: with a sync period P of at least one compiled
// cycle C, P divided among its N = P / C whole cycles (P / N); with P
// shorter than C, P itself (several events fall into one cycle; the
// cycle is a multiple of P, so each sees the same phase modulo P). The
// sync source's events lie on one grid of period P, so any event gives the
// phase modulo U.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "talvane/types.h"

namespace host {

struct SyncPhaseFigures {
    uint64_t cycles = 0;      // cycles measured
    int64_t unit_ns = 0;      // U
    int64_t wanted_ns = 0;    // ratio % of U
    int32_t ratio = 0;
    double mean_error_ns = 0; // signed, measured minus wanted
    int64_t worst_error_ns = 0;  // the largest distance from the wanted phase
    uint64_t close = 0;          // cycles within kPhaseClose of the wanted phase
    int64_t last_phase_ns = -1;  // the latest cycle's phase (-1: none yet)
};

// Twice the resolution of the cycle's clock (whole milliseconds): a phase
// this near the wanted one is as good as the clock can tell.
constexpr int64_t kPhaseCloseNs = 2000000;

// U for a sync period and a compiled cycle period, both in ns.
int64_t sync_phase_unit(int64_t sync_period_ns, int64_t cycle_ns);
// The phase of an event within the cycle that began at `cycle_start`:
// (event - cycle_start) modulo U, in [0, U).
int64_t sync_phase_of(int64_t cycle_start_ns, int64_t event_ns, int64_t unit_ns);
// phase - wanted, taken the short way round the period: in [-U/2, U/2).
int64_t sync_phase_error(int64_t phase_ns, int64_t wanted_ns, int64_t unit_ns);

// The running measurement. Events come from the sync source's thread,
// cycles from the debugger thread, figures from the main thread.
struct SyncPhase {
    TalvaneLock lock;
    int64_t unit_ns = 0;
    int64_t period_ns = 0;
    int64_t settle_ns = 0;          // how long after the first aligning event cycles are left to settle
    bool has_event = false;
    int64_t event_ns = 0;           // the latest event
    bool aligned = false;
    bool closed = false;
    int64_t measure_from_ns = 0;    // cycles that start before this are not measured
    double error_sum_ns = 0;
    SyncPhaseFigures figures;
};

void sync_phase_init(SyncPhase *phase, int64_t sync_period_ns, int64_t cycle_ns, int32_t ratio);
// A sync event at `at_ns` (on the clock of __CURRENT_TIME); `aligning`:
// its align_tick call ended or follows the calibration.
void sync_phase_event(SyncPhase *phase, int64_t at_ns, bool aligning);
// A traced cycle that began at `start_ns`.
void sync_phase_cycle(SyncPhase *phase, int64_t start_ns);
// Measures no more cycles: the stop runs its last cycle at once, out of
// the timer's phase.
void sync_phase_close(SyncPhase *phase);
SyncPhaseFigures sync_phase_figures(SyncPhase *phase);

// A run's measurement and the cycle's own clock (PLC_GetTime, as
// align_tick reads it), as the context of its two sinks.
struct SyncPhaseProbe {
    SyncPhase phase;
    void (*get_time)(TimeSpec *out) = nullptr;
};
// A SyncEventSink (sync_source.h): the event's time on the cycle's clock.
void sync_probe_event(void *probe, uint64_t event, int32_t align_ratio);
// A CycleTimeSink (receiver.h): a traced cycle's start.
void sync_probe_cycle(void *probe, uint32_t tick, const TimeSpec &cycle_start);

}  // namespace host
