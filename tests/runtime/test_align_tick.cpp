// Tick alignment: what align_tick hands to the cycle timer for a given
// sequence of sync events, scan cycles and clock readings.
//
// The deterministic cases drive everything by hand: a controlled wall clock,
// scan cycles run directly (each stamps __CURRENT_TIME and advances __tick),
// and a recording stand-in for the timer's re-arm. A few cases run the real
// runtime: align_tick before and after it runs, and one cycle that follows a
// real 8 ms sync source.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "runtime/align_tick.h"
#include "runtime/cycle_time.h"
#include "support/controlled_clock.h"
#include "talvane/talvane.h"

namespace {

// Times in the scripts are milliseconds from this origin of the controlled
// clock (an arbitrary instant, like the times of a sync source's log).
constexpr int64_t ORIGIN_MS = 1000000;

struct TimerCall {
    int64_t next;    // the delay, as PLC_SetTimer takes it (signed)
    uint64_t period;
    bool operator==(const TimerCall &o) const { return next == o.next && period == o.period; }
};

std::ostream &operator<<(std::ostream &os, const TimerCall &c) {
    return os << "PLC_SetTimer(" << c.next << ", " << c.period << ")";
}

std::vector<TimerCall> &recorded() {
    static std::vector<TimerCall> calls;
    return calls;
}

void record_timer(uint64_t next, uint64_t period) {
    recorded().push_back(TimerCall{static_cast<int64_t>(next), period});
}

// Every case starts from the state of a freshly loaded library, also when the
// whole program runs in one process.
void reset_runtime_state() {
    align_set_state(ALIGN_INITIAL_STATE);
    __tick = 0;
    publish_current_time(TimeSpec{0, 0});
    greatest_tick_count__ = 0;
    common_ticktime__ = 20000000;
    recorded().clear();
}

class AlignTickTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_runtime_state();
        replace_seam("align_set_timer", record_timer);
    }
    void TearDown() override {
        talvane::seam_reset("align_set_timer");
        reset_runtime_state();
    }

    void at(int64_t ms) { clock_.set_ms(ORIGIN_MS + ms); }
    void cycle_at(int64_t ms) {
        at(ms);
        clock_.cycle();
    }
    // One sync event; returns the re-arms it caused.
    std::vector<TimerCall> sync_at(int64_t ms, int32_t ratio) {
        at(ms);
        size_t before = recorded().size();
        align_tick(ratio);
        return std::vector<TimerCall>(recorded().begin() + static_cast<std::ptrdiff_t>(before),
                                      recorded().end());
    }

    ControlledClock clock_{ORIGIN_MS};
};

// ---- Scripted sequences ---------------------------------------------------

enum class Action { Cycle, Sync };

struct Step {
    Action action;
    int64_t at_ms;
    int32_t ratio;     // Sync only
    bool rearms;       // Sync only: whether the call re-arms the timer
    TimerCall expect;  // ... and with what
};

Step cycle(int64_t at_ms) { return Step{Action::Cycle, at_ms, 0, false, {0, 0}}; }
// A sync event that leaves the timer alone.
Step sync(int64_t at_ms, int32_t ratio) { return Step{Action::Sync, at_ms, ratio, false, {0, 0}}; }
Step sync(int64_t at_ms, int32_t ratio, int64_t next, uint64_t period) {
    return Step{Action::Sync, at_ms, ratio, true, {next, period}};
}
// Calibration events: the timer is never touched.
Step cal(int64_t at_ms) { return sync(at_ms, -1); }

struct Script {
    const char *name;
    std::vector<Step> steps;
};

void PrintTo(const Script &script, std::ostream *os) { *os << script.name; }

class AlignScript : public AlignTickTest, public ::testing::WithParamInterface<Script> {};

