// The stop wakes a host's debugger thread blocked in WaitDebugData and its
// evaluator blocked in WaitPythonCommands. Both go on looping as hosts do,
// until a wait fails, while stopPLC closes and replaces the semaphore
// handles they read: the handles must be shared safely. (Several starts and
// stops, since whether an unsafe sharing shows depends on the interleaving.)
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/test_probe.h"
#include "talvane/runtime.h"

TEST(StopWakesHostWaiters, DebuggerAndEvaluatorLeaveTheirLoops) {
    for (int run = 0; run < 8; ++run) {
        ASSERT_EQ(startPLC(0, nullptr), 0);
        int traces = 0, requests = 0;
        std::thread debugger([&] {
            uint32_t tick = 0;
            while (WaitDebugData(&tick) == 0) ++traces;
        });
        std::thread evaluator([&] {
            while (WaitPythonCommands() == 0) ++requests;
        });
        // Stop only once both threads are blocked in their waits.
        while (plat_sem_blocked_waiters(debug_wait_sem) == 0 ||
               plat_sem_blocked_waiters(python_wait_sem) == 0) {
            std::this_thread::yield();
        }
        stopPLC();
        debugger.join();
        evaluator.join();
        // Nothing traced or asked: each was woken once, by the stop.
        EXPECT_EQ(traces, 1);
        EXPECT_EQ(requests, 1);
    }
}
