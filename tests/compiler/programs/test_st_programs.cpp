// ST programs compiled by talvane-stc at build time (the .st files beside
// this one, one application), run in-process on a controlled clock: each
// case initialises an instance of its own, runs N executions and checks the
// values its variables hold, for expressions, statements, calls of every
// kind, the standard function families, forcing and the run-time errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "runtime/cycle_time.h"
#include "runtime/st_fault.h"
#include "stprogs.h"
#include "talvane/host.h"
#include "talvane/sdk.h"

namespace {

// The characters are taken by length, not up to a NUL. A negative len reads as an empty string,
// because a cast of -1 to size_t would ask for an enormous one.
std::string text(const StringValue &s) { return std::string(s.body, static_cast<size_t>(s.len < 0 ? 0 : s.len)); }
// The seconds are widened before the multiplication, since 3 s in nanoseconds already passes the
// range of 32 bits. Seconds and nanoseconds are added with their signs: -1 s and 500000000 ns give
// -500000000.
int64_t ns(TimeSpec t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }
// A 64-bit constant, so products built on it and on kSec, such as 86400 * kSec, are computed in 64
// bits.
constexpr int64_t kMs = 1000000;
constexpr int64_t kSec = 1000 * kMs;

// One instance of a program, initialised as the configuration would
// (retain FALSE), and run on a clock that advances 20 ms per execution.
template <typename P>
struct Program {
    // All the instance's variables are in here, blocks included, so a test can read, write or
    // force a cell between two executions.
    P p{};
    void (*body)(P *);
    // Milliseconds on this instance's own clock. It starts at 1000 s, and the first execution sees
    // 1000.020 s because run() advances before it publishes.
    int64_t now_ms = 1000000;
    // Initialisation happens once, here, and run() does not repeat it. A force or an input set
    // after construction is therefore in place for the first execution, and a test that makes no
    // run at all sees the pure initial values.
    Program(void (*init)(P *, uint8_t), void (*b)(P *)) : body(b) {
        // Clears the flag bytes too, so a cell is forced only if init or the test sets its flag.
        // It has to come before init, which writes the initial values over the zeros.
        std::memset(&p, 0, sizeof p);
        init(&p, 0);
    }
    // Tests count time in calls: run(2) is two executions 20 ms apart. The clock goes on from the
    // last call, so splitting a run in two changes nothing for the timers in the program.
    void run(int executions = 1) {
        for (int i = 0; i < executions; ++i) {
            now_ms += 20;
            // Published before the body, so all that the body does in one execution sees the same
            // time. 1000020 ms becomes 1000 s and 20000000 ns; the remainder is at most 999 ms, so
            // the nanoseconds fit in 32 bits.
            publish_current_time(TimeSpec{static_cast<int32_t>(now_ms / 1000), static_cast<int32_t>(now_ms % 1000) * 1000000});
            body(&p);
        }
    }
};

// Does by hand what forcing a cell amounts to: the flag tells the program's writes to leave the
// cell alone, and the value is what reads then see. The test's own store goes straight to the
// value, so it takes effect at once. Storing 0 in flags ends the force.
template <typename Cell, typename V>
void force(Cell &c, V value) {
    // The flag is added with OR, so other bits already set in flags stay.
    c.flags = static_cast<uint8_t>(c.flags | FORCE_FLAG);
    c.value = value;
}

// ---- expressions -------------------------------------------------------------

TEST(StExpressions, PrecedenceOfTheOperators) {
    Program<EXPRESSIONS> e(EXPRESSIONS_init__, EXPRESSIONS_body__);
    e.run();
    // The unary plus here and below promotes 8-bit and 16-bit values to int, so a failed check
    // prints a number and not a character, and the comparison is made on a copy of the cell's
    // value.
    EXPECT_EQ(+e.p.P1.value, 14);
    EXPECT_EQ(+e.p.P2.value, 20);
    EXPECT_EQ(+e.p.P3.value, 1);
    EXPECT_EQ(+e.p.P4.value, -4);
    EXPECT_DOUBLE_EQ(+e.p.P5.value, 16.0);
    EXPECT_EQ(+e.p.P6.value, 1);
}

// The expected values are what is left after a result passes the end of its type. For instance
// 32767 + 1 gives -32768 in 16 bits, 90000 leaves 24464 (90000 - 65536), and the negation of -128
// in 8 bits is -128 again.
TEST(StExpressions, IntegerArithmeticWrapsInTheTypesWidth) {
    Program<EXPRESSIONS> e(EXPRESSIONS_init__, EXPRESSIONS_body__);
    e.run();
    EXPECT_EQ(+e.p.R_INT.value, -32768);
    EXPECT_EQ(+e.p.R_SINT.value, 127);
    EXPECT_EQ(+e.p.R_USINT.value, 0);
    EXPECT_EQ(+e.p.R_UINT.value, 65535);
    EXPECT_EQ(+e.p.R_DINT.value, INT32_MIN);
    EXPECT_EQ(+e.p.R_LINT.value, INT64_MIN);
    EXPECT_EQ(+e.p.R_MUL.value, 24464);
    EXPECT_EQ(+e.p.R_NEG.value, -128);
}

// Truncation and rounding down differ only for negative inexact quotients: -3.5 becomes -3 here,
// where rounding down would give -4. C++ integer division truncates in the same way.
TEST(StExpressions, DivisionTruncatesTowardsZero) {
    Program<EXPRESSIONS> e(EXPRESSIONS_init__, EXPRESSIONS_body__);
    e.run();
    EXPECT_EQ(+e.p.D1.value, 3);
    EXPECT_EQ(+e.p.D2.value, -3);
    EXPECT_EQ(+e.p.D3.value, -1);
    EXPECT_EQ(+e.p.D4.value, -32768);
    EXPECT_EQ(+e.p.D5.value, 100);
}

TEST(StExpressions, ImplicitWidenings) {
    Program<EXPRESSIONS> e(EXPRESSIONS_init__, EXPRESSIONS_body__);
    e.run();
    EXPECT_EQ(+e.p.I16.value, 195);
    // This is 195000 cut to 16 bits: 195000 - 3 * 65536 = -1608. I32 below holds the full 195000,
    // so the pair shows where the width of the operation is decided.
    EXPECT_EQ(+e.p.I16_WRAP.value, -1608) << "an operation's type is its operands' type, not the target's";
    EXPECT_EQ(+e.p.I32.value, 195000);
    EXPECT_FLOAT_EQ(+e.p.F32.value, 195.0f);
    EXPECT_DOUBLE_EQ(+e.p.F64.value, 195000.0);
    EXPECT_EQ(+e.p.B16.value, 0x0F);
    EXPECT_EQ(+e.p.B32.value, 0xFF0Fu);
}

TEST(StExpressions, LiteralsOfEveryKind) {
    Program<EXPRESSIONS> e(EXPRESSIONS_init__, EXPRESSIONS_body__);
    e.run();
    EXPECT_EQ(+e.p.L_HEX.value, 0xDEADBEEFu);
    // A C++ octal literal, 511 in decimal.
    EXPECT_EQ(+e.p.L_OCT.value, 0777);
    EXPECT_EQ(+e.p.L_BIN.value, 0xA5);
    EXPECT_EQ(+e.p.L_SEP.value, 1000000);
    EXPECT_FLOAT_EQ(+e.p.L_REAL.value, 1.5f);
    EXPECT_DOUBLE_EQ(+e.p.L_EXP.value, 1500.0);
    EXPECT_EQ(+e.p.L_TYPED.value, 5);
    EXPECT_EQ(+e.p.L_TNEG.value, -5);
    // 1 h 2 min 3 s is 3723 s, and the 4 ms are added apart.
    EXPECT_EQ(ns(e.p.L_TIME.value), ((1 * 60 + 2) * 60 + 3) * kSec + 4 * kMs);
    EXPECT_EQ(ns(e.p.L_TNEGT.value), -5 * kSec);
    // ns() alone would accept -6 s plus 1000000000 ns as -5 s. Checking the seconds field as well
    // pins down how a negative whole second is stored.
    EXPECT_EQ(+e.p.L_TNEGT.value.tv_sec, -5);
    EXPECT_EQ(ns(e.p.L_FRAC.value), 1500 * kMs);
    EXPECT_EQ(+e.p.L_DATE.value.tv_sec, 1706659200);  // 2024-01-31 00:00 UTC
    EXPECT_EQ(ns(e.p.L_TOD.value), (12 * 3600 + 30 * 60 + 15) * kSec + 500 * kMs);
    // Date and time of day in one count of seconds: the midnight checked above plus 45000 s for
    // 12:30.
    EXPECT_EQ(+e.p.L_DT.value.tv_sec, 1706659200 + 12 * 3600 + 30 * 60);
    EXPECT_EQ(text(e.p.L_STR.value), "tank");
    EXPECT_EQ(text(e.p.L_ESC.value), std::string("a'b$c\n\t\n\r"));
    EXPECT_EQ(+e.p.L_BOOL.value, 1);
}

// A write to one bit must leave the others of the word as they are, which is why the whole of X is
// compared: 0x00E1 has bits 0, 5, 6 and 7 set.
TEST(StExpressions, BitAccessReadsAndWritesOneBit) {
    Program<EXPRESSIONS> e(EXPRESSIONS_init__, EXPRESSIONS_body__);
    e.run();
    EXPECT_EQ(+e.p.XB3.value, 0);
    EXPECT_EQ(+e.p.XB4.value, 1);
    EXPECT_EQ(+e.p.X.value, 0x00E1);
    EXPECT_EQ(+e.p.XI31.value, 1);
}

TEST(StExpressions, Comparisons) {
    Program<EXPRESSIONS> e(EXPRESSIONS_init__, EXPRESSIONS_body__);
    e.run();
    EXPECT_EQ(+e.p.C_INT.value, 1);
    EXPECT_EQ(+e.p.C_MIX.value, 1);
    EXPECT_EQ(+e.p.C_TIME.value, 1);
    EXPECT_EQ(+e.p.C_TIMEQ.value, 1);
    EXPECT_EQ(+e.p.C_STR.value, 1);
    EXPECT_EQ(+e.p.C_STREQ.value, 1);
    EXPECT_EQ(+e.p.C_STRLEN.value, 1);
    EXPECT_EQ(+e.p.C_BOOL.value, 1);
    EXPECT_EQ(+e.p.C_REAL.value, 1);
}

TEST(StExpressions, LogicOnBitStringsAndTimeArithmetic) {
    Program<EXPRESSIONS> e(EXPRESSIONS_init__, EXPRESSIONS_body__);
    e.run();
    EXPECT_EQ(+e.p.G_AND.value, 0x00E0);
    EXPECT_EQ(+e.p.G_OR.value, 0x00EF);
    EXPECT_EQ(+e.p.G_XOR.value, 0xF0);
    EXPECT_EQ(+e.p.G_NOT.value, 0xF0);
    EXPECT_EQ(+e.p.G_BNOT.value, 0);
    EXPECT_EQ(+e.p.F_AND.value, 0x00C0);
    EXPECT_EQ(+e.p.F_XOR.value, 0xF0);
    EXPECT_EQ(+e.p.F_MOD.value, 2);
    EXPECT_EQ(+e.p.F_OR.value, 1);
    EXPECT_EQ(ns(e.p.T_SUM.value), 1500 * kMs);
    // A negative time that is not a whole second. ns() adds both fields, so the check holds for
    // either way of splitting -500 ms into seconds and nanoseconds.
    EXPECT_EQ(ns(e.p.T_DIFF.value), -500 * kMs);
    EXPECT_EQ(ns(e.p.T_MUL.value), 1000 * kMs);
    EXPECT_EQ(ns(e.p.T_DIV.value), 250 * kMs);
    EXPECT_EQ(ns(e.p.T_NEG.value), -2 * kSec);
    // 23:30 as a time of day, counted from midnight: 84600 s, still within the day.
    EXPECT_EQ(ns(e.p.TOD_SUM.value), (23 * 3600 + 30 * 60) * kSec);
    EXPECT_EQ(ns(e.p.DT_DIFF.value), 86400 * kSec);
}

TEST(StExpressions, NamesInAnyCaseAndLocatedVariables) {
    Program<EXPRESSIONS> e(EXPRESSIONS_init__, EXPRESSIONS_body__);
    // Written without the force flag, and it lasts through the three executions; LEVEL_COPY below
    // shows the program read it.
    e.p.LEVEL_IN.value = 0x1234;  // an input the host writes
    e.run(3);
    EXPECT_EQ(+e.p.Mixed_Case.value, 3);
    EXPECT_EQ(+e.p.LAMP.value, 1);
    EXPECT_EQ(+e.p.LEVEL_COPY.value, 0x1234);
    // LAMP was 1 after the last execution, so the 0 checked below can only be the forced value
    // that the next execution left alone.
    force(e.p.LAMP, IEC_BOOL{0});  // a forced output stays
    e.run();
    EXPECT_EQ(+e.p.LAMP.value, 0);
}

TEST(StExpressions, AForcedVariableKeepsItsValueAgainstTheProgramsWrites) {
    Program<EXPRESSIONS> e(EXPRESSIONS_init__, EXPRESSIONS_body__);
    // Without the forces these two end at 14 and 0x00E1, as the tests above show, so the values
    // expected here prove that the writes were dropped. P2 is checked to show that an unforced
    // neighbour is still computed.
    force(e.p.P1, IEC_DINT{-7});  // a plain variable
    force(e.p.X, IEC_WORD{0x1234});  // a bit written by the program: the whole word stays
    e.run(3);
    EXPECT_EQ(+e.p.P1.value, -7);
    EXPECT_EQ(+e.p.X.value, 0x1234);
    EXPECT_EQ(+e.p.XB4.value, 1);  // reads see the forced value
    EXPECT_EQ(+e.p.P2.value, 20);
}

// ---- statements --------------------------------------------------------------

TEST(StStatements, IfAndCaseFollowTheCount) {
    // n is the total number of executions since the start, not the number to add; the other fields
    // are what the variables hold right after execution n.
    struct Case {
        int n, kind, case_out, stage_out;
    };
    // STAGE runs FILLING -> DRAINING -> FAULT -> IDLE -> FILLING ...
    const Case cases[] = {{1, 10, 100, 1}, {2, 20, 200, 2}, {3, 20, 200, 9}, {4, 30, 300, 0},
                          {6, 30, 300, 2}, {7, 30, 400, 9}, {8, 30, -1, 0},  {10, 30, 400, 2}};
    // One instance goes through all the rows, so the rows must be in rising order of n. The stage
    // has a period of four executions: 6 is two past 4 and gives the same 2 as row 2.
    Program<STATEMENTS> s(STATEMENTS_init__, STATEMENTS_body__);
    int done = 0;
    for (const Case &c : cases) {
        // Runs only the difference to the row before: after the row for 4, the row for 6 takes two
        // executions. The check of N below then confirms that the program's own count agrees.
        s.run(c.n - done);
        done = c.n;
        SCOPED_TRACE(c.n);
        EXPECT_EQ(+s.p.N.value, c.n);
        EXPECT_EQ(+s.p.KIND.value, c.kind);
        EXPECT_EQ(+s.p.CASE_OUT.value, c.case_out);
        EXPECT_EQ(+s.p.STAGE_OUT.value, c.stage_out);
    }
}

TEST(StStatements, Loops) {
    Program<STATEMENTS> s(STATEMENTS_init__, STATEMENTS_body__);
    s.run();
    // 1 + 2 + ... + 10. The forced-variable test below relies on the same loop having ten
    // iterations.
    EXPECT_EQ(+s.p.SUM_UP.value, 55);
    EXPECT_EQ(+s.p.SUM_DOWN.value, 22);
    EXPECT_EQ(+s.p.SUM_EMPTY.value, 0);
    // B is left at 255, the largest 8-bit value. Stepping once more before the end is tested would
    // wrap to 0, and the loop would start over without end.
    EXPECT_EQ(+s.p.COUNT_MAX.value, 6) << "FOR up to the type's maximum ends";
    EXPECT_EQ(+s.p.B.value, 255);
    EXPECT_EQ(+s.p.SUM_ODD.value, 25);
    EXPECT_EQ(+s.p.FIRST_OVER.value, 8);
    EXPECT_EQ(+s.p.PAIRS.value, 10);
    EXPECT_EQ(+s.p.W.value, 1024);
    EXPECT_EQ(+s.p.R.value, 1);
    EXPECT_EQ(+s.p.ZERO_COUNT.value, 0) << "a step of 0 runs no iteration";
}

// EARLY tells which way the last execution went: 2 after the second, 1 after the third. Checking
// both shows that RETURN ends that one execution only and that the next starts again from the top
// of the body.
TEST(StStatements, ReturnLeavesTheRestOfTheBody) {
    Program<STATEMENTS> s(STATEMENTS_init__, STATEMENTS_body__);
    s.run(2);
    EXPECT_EQ(+s.p.EARLY.value, 2);
    s.run();
    EXPECT_EQ(+s.p.EARLY.value, 1);
}

TEST(StStatements, AForcedControlVariableDoesNotStopTheLoopEnding) {
    Program<STATEMENTS> s(STATEMENTS_init__, STATEMENTS_body__);
    force(s.p.I, IEC_INT{3});
    s.run();
    EXPECT_EQ(+s.p.SUM_UP.value, 30) << "ten iterations, each reading the forced 3";
    // The same value as without the force, so the statements outside the forced loop ran as usual.
    EXPECT_EQ(+s.p.W.value, 1024);
}

// ---- calls -------------------------------------------------------------------

TEST(StCalls, FunctionsFormalNonFormalDefaultsOutputsInOuts) {
    Program<CALLS> c(CALLS_init__, CALLS_body__);
    c.run();
    EXPECT_FLOAT_EQ(+c.p.S1.value, 2.5f);
    EXPECT_FLOAT_EQ(+c.p.S2.value, 2.0f);
    EXPECT_FLOAT_EQ(+c.p.S3.value, 7.0f);
    EXPECT_EQ(+c.p.OK1.value, 1);
    EXPECT_EQ(+c.p.Q1.value, 3);
    EXPECT_EQ(+c.p.R1.value, 2);
    EXPECT_EQ(+c.p.OK2.value, 0);
    EXPECT_EQ(+c.p.Q2.value, 0);
    // The call swaps its two in-out arguments, so A and B exchange values on each execution. A is
    // 4 after the first and 3 after the second, which the last check of this test uses.
    EXPECT_EQ(+c.p.A.value, 4);
    EXPECT_EQ(+c.p.B.value, 3);
    EXPECT_EQ(+c.p.SUM.value, 7);
    EXPECT_EQ(+c.p.F5.value, 120);
    EXPECT_EQ(+c.p.F_NEST.value, 8);
    EXPECT_EQ(+c.p.OK3.value, 1);
    EXPECT_EQ(+c.p.Q4.value, 4);
    // Integer division in C++ as in ST, so the expected value is 5.
    EXPECT_EQ(+c.p.Q3.value, 41 / 7);
    c.run();
    EXPECT_EQ(+c.p.A.value, 3) << "in-outs swapped back";
}

TEST(StCalls, EnAndEnoOfFunctionCalls) {
    Program<CALLS> c(CALLS_init__, CALLS_body__);
    // Each value is checked in both states on one instance. The second execution must replace what
    // the first left, so a result that is merely still at its initial value cannot pass both.
    c.run();  // N = 1: EN FALSE
    EXPECT_FLOAT_EQ(+c.p.E_SCALE.value, 0.0f) << "a function that did not run gives its result type's default";
    EXPECT_EQ(+c.p.E_OK.value, 0);
    EXPECT_EQ(+c.p.E_ADD.value, 0);
    EXPECT_EQ(+c.p.E_NOT_RAN.value, 1);
    EXPECT_EQ(+c.p.E_Q.value, 0);
    EXPECT_EQ(+c.p.E_CONV.value, 4);  // A after SWAP_ADD swapped it
    c.run();  // N = 2: EN TRUE
    EXPECT_FLOAT_EQ(+c.p.E_SCALE.value, 4.5f);
    EXPECT_EQ(+c.p.E_OK.value, 1);
    EXPECT_EQ(+c.p.E_ADD.value, 3);
    EXPECT_EQ(+c.p.E_NOT_RAN.value, 0);
    EXPECT_EQ(+c.p.E_Q.value, 3);
    // E_OK was 1 after the second execution, and the force sets it to 0. The two executions that
    // follow have to leave it there.
    force(c.p.E_OK, IEC_BOOL{0});
    c.run();
    c.run();
    EXPECT_EQ(+c.p.E_OK.value, 0) << "a forced ENO target keeps its value";
}

TEST(StCalls, AForcedInOutArgumentKeepsItsValue) {
    Program<CALLS> c(CALLS_init__, CALLS_body__);
    // A starts at 3 and B at 4. Forced to 10, A drops the swap's write, while B receives the 10.
    // SUM is 10 + 4 = 14, not the 20 that the two cells hold afterwards.
    force(c.p.A, IEC_INT{10});
    c.run();
    EXPECT_EQ(+c.p.A.value, 10);
    EXPECT_EQ(+c.p.B.value, 10);
    EXPECT_EQ(+c.p.SUM.value, 14);
}

TEST(StCalls, BlocksNestedInBlocksWithOutputBindings) {
    Program<CALLS> c(CALLS_init__, CALLS_body__);
    // The signal rises at N = 2 and N = 4, hence two edges, while the block is called on each
    // execution, hence a count of 4.
    c.run(4);  // IN_SIGNAL: FALSE TRUE FALSE TRUE
    EXPECT_EQ(+c.p.C_COUNT.value, 4);
    EXPECT_EQ(+c.p.C_EDGES.value, 2);
    EXPECT_EQ(+c.p.C_ENO.value, 1);
    EXPECT_EQ(+c.p.P_TOTAL.value, 8);
    EXPECT_EQ(+c.p.P.INNER.EDGES.value, 2);
}

TEST(StCalls, EnFalseFreezesTheBlockAndClearsEno) {
    Program<CALLS> c(CALLS_init__, CALLS_body__);
    c.run(2);
    // The block stops after its second call, made while IN_SIGNAL was TRUE, so EDGE.Q stands at 1.
    // In the next three executions the signal also falls; a call of the nested block would have
    // set Q back to 0, which is what the last check looks for.
    force(c.p.GATE, IEC_BOOL{0});
    c.run(3);
    EXPECT_EQ(+c.p.C.COUNT.value, 2);
    EXPECT_EQ(+c.p.C.ENO.value, 0);
    EXPECT_EQ(+c.p.C_ENO.value, 0);
    EXPECT_EQ(+c.p.C.EDGE.Q.value, 1) << "the nested block is not called either";
}

TEST(StCalls, LibraryBlocks) {
    Program<CALLS> c(CALLS_init__, CALLS_body__);
    c.run();  // N = 1: SR and RS set
    EXPECT_EQ(+c.p.SR1.Q1.value, 1);
    EXPECT_EQ(+c.p.RS1.Q1.value, 1);
    c.run(2);  // N = 3: reset; TON's IN rose at N = 2
    EXPECT_EQ(+c.p.SR1.Q1.value, 0);
    EXPECT_EQ(+c.p.RS1.Q1.value, 0);
    EXPECT_EQ(+c.p.T_Q.value, 0);
    // IN rose at N = 2, where the elapsed time was 0, so one execution later it is 20 ms, short of
    // the 40 ms the output needs.
    EXPECT_EQ(ns(c.p.T_ET.value), 20 * kMs);
    c.run();  // N = 4: 40 ms since the start
    EXPECT_EQ(+c.p.T_Q.value, 1);
    EXPECT_EQ(+c.p.CU_Q.value, 1) << "two rising edges of CU reach PV 2";
    c.run();  // N = 5: IN_SIGNAL falls
    // The falling edges are at N = 3 and N = 5, the executions where IN_SIGNAL goes from TRUE to
    // FALSE.
    EXPECT_EQ(+c.p.FALLS.value, 2);
}

TEST(StCalls, MoreLibraryBlocks) {
    struct Step {
        int n;
        int tof_q, tp_q, ctd_cv, ctud_cv, ctud_qu;
    };
    // IN_SIGNAL is TRUE on even N. TOF: IN only at N = 1, Q until 40 ms
    // after it fell (N = 4). TP: a 40 ms pulse from N = 2 (N = 2 and 3). CTD loads 3 at
    // N = 1 and counts down on each rising edge; CTUD counts up to PV 2.
    const Step steps[] = {{1, 1, 0, 3, 0, 0}, {2, 1, 1, 2, 1, 0}, {3, 1, 1, 2, 1, 0},
                          {4, 0, 0, 1, 2, 1}, {5, 0, 0, 1, 2, 1}, {6, 0, 0, 0, 3, 1}};
    Program<CALLS> c(CALLS_init__, CALLS_body__);
    for (const Step &s : steps) {
        // One execution for each row, so the rows must be for consecutive values of n starting at
        // 1; n itself only labels a failure. The counters react to edges: DOWN goes 3, 2, 1, 0 at
        // N = 1, 2, 4 and 6, and UPDOWN goes on past its limit of 2 with QU still set.
        c.run();
        SCOPED_TRACE(s.n);
        EXPECT_EQ(+c.p.OFF_DELAY.Q.value, s.tof_q);
        EXPECT_EQ(+c.p.PULSE.Q.value, s.tp_q);
        EXPECT_EQ(+c.p.DOWN.CV.value, s.ctd_cv);
        EXPECT_EQ(+c.p.UPDOWN.CV.value, s.ctud_cv);
        EXPECT_EQ(+c.p.UPDOWN.QU.value, s.ctud_qu);
    }
}

// ---- standard functions ----------------------------------------------------

class StFunctions : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each one sees a fresh instance after
    // exactly one execution. The tests below only read the cells, and their order does not matter.
    void SetUp() override { f.run(); }
    Program<FUNCTIONS> f{FUNCTIONS_init__, FUNCTIONS_body__};
};

