// The host side of the bridge: PythonIterator's answers, hand-outs and
// waits, the cycle hooks around the Python lock, and the bridge across
// start and stop of the real runtime.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "support/python_bridge.h"

using namespace pytest;

namespace {

void *const kUntouched = reinterpret_cast<void *>(0x5A5A);

class IteratorTest : public BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        for (PYTHON_EVAL &blk : blocks) {
            memset(&blk, 0, sizeof blk);
            PYTHON_EVAL_init__(&blk, 0);
        }
    }

    // One cycle in which each given block sees a rising edge with its source.
    void queue(std::initializer_list<std::pair<PYTHON_EVAL *, std::string>> requests) {
        for (auto &r : requests) {
            r.first->TRIGGER.value = 1;
            set_text(r.first->SOURCE, r.second);
        }
        run_cycle();
    }
    void run_cycle(bool lock = true) {
        cycle([&] {
            for (PYTHON_EVAL &blk : blocks) PYTHON_EVAL_body__(&blk);
        }, lock);
    }
    bool signal_pending() {
        if (plat_sem_try_wait(python_wait_sem) != PLAT_WAIT_OK) return false;
        plat_sem_release(python_wait_sem);
        return true;
    }

    PYTHON_EVAL blocks[4];
    PYTHON_EVAL &a = blocks[0];
    PYTHON_EVAL &b = blocks[1];
    PYTHON_EVAL &c = blocks[2];
};

TEST_F(IteratorTest, FirstCallHandsOutAQueuedRequestAtOnce) {
    queue({{&a, "6*7"}});
    void *id = kUntouched;
    const char *request = PythonIterator(nullptr, &id);
    ASSERT_NE(request, nullptr);
    EXPECT_STREQ(request, "6*7");
    EXPECT_EQ(id, &a);
    EXPECT_EQ(+a.PHASE.value, 2);
}

TEST_F(IteratorTest, SeveralQueuedRequestsAreServedWithoutWaiting) {
    queue({{&a, "1"}, {&b, "2"}, {&c, "3"}});
    void *id = nullptr;
    EXPECT_STREQ(PythonIterator(nullptr, &id), "1");
    EXPECT_EQ(id, &a);
    EXPECT_STREQ(PythonIterator("one", &id), "2");
    EXPECT_EQ(id, &b);
    EXPECT_STREQ(PythonIterator("two", &id), "3");
    EXPECT_EQ(id, &c);
    EXPECT_EQ(+a.PHASE.value, 3);
    EXPECT_EQ(+b.PHASE.value, 3);
    EXPECT_EQ(+c.PHASE.value, 2);
    EXPECT_EQ(text(a.EXCHANGE), "one");
    EXPECT_EQ(text(b.EXCHANGE), "two");

    // The signal given by that cycle is still pending: it wakes the next call,
    // which finds nothing and sleeps again until the bridge closes.
    EXPECT_TRUE(signal_pending());
    auto last = std::async(std::launch::async, [&] {
        void *last_id = kUntouched;
        const char *r = PythonIterator("three", &last_id);
        return std::make_pair(r, last_id);
    });
    ASSERT_TRUE(eventually_under_lock([&] { return c.PHASE.value == 3; }));
    EXPECT_EQ(text(c.EXCHANGE), "three");
    __cleanup_py_ext();
    auto result = last.get();
    EXPECT_EQ(result.first, nullptr);
    EXPECT_EQ(result.second, kUntouched);
}

TEST_F(IteratorTest, AnswerWithNoBlockInPhase2IsIgnored) {
    queue({{&a, "req"}});
    void *id = nullptr;
    EXPECT_STREQ(PythonIterator("stray", &id), "req");
    EXPECT_EQ(id, &a);
    EXPECT_EQ(text(a.EXCHANGE), "req");
    EXPECT_EQ(+a.PHASE.value, 2);
}

TEST_F(IteratorTest, AnswerForABlockNoLongerInPhase2IsDropped) {
    queue({{&a, "1"}, {&b, "2"}});
    void *id = nullptr;
    ASSERT_STREQ(PythonIterator(nullptr, &id), "1");
    // The host's request left PHASE 2 (a forced PHASE, say): the answer is
    // dropped and the evaluator stays at that slot.
    a.PHASE.value = 0;
    auto next = std::async(std::launch::async, [&] { return PythonIterator("late", &id); });
    // The queueing cycle's signal is still pending; once the call has taken
    // it, it has been past the answer and sleeps again.
    ASSERT_TRUE(eventually_under_lock([&] { return !signal_pending(); }));
    __cleanup_py_ext();
    EXPECT_EQ(next.get(), nullptr);
    EXPECT_EQ(text(a.EXCHANGE), "1");
    EXPECT_EQ(+b.PHASE.value, 1);
}

