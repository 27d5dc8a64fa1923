// The evaluation blocks over scripted scan cycles: per cycle the trigger, the
// source, whether the cycle gets the Python lock and whether the evaluator
// answered since the previous cycle; after it DONE, ANSWER, PHASE and what
// the evaluator holds. Then PYTHON_GEAR and the standard functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/blocks/standard_functions.h"
#include "support/python_bridge.h"

using namespace pytest;

namespace {

// What the evaluator does before a cycle: nothing, or answer what it holds.
struct Reply {
    // False leaves a held request unanswered, however many cycles it has waited; text is then not
    // read.
    bool given;
    const char *text;  // null with `given`: a NULL answer
};
constexpr Reply kSilent{false, nullptr};
constexpr Reply kNullAnswer{true, nullptr};
constexpr Reply answer(const char *text) { return Reply{true, text}; }

// Lies outside the BOOL values 0 and 1, so it can mean "do not write" for a trigger and "do not
// check" for ENO.
constexpr int kKeep = -1;
constexpr bool LOCK = true;
constexpr bool NO_LOCK = false;

// One scan cycle. The fields down to reply and prepare act before the body runs, the rest are
// compared after it. The last two have defaults, so a row may stop after held.
struct Step {
    int trigger;                      // 0, 1 or kKeep
    const char *source;               // null: unchanged
    bool lock;                        // the cycle obtains the Python lock
    Reply reply;                      // the evaluator's answer before the cycle
    void (*prepare)(PYTHON_EVAL &);   // forcing and such before the cycle, or null
    int done;                         // DONE after the cycle
    int phase;                        // PHASE after the cycle (evaluator settled)
    std::string answer_out;           // ANSWER after the cycle
    const char *held;                 // the request the evaluator holds, null: none
    int eno = kKeep;                  // ENO after the cycle, unless kKeep
    const char *pending = nullptr;    // PENDING after the cycle, unless null
};

struct Scenario {
    const char *name;
    // False runs PYTHON_EVAL_body__, where a TRUE trigger must fall and rise again to give another
    // request. True runs PYTHON_POLL_body__ on the same kind of record, where a trigger held TRUE
    // queues the next request in the cycle that collects an answer.
    bool poll;
    std::vector<Step> steps;
    // A request counts once the evaluator has taken it, answered or not: the scenario whose
    // request is never answered still expects 1.
    size_t requests;  // requests handed to the evaluator in all
};

// GoogleTest finds this overload by argument lookup and prints the name in failures instead of the
// raw bytes of the struct.
void PrintTo(const Scenario &s, std::ostream *os) { *os << s.name; }

void force_armed_true(PYTHON_EVAL &b) { force(b.ARMED, IEC_BOOL{1}); }
void force_armed_false(PYTHON_EVAL &b) { force(b.ARMED, IEC_BOOL{0}); }
void unforce_armed(PYTHON_EVAL &b) { unforce(b.ARMED); }
void force_phase_2(PYTHON_EVAL &b) { force(b.PHASE, IEC_DINT{2}); }
// With PHASE held at 3 the block finds an answer to collect in each cycle although no request was
// made. EXCHANGE is forced too, so that the collected text is known.
void force_phase_3_and_exchange(PYTHON_EVAL &b) {
    force(b.PHASE, IEC_DINT{3});
    b.EXCHANGE.flags = static_cast<uint8_t>(b.EXCHANGE.flags | FORCE_FLAG);
    set_text(b.EXCHANGE, "forced");
}
// The 3 stays in the cell after the release, so the next cycle collects once more and can then
// bring PHASE to 0.
void unforce_phase(PYTHON_EVAL &b) { unforce(b.PHASE); }
// The forced text goes out in place of the captured source: PENDING holds "abc" while the
// evaluator receives "hello". The flag is OR-ed in to keep the other marks of the cell.
void force_exchange_hello(PYTHON_EVAL &b) {
    b.EXCHANGE.flags = static_cast<uint8_t>(b.EXCHANGE.flags | FORCE_FLAG);
    set_text(b.EXCHANGE, "hello");
}
// EN is an ordinary input that the body does not reset, so the block stays disabled in later steps
// until enable runs.
void disable(PYTHON_EVAL &b) { b.EN.value = 0; }
void enable(PYTHON_EVAL &b) { b.EN.value = 1; }

const std::string kEmpty;

// PHASE reads 0 with nothing outstanding, 2 while the evaluator holds a request and 3 while an
// answer waits, unless a row forces it. In the first scenario the rise sends "6*7" (PHASE 2); "42"
// arrives before cycle 1, which collects it (DONE 1, PHASE 0). Cycle 2 keeps DONE because the
// trigger is still TRUE, cycle 3 clears it, and the rise in cycle 4 sends "1+1", the second
// request. ANSWER keeps "42" until another answer is collected.
const std::vector<Scenario> &scenarios() {
    // Built at the first call. The rows copy kEmpty, which is defined earlier in the same file and
    // so is initialised by then.
    static const std::vector<Scenario> all = {
        {"EdgeAnswerCollectedInNextCycle", false,
         {
             {1, "6*7", LOCK, kSilent, nullptr, 0, 2, kEmpty, "6*7", 1},
             {1, nullptr, LOCK, answer("42"), nullptr, 1, 0, "42", nullptr, 1},
             {1, nullptr, LOCK, kSilent, nullptr, 1, 0, "42", nullptr},
             {0, nullptr, LOCK, kSilent, nullptr, 0, 0, "42", nullptr},
             {1, "1+1", LOCK, kSilent, nullptr, 0, 2, "42", "1+1"},
         },
         2},
        {"EdgeLockMissedKeepsSourceOfTheRisingEdge", false,
         {
             {1, "a", NO_LOCK, kSilent, nullptr, 0, 0, kEmpty, nullptr, kKeep, "a"},
             {1, "b", NO_LOCK, kSilent, nullptr, 0, 0, kEmpty, nullptr, kKeep, "a"},
             {1, "c", LOCK, kSilent, nullptr, 0, 2, kEmpty, "a"},
             {1, nullptr, NO_LOCK, answer("A"), nullptr, 0, 3, kEmpty, nullptr},
             {1, nullptr, NO_LOCK, kSilent, nullptr, 0, 3, kEmpty, nullptr},
             {1, nullptr, LOCK, kSilent, nullptr, 1, 0, "A", nullptr},
         },
         1},
        {"EdgeTriggerFallsAndRisesWhileOutstanding", false,
         {
             {1, "x", LOCK, kSilent, nullptr, 0, 2, kEmpty, "x"},
             {0, nullptr, LOCK, kSilent, nullptr, 0, 2, kEmpty, "x"},
             {1, "y", LOCK, kSilent, nullptr, 0, 2, kEmpty, "x"},
             {1, nullptr, LOCK, answer("X"), nullptr, 1, 0, "X", nullptr},
             {1, nullptr, LOCK, kSilent, nullptr, 1, 0, "X", nullptr},
             {0, nullptr, LOCK, kSilent, nullptr, 0, 0, "X", nullptr},
         },
         1},
        {"EdgeAnswerCollectedWithTriggerFalse", false,
         {
             {1, "q", LOCK, kSilent, nullptr, 0, 2, kEmpty, "q"},
             {0, nullptr, LOCK, answer("Q"), nullptr, 1, 0, "Q", nullptr},
             {0, nullptr, LOCK, kSilent, nullptr, 0, 0, "Q", nullptr},
         },
         1},
        {"EdgeUnansweredRequestBlocksFurtherEdges", false,
         {
             {1, "slow", LOCK, kSilent, nullptr, 0, 2, kEmpty, "slow"},
             {0, nullptr, LOCK, kSilent, nullptr, 0, 2, kEmpty, "slow"},
             {1, "next", LOCK, kSilent, nullptr, 0, 2, kEmpty, "slow"},
             {0, nullptr, LOCK, kSilent, nullptr, 0, 2, kEmpty, "slow"},
             {1, nullptr, LOCK, kSilent, nullptr, 0, 2, kEmpty, "slow"},
         },
         1},
        {"EdgeNullAnswerGivesEmptyAnswer", false,
         {
             {1, "a", LOCK, kSilent, nullptr, 0, 2, kEmpty, "a"},
             {1, nullptr, LOCK, answer("first"), nullptr, 1, 0, "first", nullptr},
             {0, nullptr, LOCK, kSilent, nullptr, 0, 0, "first", nullptr},
             {1, nullptr, LOCK, kSilent, nullptr, 0, 2, "first", "a"},
             {1, nullptr, LOCK, kNullAnswer, nullptr, 1, 0, kEmpty, nullptr},
         },
         2},
        {"EdgeEnFalseFreezesTheBlock", false,
         {
             {1, "e", LOCK, kSilent, nullptr, 0, 2, kEmpty, "e", 1},
             // EN FALSE: the answer waits in PHASE 3; PREV_TRIGGER keeps TRUE,
             // so the TRUE trigger after re-enabling is no new edge.
             {0, nullptr, LOCK, answer("E"), disable, 0, 3, kEmpty, nullptr, 0},
             {1, nullptr, LOCK, kSilent, enable, 1, 0, "E", nullptr, 1},
         },
         1},
        {"EdgeForcedArmedTrueRequeuesOnCollection", false,
         {
             {1, "q", LOCK, kSilent, nullptr, 0, 2, kEmpty, "q"},
             {1, nullptr, LOCK, answer("A"), force_armed_true, 0, 2, "A", "q"},
         },
         2},
        {"EdgeForcedArmedFalseOnlyCapturesSource", false,
         {
             {1, "a", LOCK, kSilent, force_armed_false, 0, 0, kEmpty, nullptr, kKeep, "a"},
             {0, nullptr, LOCK, kSilent, nullptr, 0, 0, kEmpty, nullptr, kKeep, "a"},
             {1, "b", LOCK, kSilent, nullptr, 0, 0, kEmpty, nullptr, kKeep, "b"},
             {1, "c", LOCK, kSilent, unforce_armed, 0, 0, kEmpty, nullptr, kKeep, "b"},
             {0, nullptr, LOCK, kSilent, nullptr, 0, 0, kEmpty, nullptr},
             {1, "d", LOCK, kSilent, nullptr, 0, 2, kEmpty, "d", kKeep, "d"},
         },
         1},
        {"EdgeForcedPhase3CollectsForcedExchangeEveryCycle", false,
         {
             {1, "a", LOCK, kSilent, force_phase_3_and_exchange, 1, 3, "forced", nullptr},
             {1, nullptr, LOCK, kSilent, nullptr, 1, 3, "forced", nullptr},
             {1, nullptr, NO_LOCK, kSilent, nullptr, 1, 3, "forced", nullptr},
             {1, nullptr, LOCK, kSilent, unforce_phase, 1, 0, "forced", nullptr},
         },
         0},
        {"EdgeForcedPhase2StoresButNeverCollects", false,
         {
             {1, "q", LOCK, kSilent, nullptr, 0, 2, kEmpty, "q"},
             // The answer goes into EXCHANGE and the slot is emptied, but
             // PHASE never reaches 3, so nothing is collected.
             {1, nullptr, LOCK, answer("A"), force_phase_2, 0, 2, kEmpty, nullptr},
             {0, nullptr, LOCK, kSilent, nullptr, 0, 2, kEmpty, nullptr},
             {1, "r", LOCK, kSilent, nullptr, 0, 2, kEmpty, nullptr},
         },
         1},
        {"EdgeForcedExchangeIsTheRequestAndKeepsItsLength", false,
         {
             {1, "abc", LOCK, kSilent, force_exchange_hello, 0, 2, kEmpty, "hello", kKeep, "abc"},
             // len stays 5: the answer's three characters, then zero bytes.
             {1, nullptr, LOCK, answer("xyz"), nullptr, 1, 0, std::string("xyz\0\0", 5), nullptr},
         },
         1},
        {"PollHeldTriggerOneRequestPerCollection", true,
         {
             {1, "n", LOCK, kSilent, nullptr, 0, 2, kEmpty, "n"},
             {1, nullptr, LOCK, answer("1"), nullptr, 1, 2, "1", "n"},
             {1, nullptr, LOCK, answer("2"), nullptr, 1, 2, "2", "n"},
             {1, nullptr, LOCK, kSilent, nullptr, 0, 2, "2", "n"},
             {1, nullptr, LOCK, answer("3"), nullptr, 1, 2, "3", "n"},
         },
         4},
        {"PollSingleExecutionTriggerGivesOneDonePulse", true,
         {
             {1, "once", LOCK, kSilent, nullptr, 0, 2, kEmpty, "once"},
             {0, nullptr, LOCK, kSilent, nullptr, 0, 2, kEmpty, "once"},
             {0, nullptr, LOCK, answer("ok"), nullptr, 1, 0, "ok", nullptr},
             {0, nullptr, LOCK, kSilent, nullptr, 0, 0, "ok", nullptr},
             {0, nullptr, LOCK, kSilent, nullptr, 0, 0, "ok", nullptr},
         },
         1},
        {"PollArmedRequestLeavesAfterTriggerFalls", true,
         {
             {1, "late", NO_LOCK, kSilent, nullptr, 0, 0, kEmpty, nullptr, kKeep, "late"},
             {0, nullptr, LOCK, kSilent, nullptr, 0, 2, kEmpty, "late"},
             {0, nullptr, LOCK, answer("L"), nullptr, 1, 0, "L", nullptr},
             {0, nullptr, LOCK, kSilent, nullptr, 0, 0, "L", nullptr},
         },
         1},
        {"PollDoneHoldsThroughCyclesWithoutTheLock", true,
         {
             {1, "p", LOCK, kSilent, nullptr, 0, 2, kEmpty, "p"},
             {1, nullptr, NO_LOCK, answer("P"), nullptr, 0, 3, kEmpty, nullptr},
             {1, nullptr, LOCK, kSilent, nullptr, 1, 2, "P", "p"},
             {1, nullptr, NO_LOCK, kSilent, nullptr, 1, 2, "P", "p"},
             {1, nullptr, LOCK, kSilent, nullptr, 0, 2, "P", "p"},
         },
         2},
        {"PollLaterRequestsCarrySourceOfTheExecutionAfterQueueing", true,
         {
             {1, "s0", LOCK, kSilent, nullptr, 0, 2, kEmpty, "s0"},
             {1, "s1", LOCK, kSilent, nullptr, 0, 2, kEmpty, "s0", kKeep, "s1"},
             {1, "s2", LOCK, answer("a0"), nullptr, 1, 2, "a0", "s1", kKeep, "s1"},
             {1, "s3", LOCK, answer("a1"), nullptr, 1, 2, "a1", "s3", kKeep, "s3"},
         },
         3},
        {"PollEnFalseKeepsOutstandingRequest", true,
         {
             {1, "e", LOCK, kSilent, nullptr, 0, 2, kEmpty, "e", 1},
             {1, nullptr, LOCK, answer("E"), disable, 0, 3, kEmpty, nullptr, 0},
             {0, nullptr, LOCK, kSilent, nullptr, 0, 3, kEmpty, nullptr, 0},
             {0, nullptr, LOCK, kSilent, enable, 1, 0, "E", nullptr, 1},
         },
         1},
    };
    return all;
}

class ScriptedCycles : public BridgeTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(ScriptedCycles, Run) {
    const Scenario &s = GetParam();
    PYTHON_EVAL b;
    // Init writes values but clears no flags, so the flags bytes must be zero beforehand or stray
    // bits could act as forces.
    memset(&b, 0, sizeof b);
    PYTHON_EVAL_init__(&b, 0);