TEST_F(StFunctions, Conversions) {
    EXPECT_EQ(+f.p.CV_ROUND1.value, 3);
    EXPECT_EQ(+f.p.CV_ROUND2.value, -3);
    EXPECT_EQ(+f.p.CV_ROUND3.value, 1);
    EXPECT_EQ(+f.p.CV_TRUNC.value, -2);
    // Two ways of treating a value too large for the target are told apart here: CV_SAT stops at
    // the end of the 8-bit range, 127, and CV_WRAP keeps the low bits, as 300 leaves 44 (300 -
    // 256).
    EXPECT_EQ(+f.p.CV_SAT.value, 127);
    EXPECT_EQ(+f.p.CV_WRAP.value, 44);
    // 2 to the power 24, the point from which a 32-bit float no longer holds each integer:
    // 16777217 has no representation of its own.
    EXPECT_FLOAT_EQ(+f.p.CV_REAL.value, 16777216.0f);
    EXPECT_EQ(+f.p.CV_BOOL.value, 1);
    EXPECT_EQ(+f.p.CV_FROMBOOL.value, 1);
    EXPECT_EQ(+f.p.CV_WORD.value, 65535);
    EXPECT_EQ(+f.p.CV_TIME_MS.value, 61005);
    EXPECT_EQ(ns(f.p.CV_MS_TIME.value), 1500 * kMs);
    EXPECT_EQ(+f.p.CV_DATE_S.value, 86400u);
    EXPECT_EQ(+f.p.CV_TOD_MS.value, 3600250u);
    // The date half and the time-of-day half of one date and time. Midnight of 2024-01-31 plus the
    // 45000 s of the next check gives the full value back.
    EXPECT_EQ(+f.p.CV_DT_DATE.value.tv_sec, 1706659200);
    EXPECT_EQ(ns(f.p.CV_DT_TOD.value), (12 * 3600 + 30 * 60) * kSec);
    EXPECT_EQ(text(f.p.CV_STR_INT.value), "-42");
    EXPECT_EQ(+f.p.CV_INT_STR.value, 123);
    EXPECT_EQ(text(f.p.CV_STR_REAL.value), "1.5");
    EXPECT_DOUBLE_EQ(+f.p.CV_TO.value, 7.0);
    EXPECT_EQ(text(f.p.CV_STR_BOOL.value), "TRUE");
    EXPECT_EQ(text(f.p.CV_STR_TIME.value), "T#1s500ms");
}