TEST_P(AlignScript, RearmsTheTimerExactlyAsListed) {
    const Script &script = GetParam();
    for (size_t i = 0; i < script.steps.size(); ++i) {
        const Step &step = script.steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + " at " + std::to_string(step.at_ms) + " ms");
        if (step.action == Action::Cycle) {
            cycle_at(step.at_ms);
            continue;
        }
        std::vector<TimerCall> calls = sync_at(step.at_ms, step.ratio);
        if (step.rearms) {
            ASSERT_EQ(calls, std::vector<TimerCall>{step.expect});
        } else {
            ASSERT_TRUE(calls.empty()) << "unexpected " << calls.front();
        }
    }
}

constexpr int32_t MAX_RATIO = INT32_MAX;

const Script SCRIPTS[] = {
    // 8 ms sync, 20 ms cycle: the cycle runs every 24 ms (three sync
    // periods), and only the first sync event of each cycle re-arms.
    {"SyncOf8msShorterThanCycle",
     {cycle(-80), cycle(-60), cycle(-40), cycle(-20),  // __tick 1..4
      cal(0), cal(8), cal(16), cycle(20),              // __tick 5 at 20 ms
      sync(24, 50, 20000000, 24000000),                // calibrate over 3 periods, align
      sync(32, 50),                                    // same cycle: no re-arm
      cycle(44), sync(48, 50, 20000000, 24000000), sync(56, 50), sync(64, 50),
      cycle(68), sync(72, 50, 20000000, 24000000)}},
    // 50 ms sync: Nticks 2, the period is NextTickOffset.
    {"SyncOf50msRatio0", {cal(0), cycle(47), sync(50, 0, 23500000, 26500000)}},
    {"SyncOf50msRatio20", {cal(0), cycle(47), sync(50, 20, 21000000, 24000000)}},
    // 30 ms sync: Nticks 1, the period equals the sync period.
    {"SyncOf30msRatio0", {cal(0), cycle(27), sync(30, 0, 30000000, 30000000)}},
    // Nticks 3: the dividend -1 033 333 divided by 3 truncates toward zero.
    {"SyncOf61msRatio10", {cal(0), cycle(61), sync(61, 10, 19655556, 19655556)}},
    // A sync period dividing the cycle period: the next multiple above the
    // cycle period (30 ms), not the cycle period itself.
    {"SyncOf10msDividesCycle", {cal(0), cycle(10), sync(10, 0, 30000000, 30000000)}},
    // A multiple of the cycle period: Nticks 2, no frequency correction.
    {"SyncOf40msMultipleOfCycle", {cal(0), cycle(40), sync(40, 0, 20000000, 20000000)}},
    // Several calibration events, INT32_MIN among them, count one period each.
    {"CalibrationOverThreePeriods",
     {cal(0), sync(50, INT32_MIN), sync(100, -100), cycle(147), sync(150, 0, 23500000, 26500000)}},
    // Closing before the first cycle (__tick = last_tick = 0): no re-arm, but
    // the measurement is stored and the first sync event of a cycle uses it.
    {"CloseBeforeFirstCycleStoresCalibration",
     {cal(0), cal(8), cal(16), sync(24, 50), sync(28, 50), cycle(30),
      sync(32, 50, 20000000, 22000000), sync(40, 50)}},
    // With Nticks > 0 every aligning call re-arms, with the first
    // measurement (50 ms), not one taken again from cal_begin.
    {"LaterAligningCallsKeepTheMeasurement",
     {cal(0), cycle(47), sync(50, 0, 23500000, 26500000), cycle(73),
      sync(100, 0, 11500000, 38500000), sync(101, 0, 11000000, 39000000)}},
    // A calibration event after CAL_DONE starts over from its own time.
    {"NewCalibrationAfterDone",
     {cal(0), cycle(47), sync(50, 0, 23500000, 26500000), cal(200), cal(208), cycle(220),
      sync(224, 50, 18000000, 22000000)}},
    // Aligning calls before any calibration do nothing.
    {"AligningBeforeAnyCalibration",
     {cycle(10), sync(20, 0), sync(30, 50), sync(35, MAX_RATIO), cal(40), cycle(50),
      sync(70, 0, 30000000, 30000000)}},

    // -- Input the formulas do not cover -----------------------------------
    // Tsync = 0 (closing call in the first event's millisecond): no division
    // by zero; the calibration fails, aligning calls do nothing until a new
    // one, which then works.
    {"SameMillisecondCalibrationFails",
     {cal(0), cycle(0), sync(0, 0), sync(10, 0), cal(20), cycle(50), sync(50, 0, 30000000, 30000000)}},
    // ... and the earlier measurement is not used in its place.
    {"FailedRecalibrationDropsOldMeasurement",
     {cal(0), cycle(47), sync(50, 0, 23500000, 26500000), cal(100), sync(100, 0), cycle(110), sync(120, 0)}},
    // Clock set back during the calibration: a negative Tsync is refused too.
    {"ClockSetBackDuringCalibration", {cal(100), cycle(40), sync(50, 0), sync(60, 0)}},
    // Clock set back since the cycle began: the elapsed time counts as 0.
    // (Taken raw, one hour back would delay the first expiry by half an hour.)
    {"ClockSetBackSinceCycleStartSmall", {cal(0), cycle(60), sync(50, 0, 25000000, 25000000)}},
    {"ClockSetBackSinceCycleStartOneHour", {cal(0), cycle(3600000), sync(50, 0, 25000000, 25000000)}},
    {"ClockSetBackShortSync",
     {cal(0), cal(8), cal(16), cycle(100), sync(24, 50, 20000000, 20000000)}},
    // Ratios above 100: results in range stand; a first expiry already past
    // is passed as it is (the timer fires at once); a period the timer would
    // reject becomes TickPeriod.
    {"Ratio150ShortSync", {cal(0), cal(8), cal(16), cycle(20), sync(24, 150, 12000000, 16000000)}},
    // The second aligning call computes a period of 0 (the sync event comes
    // 8 ms into the cycle): it is replaced by the corrected cycle period too.
    {"Ratio400ShortSync",
     {cal(0), cal(8), cal(16), cycle(20), sync(24, 400, -8000000, 24000000), cycle(24),
      sync(32, 400, -8000000, 24000000)}},
    {"Ratio1000SyncOf50ms", {cal(0), cycle(47), sync(50, 1000, -101500000, 25000000)}},
    {"Ratio1000SyncOf30ms", {cal(0), cycle(27), sync(30, 1000, -270000000, 30000000)}},
    {"RatioInt32MaxShortSync",
     {cal(0), cal(8), cal(16), cycle(20), sync(24, MAX_RATIO, -171798667760000, 24000000)}},
    {"RatioInt32MaxSyncOf50ms", {cal(0), cycle(47), sync(50, MAX_RATIO, -268435432375000, 25000000)}},
    {"RatioInt32MaxSyncOf30ms", {cal(0), cycle(27), sync(30, MAX_RATIO, -644245064100000, 30000000)}},
    // A 400-day sync period still fits Nticks; 600 days would not, and is
    // refused instead of truncating Nticks into the short-sync regime.
    {"SyncOf400DaysFitsNticks",
     {cal(0), cycle(34560000000), sync(34560000000, 0, 20000000, 20000000)}},
    {"SyncOf600DaysRefused", {cal(0), cycle(51840000000), sync(51840000000, 0), sync(51840000008, 0)}},
};

