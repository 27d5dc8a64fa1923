// The off-delay timer TOF and the pulse timer TP over scripted calls, one
// call per 10 ms step, checked against the timing diagrams of the standard
// timers. (TON, which the bell uses, is covered in application/test_bell.cpp.)
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "application/iec_types.h"
#include "runtime/cycle_time.h"
#include "talvane/standard_blocks.h"

namespace {

constexpr int kStepMs = 10;

// Keeps tv_nsec below one second: instant(1030) is {5001, 30000000}.
TimeSpec instant(int ms) { return {5000 + ms / 1000, (ms % 1000) * 1000000}; }
// Works for negative durations in either form: {0, -10000000} and {-1, 990000000} both give -10.
// The arithmetic is in int, so it suits only short durations.
int duration_ms(TimeSpec t) { return t.tv_sec * 1000 + t.tv_nsec / 1000000; }

// One script for a timer. Position i of in, q and et_ms belongs to the call made i * kStepMs after
// the first, so the three must have the same length.
template <typename Timer>
struct TimerCase {
    const char *what;
    int pt_ms;
    // One character per call: '1' TRUE, '_' FALSE.
    const char *in;
    const char *q;
    std::vector<int> et_ms;  // ET after each call
    // Runs once, after init and before the first call, so what it forces is in place for the whole
    // script.
    std::function<void(Timer &)> setup = nullptr;
};

template <typename Timer>
void run_case(const TimerCase<Timer> &c, void (*init)(Timer *, uint8_t), void (*body)(Timer *)) {
    SCOPED_TRACE(c.what);
    // The loop below indexes q and et_ms by the position in `in`, so unequal lengths must stop
    // here. A failed ASSERT leaves only run_case, and the remaining cases still run.
    ASSERT_EQ(strlen(c.in), strlen(c.q));
    ASSERT_EQ(strlen(c.in), c.et_ms.size());
    Timer t;
    memset(&t, 0, sizeof t);
    init(&t, 0);
    if (c.setup) c.setup(t);
    for (size_t i = 0; c.in[i] != '\0'; ++i) {
        int now = static_cast<int>(i) * kStepMs;
        // The body takes its time from the published instant, so this has to come before the call.
        publish_current_time(instant(now));
        t.IN.value = c.in[i] == '1';
        t.PT.value = {c.pt_ms / 1000, (c.pt_ms % 1000) * 1000000};
        body(&t);
        EXPECT_EQ(t.Q.value, c.q[i] == '1' ? 1 : 0) << "Q in call " << i;
        EXPECT_EQ(duration_ms(t.ET.value), c.et_ms[i]) << "ET in call " << i;
        EXPECT_EQ(t.ENO.value, 1);
    }
}

// Sets the value along with the flag, because the body is expected to leave a forced Q as it
// stands while its timing goes on.
template <typename Timer>
void force_q(Timer &t, IEC_BOOL value) {
    t.Q.flags |= FORCE_FLAG;
    t.Q.value = value;
}

// ---- TOF -----------------------------------------------------------------

const TimerCase<TOF> tof_cases[] = {
    {"Q follows a rising IN at once and falls PT after IN falls", 30,
     "_111______", "_111111___", {0, 0, 0, 0, 0, 10, 20, 30, 30, 30}},
    {"IN back TRUE during the delay keeps Q TRUE and restarts ET", 30,
     "11_11___", "11111111", {0, 0, 0, 0, 0, 0, 10, 20}},
    {"ET holds PT while IN stays FALSE and returns to 0 when IN rises", 30,
     "1_____1", "1111__1", {0, 0, 10, 20, 30, 30, 0}},
    {"PT 0: Q falls in the call after IN falls", 0, "1___", "11__", {0, 0, 0, 0}},
    {"IN FALSE from the start never sets Q", 30, "____", "____", {0, 0, 0, 0}},
    {"PT longer than the whole script keeps Q TRUE", 1000, "1____", "11111", {0, 0, 10, 20, 30}},
    {"forced Q stays FALSE while the delay still runs", 30, "1_____", "______", {0, 0, 10, 20, 30, 30},
     [](TOF &t) { force_q(t, 0); }},
    {"MODE forced to 0: a falling IN never gets the delay past its start", 20, "1___", "1111",
     {0, 0, 0, 0},
     [](TOF &t) {
         // IN falls in call 1, so by call 3 the 20 ms of PT have passed. With MODE held at 0 the
         // delay never counts as running: ET stays 0 and Q stays TRUE.
         t.MODE.flags |= FORCE_FLAG;
         t.MODE.value = 0;
     }},
};

TEST(Tof, ScriptedCalls) {
    for (const auto &c : tof_cases) run_case(c, TOF_init__, TOF_body__);
}

// ---- TP ------------------------------------------------------------------

const TimerCase<TP> tp_cases[] = {
    {"a short IN gives a whole pulse of PT", 30, "1______", "111____", {0, 10, 20, 0, 0, 0, 0}},
    {"a long IN gives a pulse of PT; ET holds PT until IN falls", 30,
     "111111_", "111____", {0, 10, 20, 30, 30, 30, 0}},
    {"edges during the pulse are ignored; a new pulse needs a new edge", 30,
     "1_1_111111", "111_111___", {0, 10, 20, 0, 0, 10, 20, 30, 30, 30}},
    {"IN held TRUE after the pulse starts no second pulse", 20, "11111", "11___", {0, 10, 20, 20, 20}},
    {"PT 0 gives a pulse of one call", 0, "11__1", "1___1", {0, 0, 0, 0, 0}},
    {"forced Q stays FALSE while ET still measures the pulse", 30, "1___", "____", {0, 10, 20, 0},
     [](TP &t) { force_q(t, 0); }},
    {"forced ET keeps its value while the pulse runs its course", 30, "1___", "111_", {70, 70, 70, 70},
     [](TP &t) {
         // Q still falls in call 3, at 30 ms, so the end of the pulse must not be worked out from
         // the ET cell.
         t.ET.flags |= FORCE_FLAG;
         t.ET.value = {0, 70000000};
     }},
    {"LAST_IN forced TRUE: no edge is ever seen", 30, "_1_1", "____", {0, 0, 0, 0},
     [](TP &t) {
         // A rising edge is IN TRUE with LAST_IN FALSE. The script raises IN twice, yet neither
         // starts a pulse.
         t.LAST_IN.flags |= FORCE_FLAG;
         t.LAST_IN.value = 1;
     }},
};

TEST(Tp, ScriptedCalls) {
    for (const auto &c : tp_cases) run_case(c, TP_init__, TP_body__);
}

// ---- Both ----------------------------------------------------------------

TEST(Timers, PtChangedWhileTimingIsUsedAtTheNextComparison) {
    TP t{};
    TP_init__(&t, 0);
    publish_current_time(instant(0));
    t.IN.value = 1;
    t.PT.value = {1, 0};
    TP_body__(&t);
    publish_current_time(instant(40));
    // 40 ms have passed, more than the new PT, so this call ends the pulse, and ET shows the new
    // PT of 30 ms rather than 40.
    t.PT.value = {0, 30000000};
    TP_body__(&t);
    EXPECT_EQ(t.Q.value, 0);
    EXPECT_EQ(duration_ms(t.ET.value), 30);

    TOF f{};
    TOF_init__(&f, 0);
    f.IN.value = 1;
    // Q has to be set by a call with IN TRUE first; a TOF that has only seen IN FALSE never sets
    // it.
    TOF_body__(&f);
    f.IN.value = 0;
    f.PT.value = {1, 0};
    publish_current_time(instant(100));
    TOF_body__(&f);
    publish_current_time(instant(150));
    // Exactly 50 ms after IN fell at 100; reaching PT already counts as elapsed.
    f.PT.value = {0, 50000000};
    TOF_body__(&f);
    EXPECT_EQ(f.Q.value, 0);
}

TEST(Timers, ClockSteppingBackDelaysTheEnd) {
    TP t{};
    TP_init__(&t, 0);
    t.PT.value = {0, 30000000};
    t.IN.value = 1;
    // The start is {5001, 0} and the next instant {5000, 990000000}, so the difference also
    // crosses a second boundary.
    publish_current_time(instant(1000));
    TP_body__(&t);
    publish_current_time(instant(990));  // the wall clock stepped back
    TP_body__(&t);
    EXPECT_EQ(t.Q.value, 1);
    EXPECT_EQ(duration_ms(t.ET.value), -10);
    // 30 ms after the original start: the step back did not move START, so the pulse ends only
    // when the clock reaches START + PT again.
    publish_current_time(instant(1030));
    TP_body__(&t);
    EXPECT_EQ(t.Q.value, 0);
}

}  // namespace