TEST_F(StFunctions, Arithmetic) {
    EXPECT_EQ(+f.p.AR_ADD.value, 10);
    EXPECT_EQ(+f.p.AR_MUL.value, 24);
    EXPECT_EQ(+f.p.AR_SUB.value, 7);
    EXPECT_EQ(+f.p.AR_DIV.value, 3);
    EXPECT_DOUBLE_EQ(+f.p.AR_EXPT.value, 1024.0);
    EXPECT_EQ(+f.p.AR_MOVE.value, 42);
    EXPECT_EQ(+f.p.AR_ABS.value, 7);
    EXPECT_FLOAT_EQ(+f.p.AR_ABSR.value, 1.5f);
    EXPECT_DOUBLE_EQ(+f.p.AR_SQRT.value, 4.0);
    EXPECT_DOUBLE_EQ(+f.p.AR_LN.value, 0.0);
    EXPECT_DOUBLE_EQ(+f.p.AR_LOG.value, 3.0);
    EXPECT_DOUBLE_EQ(+f.p.AR_EXP.value, 1.0);
    EXPECT_DOUBLE_EQ(+f.p.AR_SIN.value, 0.0);
    EXPECT_DOUBLE_EQ(+f.p.AR_COS.value, 1.0);
    EXPECT_DOUBLE_EQ(+f.p.AR_TAN.value, 0.0);
    // Expected values without a short exact decimal form come from the C++ library, and the
    // DOUBLE_EQ checks allow a difference of 4 units in the last place.
    EXPECT_DOUBLE_EQ(+f.p.AR_ASIN.value, std::asin(1.0));
    EXPECT_DOUBLE_EQ(+f.p.AR_ACOS.value, 0.0);
    EXPECT_DOUBLE_EQ(+f.p.AR_ATAN.value, std::atan(1.0));
}