INSTANTIATE_TEST_SUITE_P(Sequences, AlignScript, ::testing::ValuesIn(SCRIPTS),
                         [](const ::testing::TestParamInfo<Script> &param_info) { return param_info.param.name; });

// ---- Single cases ---------------------------------------------------------

TEST_F(AlignTickTest, ClosingCallStoresTheMeasurementEvenWithoutRearm) {
    sync_at(0, -1);
    sync_at(8, -1);
    sync_at(16, -1);
    EXPECT_TRUE(sync_at(24, 50).empty());  // __tick 0 = last_tick 0
    AlignState state = align_state();
    EXPECT_EQ(state.calibration_count, CAL_DONE);
    EXPECT_EQ(state.Tsync, 8000000);
    EXPECT_EQ(state.Nticks, 0);
    EXPECT_EQ(state.FreqCorr, 4000000);
    EXPECT_EQ(state.last_tick, 0u);
}

// Before the first cycle of a run __CURRENT_TIME is 0, so the elapsed time
// is the whole time since 1970. The Nticks 2 period would then be about 27
// years, beyond what the timer takes: it becomes TickPeriod, and the first
// expiry, long past, comes at once.
TEST_F(AlignTickTest, AligningBeforeTheFirstCycleKeepsThePeriodValid) {
    constexpr int64_t now_ms = 1700000000050;  // since 1970
    clock_.set_ms(now_ms - 50);
    align_tick(-1);
    clock_.set_ms(now_ms);
    align_tick(0);
    ASSERT_EQ(recorded(), (std::vector<TimerCall>{{-850000000000000000, 25000000}}));
}

