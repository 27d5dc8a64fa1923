// Host handshakes around the debug section, the trace-ready signal, the
// Python lock and the request-ready signal, and the compare-exchanges.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/platform.h"
#include "platform/test_probe.h"
#include "support/runtime_semaphores.h"
#include "talvane/runtime.h"

namespace {

// The four semaphores as startPLC creates them, without a running runtime.
class Handshakes : public ::testing::Test {
protected:
    void SetUp() override {
        create_runtime_semaphores();
        __DEBUG = 0;
    }
    void TearDown() override { close_runtime_semaphores(); }
    static bool is_free(TalvaneHandle sem) {
        if (plat_sem_try_wait(sem) != PLAT_WAIT_OK) return false;
        plat_sem_release(sem);
        return true;
    }
};

TEST_F(Handshakes, DebugSectionOnlyWhileDebugging) {
    EXPECT_EQ(TryEnterDebugSection(), 0);  // __DEBUG FALSE
    EXPECT_TRUE(is_free(debug_sem));

    EXPECT_EQ(suspendDebug(0), 0);
    EXPECT_EQ(__DEBUG, 1);
    EXPECT_FALSE(is_free(debug_sem));      // the host holds the section
    EXPECT_EQ(TryEnterDebugSection(), 0);  // registering: no trace

    resumeDebug();
    EXPECT_EQ(TryEnterDebugSection(), 1);  // debugging: the cycle keeps the section
    EXPECT_FALSE(is_free(debug_sem));
    LeaveDebugSection();
    EXPECT_TRUE(is_free(debug_sem));

    EXPECT_EQ(suspendDebug(1), 0);
    EXPECT_EQ(__DEBUG, 0);
    EXPECT_TRUE(is_free(debug_sem));
    EXPECT_EQ(TryEnterDebugSection(), 0);
}

TEST_F(Handshakes, SuspendWaitsForATraceBeingFilled) {
    __DEBUG = 1;
    ASSERT_EQ(TryEnterDebugSection(), 1);  // the cycle is filling a trace
    std::atomic<bool> returned{false};
    std::thread host([&] {
        suspendDebug(1);
        returned = true;
    });
    while (plat_sem_blocked_waiters(debug_sem) == 0) std::this_thread::yield();
    EXPECT_FALSE(returned.load());
    LeaveDebugSection();
    host.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(__DEBUG, 0);
}

TEST_F(Handshakes, TraceSignalsDoNotPileUp) {
    __tick = 5;
    InitiateDebugTransfer();
    __tick = 6;
    InitiateDebugTransfer();
    uint32_t tick = 0;
    EXPECT_EQ(WaitDebugData(&tick), 0);
    EXPECT_EQ(tick, 6u);  // the newer tick
    EXPECT_NE(plat_sem_try_wait(debug_wait_sem), PLAT_WAIT_OK);  // no second signal pending
}

TEST_F(Handshakes, PythonLockAndRequestSignal) {
    LockPython();
    EXPECT_EQ(TryLockPython(), 0);  // the host holds it: the cycle's try fails at once
    UnLockPython();
    EXPECT_EQ(TryLockPython(), 1);
    UnLockPython();

    UnBlockPythonCommands();
    UnBlockPythonCommands();
    UnBlockPythonCommands();
    EXPECT_EQ(WaitPythonCommands(), 0u);
    EXPECT_NE(plat_sem_try_wait(python_wait_sem), PLAT_WAIT_OK);
}

TEST(HandshakesWithoutRuntime, CallsBeforeStartFailHarmlessly) {
    // No semaphore exists before startPLC: waits fail, nothing crashes or hangs.
    __tick = 3;
    EXPECT_EQ(suspendDebug(0), 0);
    EXPECT_EQ(__DEBUG, 1);
    EXPECT_EQ(TryEnterDebugSection(), 0);
    resumeDebug();
    uint32_t tick = 99;
    InitiateDebugTransfer();
    EXPECT_EQ(WaitDebugData(&tick), 1);
    EXPECT_EQ(tick, 3u);  // stored whatever the outcome of the wait
    EXPECT_EQ(TryLockPython(), 0);
    LockPython();
    UnLockPython();
    EXPECT_NE(WaitPythonCommands(), 0u);
    EXPECT_EQ(suspendDebug(1), 0);
    EXPECT_EQ(__DEBUG, 0);
}

TEST(AtomicCompareExchange, ThirtyTwoBit) {
    int32_t word = 0;
    EXPECT_EQ(AtomicCompareExchange(&word, 0, 1), 0);
    EXPECT_EQ(word, 1);
    EXPECT_EQ(AtomicCompareExchange(&word, 0, 1), 1);
    EXPECT_EQ(word, 1);
}

TEST(AtomicCompareExchange, SixtyFourBitComparesBothHalves) {
    const int64_t stored = 0x0000000500000007LL;
    struct Case {
        int64_t comparand;
        bool swaps;
    } cases[] = {
        {stored, true},
        {0x0000000600000007LL, false},  // only the high half differs
        {0x0000000500000008LL, false},  // only the low half differs
    };
    for (const Case &c : cases) {
        int64_t word = stored;
        EXPECT_EQ(AtomicCompareExchange64(&word, c.comparand, -1), stored);
        EXPECT_EQ(word, c.swaps ? -1 : stored);
    }
}

}  // namespace