TEST_F(StFunctions, BitsSelectionAndComparison) {
    // Shift and rotation differ in what happens to the bit pushed out. In 8 bits, 0x81 moved left
    // by one place is 0x02 when shifted and 0x03 when rotated, the top bit coming back at the
    // bottom.
    EXPECT_EQ(+f.p.BT_SHL.value, 0x02);
    EXPECT_EQ(+f.p.BT_SHR.value, 1);
    EXPECT_EQ(+f.p.BT_ROL.value, 0x03);
    EXPECT_EQ(+f.p.BT_ROR.value, 0x80000000u);
    EXPECT_EQ(+f.p.BT_NOT.value, 0xF0);
    EXPECT_EQ(+f.p.BT_SHLBIG.value, 0);
    EXPECT_EQ(+f.p.SL_SEL.value, 2);
    EXPECT_EQ(+f.p.SL_MAX.value, 9);
    EXPECT_FLOAT_EQ(+f.p.SL_MIN.value, -0.5f);
    EXPECT_EQ(+f.p.SL_LIMIT.value, 100);
    EXPECT_EQ(+f.p.SL_MUX.value, 30);
    EXPECT_EQ(text(f.p.SL_MUXS.value), "zero");
    EXPECT_EQ(ns(f.p.SL_MAXT.value), 2 * kSec);
    EXPECT_EQ(+f.p.CM_GT.value, 1);
    EXPECT_EQ(+f.p.CM_GE.value, 0);
    EXPECT_EQ(+f.p.CM_EQ.value, 1);
    EXPECT_EQ(+f.p.CM_LE.value, 1);
    EXPECT_EQ(+f.p.CM_LT.value, 0);
    EXPECT_EQ(+f.p.CM_NE.value, 1);
    EXPECT_EQ(+f.p.CM_GTS.value, 1);
}