TEST_F(IteratorTest, NullAnswerGivesTheEmptyString) {
    queue({{&a, "quiet"}, {&b, "next"}});
    void *id = nullptr;
    ASSERT_STREQ(PythonIterator(nullptr, &id), "quiet");
    ASSERT_STREQ(PythonIterator(nullptr, &id), "next");
    EXPECT_EQ(a.EXCHANGE.value.len, 0);
    EXPECT_EQ(+a.PHASE.value, 3);
    EXPECT_EQ(memcmp(a.EXCHANGE.value.body, "quiet", 5), 0) << "body is left alone";
}

// Answers of every length end up in EXCHANGE as at most 126 characters; the
// rest of body keeps its bytes, the flags byte and the next cell are intact.
TEST_F(IteratorTest, AnswerLengths) {
    const size_t lengths[] = {0, 1, 3, 125, 126, 127, 128, 300};
    for (size_t n : lengths) {
        SCOPED_TRACE(testing::Message() << "answer of " << n << " characters");
        TearDown();  // a fresh bridge and fresh blocks for every case
        SetUp();
        // A source whose body beyond its length is filled, to see what an
        // answer overwrites.
        StringCell source;
        memset(source.value.body, 'z', sizeof source.value.body);
        memcpy(source.value.body, "req", 3);
        source.value.len = 3;
        a.TRIGGER.value = 1;
        a.SOURCE.value = source.value;
        b.TRIGGER.value = 1;
        set_text(b.SOURCE, "next");
        a.EXCHANGE.flags = DEBUG_FLAG;
        run_cycle();

        void *id = nullptr;
        ASSERT_STREQ(PythonIterator(nullptr, &id), "req");
        StringCell expected = a.EXCHANGE;  // as handed out: "req" and its terminator
        StringCell pending_before = a.PENDING;
        std::string answer;
        for (size_t i = 0; i < n; ++i) answer.push_back(static_cast<char>('A' + i % 26));
        ASSERT_STREQ(PythonIterator(answer.c_str(), &id), "next");

        size_t stored = n > 126 ? 126 : n;
        memcpy(expected.value.body, answer.data(), stored);
        expected.value.len = static_cast<int8_t>(stored);
        EXPECT_EQ(memcmp(&a.EXCHANGE, &expected, sizeof expected), 0);
        EXPECT_EQ(a.EXCHANGE.flags, DEBUG_FLAG);
        EXPECT_EQ(memcmp(&a.PENDING, &pending_before, sizeof pending_before), 0);
        EXPECT_EQ(+a.PHASE.value, 3);
    }
}

// A host may answer with the very text it was handed, which lies in the
// block's own body (or in the bridge's copy of a full-length text).
TEST_F(IteratorTest, AnswerThatIsTheHandedOutText) {
    std::string full(126, 'f');
    queue({{&a, "echo"}, {&b, full}, {&c, "last"}});
    void *id = nullptr;
    const char *request = PythonIterator(nullptr, &id);
    ASSERT_STREQ(request, "echo");
    request = PythonIterator(request, &id);
    ASSERT_EQ(std::string(request), full);
    EXPECT_EQ(text(a.EXCHANGE), "echo");
    request = PythonIterator(request, &id);
    EXPECT_STREQ(request, "last");
    EXPECT_EQ(text(b.EXCHANGE), full);
}

TEST_F(IteratorTest, ForcedExchangeKeepsItsLengthAndGetsNoTerminator) {
    a.EXCHANGE.flags = FORCE_FLAG;
    memset(a.EXCHANGE.value.body, 'q', sizeof a.EXCHANGE.value.body);
    memcpy(a.EXCHANGE.value.body, "hello", 6);  // with its NUL
    a.EXCHANGE.value.len = 5;
    queue({{&a, "ignored"}, {&b, "next"}});
    void *id = nullptr;
    StringCell before = a.EXCHANGE;
    ASSERT_STREQ(PythonIterator(nullptr, &id), "hello");
    EXPECT_EQ(memcmp(&a.EXCHANGE, &before, sizeof before), 0) << "nothing written into a forced EXCHANGE";
    ASSERT_STREQ(PythonIterator("abc", &id), "next");
    EXPECT_EQ(a.EXCHANGE.value.len, 5);
    EXPECT_EQ(memcmp(a.EXCHANGE.value.body, "abc\0\0\0qqq", 9), 0) << "zero-filled up to len, then untouched";
    EXPECT_EQ(a.EXCHANGE.flags, FORCE_FLAG);
}

