// The bell application over scan cycles driven by hand, 20 ms apart, and the
// value-model rules its generated code obeys (forced write, init).
#include <gtest/gtest.h>

#include <vector>

#include "application/bell/bell.h"
#include "application/iec_types.h"
#include "support/controlled_clock.h"

namespace {

PROGRAM0 &program() { return RES0__INSTANCE0; }
BELL &bell() { return RES0__INSTANCE0.BELL0; }

// What the bell's outputs must be in cycle k counted from the first cycle in
// which RING is TRUE: the first blinker pauses 50 cycles, then alternates
// 51 on / 51 off; the second pauses 5, then alternates 6 on / 6 off.
bool blink1_at(int k) { return k >= 50 && (k - 50) % 102 < 51; }
bool blink2_at(int k) { return k >= 5 && (k - 5) % 12 < 6; }

struct Sample {
    bool blink1, blink2, sound, bell_out;
};

Sample sample() {
    return {bell().BLINK1.value != 0, bell().BLINK2.value != 0, bell().SOUND.value != 0,
            program().BELL_OUT.value != 0};
}

class Bell : public ::testing::Test {
protected:
    void SetUp() override { config_init__(); }
    // Runs `count` cycles and checks them against the expected blinkers,
    // numbering them from `first_k` (cycles since RING rose).
    void expect_ringing(int count, int first_k = 0) {
        for (int i = 0; i < count; ++i) {
            clock.cycles(1);
            int k = first_k + i;
            Sample s = sample();
            ASSERT_EQ(s.blink1, blink1_at(k)) << "BLINK1 in cycle " << k;
            ASSERT_EQ(s.blink2, blink2_at(k)) << "BLINK2 in cycle " << k;
            ASSERT_EQ(s.sound, blink1_at(k) && blink2_at(k)) << "SOUND in cycle " << k;
            ASSERT_EQ(s.bell_out, s.sound) << "BELL_OUT in cycle " << k;
        }
    }
    ControlledClock clock;
};

TEST_F(Bell, SilentUntilRingRequested) {
    clock.cycles(200);
    Sample s = sample();
    EXPECT_FALSE(s.blink1 || s.blink2 || s.sound || s.bell_out);
    EXPECT_EQ(TASK0, 1);
}

TEST_F(Bell, TaskFlagFalseUntilFirstCycle) {
    EXPECT_EQ(TASK0, 0);
    clock.cycles(1);
    EXPECT_EQ(TASK0, 1);
}

TEST_F(Bell, RingsInBurstsDuringTheSlowPulse) {
    clock.cycles(3);
    program().RING_REQUEST.value = 1;
    expect_ringing(3 * 102 + 10);
}

TEST_F(Bell, RingFallingSilencesAtOnceAndRisingStartsOver) {
    program().RING_REQUEST.value = 1;
    expect_ringing(60);  // inside the first slow pulse, sounding in bursts
    program().RING_REQUEST.value = 0;
    clock.cycles(1);
    Sample s = sample();
    EXPECT_FALSE(s.blink1 || s.blink2 || s.sound || s.bell_out);
    EXPECT_EQ(bell().END1.value, 0);
    EXPECT_EQ(bell().END2.value, 0);
    clock.cycles(7);
    program().RING_REQUEST.value = 1;
    expect_ringing(160);
}

TEST_F(Bell, RingForOneCycleNeverSounds) {
    program().RING_REQUEST.value = 1;
    clock.cycles(1);
    program().RING_REQUEST.value = 0;
    for (int i = 0; i < 120; ++i) {
        clock.cycles(1);
        ASSERT_FALSE(sample().sound);
    }
}

TEST_F(Bell, ForcedVariableKeepsItsValue) {
    program().RING_REQUEST.value = 1;
    bell().BLINK1.flags |= FORCE_FLAG;
    bell().BLINK1.value = 1;  // forced TRUE from the start: no slow pause
    for (int k = 0; k < 150; ++k) {
        clock.cycles(1);
        ASSERT_EQ(bell().BLINK1.value, 1) << "cycle " << k;
        ASSERT_EQ(program().BELL_OUT.value != 0, blink2_at(k)) << "cycle " << k;
    }
}

TEST_F(Bell, ClearingForceRestoresNothingUntilTheNextAssignment) {
    program().RING_REQUEST.flags |= FORCE_FLAG;
    program().RING_REQUEST.value = 1;
    clock.cycles(10);
    program().RING_REQUEST.flags &= static_cast<uint8_t>(~FORCE_FLAG);
    clock.cycles(10);
    // Nothing in the program assigns RING_REQUEST: it keeps the forced value.
    EXPECT_EQ(program().RING_REQUEST.value, 1);
}

TEST_F(Bell, ForcedTimeInputChangesTheDurationFromTheNextCycle) {
    program().FAST_OFF.flags |= FORCE_FLAG;
    program().FAST_OFF.value = {0, 40000000};  // 2 cycles instead of 5
    program().RING_REQUEST.value = 1;
    clock.cycles(2);
    EXPECT_EQ(bell().BLINK2.value, 0);
    clock.cycles(1);
    EXPECT_EQ(bell().BLINK2.value, 1);
}

TEST_F(Bell, DisabledBellFreezesWhileProgramCopiesOn) {
    program().RING_REQUEST.value = 1;
    clock.cycles(80);
    Sample frozen = sample();
    TimeSpec now_seen = bell().OFF_TMR2.NOW.value;
    bell().EN.flags |= FORCE_FLAG;
    bell().EN.value = 0;
    clock.cycles(30);
    EXPECT_EQ(bell().ENO.value, 0);
    Sample s = sample();
    EXPECT_EQ(s.blink1, frozen.blink1);
    EXPECT_EQ(s.blink2, frozen.blink2);
    EXPECT_EQ(s.sound, frozen.sound);
    EXPECT_EQ(s.bell_out, frozen.sound);
    EXPECT_EQ(+bell().OFF_TMR2.NOW.value.tv_nsec, now_seen.tv_nsec);
    program().RING_REQUEST.value = 0;
    clock.cycles(1);
    EXPECT_EQ(bell().RING.value, 0);  // the program still copies its inputs in
    EXPECT_EQ(bell().SOUND.value, frozen.sound);
}

TEST(ForcedWrite, RightHandSideNotEvaluatedWhenForced) {
    BoolCell cell{0, FORCE_FLAG};
    int evaluations = 0;
    auto rhs = [&] {
        ++evaluations;
        return IEC_BOOL{1};
    };
    SET_VAR(cell, rhs());
    EXPECT_EQ(evaluations, 0);
    EXPECT_EQ(cell.value, 0);
    cell.flags = 0;
    SET_VAR(cell, rhs());
    EXPECT_EQ(evaluations, 1);
    EXPECT_EQ(cell.value, 1);
}

TEST(InitRule, RetainMarksEveryVariableAndNothingClearsFlags) {
    PROGRAM0 p{};
    PROGRAM0_init__(&p, 1);
    EXPECT_EQ(p.BELL0.EN.flags, RETAIN_FLAG);
    EXPECT_EQ(p.BELL0.OFF_TMR1.START.flags, RETAIN_FLAG);
    EXPECT_EQ(p.BELL0.ON_TMR2.MODE.flags, RETAIN_FLAG);
    EXPECT_EQ(p.FAST_ON.flags, RETAIN_FLAG);
    EXPECT_EQ(+p.FAST_ON.value.tv_nsec, 100000000);

    // Re-init without retain: flags stay, values are written over forced ones.
    p.SLOW_OFF.flags |= FORCE_FLAG | DEBUG_FLAG;
    p.SLOW_OFF.value = {7, 0};
    PROGRAM0_init__(&p, 0);
    EXPECT_EQ(p.SLOW_OFF.flags, RETAIN_FLAG | FORCE_FLAG | DEBUG_FLAG);
    EXPECT_EQ(+p.SLOW_OFF.value.tv_sec, 1);
}

TEST(InitRule, InitialValues) {
    PROGRAM0 p;
    memset(&p, 0xA5, sizeof p);
    PROGRAM0_init__(&p, 0);
    EXPECT_EQ(p.BELL0.EN.value, 1);
    EXPECT_EQ(p.BELL0.ENO.value, 1);
    EXPECT_EQ(p.BELL0.OFF_TMR1.EN.value, 1);
    EXPECT_EQ(p.BELL0.OFF_TMR1.MODE.value, 0);
    EXPECT_EQ(+p.BELL0.ON_TIME2.value.tv_sec, 0);
    EXPECT_EQ(p.RING_REQUEST.value, 0);
    EXPECT_EQ(+p.SLOW_ON.value.tv_sec, 1);
    EXPECT_EQ(+p.FAST_OFF.value.tv_nsec, 100000000);
    EXPECT_EQ(p.FAST_OFF.flags, 0xA5);  // retain FALSE leaves flags alone
}

// ---- TON, one call per step at a given instant -------------------------

struct TonStep {
    int t_ms;      // __CURRENT_TIME of the call, ms after an origin
    int in;        // IN
    int pt_ms;     // PT
    int q;         // expected Q after the call
    int et_ms;     // expected ET after the call
    int mode;      // expected MODE after the call
};

struct TonCase {
    const char *what;
    std::vector<TonStep> steps;
    int force_mode = -1;     // MODE forced to this value from the start
    int force_last_in = -1;  // LAST_IN forced to this value from the start
    int old_start_ms = 0;    // START before the first call
};

TimeSpec at_ms(int ms) { return {100 + ms / 1000, (ms % 1000) * 1000000}; }
int to_ms(TimeSpec t) { return (t.tv_sec - 100) * 1000 + t.tv_nsec / 1000000; }
int duration_ms(TimeSpec t) { return t.tv_sec * 1000 + t.tv_nsec / 1000000; }

const TonCase ton_cases[] = {
    {"PT 0 rises in the second call", {{0, 1, 0, 0, 0, 1}, {20, 1, 0, 1, 0, 2}}},
    {"ordinary timing",
     {{0, 1, 100, 0, 0, 1}, {20, 1, 100, 0, 20, 1}, {80, 1, 100, 0, 80, 1}, {100, 1, 100, 1, 100, 2},
      {120, 1, 100, 1, 100, 2}}},
    {"IN falling while timing resets, next rise starts afresh",
     {{0, 1, 100, 0, 0, 1}, {40, 0, 100, 0, 0, 0}, {60, 1, 100, 0, 0, 1}, {140, 1, 100, 0, 80, 1},
      {160, 1, 100, 1, 100, 2}}},
    {"PT changed while timing is used at once",
     {{0, 1, 100, 0, 0, 1}, {20, 1, 100, 0, 20, 1}, {40, 1, 40, 1, 40, 2}}},
    {"IN held after Q: PT change ignored, ET keeps old PT",
     {{0, 1, 20, 0, 0, 1}, {20, 1, 20, 1, 20, 2}, {40, 1, 500, 1, 20, 2}}},
    {"MODE forced to 0: Q never rises",
     {{0, 1, 20, 0, 0, 0}, {20, 1, 20, 0, 0, 0}, {40, 0, 20, 0, 0, 0}, {60, 1, 20, 0, 0, 0},
      {100, 1, 20, 0, 0, 0}},
     0},
    {"MODE forced to 1: a rise keeps the old START",
     {{0, 1, 100, 1, 100, 1}, {20, 0, 100, 0, 0, 1}},
     1, -1, -1000},
    {"MODE forced to 2: only resets change Q and ET",
     {{0, 1, 20, 0, 0, 2}, {40, 1, 20, 0, 0, 2}, {60, 0, 20, 0, 0, 2}},
     2},
    {"LAST_IN forced TRUE: never starts",
     {{0, 1, 20, 0, 0, 0}, {20, 0, 20, 0, 0, 0}, {40, 1, 20, 0, 0, 0}, {100, 1, 20, 0, 0, 0}},
     -1, 1},
};

TEST(Ton, ScriptedCalls) {
    for (const TonCase &c : ton_cases) {
        SCOPED_TRACE(c.what);
        TON t;
        memset(&t, 0, sizeof t);
        TON_init__(&t, 0);
        t.START.value = at_ms(c.old_start_ms);
        if (c.force_mode >= 0) {
            t.MODE.flags |= FORCE_FLAG;
            t.MODE.value = static_cast<IEC_SINT>(c.force_mode);
        }
        if (c.force_last_in >= 0) {
            t.LAST_IN.flags |= FORCE_FLAG;
            t.LAST_IN.value = static_cast<IEC_BOOL>(c.force_last_in);
        }
        for (const TonStep &s : c.steps) {
            publish_current_time(at_ms(s.t_ms));
            t.IN.value = static_cast<IEC_BOOL>(s.in);
            t.PT.value = {s.pt_ms / 1000, (s.pt_ms % 1000) * 1000000};
            TON_body__(&t);
            EXPECT_EQ(t.Q.value, s.q) << "Q at " << s.t_ms << " ms";
            EXPECT_EQ(duration_ms(t.ET.value), s.et_ms) << "ET at " << s.t_ms << " ms";
            EXPECT_EQ(t.MODE.value, s.mode) << "MODE at " << s.t_ms << " ms";
            EXPECT_EQ(to_ms(t.NOW.value), s.t_ms);
        }
    }
}

TEST(Ton, DisabledFreezesEverything) {
    TON t{};
    TON_init__(&t, 0);
    publish_current_time(at_ms(0));
    t.IN.value = 1;
    t.PT.value = {0, 100000000};
    TON_body__(&t);
    t.EN.value = 0;
    publish_current_time(at_ms(500));
    TON_body__(&t);
    EXPECT_EQ(t.ENO.value, 0);
    EXPECT_EQ(t.Q.value, 0);
    EXPECT_EQ(to_ms(t.NOW.value), 0);
    t.EN.value = 1;
    TON_body__(&t);
    EXPECT_EQ(t.ENO.value, 1);
    EXPECT_EQ(t.Q.value, 1);
}

TEST(Ton, BoolByteTwoCountsAsTrueAndCopiesUnchanged) {
    TON t{};
    TON_init__(&t, 0);
    publish_current_time(at_ms(0));
    t.IN.value = 2;
    TON_body__(&t);
    EXPECT_EQ(t.MODE.value, 1);
    EXPECT_EQ(t.LAST_IN.value, 2);
}

}  // namespace
