// The edge detectors R_TRIG and F_TRIG and the bistables SR and RS over
// scripted calls, and the rule every standard block keeps: with EN FALSE a
// call writes ENO FALSE and nothing else.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>

#include "application/iec_types.h"
#include "runtime/cycle_time.h"
#include "talvane/standard_blocks.h"

namespace {

// ---- Edges: one character per call, '1' TRUE, '_' FALSE ----------------

struct EdgeCase {
    const char *what;
    const char *clk;
    const char *q;
    // Forces cells before the first call (the block's Q and M).
    std::function<void(BoolCell &q, BoolCell &m)> setup = nullptr;
};

void force(BoolCell &cell, IEC_BOOL value) {
    cell.flags |= FORCE_FLAG;
    cell.value = value;
}

template <typename Edge>
void run_edges(const EdgeCase *cases, size_t count, void (*init)(Edge *, uint8_t), void (*body)(Edge *)) {
    for (size_t n = 0; n < count; ++n) {
        const EdgeCase &c = cases[n];
        SCOPED_TRACE(c.what);
        ASSERT_EQ(strlen(c.clk), strlen(c.q));
        Edge e;
        memset(&e, 0, sizeof e);
        init(&e, 0);
        if (c.setup) c.setup(e.Q, e.M);
        for (size_t i = 0; c.clk[i] != '\0'; ++i) {
            e.CLK.value = c.clk[i] == '1';
            body(&e);
            EXPECT_EQ(e.Q.value, c.q[i] == '1' ? 1 : 0) << "Q in call " << i;
        }
    }
}

const EdgeCase r_trig_cases[] = {
    {"Q for one call at each rise", "_11_111__1", "_1__1____1"},
    {"CLK TRUE in the first call is a rise", "11_", "1__"},
    {"forced Q stays TRUE", "_1__", "1111", [](BoolCell &q, BoolCell &) { force(q, 1); }},
    {"M forced TRUE hides every rise", "_1_1", "____", [](BoolCell &, BoolCell &m) { force(m, 1); }},
};

const EdgeCase f_trig_cases[] = {
    {"Q for one call at each fall", "_11_111__1", "___1___1__"},
    {"no edge in a first call with CLK FALSE", "__1_", "___1"},
    {"CLK TRUE from the start falls once", "11__", "__1_"},
    {"M forced FALSE reports a fall in every call with CLK FALSE", "__1_", "11_1",
     [](BoolCell &, BoolCell &m) { force(m, 0); }},
};

TEST(Edges, RisingScriptedCalls) {
    run_edges(r_trig_cases, std::size(r_trig_cases), R_TRIG_init__, R_TRIG_body__);
}

TEST(Edges, FallingScriptedCalls) {
    run_edges(f_trig_cases, std::size(f_trig_cases), F_TRIG_init__, F_TRIG_body__);
}

TEST(Edges, BoolByteTwoIsTrueAndQIsZeroOrOne) {
    R_TRIG e{};
    R_TRIG_init__(&e, 0);
    e.CLK.value = 2;
    R_TRIG_body__(&e);
    EXPECT_EQ(e.Q.value, 1);
    EXPECT_EQ(e.M.value, 2);  // a plain copy keeps the byte
}

// ---- Bistables: the set and reset input per call, then Q1 ----------------

struct BistableCase {
    const char *what;
    const char *set;
    const char *reset;
    const char *q1;
    std::function<void(BoolCell &q1)> setup = nullptr;
};

template <typename Bistable>
void run_bistables(const BistableCase *cases, size_t count, BoolCell Bistable::*set, BoolCell Bistable::*reset,
                   void (*init)(Bistable *, uint8_t), void (*body)(Bistable *)) {
    for (size_t n = 0; n < count; ++n) {
        const BistableCase &c = cases[n];
        SCOPED_TRACE(c.what);
        ASSERT_EQ(strlen(c.set), strlen(c.q1));
        ASSERT_EQ(strlen(c.reset), strlen(c.q1));
        Bistable b;
        memset(&b, 0, sizeof b);
        init(&b, 0);
        if (c.setup) c.setup(b.Q1);
        for (size_t i = 0; c.q1[i] != '\0'; ++i) {
            (b.*set).value = c.set[i] == '1';
            (b.*reset).value = c.reset[i] == '1';
            body(&b);
            EXPECT_EQ(b.Q1.value, c.q1[i] == '1' ? 1 : 0) << "Q1 in call " << i;
        }
    }
}

const BistableCase sr_cases[] = {
    {"set, hold, reset, hold", "_1___", "___1_", "_11__"},
    {"both TRUE sets (set-dominant)", "1_1_", "1111", "1_1_"},
    {"forced Q1 ignores the reset", "__", "11", "11", [](BoolCell &q1) { force(q1, 1); }},
};

const BistableCase rs_cases[] = {
    {"set, hold, reset, hold", "_1___", "___1_", "_11__"},
    {"both TRUE resets (reset-dominant)", "11_1", "_1_1", "1___"},
    {"Q1 left TRUE by a released force holds itself", "___", "___", "111",
     [](BoolCell &q1) { q1.value = 1; }},
    {"forced Q1 ignores the set", "11", "__", "__", [](BoolCell &q1) { force(q1, 0); }},
};

TEST(Bistables, SetDominantScriptedCalls) {
    run_bistables(sr_cases, std::size(sr_cases), &SR::S1, &SR::R, SR_init__, SR_body__);
}

TEST(Bistables, ResetDominantScriptedCalls) {
    run_bistables(rs_cases, std::size(rs_cases), &RS::S, &RS::R1, RS_init__, RS_body__);
}

// ---- Every block: EN FALSE writes ENO FALSE and nothing else -------------

template <typename Block>
struct BlockFns {
    void (*init)(Block *, uint8_t);
    void (*body)(Block *);
};

// Runs a few enabled calls with every input TRUE (so the block holds some
// state), then one with EN FALSE, and compares the record byte for byte.
template <typename Block>
void expect_disabled_call_writes_only_eno(const char *name, BlockFns<Block> fns) {
    SCOPED_TRACE(name);
    Block b;
    memset(&b, 0, sizeof b);
    fns.init(&b, 0);
    auto *bytes = reinterpret_cast<uint8_t *>(&b);
    publish_current_time({100, 0});
    // The first input follows EN and ENO and is a BOOL in every block: drive
    // it TRUE so that the block holds some state.
    bytes[4] = 1;
    fns.body(&b);
    publish_current_time({101, 0});
    fns.body(&b);
    b.EN.value = 0;
    Block before = b;
    publish_current_time({200, 0});
    fns.body(&b);
    EXPECT_EQ(b.ENO.value, 0);
    b.ENO.value = before.ENO.value;
    EXPECT_EQ(memcmp(&b, &before, sizeof b), 0) << "a disabled call wrote more than ENO";
    // Enabled again, the block runs.
    b.EN.value = 1;
    fns.body(&b);
    EXPECT_EQ(b.ENO.value, 1);
}

TEST(StandardBlocks, DisabledCallWritesOnlyEno) {
    expect_disabled_call_writes_only_eno<TON>("TON", {TON_init__, TON_body__});
    expect_disabled_call_writes_only_eno<TOF>("TOF", {TOF_init__, TOF_body__});
    expect_disabled_call_writes_only_eno<TP>("TP", {TP_init__, TP_body__});
    expect_disabled_call_writes_only_eno<R_TRIG>("R_TRIG", {R_TRIG_init__, R_TRIG_body__});
    expect_disabled_call_writes_only_eno<F_TRIG>("F_TRIG", {F_TRIG_init__, F_TRIG_body__});
    expect_disabled_call_writes_only_eno<CTU>("CTU", {CTU_init__, CTU_body__});
    expect_disabled_call_writes_only_eno<CTD>("CTD", {CTD_init__, CTD_body__});
    expect_disabled_call_writes_only_eno<CTUD>("CTUD", {CTUD_init__, CTUD_body__});
    expect_disabled_call_writes_only_eno<SR>("SR", {SR_init__, SR_body__});
    expect_disabled_call_writes_only_eno<RS>("RS", {RS_init__, RS_body__});
}

TEST(StandardBlocks, ForcedEnoIsNotWritten) {
    SR b{};
    SR_init__(&b, 0);
    b.ENO.flags |= FORCE_FLAG;
    b.ENO.value = 1;
    b.EN.value = 0;
    SR_body__(&b);
    EXPECT_EQ(b.ENO.value, 1);
}

}  // namespace