TEST_F(IteratorTest, ForcedExchangeWithOutOfRangeLenIsFilledWithinBody) {
    const int8_t lens[] = {127, -1, -128};
    for (int8_t len : lens) {
        SCOPED_TRACE(testing::Message() << "forced len " << int(len));
        TearDown();  // a fresh bridge and fresh blocks for every case
        SetUp();
        a.EXCHANGE.flags = FORCE_FLAG;
        memset(a.EXCHANGE.value.body, 0, sizeof a.EXCHANGE.value.body);
        a.EXCHANGE.value.len = len;
        queue({{&a, "x"}, {&b, "next"}});
        void *id = nullptr;
        ASSERT_STREQ(PythonIterator(nullptr, &id), "");
        StringCell expected = a.EXCHANGE;
        ASSERT_STREQ(PythonIterator("ab", &id), "next");
        if (len > 0) memcpy(expected.value.body, "ab", 2);  // 126 bytes: "ab" then zeros
        EXPECT_EQ(memcmp(&a.EXCHANGE, &expected, sizeof expected), 0);
    }
}

// The text handed to the host is always NUL-terminated, and the terminator
// never lands in the flags byte or outside body.
struct HandOutCase {
    const char *name;
    bool force_exchange;  // EXCHANGE forced to `len` and `fill` before queueing
    bool force_pending;   // PENDING forced to `len` and `fill`: EXCHANGE gets it unforced
    int8_t len;
    char fill;
    std::string expected;
    bool in_place;  // the host gets EXCHANGE's body itself
};

const HandOutCase kHandOutCases[] = {
    {"short text, terminated in body", false, false, 3, 0, "abc", true},
    {"125 characters", false, false, 125, 'm', std::string(125, 'm'), true},
    {"126 characters, a full body", false, false, 126, 'x', std::string(126, 'x'), false},
    {"unforced len 127 from a forced PENDING", false, true, 127, 'y', std::string(126, 'y'), false},
    {"unforced negative len from a forced PENDING", false, true, -5, 'n', "", false},
    {"forced EXCHANGE without a NUL", true, false, 126, 'f', std::string(126, 'f'), false},
    {"forced EXCHANGE len 127 without a NUL", true, false, 127, 'g', std::string(126, 'g'), false},
};

TEST_F(IteratorTest, RequestTextIsAlwaysTerminatedWithinBody) {
    for (const HandOutCase &k : kHandOutCases) {
        SCOPED_TRACE(k.name);
        TearDown();  // a fresh bridge and fresh blocks for every case
        SetUp();
        StringValue value;
        memset(value.body, k.fill, sizeof value.body);
        if (k.fill == 0) memcpy(value.body, "abc", 3);
        value.len = k.len;
        if (k.force_exchange) force(a.EXCHANGE, value);
        if (k.force_pending) {
            force(a.PENDING, value);
        } else {
            a.SOURCE.value = value;
        }
        a.EXCHANGE.flags = static_cast<uint8_t>(a.EXCHANGE.flags | DEBUG_FLAG);
        a.TRIGGER.value = 1;
        run_cycle();
        ASSERT_EQ(+a.PHASE.value, 1);

        PYTHON_EVAL before = a;
        void *id = nullptr;
        const char *request = PythonIterator(nullptr, &id);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(std::string(request), k.expected);
        EXPECT_EQ(request == a.EXCHANGE.value.body, k.in_place);
        EXPECT_EQ(+a.PHASE.value, 2);
        // Only PHASE and, for an in-place hand-out, the terminator changed.
        before.PHASE.value = 2;
        if (k.in_place) before.EXCHANGE.value.body[k.len] = '\0';
        EXPECT_EQ(memcmp(&a, &before, sizeof a), 0);
    }
}

TEST_F(IteratorTest, BridgeClosedBeforeTheCallTakesNoLock) {
    queue({{&a, "req"}});
    void *id = nullptr;
    ASSERT_STREQ(PythonIterator(nullptr, &id), "req");
    __cleanup_py_ext();
    // Holding the lock here would keep any LockPython waiting for good.
    ASSERT_EQ(TryLockPython(), 1);
    void *untouched = kUntouched;
    auto call = std::async(std::launch::async, [&] { return PythonIterator("answer", &untouched); });
    bool returned = call.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    UnLockPython();
    ASSERT_TRUE(returned) << "PythonIterator waited for the Python lock";
    EXPECT_EQ(call.get(), nullptr);
    EXPECT_EQ(untouched, kUntouched);
    EXPECT_EQ(+a.PHASE.value, 2) << "the answer is dropped";
    EXPECT_EQ(text(a.EXCHANGE), "req");
}