// Once __tick wraps (at 2^32, or to 0 at greatest_tick_count__), the first
// sync event of each new cycle still re-arms the timer.
struct TickWrapCase {
    uint32_t tick_before;
    uint32_t greatest_tick_count;
};

void PrintTo(const TickWrapCase &c, std::ostream *os) {
    *os << "tick " << c.tick_before << ", greatest_tick_count__ " << c.greatest_tick_count;
}

class AlignTickWrap : public AlignTickTest, public ::testing::WithParamInterface<TickWrapCase> {};

TEST_P(AlignTickWrap, FirstSyncEventAfterTheWrapRearms) {
    __tick = GetParam().tick_before;
    greatest_tick_count__ = GetParam().greatest_tick_count;
    sync_at(0, -1);
    sync_at(8, -1);
    sync_at(16, -1);
    cycle_at(20);
    ASSERT_NE(current_tick(), 0u);
    EXPECT_EQ(sync_at(24, 50), (std::vector<TimerCall>{{20000000, 24000000}}));
    cycle_at(44);
    ASSERT_EQ(current_tick(), 0u);  // wrapped
    EXPECT_EQ(sync_at(48, 50), (std::vector<TimerCall>{{20000000, 24000000}}));
    EXPECT_TRUE(sync_at(56, 50).empty());
}

INSTANTIATE_TEST_SUITE_P(Wraps, AlignTickWrap,
                         ::testing::Values(TickWrapCase{0xFFFFFFFEu, 0}, TickWrapCase{1, 3}));

// 2^31 calibration events (some 200 days of an 8 ms source) saturate the
// count instead of overflowing into the negative states; the closing call
// still divides by 2^31 periods, formed in 64 bits.
TEST_F(AlignTickTest, CalibrationCountSaturates) {
    AlignState state = ALIGN_INITIAL_STATE;
    state.calibration_count = INT32_MAX - 1;
    state.cal_begin = TimeSpec{static_cast<int32_t>(ORIGIN_MS / 1000), 0};
    align_set_state(state);
    for (int i = 0; i < 3; ++i) sync_at(i, -1);
    EXPECT_EQ(align_state().calibration_count, INT32_MAX);
    sync_at(429497, 0);  // 429 497 000 000 ns over 2^31 periods
    state = align_state();
    EXPECT_EQ(state.calibration_count, CAL_DONE);
    EXPECT_EQ(state.Tsync, 200);
    EXPECT_EQ(state.Nticks, 0);
    EXPECT_EQ(state.FreqCorr, 200);
}

// With no cycle period compiled in, __init runs the cycle at 1 ms; aligning
// calls made before __init (or after a host wrote 0) use the same 1 ms
// instead of dividing by zero.
TEST_F(AlignTickTest, ZeroCyclePeriodCountsAsOneMillisecond) {
    common_ticktime__ = 0;
    sync_at(0, -1);
    cycle_at(8);
    EXPECT_EQ(sync_at(8, 0), (std::vector<TimerCall>{{1000000, 1000000}}));  // Nticks 8
    EXPECT_EQ(align_state().Nticks, 8);
}