TEST_F(StFunctions, Strings) {
    EXPECT_EQ(+f.p.ST_LEN.value, 12);
    EXPECT_EQ(text(f.p.ST_LEFT.value), "Hello");
    EXPECT_EQ(text(f.p.ST_RIGHT.value), "World");
    EXPECT_EQ(text(f.p.ST_MID.value), "Wor");
    EXPECT_EQ(text(f.p.ST_CONCAT.value), "abcdef");
    EXPECT_EQ(text(f.p.ST_INSERT.value), "abcdef");
    EXPECT_EQ(text(f.p.ST_DELETE.value), "abef");
    EXPECT_EQ(text(f.p.ST_REPLACE.value), "aXYef");
    // Positions count from 1, which leaves 0 free to mean not found, as the next check expects. In
    // "Hello, World", a text of 12 characters, the W is at position 8.
    EXPECT_EQ(+f.p.ST_FIND.value, 8);
    EXPECT_EQ(+f.p.ST_NOFIND.value, 0);
    EXPECT_EQ(+f.p.ST_LONGLEN.value, 126) << "cut at the default STRING length";
}

TEST_F(StFunctions, TimeAndDate) {
    EXPECT_EQ(ns(f.p.TM_ADD.value), 1250 * kMs);
    EXPECT_EQ(ns(f.p.TM_SUB.value), 750 * kMs);
    EXPECT_EQ(ns(f.p.TM_MUL.value), 2500 * kMs);
    EXPECT_EQ(ns(f.p.TM_DIV.value), 250 * kMs);
    EXPECT_EQ(ns(f.p.TM_TOD.value), (11 * 3600 + 30 * 60) * kSec);
    // One day and one hour after 2024-01-31 00:00, so the result lies in the next month, at
    // 2024-02-01 01:00.
    EXPECT_EQ(+f.p.TM_DT.value.tv_sec, 1706659200 + 86400 + 3600);
    EXPECT_EQ(ns(f.p.TM_SUBTOD.value), 30 * 60 * kSec);
    EXPECT_EQ(ns(f.p.TM_SUBDT.value), 12 * 3600 * kSec);
    EXPECT_EQ(ns(f.p.TM_SUBDATE.value), 86400 * kSec);
    EXPECT_EQ(+f.p.TM_CONCAT.value.tv_sec, 1706659200 + 12 * 3600);
    // 2023-12-31 23:59:59 UTC, one second before the year 2024: the subtraction has to carry back
    // through the day, the month and the year.
    EXPECT_EQ(+f.p.TM_SUBDTT.value.tv_sec, 1704067199);
}

// ---- run-time errors ---------------------------------------------------------

TEST(StFaults, DivisionByZeroGivesZeroAndLogsOncePerPlace) {
    // Which places have already logged is remembered outside the instance. Without this call, a
    // place that had faulted earlier in the same process would stay silent and the counts below
    // would be short.
    st_fault_new_start();
    // The log is shared by all the tests of the process, so only the difference from this count
    // says what this test added.
    const uint32_t before = GetLogCount(LOG_CRITICAL);
    Program<FAULTS> f(FAULTS_init__, FAULTS_body__);
    f.run(5);
    EXPECT_EQ(+f.p.Q1.value, 0);
    EXPECT_EQ(+f.p.Q2.value, 0);
    EXPECT_EQ(+f.p.M1.value, 0);
    EXPECT_EQ(ns(f.p.T1.value), 0);
    EXPECT_EQ(+f.p.AFTER.value, 5) << "the cycle goes on";
    // An ASSERT, since the code below reads the first new record and makes no sense without one.
    ASSERT_EQ(GetLogCount(LOG_CRITICAL) - before, 4u) << "one record for each of the four places, not per cycle";
    char buf[256] = {};
    uint32_t tick = 0, sec = 0, nsec = 0;
    // Records are numbered from 0, so the old count is the index of the first new one. The buffer
    // is zeroed and offered one byte short, which leaves a NUL at its end.
    const uint32_t size = GetLogMessage(LOG_CRITICAL, before, buf, sizeof buf - 1, &tick, &sec, &nsec);
    const std::string first(buf, size);
    EXPECT_NE(first.find("FAULTS"), std::string::npos) << first;
    EXPECT_NE(first.find("line"), std::string::npos) << first;
    f.run();
    EXPECT_EQ(GetLogCount(LOG_CRITICAL) - before, 4u);
    // The instance keeps its variables; only the memory of which places have logged is reset. Two
    // more executions add four records, not eight, which makes 4 + 4 = 8 in all.
    st_fault_new_start();  // the next start: each place logs once more
    f.run(2);
    EXPECT_EQ(GetLogCount(LOG_CRITICAL) - before, 8u);
}

// ---- long strings ------------------------------------------------------------

template <typename S>
std::string long_text(const S &s) {
    // Works for any string type with a body and a len, whatever its declared length. The length is
    // used as it stands, so it must not be negative.
    return std::string(s.body, s.len);
}

TEST(StLongStrings, PassedEveryWayAValueCanGo) {
    Program<LONG_STRS> l(LONG_STRS_init__, LONG_STRS_body__);
    l.run();
    // Both sides are text, so strings, numbers and truth values share one table. EQ and LT are
    // joined into "10", meaning the first is 1 and the second 0.
    struct Row {
        const char *what;
        std::string got, expected;
    };
    const LONG_STRS &p = l.p;
    // The rows hold copies taken after the first execution. A later run does not alter them, which
    // is why MARKS is read again from the instance at the end.
    const Row rows[] = {
        {"a long string into a STRING[4]", text(p.D.value), "hell"},
        // A went through a block's in-out twice, its input kept between calls.
        {"MAX of long strings and a constant", long_text(p.BIGGEST.value), "hellobeebee"},
        {"MUX", long_text(p.PICKED.value), "bee"},
        {"LIMIT", long_text(p.LIMITED.value), "c"},
        {"= with a STRING, < with a STRING[250]", std::to_string(p.EQ.value) + std::to_string(p.LT.value), "10"},
        {"a function's long inputs, local and result, a default input", long_text(p.R1.value),
         "hellobeebee-middle-.tail"},
        {"a STRING given to a STRING[150] input", long_text(p.R2.value), "bee-middle-hellobeebee"},
        {"a function's long in-out", long_text(p.MARKS.value), "++"},
        {"a 130-character constant into a STRING: cut at 126", std::to_string(p.CUT.value), "126"},
        {"a 130-character constant in CONCAT: kept whole", std::to_string(p.KEPT.value), "131"},
        {"INSERT, REPLACE, DELETE on elements", long_text(p.ARR[0].value) + " " + long_text(p.ARR[1].value) + " " +
                                                    long_text(p.ARR[2].value),
         "__Qyz xQQyz x__Qyz"},
        {"FIND", std::to_string(p.AT_Q.value), "1"},
    };
    for (const Row &r : rows) EXPECT_EQ(r.got, r.expected) << r.what;
    l.run();
    // The in-out writes to the caller's variable, which keeps its value between executions: two
    // marks for each execution, four after two.
    EXPECT_EQ(long_text(l.p.MARKS.value), "++++");
}