    for (size_t i = 0; i < s.steps.size(); ++i) {
        const Step &step = s.steps[i];
        SCOPED_TRACE(testing::Message() << s.name << ", cycle " << i);
        // Comes before the reply because a force may have to act on the answer: with PHASE forced
        // to 2 first, the arriving answer cannot move it to 3.
        if (step.prepare != nullptr) {
            LockPython();  // the evaluator reads PHASE and EXCHANGE under the lock
            step.prepare(b);
            UnLockPython();
        }
        if (step.reply.given) {
            // An answer needs a request to belong to. If none is held the script is out of step,
            // and the remaining cycles would only add misleading failures.
            ASSERT_TRUE(evaluator.holding());
            reply(b, step.reply.text);
        }
        if (step.trigger != kKeep) b.TRIGGER.value = static_cast<IEC_BOOL>(step.trigger);
        // The source may change while a request is armed or outstanding. That is how the scripts
        // show which text was captured: after "a", "b" and "c" in successive cycles, the request
        // is still "a".
        if (step.source != nullptr) set_text(b.SOURCE, step.source);

        // Without the lock the body still runs and can arm a request or capture the source, but it
        // neither hands a request over nor collects an answer. PHASE therefore stays at 0 or 3
        // until a later cycle gets the lock.
        cycle([&] { s.poll ? PYTHON_POLL_body__(&b) : PYTHON_EVAL_body__(&b); }, step.lock);
        // The evaluator takes requests on its own schedule; checking before it has come to rest
        // would make PHASE and the held text depend on timing.
        settle(b);

        // The unary plus promotes the byte to int, so a failure prints a number and not a
        // character.
        EXPECT_EQ(+b.DONE.value, step.done);
        LockPython();
        // Copied under the lock and compared after its release, because the evaluator changes
        // PHASE too.
        int32_t phase = b.PHASE.value;
        UnLockPython();
        EXPECT_EQ(phase, step.phase);
        EXPECT_EQ(text(b.ANSWER), step.answer_out);
        if (step.held == nullptr) {
            EXPECT_FALSE(evaluator.holding()) << "holds " << evaluator.held_text();
        } else {
            EXPECT_TRUE(evaluator.holding());
            EXPECT_EQ(evaluator.held_text(), step.held);
            // The id is the block's own address, so the request can be matched to the block that
            // is waiting for it.
            EXPECT_EQ(evaluator.held_id(), static_cast<void *>(&b));
        }
        if (step.eno != kKeep) {
            EXPECT_EQ(+b.ENO.value, step.eno);
        }
        if (step.pending != nullptr) {
            EXPECT_EQ(text(b.PENDING), step.pending);
        }
    }
    // The checks per cycle see what is held at that moment; the total also catches a request sent
    // twice with the same text.
    EXPECT_EQ(evaluator.served().size(), s.requests);
}

// GoogleTest accepts only unique names made of letters, digits and underscores, which limits what
// Scenario::name may hold.
INSTANTIATE_TEST_SUITE_P(Blocks, ScriptedCycles, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario> &param) { return std::string(param.param.name); });

