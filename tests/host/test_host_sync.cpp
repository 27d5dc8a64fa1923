// The sync source: calibration events first, then aligning calls with the
// wanted phase; nothing after the stop.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "host/sync_phase.h"
#include "host/sync_source.h"
#include "platform/host_services.h"
#include "platform/platform.h"

using namespace host;

TEST(SyncSource, RatioOfEachEvent) {
    // Event numbers count from 0, so with 3 calibration events the numbers 0 to 2 give -1 and
    // number 3 is the first to give the phase.
    EXPECT_EQ(sync_ratio_for_event(0, 3, 40), -1);
    EXPECT_EQ(sync_ratio_for_event(2, 3, 40), -1);
    EXPECT_EQ(sync_ratio_for_event(3, 3, 40), 40);
    EXPECT_EQ(sync_ratio_for_event(1000, 3, 0), 0);
}

namespace {
constexpr int kMaxCalls = 1000;
std::atomic<int> calls{0};
int32_t ratios[kMaxCalls];
void record_align(int32_t ratio) {
    int n = calls.load();
    // The ratio is written before the count is raised, so a reader that loads n from calls finds
    // the first n ratios in place.
    if (n < kMaxCalls) ratios[n] = ratio;
    calls.store(n + 1);
}
}  // namespace

TEST(SyncSource, CalibratesThenAligns) {
    std::string error;
    SyncSource sync;
    ASSERT_TRUE(sync_start(&sync, record_align, 2, 40, 3, &error)) << error;
    for (int waited = 0; calls.load() < 6 && waited < 30000; waited += 5) plat_sleep_ms(5);
    sync_stop(&sync);
    int n = calls.load();
    ASSERT_GE(n, 6);
    ASSERT_LE(n, kMaxCalls);
    for (int i = 0; i < n; ++i) EXPECT_EQ(ratios[i], i < 3 ? -1 : 40) << i;
    EXPECT_EQ(sync_events(sync), static_cast<uint64_t>(n));
    plat_sleep_ms(20);
    EXPECT_EQ(calls.load(), n) << "no call after the stop";
}

// The phase figures: where the sync events fall in the cycle, against the
// ratio asked for.
TEST(SyncPhase, TheCorrectedPeriod) {
    struct Case {
        int64_t sync_ms, cycle_ms, unit_us;
    };
    const Case cases[] = {
        {30, 20, 30000},  // one cycle per sync period: the period itself
        {50, 20, 25000},  // two cycles share it
        {61, 20, 20333},  // three (truncated to whole ns: 20 333 333)
        {40, 20, 20000},  // an exact multiple
        {8, 20, 8000},    // shorter than the cycle: the sync period
        {20, 20, 20000},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sync_phase_unit(c.sync_ms * 1000000, c.cycle_ms * 1000000) / 1000, c.unit_us) << c.sync_ms;
    }
}

TEST(SyncPhase, PhaseAndErrorGoTheShortWayRound) {
    const int64_t ms = 1000000, unit = 30 * ms;
    struct Case {
        int64_t cycle_start, event, wanted, phase, error;
    };
    const Case cases[] = {
        {0, 15 * ms, 15 * ms, 15 * ms, 0},
        {100 * ms, 115 * ms, 15 * ms, 15 * ms, 0},      // any event of the grid
        {100 * ms, 85 * ms, 15 * ms, 15 * ms, 0},       // one before the cycle too
        {0, 16 * ms, 15 * ms, 16 * ms, ms},
        {0, 14 * ms, 15 * ms, 14 * ms, -ms},
        {0, 29 * ms, 0, 29 * ms, -ms},                  // just before the wanted 0
        {0, 31 * ms, 0, ms, ms},                        // just after it
        {0, 15 * ms, 0, 15 * ms, -15 * ms},             // half a period either way
    };
    for (const Case &c : cases) {
        int64_t phase = sync_phase_of(c.cycle_start, c.event, unit);
        EXPECT_EQ(phase, c.phase) << c.event;
        EXPECT_EQ(sync_phase_error(phase, c.wanted, unit), c.error) << c.event;
    }
}

TEST(SyncPhase, CyclesCountOnceAlignedAndSettled) {
    const int64_t ms = 1000000;
    SyncPhase phase;
    sync_phase_init(&phase, 30 * ms, 20 * ms, 50);
    EXPECT_EQ(sync_phase_figures(&phase).wanted_ns, 15 * ms);
    // Calibration events, and cycles meanwhile: not measured.
    sync_phase_event(&phase, 0, false);
    sync_phase_cycle(&phase, 5 * ms);
    sync_phase_event(&phase, 30 * ms, true);  // the first aligning event
    sync_phase_cycle(&phase, 40 * ms);        // still settling (two sync periods)
    EXPECT_EQ(sync_phase_figures(&phase).cycles, 0u);
    // Settled from 90 ms on: cycles 15 ms before each event, give or take
    // (events on the grid at 120, 150, 180 ms).
    const int64_t starts[] = {105 * ms, 136 * ms, 164 * ms};
    const int64_t events[] = {120 * ms, 150 * ms, 180 * ms};
    for (int k = 0; k < 3; ++k) {
        sync_phase_cycle(&phase, starts[k]);
        sync_phase_event(&phase, events[k], true);
    }
    SyncPhaseFigures f = sync_phase_figures(&phase);
    EXPECT_EQ(f.cycles, 3u);
    // Errors 0, -1 ms (the event 14 ms after 136), +1 ms (16 ms after 164).
    EXPECT_DOUBLE_EQ(f.mean_error_ns, 0.0);
    EXPECT_EQ(f.worst_error_ns, ms);
    EXPECT_EQ(f.close, 3u);
    EXPECT_EQ(f.last_phase_ns, 16 * ms);
    // The stop's own cycle comes at once, in no particular phase.
    sync_phase_close(&phase);
    sync_phase_cycle(&phase, 170 * ms);
    EXPECT_EQ(sync_phase_figures(&phase).cycles, 3u);
}