// ---- derived types -----------------------------------------------------------

// ---- arrays and structures in functions ----------------------------------

TEST(StAggregates, FunctionsTakeAndGiveArraysAndStructures) {
    st_fault_new_start();  // as a start of the runtime: every place may log again
    const uint32_t before = GetLogCount(LOG_CRITICAL);
    Program<AGGREGATES> a(AGGREGATES_init__, AGGREGATES_body__);
    // Two executions, because several rows depend on what the second one does: temporaries must
    // start again, in-out targets must build up, and a bad index must not log twice.
    a.run(2);
    struct Case {
        const char *what;
        int64_t got, expected;
    };
    const AGGREGATES &p = a.p;
    // Several elements are packed into one number, each weighted by a power of ten, so one
    // comparison covers them all. RAMPED holds 11, 12 and 13, which gives 1100 + 120 + 13 = 1233;
    // FILLED at 20 means 0, 2, 0.
    const Case cases[] = {
        {"inputs by value: the sum of the row and the structure", p.SPOILED.value, 6 + 400 + 6000},
        {"the caller's array is not written by the function's copy", p.R[0].value + p.R[1].value + p.R[2].value, 6},
        {"nor its structure", p.P.X.value, 4},
        {"an in-out array written through, twice", p.LIST[0].value, 12},
        {"every element", p.LIST[3].value, 42},
        {"an in-out structure written through", p.S.X.value, 2},
        {"its other member untouched", p.S.Y.value, 5},
        {"locals start from their initial values at each call", p.FIRST_CALL.value, 178},
        {"the second call too", p.SECOND_CALL.value, 178},
        {"an output array: its initial value, then what the function wrote", p.FILLED[0].value * 100 + p.FILLED[1].value * 10 + p.FILLED[2].value, 20},
        {"an output structure", p.FILLED_PT.X.value * 10 + p.FILLED_PT.Y.value, 25},
        {"a structure result assigned whole", p.M.X.value * 10 + p.M.Y.value, 36},
        {"RETURN gives the result as it stands", p.M_NEG.X.value * 10 + p.M_NEG.Y.value, -35},
        {"a member of a result read at once", p.MY.value, 42},
        {"a result passed as a structure input", p.LEN_OF.value, 8},
        {"an input not given: its initial value", p.LEN_DEFAULT.value, 42},
        {"elements of arrays given by computed index", p.ROW_SUM.value, 6 + 5000},
        {"an index out of range: no call, the result's default", p.BAD_SUM.value, 0},
        {"VAR_TEMP array and structure start again at every execution", p.SC_TOTAL.value, 14},
        {"  its initialiser's value, not the last execution's", p.SC_FIRST.value, 1},
        {"a row of an array of arrays assigned whole", p.ROWS[0].value * 100 + p.ROWS[1].value * 10 + p.ROWS[2].value, 123},
        {"  the next row untouched", p.ROWS[3].value * 100 + p.ROWS[4].value * 10 + p.ROWS[5].value, 222},
        {"an array result assigned whole", p.RAMPED[0].value * 100 + p.RAMPED[1].value * 10 + p.RAMPED[2].value, 1100 + 120 + 13},
        {"an element of an array result read at once", p.RAMP_MID.value, 22},
        {"an array result passed as an array input", p.RAMP_SUM.value, 6 + 400 + 6000},
        {"a block's in-out pointing at an element", p.TARGETS[1].value, 20},
        {"  a block's in-out row of an array of arrays", p.LINES[3].value, 2},
        {"  the other row untouched by the call out of range", p.LINES[0].value, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    // Two places with two executions each would make four records if the log were written on each
    // fault.
    EXPECT_EQ(GetLogCount(LOG_CRITICAL) - before, 2u) << "the function's and the block's calls with a bad index, once each";
}

TEST(StAggregates, ForcedElementsKeepTheirValuesThroughFunctionsAndTemporaries) {
    Program<AGGREGATES> a(AGGREGATES_init__, AGGREGATES_body__);
    // The forces are set before the first execution, so the program gets no chance to write these
    // cells. Each one is reached by a different kind of write: through a reference, by copying an
    // output, by assigning a structure and by resetting a temporary.
    force(a.p.LIST[2], IEC_INT{99});      // written by the function through its in-out
    force(a.p.FILLED[1], IEC_INT{-7});    // the target of an output array
    force(a.p.M.Y, IEC_INT{-1});          // a member of a structure result's target
    force(a.p.SC.BUF[0], IEC_INT{50});    // a temporary reset at every execution
    a.run(2);
    EXPECT_EQ(+a.p.LIST[2].value, 99);
    EXPECT_EQ(+a.p.LIST[1].value, 22) << "its neighbours are written";
    EXPECT_EQ(+a.p.FILLED[1].value, -7);
    EXPECT_EQ(+a.p.M.Y.value, -1);
    EXPECT_EQ(+a.p.M.X.value, 3);
    EXPECT_EQ(+a.p.SC.BUF[0].value, 50);
    EXPECT_EQ(+a.p.SC_FIRST.value, 50);
    // The unforced total is 14, that is 1 + 2 + 3 + 3 + 5. Only the first term changes, from 1 to
    // the forced 50, so the other elements were still reset and written.
    EXPECT_EQ(+a.p.SC_TOTAL.value, 50 + 2 + 3 + 3 + 5);
}

TEST(StDerived, ArrayElementsByComputedIndexes) {
    Program<DERIVED> d(DERIVED_init__, DERIVED_body__);
    d.run();
    // The ST array starts at index -2 and the C array at 0, so 2 is added: A[-2] is element 0 and
    // A[3] is element 5.
    for (int i = -2; i <= 3; ++i) EXPECT_EQ(+d.p.A[i + 2].value, i * 10) << "A[" << i << "]";
    EXPECT_EQ(+d.p.M[0].value, 10);  // M[1,0]: the last index fastest
    // Three columns in a row, with rows from 1 and columns from 0: (2 - 1) * 3 + 2 = 5.
    EXPECT_EQ(+d.p.M[5].value, 22);  // M[2,2]
    EXPECT_EQ(+d.p.SUM.value, 10 + 11 + 12 + 20 + 21 + 22);
}

TEST(StDerived, StructuresBlocksAndArraysInArraysAndWholeCopies) {
    Program<DERIVED> d(DERIVED_init__, DERIVED_body__);
    d.run();
    EXPECT_EQ(+d.p.PTS[0].X.value, 50);
    // Shows the order of events: the copy holds the old 0, the later 50 in PTS does not reach it,
    // and SUMMER then adds 1 through its in-out.
    EXPECT_EQ(+d.p.COPY[0].X.value, 1) << "copied before PTS[0].X changed, then moved by SUMMER";
    EXPECT_EQ(+d.p.COPY[2].Y.value, 200);
    EXPECT_EQ(+d.p.Q.X.value, 2);
    EXPECT_EQ(+d.p.Q.Y.value, 200);
    // Rows of three elements, so [1][1] is 1 * 3 + 1 = 4.
    EXPECT_EQ(+d.p.GRID[4].value, 11);  // GRID[1][1], flat
    EXPECT_EQ(+d.p.GRID_SUM.value, 0 + 1 + 2 + 10 + 11 + 12);
    EXPECT_EQ(+d.p.D_SUM.value, 12);
    EXPECT_EQ(+d.p.DOUBLERS[2].OUT.value, 6);
    // SUMMER: ORIGIN (2, 200) plus the three points (0,0) (1,100) (2,200).
    EXPECT_EQ(+d.p.S_TOTAL.value, 202 + 0 + 101 + 202);
    EXPECT_EQ(+d.p.S_LAST.X.value, 3) << "LINE[2] after its X moved";
    EXPECT_EQ(+d.p.COPY[1].X.value, 2) << "the in-out writes the caller's array";
}

TEST(StDerived, AForcedMemberKeepsItsValueInAWholeCopy) {
    Program<DERIVED> d(DERIVED_init__, DERIVED_body__);
    // Unforced, Q ends as (2, 200). The copy of a structure must look at the flag of each member:
    // copying it as one block of memory would replace the -9.
    force(d.p.Q.Y, IEC_INT{-9});
    d.run();
    EXPECT_EQ(+d.p.Q.X.value, 2);
    EXPECT_EQ(+d.p.Q.Y.value, -9);
}

TEST(StDerived, AnIndexOutOfRangeNeitherWritesNorReadsAndLogsOncePerPlace) {
    st_fault_new_start();  // as a start of the runtime: every place may log again
    const uint32_t before = GetLogCount(LOG_CRITICAL);
    Program<DERIVED> d(DERIVED_init__, DERIVED_body__);
    d.run(3);
    EXPECT_EQ(+d.p.OUT_READ.value, 0);
    // An index pulled back to the nearest valid element would have changed this one, the last of
    // the array.
    EXPECT_EQ(+d.p.A[5].value, 30) << "the last element is untouched";
    EXPECT_EQ(+d.p.P.X.value, 11) << "the cycle goes on";
    // Three executions of three faulty places would give nine records without the rule of one per
    // place.
    EXPECT_EQ(GetLogCount(LOG_CRITICAL) - before, 3u) << "the write's place, the read's and the call's, once each";
}

TEST(StDerived, MembersStringsOfDeclaredLength) {
    Program<DERIVED> d(DERIVED_init__, DERIVED_body__);
    d.run();
    EXPECT_EQ(+d.p.PY.value, 7);
    EXPECT_EQ(text(d.p.SHORT.value), "abcde");
    EXPECT_EQ(+d.p.SHORT_LEN.value, 5);
    EXPECT_EQ(+d.p.D_OUT.value, 22);
}

TEST(StDerived, ForcedElementsMembersBlockInputsAndBindingTargetsKeepTheirValues) {
    Program<DERIVED> d(DERIVED_init__, DERIVED_body__);
    // The flat index is the ST index plus 2, as the array starts at -2. P.X below follows the
    // forced value: A[1] drops from 10 to -5, and P.X from 11 to -4.
    force(d.p.A[3], IEC_INT{-5});   // A[1]
    force(d.p.P.Y, IEC_INT{3});     // a member the program reads
    force(d.p.D.IN, IEC_INT{50});   // an input the caller assigns
    force(d.p.D_OUT, IEC_INT{-1});  // the target of an output binding
    d.run(2);
    EXPECT_EQ(+d.p.A[3].value, -5);
    EXPECT_EQ(+d.p.A[4].value, 20) << "its neighbours are written";
    EXPECT_EQ(+d.p.P.X.value, -4);
    EXPECT_EQ(+d.p.PY.value, 3);
    // Twice the forced input of 50. The block computes from the forced value, and its own output
    // is not forced, so only D_OUT, the target of the binding, stays at -1.
    EXPECT_EQ(+d.p.D.OUT.value, 100);
    EXPECT_EQ(+d.p.D_OUT.value, -1);
}

// ---- initialisers ------------------------------------------------------------

// Every form an array's initialiser is written in (loops over runs, constant
// tables, structures member by member) gives each element its value.
TEST(StInitialisers, EveryElementHoldsItsInitialValue) {
    // No execution is run, so the values are those that INITS_init__ alone stored.
    Program<INITS> in(INITS_init__, INITS_body__);
    const int runs[20] = {1, 1, 1, 1, 1, 2, 3, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 0, 0, 0};
    for (int i = 0; i < 20; ++i) EXPECT_EQ(+in.p.RUNS[i].value, runs[i]) << "RUNS[" << i + 1 << "]";
    const int table[13] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 4};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(+in.p.TABLE[i].value, table[i]) << "TABLE[" << i << "]";
    // Compared for exact equality, which works because 0.5 plus a small integer has an exact
    // binary form.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(+in.p.REALS[i].value, 0.5f + static_cast<float>(i)) << "REALS[" << i << "]";
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ns(in.p.TIMES[i].value), (i + 1) * kSec) << "TIMES[" << i << "]";
    // The last element departs from the whole seconds before it, so a loop run one step too far
    // would show here.
    EXPECT_EQ(ns(in.p.TIMES[8].value), 9 * kMs);
    const int looks[10] = {0, 10, 11, 10, 0, 11, 10, 0, 11, 10};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(+in.p.LOOKS[i].value, looks[i]) << "LOOKS[" << i << "]";
    const char *names[10] = {"a", "bb", "ccc", "d", "e", "f", "g", "h", "i", "j"};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(text(in.p.NAMES[i].value), names[i]) << "NAMES[" << i + 1 << "]";
    for (int i = 0; i < 9; ++i) {
        const auto &s = in.p.LONG_NAMES[i].value;
        EXPECT_EQ(long_text(s), "l" + std::to_string(i + 1)) << "LONG_NAMES[" << i + 1 << "]";
        EXPECT_EQ(s.body[s.len], '\0') << "a NUL after the characters";
    }
    for (int i = 0; i < 12; ++i) EXPECT_EQ(+in.p.GRID[i].value, i + 1) << "GRID, flat " << i;
    // The two rows of nine lie one after the other in a flat array: row 1 begins at element 9 and
    // is filled with a single repeated value.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(+in.p.ROWS[i].value, i + 1) << "ROWS[0][" << i << "]";
    for (int i = 9; i < 18; ++i) EXPECT_EQ(+in.p.ROWS[i].value, 5) << "ROWS[1][" << i - 9 << "]";
}