// ---- Init ------------------------------------------------------------------

TEST(PythonBlockInit, InitialValuesAndRetainMark) {
    PYTHON_GEAR g;
    // A fill that is not zero, so a cell that reads 0 afterwards was really written by init.
    memset(&g, 0xA5, sizeof g);
    // Flags bytes that carry marks from before: init never clears one.
    g.EVAL.PHASE.flags = FORCE_FLAG | DEBUG_FLAG;
    // Starts from zero so that the retain mark can be compared exactly below. ARMED keeps the fill
    // in its flags, so there just the one bit is tested.
    g.COUNT.flags = 0;
    PYTHON_GEAR_init__(&g, 1);
    EXPECT_EQ(+g.EN.value, 1);
    EXPECT_EQ(+g.ENO.value, 1);
    EXPECT_EQ(+g.EVERY.value, 0);
    EXPECT_EQ(+g.TRIGGER.value, 0);
    EXPECT_EQ(+g.COUNT.value, 0);
    EXPECT_EQ(+g.FIRE.value, 0);
    EXPECT_EQ(+g.EVAL.EN.value, 1);
    EXPECT_EQ(+g.EVAL.PHASE.value, 0);  // written even though forced
    StringValue empty{};
    EXPECT_EQ(memcmp(&g.SOURCE.value, &empty, sizeof empty), 0);
    // The whole value is compared, body included: init has to clear the text and not just its
    // length.
    EXPECT_EQ(memcmp(&g.EVAL.EXCHANGE.value, &empty, sizeof empty), 0);
    EXPECT_EQ(g.EVAL.PHASE.flags, FORCE_FLAG | DEBUG_FLAG | RETAIN_FLAG);
    EXPECT_EQ(g.COUNT.flags, RETAIN_FLAG);
    EXPECT_EQ(g.EVAL.ARMED.flags & RETAIN_FLAG, RETAIN_FLAG);

    PYTHON_POLL p;
    memset(&p, 0, sizeof p);
    p.DONE.flags = DEBUG_FLAG;
    PYTHON_POLL_init__(&p, 0);
    EXPECT_EQ(p.DONE.flags, DEBUG_FLAG);  // retain FALSE touches no flags byte
    EXPECT_EQ(+p.EN.value, 1);
    EXPECT_EQ(p.ARMED.flags, 0);
}

