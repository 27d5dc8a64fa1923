// The counters CTU, CTD and CTUD over scripted calls: counting on rising
// edges only, the priority of R and LD, the outputs against PV and 0, the
// limits of INT, and forced cells.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "application/iec_types.h"
#include "talvane/standard_blocks.h"

namespace {

// One call: the inputs, then the expected CV and outputs after it. For CTU
// `qd` is unused and `qu` is Q; for CTD `qu` is unused and `qd` is Q.
struct Step {
    // The steps of a case run on one counter, so a rising edge needs an earlier row with that
    // input at 0, or the first call. The row {1, 0, 0, 0, 3, 1, 0} reads: CU TRUE, the other
    // inputs FALSE, then CV 3, QU TRUE and QD FALSE.
    int cu, cd, r, ld;
    int cv, qu, qd;
};

template <typename Counter>
struct CounterCase {
    const char *what;
    int pv;
    std::vector<Step> steps;
    // Optional: a row that leaves it out gets an empty function, which fresh() skips.
    std::function<void(Counter &)> setup = nullptr;
};

// The order matters. Init keeps a force flag it finds in a cell, so the memory is zeroed first, or
// stray bits could leave a cell forced. PV and the setup come after init because init writes the
// initial values: a CV of 32766 set any earlier would be back at 0 before the first call. The
// second argument 0 leaves the cells without the retain flag.
template <typename Counter>
Counter fresh(void (*init)(Counter *, uint8_t), const CounterCase<Counter> &c) {
    Counter k;
    memset(&k, 0, sizeof k);
    init(&k, 0);
    k.PV.value = static_cast<IEC_INT>(c.pv);
    if (c.setup) c.setup(k);
    return k;
}

// Sets flag and value directly in the cell, as a force in place before the first call. The cases
// then expect the body's own writes to leave CV alone while the outputs are worked out from the
// forced value.
template <typename Counter>
void force_cv(Counter &k, int value) {
    k.CV.flags |= FORCE_FLAG;
    k.CV.value = static_cast<IEC_INT>(value);
}

// ---- CTU -----------------------------------------------------------------

const CounterCase<CTU> ctu_cases[] = {
    {"counts rising edges only; Q from CV >= PV, counting on past PV", 3,
     {{1, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 2, 0, 0},
      {0, 0, 0, 0, 2, 0, 0}, {1, 0, 0, 0, 3, 1, 0}, {0, 0, 0, 0, 3, 1, 0}, {1, 0, 0, 0, 4, 1, 0}}},
    {"R clears and wins over CU; an edge seen during R is not counted later", 2,
     {{1, 0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0, 0}, {1, 0, 1, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 1, 0, 0}}},
    {"PV 0 or below: Q from the first call", 0, {{0, 0, 0, 0, 0, 1, 0}}},
    {"PV -1 with R: Q TRUE", -1, {{0, 0, 1, 0, 0, 1, 0}}},
    {"stops at 32767", 5,
     {{1, 0, 0, 0, 32767, 1, 0}, {0, 0, 0, 0, 32767, 1, 0}, {1, 0, 0, 0, 32767, 1, 0}},
     [](CTU &k) { k.CV.value = 32766; }},
    {"forced CV: edges change nothing, Q follows the forced value", 3,
     {{1, 0, 0, 0, 5, 1, 0}, {0, 0, 1, 0, 5, 1, 0}},
     [](CTU &k) { force_cv(k, 5); }},
    {"forced Q stays FALSE past PV", 1,
     {{1, 0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 2, 0, 0}},
     [](CTU &k) {
         // Only the output is held: CV still goes from 1 to 2 with PV 1, so counting must not
         // depend on Q.
         k.Q.flags |= FORCE_FLAG;
         k.Q.value = 0;
     }},
};

TEST(Ctu, ScriptedCalls) {
    for (const auto &c : ctu_cases) {
        SCOPED_TRACE(c.what);
        CTU k = fresh(CTU_init__, c);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step &s = c.steps[i];
            k.CU.value = static_cast<IEC_BOOL>(s.cu);
            k.R.value = static_cast<IEC_BOOL>(s.r);
            CTU_body__(&k);
            // The unary plus turns the cell's value into a temporary int, so EXPECT_EQ binds its
            // reference to that copy and not to the member itself.
            EXPECT_EQ(+k.CV.value, s.cv) << "CV in call " << i;
            EXPECT_EQ(k.Q.value, s.qu) << "Q in call " << i;
        }
    }
}

