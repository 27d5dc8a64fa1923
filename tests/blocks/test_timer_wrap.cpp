// The standard timers TON, TOF and TP where the 32-bit seconds of an instant
// wrap (2038-01-19 03:14:08 UTC) and with the longest durations, and the
// bell's blinkers running through the wrap; the comparison the timers make
// answers as the literal START + PT <= NOW wherever that sum does not wrap.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "application/bell/bell.h"
#include "application/iec_types.h"
#include "runtime/cycle_time.h"
#include "support/controlled_clock.h"
#include "talvane/standard_blocks.h"

namespace {

// 2038-01-19 03:14:08 UTC, the first second a signed 32-bit count cannot hold.
constexpr int64_t kWrapS = INT64_C(2147483648);
// 2027-01-03 00:00:00 UTC.
constexpr int64_t k2027S = INT64_C(1798934400);
constexpr int64_t kDayS = 86400;

// An instant on a 64-bit millisecond clock as the platform stores it in a
// cell: seconds truncated to 32 bits, as the clock readings are.
TimeSpec instant_ms(int64_t ms) {
    return {static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ms / 1000))),
            static_cast<int32_t>(ms % 1000) * 1000000};
}
TimeSpec duration_s(int64_t s, int32_t ns = 0) { return {static_cast<int32_t>(s), ns}; }
int64_t ms_of(TimeSpec t) { return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000; }

// The three timers behind one interface: what "elapsed" means for each.
enum class Kind { Ton, Tof, Tp };

struct AnyTimer {
    Kind kind;
    TON ton{};  // the three records have the same fields
    TOF tof{};
    TP tp{};

    explicit AnyTimer(Kind k) : kind(k) {
        TON_init__(&ton, 0);
        TOF_init__(&tof, 0);
        TP_init__(&tp, 0);
    }
    // One call at `now_ms` with IN and PT as given; returns Q.
    bool call(int64_t now_ms, bool in, TimeSpec pt) {
        publish_current_time(instant_ms(now_ms));
        switch (kind) {
            case Kind::Ton: return step(ton, in, pt, TON_body__);
            case Kind::Tof: return step(tof, in, pt, TOF_body__);
            case Kind::Tp: return step(tp, in, pt, TP_body__);
        }
        return false;
    }
    TimeSpec et() const { return kind == Kind::Ton ? ton.ET.value : kind == Kind::Tof ? tof.ET.value : tp.ET.value; }

    // The input level that starts timing, the one that keeps it going, and
    // Q while the timer runs and once it has elapsed.
    bool start_in() const { return kind != Kind::Tof; }
    bool q_running() const { return kind != Kind::Ton; }

private:
    template <typename T>
    static bool step(T &t, bool in, TimeSpec pt, void (*body)(T *)) {
        t.IN.value = in;
        t.PT.value = pt;
        body(&t);
        return t.Q.value != 0;
    }
};

const char *name(Kind k) { return k == Kind::Ton ? "TON" : k == Kind::Tof ? "TOF" : "TP"; }

// Starts a timer at `start_ms` (for TOF: IN TRUE one call earlier, falling
// at start_ms), then calls it at each of `probes` (ms after the start) and
// checks that it has elapsed exactly from `pt_ms` on, with ET = NOW - START
// until then and PT after.
void expect_elapses_at(Kind kind, int64_t start_ms, TimeSpec pt, const int64_t *probes, size_t count) {
    SCOPED_TRACE(std::string(name(kind)) + " started at " + std::to_string(start_ms) + " ms");
    AnyTimer t(kind);
    const int64_t pt_ms = ms_of(pt);
    if (kind == Kind::Tof) t.call(start_ms - 20, true, pt);
    t.call(start_ms, t.start_in(), pt);
    for (size_t i = 0; i < count; ++i) {
        const int64_t after = probes[i];
        const bool q = t.call(start_ms + after, t.start_in(), pt);
        const bool elapsed = after >= pt_ms;
        EXPECT_EQ(q, elapsed ? !t.q_running() : t.q_running()) << after << " ms after the start";
        EXPECT_EQ(ms_of(t.et()), elapsed ? pt_ms : after) << "ET " << after << " ms after the start";
    }
}

TEST(TimerWrap, TenSecondsStartedJustBeforeTheWrapLastTenSeconds) {
    // Started at 03:14:00: the seconds wrap 8 s in.
    const int64_t probes[] = {20, 40, 7980, 8000, 8020, 9980, 10000, 10020, 60000};
    for (Kind kind : {Kind::Ton, Kind::Tof, Kind::Tp})
        expect_elapses_at(kind, (kWrapS - 8) * 1000, duration_s(10), probes, std::size(probes));
}