// ---- With the runtime -------------------------------------------------------

// Without a running runtime there is no timer: the re-arm fails with the
// timer's own message, and nothing else happens.
class AlignTickUnstarted : public AlignTickTest {
protected:
    void SetUp() override {
        AlignTickTest::SetUp();
        talvane::seam_reset("align_set_timer");  // the real PLC_SetTimer
    }
    std::string align_once() {
        sync_at(0, -1);
        testing::internal::CaptureStdout();
        sync_at(50, 0);  // Nticks 2: always re-arms
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(AlignTickUnstarted, BeforeStartThereIsNoTimerToRearm) {
    EXPECT_NE(align_once().find("SetWaitableTimer failed"), std::string::npos);
    EXPECT_EQ(align_state().calibration_count, CAL_DONE);
}

TEST_F(AlignTickUnstarted, AfterStopThereIsNoTimerToRearm) {
    ASSERT_EQ(startPLC(0, nullptr), 0);
    stopPLC();
    EXPECT_NE(align_once().find("SetWaitableTimer failed"), std::string::npos);
}

// The calibration state belongs to the library, not to a run: events before
// startPLC count, and a calibration survives a stop and a new start.
TEST_F(AlignTickTest, CalibrationCarriesOverStartAndStop) {
    sync_at(0, -1);
    ASSERT_EQ(startPLC(0, nullptr), 0);
    EXPECT_EQ(sync_at(50, 0).size(), 1u);
    stopPLC();
    ASSERT_EQ(startPLC(0, nullptr), 0);
    EXPECT_EQ(sync_at(150, 0).size(), 1u);
    stopPLC();
    AlignState state = align_state();
    EXPECT_EQ(state.calibration_count, CAL_DONE);
    EXPECT_EQ(state.Tsync, 50000000);
}

// ---- Calls that overlap ------------------------------------------------------

// The contract is one sync source calling from one thread, but a host that
// breaks it must not end the process: a call that comes while another is in
// progress is ignored, and the call in progress finishes on the state it
// began with. The overlap is staged on one thread, deterministically: the
// clock reading inside the first call makes the second call.
struct OverlapCase {
    const char *name;
    int32_t outer_ratio;    // the call in progress (after one calibration event)
    int32_t nested_ratio;   // the call that comes in the middle of it
};

std::atomic<int> overlap_readings{0};
std::atomic<int32_t> overlap_nested_ratio{0};

// Reading 0: the calibration event at ORIGIN_MS. Reading 1: inside the
// closing call, 24 ms later, which is when the nested call comes; the
// nested call reads the origin again, as a source whose events bunch up
// would (a measurement of 0 fails the calibration and resets it).
void overlapping_clock(int32_t *seconds, uint16_t *milliseconds) {
    int reading = overlap_readings.fetch_add(1);
    int64_t ms = reading == 1 ? ORIGIN_MS + 24 : ORIGIN_MS;
    *seconds = static_cast<int32_t>(ms / 1000);
    *milliseconds = static_cast<uint16_t>(ms % 1000);
    if (reading == 1) align_tick(overlap_nested_ratio.load());
}

class AlignTickOverlap : public AlignTickTest, public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(AlignTickOverlap, CallDuringACallIsIgnored) {
    overlap_readings.store(0);
    overlap_nested_ratio.store(GetParam().nested_ratio);
    {
        ScopedSeam<void (*)(int32_t *, uint16_t *)> clock("wall_clock", overlapping_clock);
        align_tick(-1);
        align_tick(GetParam().outer_ratio);
    }
    // The closing call measured 24 ms over one period, alone.
    AlignState state = align_state();
    EXPECT_EQ(state.calibration_count, CAL_DONE);
    EXPECT_EQ(state.Tsync, 24000000);
    EXPECT_EQ(state.Nticks, 1);
    EXPECT_EQ(recorded().size(), 1u);  // the closing call's own re-arm
}

INSTANTIATE_TEST_SUITE_P(Cases, AlignTickOverlap,
                         ::testing::Values(OverlapCase{"ClosingCallMeetsAFailingClosingCall", 0, 0},
                                           OverlapCase{"ClosingCallMeetsACalibrationEvent", 50, -1}),
                         [](const ::testing::TestParamInfo<OverlapCase> &param_info) { return param_info.param.name; });

// Several threads calling at once, each a sync source of its own: nothing
// ends the process, and the state stays one of its own.
TEST_F(AlignTickTest, ThreadsCallingAtOnceLeaveAValidState) {
    std::vector<std::thread> sources;
    for (int t = 0; t < 4; ++t) {
        sources.emplace_back([t] {
            for (int i = 0; i < 5000; ++i) align_tick(i % 7 == 0 ? -1 : (i * (t + 1)) % 101);
        });
    }
    for (int i = 0; i < 200; ++i) {
        clock_.advance_ms(3);
        clock_.cycle();
    }
    for (std::thread &source : sources) source.join();
    AlignState state = align_state();
    EXPECT_GE(state.calibration_count, CAL_DONE);
}

// The host thread reads __CURRENT_TIME while the cycle thread stamps it: it
// must get both fields of one stamp.
TEST(CurrentTimeStamp, ReaderOnAnotherThreadSeesWholeStamps) {
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int32_t i = 1; i <= 200000; ++i) publish_current_time(TimeSpec{i, (i % 1000) * 1000000});
        done.store(true);
    });
    int64_t torn = 0;
    int64_t seen = 0;
    while (!done.load()) {
        TimeSpec stamp = current_time_stamp();
        if (stamp.tv_nsec != (stamp.tv_sec % 1000) * 1000000) ++torn;
        ++seen;
    }
    writer.join();
    publish_current_time(TimeSpec{0, 0});
    EXPECT_EQ(torn, 0) << "of " << seen << " readings";
}