TEST(StInitialisers, ArraysOfStructuresMemberByMember) {
    Program<INITS> in(INITS_init__, INITS_body__);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE("PARTS[" + std::to_string(i) + "]");
        // Each member has its own exception at a different index, such as NAME at 0 and 7, LEVEL
        // at 5 and ON at 3. An initialiser that wrote to the wrong element, or dropped the
        // defaults of the members around it, is caught.
        const INIT_PART &p = in.p.PARTS[i];
        EXPECT_EQ(+p.ID.value, i + 1);
        EXPECT_EQ(text(p.NAME.value), i == 0 ? "p1" : i == 7 ? "p8" : "none") << "a member not written keeps its own";
        EXPECT_EQ(+p.LEVEL.value, i == 5 ? 6.5f : 0.5f);
        EXPECT_EQ(+p.PLACE.X.value, i == 2 ? 30 : 3) << "a nested structure, in part";
        EXPECT_EQ(+p.PLACE.Y.value, i == 9 ? 100 : 4);
        EXPECT_EQ(+p.ON.value, i == 3 ? 1 : 0);
    }
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(+in.p.SAME[i].ID.value, 42) << "a run of one structure, SAME[" << i << "]";
        EXPECT_EQ(text(in.p.SAME[i].NAME.value), "same");
        EXPECT_EQ(+in.p.SAME[i].PLACE.Y.value, 4);
    }
    for (int i = 0; i < 20; ++i) {
        // Nine elements are given values and eleven are not. Those hold the type's own default of
        // -1, not 0.
        EXPECT_EQ(+in.p.PARTIAL[i].ID.value, i < 9 ? i + 1 : -1) << "past the values, the defaults: PARTIAL[" << i << "]";
        EXPECT_EQ(text(in.p.PARTIAL[i].NAME.value), "none");
    }
}

