// Measuring the sync phase.
#include "host/sync_phase.h"

namespace host {

// With P = 20 ms and C = 6 ms, n is 3 and U is 6666666 ns, rounded down. With P = 5 ms and C = 20
// ms, n is 0 and U is P. A result of 0 means no sync period, and sync_phase_cycle then measures
// nothing.
int64_t sync_phase_unit(int64_t sync_period_ns, int64_t cycle_ns) {
    if (sync_period_ns <= 0) return 0;
    int64_t n = cycle_ns > 0 ? sync_period_ns / cycle_ns : 0;
    return n >= 1 ? sync_period_ns / n : sync_period_ns;
}

int64_t sync_phase_of(int64_t cycle_start_ns, int64_t event_ns, int64_t unit_ns) {
    // The remainder takes the sign of the dividend, so an event before the cycle's start gives a
    // negative value that has to be folded up: -3 with U = 10 becomes 7. unit_ns must not be 0.
    int64_t phase = (event_ns - cycle_start_ns) % unit_ns;
    return phase < 0 ? phase + unit_ns : phase;
}

int64_t sync_phase_error(int64_t phase_ns, int64_t wanted_ns, int64_t unit_ns) {
    int64_t error = (phase_ns - wanted_ns) % unit_ns;
    if (error < 0) error += unit_ns;
    // With U = 10, an error of 4 stays 4 and 5 becomes -5. Writing the limit as U - U / 2 also
    // suits odd periods: with U = 7, 3 stays 3 and 4 becomes -3.
    return error >= unit_ns - unit_ns / 2 ? error - unit_ns : error;
}

void sync_phase_init(SyncPhase *phase, int64_t sync_period_ns, int64_t cycle_ns, int32_t ratio) {
    plat_lock_init(&phase->lock);
    phase->period_ns = sync_period_ns;
    phase->unit_ns = sync_phase_unit(sync_period_ns, cycle_ns);
    // The first aligning call re-arms the timer while a cycle runs; the
    // cycles of the next two periods (of the longer of the two) are left to
    // settle before any is measured.
    phase->settle_ns = 2 * (sync_period_ns > cycle_ns ? sync_period_ns : cycle_ns);
    phase->figures = SyncPhaseFigures();
    phase->figures.unit_ns = phase->unit_ns;
    phase->figures.ratio = ratio;
    // Multiplying before dividing keeps the precision: 25 percent of 6666666 ns gives 1666666.
    phase->figures.wanted_ns = static_cast<int64_t>(ratio) * phase->unit_ns / 100;
    // Clearing these flags also retires the old event_ns and measure_from_ns, which are read only
    // once has_event and aligned are set.
    phase->has_event = phase->aligned = phase->closed = false;
    phase->error_sum_ns = 0;
}

void sync_phase_event(SyncPhase *phase, int64_t at_ns, bool aligning) {
    plat_lock_enter(&phase->lock);
    phase->has_event = true;
    phase->event_ns = at_ns;
    // Only the first aligning event sets the start of measuring; later ones must not push it
    // further away.
    if (aligning && !phase->aligned) {
        phase->aligned = true;
        phase->measure_from_ns = at_ns + phase->settle_ns;
    }
    plat_lock_leave(&phase->lock);
}

void sync_phase_cycle(SyncPhase *phase, int64_t start_ns) {
    plat_lock_enter(&phase->lock);
    // The test of unit_ns also keeps the modulo in the phase functions from dividing by zero.
    if (phase->unit_ns > 0 && phase->aligned && !phase->closed && phase->has_event && start_ns >= phase->measure_from_ns) {
        SyncPhaseFigures &f = phase->figures;
        int64_t measured = sync_phase_of(start_ns, phase->event_ns, phase->unit_ns);
        int64_t error = sync_phase_error(measured, f.wanted_ns, phase->unit_ns);
        f.cycles += 1;
        f.last_phase_ns = measured;
        phase->error_sum_ns += static_cast<double>(error);
        f.mean_error_ns = phase->error_sum_ns / static_cast<double>(f.cycles);
        // The worst error goes by distance while the mean keeps signs: errors of +3 ms and -3 ms
        // give a mean of 0 but a worst of 3 ms.
        int64_t distance = error < 0 ? -error : error;
        if (distance > f.worst_error_ns) f.worst_error_ns = distance;
        if (distance <= kPhaseCloseNs) f.close += 1;
    }
    plat_lock_leave(&phase->lock);
}

void sync_phase_close(SyncPhase *phase) {
    plat_lock_enter(&phase->lock);
    phase->closed = true;
    plat_lock_leave(&phase->lock);
}

SyncPhaseFigures sync_phase_figures(SyncPhase *phase) {
    plat_lock_enter(&phase->lock);
    // Copied under the lock, so the count, mean and worst error all belong to the same set of
    // cycles.
    SyncPhaseFigures figures = phase->figures;
    plat_lock_leave(&phase->lock);
    return figures;
}

namespace {

// An instant of the cycle's clock in nanoseconds. Its 32-bit seconds are
// read as unsigned: they wrap on 2038-01-19 03:14:08 UTC, and read so the
// instants stay in order across the wrap (until 2106), which the phase's
// differences need; the clock never reads before 1970.
int64_t time_ns(const TimeSpec &t) {
    return static_cast<int64_t>(static_cast<uint32_t>(t.tv_sec)) * 1000000000 + t.tv_nsec;
}

}  // namespace

void sync_probe_event(void *probe, uint64_t event, int32_t align_ratio) {
    SyncPhaseProbe &p = *static_cast<SyncPhaseProbe *>(probe);
    (void)event;
    TimeSpec now = {0, 0};
    p.get_time(&now);
    sync_phase_event(&p.phase, time_ns(now), align_ratio >= 0);
}

void sync_probe_cycle(void *probe, uint32_t tick, const TimeSpec &cycle_start) {
    (void)tick;
    sync_phase_cycle(&static_cast<SyncPhaseProbe *>(probe)->phase, time_ns(cycle_start));
}

}  // namespace host