// The real runtime and a real 8 ms sync source: after calibrating over 26
// periods, the cycle runs once per 24 ms (three sync periods) instead of
// every 20 ms. Wide bounds: this shows the lock, it does not time it.
TEST(AlignTickRealTimer, CycleFollowsAn8msSyncSourceEvery24ms) {
    using Clock = std::chrono::steady_clock;
    constexpr int calibration_events = 26;  // k = 0..25; the call at k = 26 closes over 26 periods
    constexpr int window_begin = 60;        // events: settled well after the close
    constexpr int window_end = 360;         // 300 sync periods: 2.4 s, 100 cycles at 24 ms
    reset_runtime_state();
    ASSERT_EQ(startPLC(0, nullptr), 0);
    uint32_t tick_begin = 0;
    uint32_t tick_end = 0;
    Clock::time_point time_begin;
    Clock::time_point time_end;
    std::thread source([&] {
        Clock::time_point start = Clock::now();
        for (int k = 0; k <= window_end; ++k) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(8 * k));
            align_tick(k < calibration_events ? -1 : 50);
            if (k == window_begin) {
                tick_begin = current_tick();
                time_begin = Clock::now();
            } else if (k == window_end) {
                tick_end = current_tick();
                time_end = Clock::now();
            }
        }
    });
    source.join();
    stopPLC();

    AlignState state = align_state();
    EXPECT_EQ(state.Nticks, 0);
    EXPECT_NEAR(static_cast<double>(state.Tsync), 8e6, 1e6);
    uint32_t cycles = tick_end - tick_begin;
    ASSERT_GT(cycles, 0u);
    double ms_per_cycle = std::chrono::duration<double, std::milli>(time_end - time_begin).count() / cycles;
    RecordProperty("cycles", static_cast<int>(cycles));
    RecordProperty("ms_per_cycle", std::to_string(ms_per_cycle));
    EXPECT_GT(ms_per_cycle, 21.5) << cycles << " cycles";  // not the free-running 20 ms
    EXPECT_LT(ms_per_cycle, 30.0) << cycles << " cycles";
}

}  // namespace