TEST(StInitialisers, IndexedOperandsOfNotAndAndTimeArithmetic) {
    Program<INITS> in(INITS_init__, INITS_body__);
    // COUNT rises by one per execution and serves as the index, so each further run looks at the
    // next element. TIMES[3] is 4 s, which gives 5 s; at COUNT 4 the sum is 5 s + 1 s, and
    // PARTS[4].ON is FALSE, so FLIP and BOTH change over.
    in.run(3);  // COUNT 3: PARTS[3].ON is TRUE
    EXPECT_EQ(+in.p.FLIP.value, 0);
    EXPECT_EQ(+in.p.BOTH.value, 0);
    EXPECT_EQ(ns(in.p.LATER.value), 5 * kSec) << "TIMES[3] + T#1s";
    in.run();  // COUNT 4
    EXPECT_EQ(+in.p.FLIP.value, 1);
    EXPECT_EQ(+in.p.BOTH.value, 1);
    EXPECT_EQ(ns(in.p.LATER.value), 6 * kSec);
}

// ---- forcing -----------------------------------------------------------------

TEST(StForcing, EachKindOfVariableKeepsItsForcedValue) {
    Program<FORCING> f(FORCING_init__, FORCING_body__);
    // The unforced run comes first, to show that the program does write each of these variables;
    // otherwise an unchanged value after forcing would prove nothing. The two globals lie outside
    // the instance, so the constructor does not clear them.
    f.run(2);
    EXPECT_EQ(+SHARED.value, 2);
    EXPECT_EQ(+SHARED_BY_NAME.value, 2);
    EXPECT_EQ(+f.p.SUM.value, 10) << "the in-out's target is the caller's variable";
    EXPECT_EQ(+f.p.H.value, 12);
    EXPECT_EQ(+f.p.L.value, 34);
    force(SHARED, IEC_INT{-3});          // a global, written through VAR_EXTERNAL
    force(SHARED_BY_NAME, IEC_INT{-4});  // a global of the file, written by name
    force(f.p.ACC.RUNS, IEC_INT{0});    // a block's output, written by the block
    force(f.p.SUM, IEC_INT{100});        // an in-out's target, written by the block
    force(f.p.L, IEC_INT{-1});           // the target of a function's output
    f.run(3);
    EXPECT_EQ(+SHARED.value, -3);
    EXPECT_EQ(+SHARED_BY_NAME.value, -4);
    EXPECT_EQ(+f.p.ACC.RUNS.value, 0);
    EXPECT_EQ(+f.p.SUM.value, 100);
    EXPECT_EQ(+f.p.L.value, -1);
    EXPECT_EQ(+f.p.H.value, 12);
    SHARED.flags = 0;  // clearing the force restores nothing; the program writes on
    f.run();
    // The program counts on from the forced value, -3 + 1, and not from the 2 held before the
    // force.
    EXPECT_EQ(+SHARED.value, -2);
}

// ---- the bell ----------------------------------------------------------------

TEST(StBell, TheCompiledBellRingsInBurstsDuringTheSlowPulse) {
    Program<PROGRAM0> b(PROGRAM0_init__, PROGRAM0_body__);
    // Forced so that the request stays at 1 for all 70 cycles.
    force(b.p.RING_REQUEST, IEC_BOOL{1});
    std::string blink1, out;
    for (int cycle = 0; cycle < 70; ++cycle) {
        b.run();
        // One character per cycle, so a position in the string is a cycle number and a failure
        // shows the whole pattern at once.
        blink1 += b.p.BELL0.BLINK1.value ? '1' : '_';
        out += b.p.BELL_OUT.value ? '1' : '_';
    }
    // BLINK1 FALSE in cycles 0..49, then TRUE; BLINK2 a period of 12
    // cycles (5 off, 6 on at first); BELL_OUT where both are TRUE.
    EXPECT_EQ(blink1, std::string(50, '_') + std::string(20, '1'));
    // The fast blink runs from the start and is on from cycle 5; four periods of 12 later it is on
    // from cycle 53. The slow pulse begins at 50, so the first three cycles are silent, then six
    // on, six off, and five before the string ends.
    EXPECT_EQ(out.substr(50), "___111111______11111");
}

// ---- the tank ---------------------------------------------------------------

TEST(StTank, ThePumpStartsAtTheLowLimitAndCountsItsStarts) {
    Program<TANK> t(TANK_init__, TANK_body__);
    // Stops one execution short of the low limit, so the pump is seen off at 21 and on at 20, in
    // the very execution that reaches the limit.
    t.run(29);
    EXPECT_EQ(+t.p.FILL.value, 21);
    EXPECT_EQ(+t.p.PUMP.value, 0);
    t.run();
    EXPECT_EQ(+t.p.FILL.value, 20);
    EXPECT_EQ(+t.p.PUMP.value, 1);
    EXPECT_EQ(+t.p.PUMP_STARTS.value, 1);
    t.run(30);  // +2 per execution up to the high limit
    EXPECT_EQ(+t.p.FILL.value, 80);
    EXPECT_EQ(+t.p.PUMP.value, 0);
    // The largest 16-bit value: adding to it in 16 bits would turn negative and slip under an
    // upper limit. Once the force is released, the next execution brings the level down to 100.
    force(t.p.FILL, IEC_INT{32767});  // no wrap before the clamp
    t.run();
    EXPECT_EQ(+t.p.FILL.value, 32767);
    t.p.FILL.flags = 0;
    t.run();
    EXPECT_EQ(+t.p.FILL.value, 100);
    // The level is already high but has not been so for long enough, so this check and the one
    // after ten more executions lie on either side of the delay.
    EXPECT_EQ(+t.p.ALARM.value, 0);
    t.run(10);  // 200 ms at or above ALARM_LEVEL
    EXPECT_EQ(+t.p.ALARM.value, 1);
}

// ---- tasks -------------------------------------------------------------------

TEST(StTasks, TheCommonTickIsTheGcdAndPriorityOrdersATick) {
    // In nanoseconds: 10 ms, the greatest common divisor of the 20 ms and 30 ms intervals.
    EXPECT_EQ(common_ticktime__, 10000000u);
    // Must come before the first config_run__. From here the configuration's own instances run,
    // not a Program of this test, and the ticks are passed in from 0.
    config_init__();
    for (uint32_t tick = 0; tick < 6; ++tick) config_run__(tick);
    // Ticks 0..5 of 10 ms: FAST (20 ms) at 0, 2, 4; SLOW (30 ms) at 0, 3;
    // at tick 0 FAST first (priority 1).
    EXPECT_EQ(+RUN_LOG.value, 12121);
    EXPECT_EQ(+RES0__FAST_RUN.RUNS.value, 3);
    EXPECT_EQ(+RES0__SLOW_RUN.RUNS.value, 2);
}

}  // namespace
