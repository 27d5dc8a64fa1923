// Traces end to end on the real cycle timer: a host registers entries while
// the runtime runs and a debugger thread of its own receives, decodes and
// releases the traces, as a host does.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "runtime/cycle_time.h"
#include "support/test_table.h"
#include "application/bell/bell.h"
#include "talvane/debug.h"
#include "talvane/runtime.h"

namespace {

using namespace std::chrono_literals;

struct Trace {
    uint32_t tick;
    std::vector<uint8_t> bytes;
};

// GetDebugData, a copy of the trace, FreeDebugData: one turn of a host's
// debugger loop. False when the wait failed.
bool receive(Trace *trace) {
    uint32_t tick = 0, size = 0;
    void *buffer = nullptr;
    if (GetDebugData(&tick, &size, &buffer) != 0) return false;
    const auto *p = static_cast<const uint8_t *>(buffer);
    trace->tick = tick;
    trace->bytes.assign(p, p + size);
    EXPECT_EQ(FreeDebugData(), 1);
    return true;
}

// Waits, with a generous bound, until the cycle thread has run `cycles`
// more cycles than at the call.
void wait_cycles(uint32_t cycles) {
    const uint32_t start = current_tick();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (current_tick() - start < cycles && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_GE(current_tick() - start, cycles) << "the cycle thread did not run";
}

TEST(DebugTrace, HostDecodesTimerOutputsFromEveryTrace) {
    ASSERT_EQ(startPLC(0, nullptr), 0);
    suspendDebug(0);
    // RING_REQUEST is never written by the application: forced once and
    // reset, it stays TRUE untraced, and the pause timer runs.
    uint8_t ring = 1;
    RegisterDebugVariable(52, &ring);
    ResetDebugVariables();
    RegisterDebugVariable(7, nullptr);  // OFF_TMR1.ET
    RegisterDebugVariable(6, nullptr);  // OFF_TMR1.Q
    resumeDebug();

    std::vector<Trace> traces;
    std::thread host([&] {
        Trace t;
        while (traces.size() < 8 && receive(&t)) traces.push_back(t);
    });
    host.join();
    stopPLC();

    ASSERT_EQ(traces.size(), 8u);
    for (size_t i = 0; i < traces.size(); ++i) {
        const std::vector<uint8_t> &b = traces[i].bytes;
        ASSERT_EQ(b.size(), 9u) << "Q then ET";
        EXPECT_LE(b[0], 1) << "Q is a BOOL";
        int32_t sec = 0, nsec = 0;
        memcpy(&sec, &b[1], 4);
        memcpy(&nsec, &b[5], 4);
        EXPECT_TRUE(sec >= 0 && sec <= 1 && nsec >= 0 && nsec < 1000000000) << sec << " s " << nsec;
        if (i > 0) {
            EXPECT_GT(traces[i].tick, traces[i - 1].tick) << "one trace per cycle at most";
        }
    }
}

TEST(DebugTrace, NoNewTraceWhileTheHostHoldsTheBuffer) {
    ASSERT_EQ(startPLC(0, nullptr), 0);
    uint8_t ring = 1;
    suspendDebug(0);
    RegisterDebugVariable(52, &ring);
    RegisterDebugVariable(7, nullptr);  // ET changes every cycle while timing
    resumeDebug();

    uint32_t tick = 0, size = 0;
    void *buffer = nullptr;
    ASSERT_EQ(GetDebugData(&tick, &size, &buffer), 0);
    ASSERT_EQ(size, 9u) << "RING_REQUEST then ET";
    std::vector<uint8_t> held(static_cast<uint8_t *>(buffer), static_cast<uint8_t *>(buffer) + size);
    wait_cycles(5);
    EXPECT_EQ(memcmp(buffer, held.data(), held.size()), 0) << "the held trace stays unchanged";
    EXPECT_NE(plat_sem_try_wait(debug_wait_sem), PLAT_WAIT_OK) << "no wake-up while held";

    const uint32_t freed_at = current_tick();
    EXPECT_EQ(FreeDebugData(), 1);
    uint32_t next = 0;
    ASSERT_EQ(GetDebugData(&next, &size, &buffer), 0);
    EXPECT_GE(next, freed_at) << "the next trace is made after the release";
    EXPECT_GT(next, tick + 4);
    FreeDebugData();
    stopPLC();
}

TEST(DebugTrace, AStringIsTracedAsLengthAndCharacters) {
    install_test_table();
    test_cells.text_target = make_string("ding dong");
    ASSERT_EQ(startPLC(0, nullptr), 0);
    suspendDebug(0);
    RegisterDebugVariable(kFlag, nullptr);
    RegisterDebugVariable(kTextOut, nullptr);
    resumeDebug();

    Trace t;
    ASSERT_TRUE(receive(&t));
    stopPLC();
    debug_use_table(nullptr, 0);
    const std::vector<uint8_t> expected = {1, 9, 'd', 'i', 'n', 'g', ' ', 'd', 'o', 'n', 'g'};
    EXPECT_EQ(t.bytes, expected);
}

TEST(DebugTrace, StopWakesAWaitingHostWithNoBytes) {
    ASSERT_EQ(startPLC(0, nullptr), 0);
    std::atomic<int> result{-1};
    std::atomic<bool> returned{false};
    std::atomic<bool> about_to_wait{false};
    uint32_t size = 12345;
    std::thread host([&] {
        uint32_t tick = 0;
        void *buffer = nullptr;
        about_to_wait = true;
        result = GetDebugData(&tick, &size, &buffer);  // not debugging: no trace comes
        returned = true;
    });
    while (!about_to_wait.load()) std::this_thread::yield();
    wait_cycles(3);  // the host is (generously) inside its wait by now
    EXPECT_FALSE(returned.load()) << "nothing to receive before the stop";
    stopPLC();
    host.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(size, 0u);

    uint32_t tick = 0;
    size = 7;
    void *buffer = nullptr;
    EXPECT_EQ(GetDebugData(&tick, &size, &buffer), 1) << "after the stop the wait fails";
    EXPECT_EQ(size, 7u) << "and delivers nothing";
    EXPECT_EQ(buffer, nullptr);
}

TEST(DebugTrace, RegistrationsSurviveARestart) {
    ASSERT_EQ(startPLC(0, nullptr), 0);
    suspendDebug(0);
    RegisterDebugVariable(6, nullptr);
    RegisterDebugVariable(7, nullptr);
    resumeDebug();
    Trace t;
    ASSERT_TRUE(receive(&t));
    stopPLC();

    ASSERT_EQ(startPLC(0, nullptr), 0);
    ASSERT_TRUE(receive(&t)) << "traced again without a new registration";
    EXPECT_EQ(t.bytes.size(), 9u);
    stopPLC();
}

}  // namespace