TEST_F(IteratorTest, InitEmptiesTheSlots) {
    queue({{&a, "1"}, {&b, "2"}});
    // Stop and start again without the application's init: the queued blocks
    // keep PHASE 1, but the bridge must not serve them from stale slots.
    __cleanup_py_ext();
    ASSERT_EQ(__init_py_ext(0, nullptr), 0);
    while (plat_sem_try_wait(python_wait_sem) == PLAT_WAIT_OK) {
    }
    for (PYTHON_EVAL &blk : blocks) blk.TRIGGER.value = 0;
    run_cycle();
    queue({{&c, "3"}});
    void *id = nullptr;
    ASSERT_STREQ(PythonIterator(nullptr, &id), "3");
    EXPECT_EQ(id, &c);
    auto next = std::async(std::launch::async, [&] { return PythonIterator("three", &id); });
    ASSERT_TRUE(eventually_under_lock([&] { return c.PHASE.value == 3; }));
    __cleanup_py_ext();
    EXPECT_EQ(next.get(), nullptr) << "served a request queued before the restart";
    EXPECT_EQ(+b.PHASE.value, 1);
}

// ---- The cycle's side of the lock -------------------------------------------

TEST_F(IteratorTest, CycleHoldsTheLockFromRetrieveToPublish) {
    __retrieve_py_ext();
    EXPECT_EQ(TryLockPython(), 0) << "the cycle holds the lock";
    __publish_py_ext();
    ASSERT_EQ(TryLockPython(), 1) << "released at the end of the cycle";
    UnLockPython();
    EXPECT_FALSE(signal_pending()) << "a cycle without requests gives no signal";
}

TEST_F(IteratorTest, CycleWithoutTheLockNeitherQueuesNorSignals) {
    a.TRIGGER.value = 1;
    set_text(a.SOURCE, "wait");
    run_cycle(false);
    EXPECT_EQ(+a.PHASE.value, 0);
    EXPECT_EQ(+a.ARMED.value, 1);
    EXPECT_FALSE(signal_pending());
    ASSERT_EQ(TryLockPython(), 1) << "a cycle without the lock releases nothing";
    EXPECT_EQ(TryLockPython(), 0) << "the count stays at most 1";
    UnLockPython();

    run_cycle();
    EXPECT_EQ(+a.PHASE.value, 1);
    EXPECT_TRUE(signal_pending());
}

TEST_F(IteratorTest, EvaluatorWaitsForASignalNotForACycle) {
    // An evaluator with nothing to do sleeps; the cycle that queues wakes it.
    evaluator.start();
    run_cycle();
    run_cycle();
    EXPECT_FALSE(evaluator.holding());
    // The evaluator's first visit to the slots may have kept a cycle from
    // the lock; the armed request then leaves with the next one.
    queue({{&a, "wake"}});
    auto phase = [&] {
        LockPython();
        int32_t value = a.PHASE.value;
        UnLockPython();
        return value;
    };
    while (phase() == 0) run_cycle();
    ASSERT_TRUE(evaluator.wait_holding_or_finished());
    EXPECT_EQ(evaluator.held_text(), "wake");
}

// ---- With the real runtime (the bell: no evaluation blocks) --------------

TEST(IteratorLifecycle, StopReleasesAnEvaluatorWaitingForARequest) {
    ASSERT_EQ(startPLC(0, nullptr), 0);
    void *id = kUntouched;
    auto call = std::async(std::launch::async, [&] { return PythonIterator(nullptr, &id); });
    // The bell queues nothing: the evaluator waits while cycles come and go,
    // each taking and giving back the Python lock.
    for (int i = 0; i < 3; ++i) {
        LockPython();
        UnLockPython();
    }
    EXPECT_EQ(call.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    stopPLC();
    EXPECT_EQ(call.get(), nullptr);
    EXPECT_EQ(id, kUntouched);
    // After the stop every call returns at once.
    EXPECT_EQ(PythonIterator("late", &id), nullptr);
    EXPECT_EQ(id, kUntouched);
}

TEST(IteratorLifecycle, RestartOpensTheBridgeAgain) {
    ASSERT_EQ(startPLC(0, nullptr), 0);
    stopPLC();
    ASSERT_EQ(PythonIterator(nullptr, nullptr), nullptr);
    ASSERT_EQ(startPLC(0, nullptr), 0);
    auto call = std::async(std::launch::async, [] { return PythonIterator(nullptr, nullptr); });
    EXPECT_EQ(call.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
        << "an open bridge makes the evaluator wait";
    stopPLC();
    EXPECT_EQ(call.get(), nullptr);
}

}  // namespace