// ---- CTD -----------------------------------------------------------------

const CounterCase<CTD> ctd_cases[] = {
    {"CV 0 after init: Q from the first call", 3, {{0, 0, 0, 0, 0, 0, 1}}},
    {"LD loads PV; rising edges of CD count down; Q at 0 and below", 2,
     {{0, 0, 0, 1, 2, 0, 0}, {0, 1, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0, 0},
      {0, 1, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 1}, {0, 1, 0, 0, -1, 0, 1}}},
    {"LD wins over CD; an edge seen during LD is not counted later", 4,
     {{0, 1, 0, 1, 4, 0, 0}, {0, 1, 0, 0, 4, 0, 0}, {0, 0, 0, 0, 4, 0, 0}, {0, 1, 0, 0, 3, 0, 0}}},
    {"stops at -32768", 0, {{0, 1, 0, 0, -32768, 0, 1}, {0, 0, 0, 0, -32768, 0, 1},
                            {0, 1, 0, 0, -32768, 0, 1}},
     [](CTD &k) { k.CV.value = -32767; }},
    {"forced CV: LD changes nothing", 7, {{0, 0, 0, 1, 3, 0, 0}}, [](CTD &k) { force_cv(k, 3); }},
};

// Only CD and LD are written, so cu and r in a row have no effect here. CV is 0 after init, which
// makes Q TRUE until LD loads a positive PV; with PV 2, two edges bring CV to 0 and Q back to
// TRUE, and a third takes it to -1.
TEST(Ctd, ScriptedCalls) {
    for (const auto &c : ctd_cases) {
        SCOPED_TRACE(c.what);
        CTD k = fresh(CTD_init__, c);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step &s = c.steps[i];
            k.CD.value = static_cast<IEC_BOOL>(s.cd);
            k.LD.value = static_cast<IEC_BOOL>(s.ld);
            CTD_body__(&k);
            EXPECT_EQ(+k.CV.value, s.cv) << "CV in call " << i;
            EXPECT_EQ(k.Q.value, s.qd) << "Q in call " << i;
        }
    }
}

// ---- CTUD ----------------------------------------------------------------

const CounterCase<CTUD> ctud_cases[] = {
    {"up and down on rising edges; QU from CV >= PV, QD from CV <= 0", 2,
     {{0, 0, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 2, 1, 0},
      {0, 1, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 0, 0, 1},
      {0, 0, 0, 0, 0, 0, 1}, {0, 1, 0, 0, -1, 0, 1}}},
    {"edges on both inputs in one call cancel", 5,
     {{1, 1, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 0, 0, 1}}},
    {"an edge on one input while the other is held TRUE counts", 5,
     {{1, 0, 0, 0, 1, 0, 0}, {1, 1, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 0, 1}}},
    {"R wins over LD, LD over counting", 3,
     {{1, 0, 1, 1, 0, 0, 1}, {0, 0, 0, 1, 3, 1, 0}, {1, 0, 0, 1, 3, 1, 0}, {0, 0, 1, 0, 0, 0, 1},
      {0, 1, 0, 1, 3, 1, 0}}},
    {"stops at the upper limit", 1,
     {{1, 0, 0, 0, 32767, 1, 0}, {0, 0, 0, 0, 32767, 1, 0}, {1, 0, 0, 0, 32767, 1, 0}},
     [](CTUD &k) { k.CV.value = 32766; }},
    {"stops at the lower limit", 1, {{0, 1, 0, 0, -32768, 0, 1}, {0, 0, 0, 0, -32768, 0, 1},
                                     {0, 1, 0, 0, -32768, 0, 1}},
     [](CTUD &k) { k.CV.value = -32767; }},
    {"forced CV: R, LD and edges change nothing; QU and QD follow it", 3,
     {{1, 0, 1, 0, 3, 1, 0}, {0, 1, 0, 1, 3, 1, 0}},
     [](CTUD &k) { force_cv(k, 3); }},
    {"forced edge input of the nested trigger counts the forced value", 9,
     {{0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 1, 0, 0}},
     [](CTUD &k) {
         // The force sits on the trigger's clock, not on CU. The first call therefore counts to 1
         // with CU FALSE, and the second stays at 1 with CU TRUE, because the clock has been TRUE
         // since the first call and shows no new edge.
         k.CU_T.CLK.flags |= FORCE_FLAG;
         k.CU_T.CLK.value = 1;
     }},
};