// ---- PYTHON_GEAR -----------------------------------------------------------

class GearTest : public BridgeTest {
protected:
    void SetUp() override {
        // This override replaces the base version, so the evaluator and lock set-up has to be
        // called explicitly, and first.
        BridgeTest::SetUp();
        memset(&g, 0, sizeof g);
        PYTHON_GEAR_init__(&g, 0);
        set_text(g.SOURCE, "2**10");
    }
    void run(bool lock = true) {
        cycle([&] { PYTHON_GEAR_body__(&g); }, lock);
    }
    // Runs one cycle, then lets the evaluator answer whatever it took at once
    // (the answer is collected by the next cycle).
    void run_answering(bool lock = true) {
        // The order matters: the cycle hands the request over, settling lets the evaluator take
        // it, and then there is something to answer. In a cycle without a new request nothing is
        // held and the reply is skipped.
        run(lock);
        settle(g.EVAL);
        if (evaluator.holding()) reply(g.EVAL, "1024");
    }
    PYTHON_GEAR g;
};

// NEXT_COUNT is COUNT plus 1, and AT_LIMIT is TRUE when it equals EVERY, which sends COUNT back to
// 0. With EVERY 3 the third execution makes NEXT_COUNT 3, so COUNT reads 1, 2, 0. FIRE matches
// AT_LIMIT here because TRIGGER is TRUE throughout.
TEST_F(GearTest, Every3FiresEveryThirdExecution) {
    g.EVERY.value = 3;
    g.TRIGGER.value = 1;
    std::vector<int> count, at_limit, fire, done;
    for (int i = 0; i < 9; ++i) {
        run_answering();
        count.push_back(g.COUNT.value);
        at_limit.push_back(g.AT_LIMIT.value);
        fire.push_back(g.FIRE.value);
        done.push_back(g.DONE.value);
    }
    EXPECT_EQ(count, (std::vector<int>{1, 2, 0, 1, 2, 0, 1, 2, 0}));
    EXPECT_EQ(at_limit, (std::vector<int>{0, 0, 1, 0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(fire, at_limit);
    // Each firing is answered before the next cycle, which collects it.
    EXPECT_EQ(done, (std::vector<int>{0, 0, 0, 1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(text(g.ANSWER), "1024");
    // The firing in the ninth cycle has been served too, though its answer is not collected within
    // the loop; DONE was therefore TRUE only twice.
    EXPECT_EQ(evaluator.served(), (std::vector<std::string>{"2**10", "2**10", "2**10"}));
}

// FIRE is the trigger of the inner EVAL, which takes no new edge while a request is armed. The
// gear does not remember such a firing or repeat it later.
TEST_F(GearTest, FiringLostWhileThePreviousRequestIsUncollected) {
    g.EVERY.value = 2;
    g.TRIGGER.value = 1;
    run_answering();         // 1
    run_answering();         // 2: fires, queued, answered
    run_answering(false);    // 3: no lock, the answer waits
    run_answering();         // 4: fires, but EVAL is still armed: collected only
    EXPECT_EQ(+g.DONE.value, 1);
    run_answering();         // 5
    // FIRE was FALSE in cycle 5, so DONE lasted for the collecting cycle alone.
    EXPECT_EQ(+g.DONE.value, 0);
    run_answering();         // 6: fires again
    // Cycles 2, 4 and 6 fire, but the one in cycle 4 sends nothing.
    EXPECT_EQ(evaluator.served().size(), 2u);
}

// With EVERY 1, NEXT_COUNT is 1 and equals EVERY in each execution, so COUNT stays 0 and FIRE
// simply follows TRIGGER. EVAL then sees an edge only when TRIGGER itself rises.
TEST_F(GearTest, Every1FollowsTriggerEdges) {
    g.EVERY.value = 1;
    g.TRIGGER.value = 1;
    run_answering();
    EXPECT_EQ(+g.FIRE.value, 1);
    EXPECT_EQ(+g.DONE.value, 0);
    for (int i = 0; i < 3; ++i) {
        run_answering();
        EXPECT_EQ(+g.AT_LIMIT.value, 1);
        EXPECT_EQ(+g.COUNT.value, 0);
        EXPECT_EQ(+g.DONE.value, 1) << "DONE stays TRUE while TRIGGER does";
    }
    g.TRIGGER.value = 0;
    // The fall has to be executed once; without this cycle EVAL would see no new edge when TRIGGER
    // returns to TRUE.
    run_answering();
    EXPECT_EQ(+g.FIRE.value, 0);
    EXPECT_EQ(+g.DONE.value, 0);
    g.TRIGGER.value = 1;
    run_answering();
    EXPECT_EQ(evaluator.served().size(), 2u) << "one request per rising edge of TRIGGER";
}

// The counter has 16 bits and is compared for equality. NEXT_COUNT runs from 1 to 65535 and then
// wraps to 0, which matches EVERY 0 in execution 65536.
TEST_F(GearTest, Every0FiresOnceEvery65536Executions) {
    g.TRIGGER.value = 1;
    std::vector<long> firings;
    // Two full rounds show that the period repeats and that the first wrap leaves no offset.
    for (long i = 1; i <= 2 * 65536L; ++i) {
        PYTHON_GEAR_body__(&g);  // no cycle holds the lock: counting only
        if (g.AT_LIMIT.value) firings.push_back(i);
        if (i == 65535) {
            EXPECT_EQ(+g.COUNT.value, 65535);
        }
    }
    EXPECT_EQ(firings, (std::vector<long>{65536, 2 * 65536L}));
    EXPECT_EQ(+g.COUNT.value, 0);
}

TEST_F(GearTest, EveryLoweredBelowCountRunsOnThroughTheWrap) {
    g.EVERY.value = 5;
    for (int i = 0; i < 3; ++i) PYTHON_GEAR_body__(&g);
    ASSERT_EQ(+g.COUNT.value, 3);
    // COUNT is already past the new limit. As the comparison is for equality, the next values 4, 5
    // and so on do not match, and no early reset takes place.
    g.EVERY.value = 2;
    long executions = 0;
    do {
        PYTHON_GEAR_body__(&g);
        ++executions;
    } while (!g.AT_LIMIT.value && executions < 70000);
    // NEXT_COUNT runs 4 .. 65535, wraps to 0, then reaches 2.
    EXPECT_EQ(executions, (65535 - 4 + 1) + 3);
    EXPECT_EQ(+g.COUNT.value, 0);
}

TEST_F(GearTest, EnFalseStopsCounting) {
    g.EVERY.value = 3;
    g.TRIGGER.value = 1;
    run();
    run();
    g.EN.value = 0;
    // A marker that counting could not produce here, so even a recomputed NEXT_COUNT that left
    // COUNT alone would show.
    g.NEXT_COUNT.value = 77;  // left alone while EN is FALSE
    for (int i = 0; i < 5; ++i) run();
    EXPECT_EQ(+g.ENO.value, 0);
    EXPECT_EQ(+g.COUNT.value, 2);
    EXPECT_EQ(+g.NEXT_COUNT.value, 77);
    // The inner block has seen no TRUE trigger: the first two executions did not fire, and the
    // disabled ones did not reach it.
    EXPECT_EQ(+g.EVAL.PREV_TRIGGER.value, 0);
    g.EN.value = 1;
    // Counting goes on from the kept COUNT of 2, so this one execution reaches 3 and the limit.
    run();
    EXPECT_EQ(+g.ENO.value, 1);
    EXPECT_EQ(+g.AT_LIMIT.value, 1);
}

// The reset to 0 at the limit is dropped as well, so COUNT stays 3 and the limit is met again in
// each execution.
TEST_F(GearTest, ForcedCountIsNotAdvanced) {
    g.EVERY.value = 4;
    force(g.COUNT, IEC_UINT{3});
    for (int i = 0; i < 3; ++i) {
        PYTHON_GEAR_body__(&g);
        EXPECT_EQ(+g.COUNT.value, 3);
        EXPECT_EQ(+g.AT_LIMIT.value, 1);  // NEXT_COUNT 4 = EVERY every time
    }
}

// ---- Standard functions ----------------------------------------------------

struct StdCase {
    const char *name;
    // A lambda without captures converts to this pointer. Each one fixes its operand count and
    // operands, leaving EN and ENO to the tests, and returns int so that UINT and BOOL results
    // share one table.
    int (*call)(IEC_BOOL en, IEC_BOOL *eno);
    int expected;
};

// The first operand is passed even with count 0, and counts 0 and 1 give the same result. Later
// operands may arrive wider than their type: EQ uses the low 16 bits, so 0x10005 equals 5, while
// AND tests the whole slot, so 0x100 is TRUE although its low byte is zero.
const StdCase kStdCases[] = {
    {"ADD count 0 gives the first operand", [](IEC_BOOL en, IEC_BOOL *eno) -> int { return ADD__UINT__UINT(en, eno, 0, 7); }, 7},
    {"ADD count 1 gives the first operand", [](IEC_BOOL en, IEC_BOOL *eno) -> int { return ADD__UINT__UINT(en, eno, 1, 9); }, 9},
    {"ADD 65535 + 1 wraps to 0",
     [](IEC_BOOL en, IEC_BOOL *eno) -> int { return ADD__UINT__UINT(en, eno, 2, 65535, IEC_UINT{1}); }, 0},
    {"ADD of three", [](IEC_BOOL en, IEC_BOOL *eno) -> int { return ADD__UINT__UINT(en, eno, 3, 1, IEC_UINT{2}, IEC_UINT{3}); },
     6},
    {"EQ count 0 is TRUE", [](IEC_BOOL en, IEC_BOOL *eno) -> int { return EQ__BOOL__UINT(en, eno, 0, 5); }, 1},
    {"EQ count 1 is TRUE", [](IEC_BOOL en, IEC_BOOL *eno) -> int { return EQ__BOOL__UINT(en, eno, 1, 5); }, 1},
    {"EQ 5 5", [](IEC_BOOL en, IEC_BOOL *eno) -> int { return EQ__BOOL__UINT(en, eno, 2, 5, IEC_UINT{5}); }, 1},
    {"EQ 5 6", [](IEC_BOOL en, IEC_BOOL *eno) -> int { return EQ__BOOL__UINT(en, eno, 2, 5, IEC_UINT{6}); }, 0},
    {"EQ 5 5 6", [](IEC_BOOL en, IEC_BOOL *eno) -> int { return EQ__BOOL__UINT(en, eno, 3, 5, IEC_UINT{5}, IEC_UINT{6}); }, 0},
    {"EQ 5 5 5", [](IEC_BOOL en, IEC_BOOL *eno) -> int { return EQ__BOOL__UINT(en, eno, 3, 5, IEC_UINT{5}, IEC_UINT{5}); }, 1},
    {"EQ compares 16 bits of a widened slot",
     [](IEC_BOOL en, IEC_BOOL *eno) -> int { return EQ__BOOL__UINT(en, eno, 2, 5, 0x10005u); }, 1},
    {"AND count 0 gives the first operand", [](IEC_BOOL en, IEC_BOOL *eno) -> int { return AND__BOOL__BOOL(en, eno, 0, 1); }, 1},
    {"AND count 1 gives the first operand", [](IEC_BOOL en, IEC_BOOL *eno) -> int { return AND__BOOL__BOOL(en, eno, 1, 0); }, 0},
    {"AND TRUE FALSE", [](IEC_BOOL en, IEC_BOOL *eno) -> int { return AND__BOOL__BOOL(en, eno, 2, 1, IEC_BOOL{0}); }, 0},
    {"AND TRUE TRUE TRUE",
     [](IEC_BOOL en, IEC_BOOL *eno) -> int { return AND__BOOL__BOOL(en, eno, 3, 1, IEC_BOOL{1}, IEC_BOOL{1}); }, 1},
    {"AND FALSE first", [](IEC_BOOL en, IEC_BOOL *eno) -> int { return AND__BOOL__BOOL(en, eno, 2, 0, IEC_BOOL{1}); }, 0},
    {"AND counts a non-zero slot as TRUE",
     [](IEC_BOOL en, IEC_BOOL *eno) -> int { return AND__BOOL__BOOL(en, eno, 2, 2, 0x100u); }, 1},
};

TEST(StandardFunctions, ResultsByOperandCount) {
    for (const StdCase &c : kStdCases) {
        SCOPED_TRACE(c.name);
        // Starts at the opposite of the expected value, so the check below proves a write.
        IEC_BOOL eno = 0;
        EXPECT_EQ(c.call(1, &eno), c.expected);
        EXPECT_EQ(eno, 1);
        // ENO is optional: a null pointer must change neither the result nor the flow of the call.
        EXPECT_EQ(c.call(1, nullptr), c.expected);
    }
}

TEST(StandardFunctions, EnFalseGivesZeroAndEnoFalse) {
    for (const StdCase &c : kStdCases) {
        SCOPED_TRACE(c.name);
        IEC_BOOL eno = 1;
        // Zero is expected whatever the operands are. ADD with count 0 and operand 7 gives 7 when
        // enabled and 0 here, so the first operand is not passed through.
        EXPECT_EQ(c.call(0, &eno), 0);
        EXPECT_EQ(eno, 0);
        EXPECT_EQ(c.call(0, nullptr), 0);
    }
}

}  // namespace