TEST(TimerWrap, TenSecondsStartedAfterTheWrapLastTenSeconds) {
    const int64_t probes[] = {20, 9980, 10000};
    for (int64_t start_s : {kWrapS, kWrapS + 1, kWrapS + 100 * kDayS})
        for (Kind kind : {Kind::Ton, Kind::Tof, Kind::Tp})
            expect_elapses_at(kind, start_s * 1000 + 250, duration_s(10), probes, std::size(probes));
}

TEST(TimerWrap, FiveThousandDaysFromNowLastFiveThousandDays) {
    // START + PT passes 2^31 s: the sum wraps although the clock has not.
    const int64_t pt_ms = 5000 * kDayS * 1000;
    const int64_t probes[] = {20, 1000, 11 * kDayS * 1000 * 365, pt_ms - 20, pt_ms, pt_ms + 20};
    for (Kind kind : {Kind::Ton, Kind::Tof, Kind::Tp})
        expect_elapses_at(kind, k2027S * 1000, duration_s(5000 * kDayS), probes, std::size(probes));
}

TEST(TimerWrap, LongestTimeNeverElapsesWithinItsRange) {
    // T#24855d3h14m7s999ms: the longest PT the cell can hold.
    const TimeSpec longest = duration_s(INT32_MAX, 999000000);
    const int64_t probes[] = {20, 1000, 5000 * kDayS * 1000, static_cast<int64_t>(INT32_MAX) * 1000};
    for (Kind kind : {Kind::Ton, Kind::Tof, Kind::Tp})
        expect_elapses_at(kind, k2027S * 1000, longest, probes, std::size(probes));
}

// Where START + PT does not wrap, the timers answer exactly as the literal
// comparison START + PT <= NOW of normalised operands: a grid of starts,
// durations (sums of halves included, {0, 1e9}) and instants around the end.
TEST(TimerWrap, AnswersAsTheLiteralSumWhereItDoesNotWrap) {
    const TimeSpec starts[] = {{0, 0}, {1, 0}, {1000, 999000000}, {1798934400, 500000000}, {2147483000, 1000000}};
    const TimeSpec pts[] = {{0, 0},         {0, 1000000},  {0, 500000000}, {0, 999000000}, {0, 1000000000},
                            {1, 0},         {1, 500000000}, {10, 0},       {0, -1000000},  {-1, -500000000},
                            {600, 20000000}};
    const int64_t deltas_ms[] = {-1500, -1000, -1, 0, 1, 20, 499, 500, 501, 999, 1000, 1001, 1500, 10000, 600020};
    int compared = 0;
    for (const TimeSpec &start : starts) {
        for (const TimeSpec &pt : pts) {
            const int64_t start_ms = ms_of(start);
            const TimeSpec sum = time_add(start, pt);
            if (static_cast<int64_t>(start.tv_sec) + pt.tv_sec + 1 > INT32_MAX) continue;  // the sum wraps
            for (int64_t delta : deltas_ms) {
                if (start_ms + delta < 0) continue;  // no clock reads before 1970
                const TimeSpec now = instant_ms(start_ms + delta);
                TON t{};
                TON_init__(&t, 0);
                t.MODE.value = 1;  // timing since START
                t.LAST_IN.value = 1;
                t.START.value = start;
                t.IN.value = 1;
                t.PT.value = pt;
                publish_current_time(now);
                TON_body__(&t);
                EXPECT_EQ(t.Q.value != 0, time_le(sum, now))
                    << "START {" << start.tv_sec << ", " << start.tv_nsec << "} PT {" << pt.tv_sec << ", "
                    << pt.tv_nsec << "} NOW +" << delta << " ms";
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 700);
}

// The bell keeps its blinkers through the wrap: the slow blinker's pulse and
// the fast one's both straddle 03:14:08 (the cycles as in application/test_bell.cpp).
bool blink1_at(int k) { return k >= 50 && (k - 50) % 102 < 51; }
bool blink2_at(int k) { return k >= 5 && (k - 5) % 12 < 6; }

TEST(TimerWrap, BellRingsThroughTheWrap) {
    config_init__();
    ControlledClock clock(kWrapS * 1000 - 1500 + 7);  // the wrap falls in a slow pulse
    clock.cycles(1);
    RES0__INSTANCE0.RING_REQUEST.value = 1;
    for (int k = 0; k < 3 * 102; ++k) {
        clock.cycles(1);
        const BELL &bell = RES0__INSTANCE0.BELL0;
        ASSERT_EQ(bell.BLINK1.value != 0, blink1_at(k)) << "BLINK1 in cycle " << k;
        ASSERT_EQ(bell.BLINK2.value != 0, blink2_at(k)) << "BLINK2 in cycle " << k;
        ASSERT_EQ(RES0__INSTANCE0.BELL_OUT.value != 0, blink1_at(k) && blink2_at(k)) << "BELL_OUT in cycle " << k;
    }
    EXPECT_LT(current_time_stamp().tv_sec, 0) << "the run ends past the wrap";
}

}  // namespace