// All four inputs are written before each call, since a row may combine them: with R and LD both
// TRUE the expected CV is 0, and with LD and a CU edge it is PV. QU and QD are checked separately
// because both can be FALSE, as at CV 1 with PV 2.
TEST(Ctud, ScriptedCalls) {
    for (const auto &c : ctud_cases) {
        SCOPED_TRACE(c.what);
        CTUD k = fresh(CTUD_init__, c);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step &s = c.steps[i];
            k.CU.value = static_cast<IEC_BOOL>(s.cu);
            k.CD.value = static_cast<IEC_BOOL>(s.cd);
            k.R.value = static_cast<IEC_BOOL>(s.r);
            k.LD.value = static_cast<IEC_BOOL>(s.ld);
            CTUD_body__(&k);
            EXPECT_EQ(+k.CV.value, s.cv) << "CV in call " << i;
            EXPECT_EQ(k.QU.value, s.qu) << "QU in call " << i;
            EXPECT_EQ(k.QD.value, s.qd) << "QD in call " << i;
        }
    }
}

// Retain reaches the nested edge triggers, and an init writes every
// initial value whatever the flags say.
TEST(Counters, InitMarksEveryCellIncludingTheNestedTriggers) {
    CTUD k;
    memset(&k, 0, sizeof k);
    // CV starts forced at 77 to show that init stores its 0 even into a forced cell, adds the
    // retain flag and leaves the force flag set. The other flags start at zero, so what is found
    // in them later was put there by init.
    k.CV.flags = FORCE_FLAG;
    k.CV.value = 77;
    CTUD_init__(&k, 1);
    // PV and CV hold integers and do not fit this list of BOOL cells, so they are checked on their
    // own below. A BOOL cell added to the counter or its triggers has to be added here too.
    const BoolCell *bools[] = {&k.EN, &k.ENO, &k.CU, &k.CD, &k.R, &k.LD, &k.QU, &k.QD,
                               &k.CU_T.EN, &k.CU_T.ENO, &k.CU_T.CLK, &k.CU_T.Q, &k.CU_T.M,
                               &k.CD_T.EN, &k.CD_T.ENO, &k.CD_T.CLK, &k.CD_T.Q, &k.CD_T.M};
    // Compared for equality, not masked, so a stray force flag would fail as well as a missing
    // retain flag.
    for (const BoolCell *b : bools) EXPECT_EQ(b->flags, RETAIN_FLAG);
    EXPECT_EQ(k.PV.flags, RETAIN_FLAG);
    EXPECT_EQ(k.CV.flags, RETAIN_FLAG | FORCE_FLAG);
    EXPECT_EQ(+k.CV.value, 0);
    EXPECT_EQ(k.EN.value, 1);
    EXPECT_EQ(k.CU_T.ENO.value, 1);
}

}  // namespace
