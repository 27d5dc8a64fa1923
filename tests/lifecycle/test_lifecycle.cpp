// The lifecycle on the real cycle timer, with generous bounds: start, cycles,
// the one last cycle at stop, restart, failed starts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "runtime/retain_store.h"
#include "support/seams.h"
#include "talvane/runtime.h"
#include "tests/lifecycle/probe_app.h"

namespace {

// Waits (up to a generous bound) until the probe has seen `n` cycles.
bool wait_for_cycles(int n, std::chrono::seconds bound = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (probe_count.load(std::memory_order_acquire) < n) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::vector<ProbeCycle> recorded() {
    int n = probe_count.load(std::memory_order_acquire);
    return std::vector<ProbeCycle>(probe_cycles, probe_cycles + n);
}

TEST(Lifecycle, StopRunsExactlyOneLastCycle) {
    ASSERT_EQ(startPLC(0, nullptr), 0);
    EXPECT_EQ(probe_inits.load(), 1);  // initialised before the thread started
    ASSERT_TRUE(wait_for_cycles(5));
    EXPECT_EQ(ForceSaveRetainReq(), 0);
    stopPLC();
    std::vector<ProbeCycle> cycles = recorded();
    ASSERT_GE(cycles.size(), 6u);
    for (size_t i = 0; i + 1 < cycles.size(); ++i) {
        EXPECT_EQ(cycles[i].shutdown, 0) << "cycle " << i;
        EXPECT_EQ(cycles[i].tick, i + 1) << "cycle " << i;
        EXPECT_EQ(cycles[i].python_free, 0) << "the cycle holds the Python lock, cycle " << i;
    }
    EXPECT_EQ(cycles.back().shutdown, 1);
    EXPECT_EQ(cycles.back().force_save, 1);
    EXPECT_EQ(ForceSaveRetainReq(), 1);
    EXPECT_EQ(PLC_shutdown, 1);
}

TEST(Lifecycle, RestartContinuesTheTick) {
    ASSERT_EQ(startPLC(0, nullptr), 0);
    ASSERT_TRUE(wait_for_cycles(3));
    stopPLC();
    uint32_t last_tick = __tick;
    int first_of_second_run = probe_count.load();
    ASSERT_EQ(startPLC(0, nullptr), 0);
    EXPECT_EQ(probe_inits.load(), 2);
    ASSERT_TRUE(wait_for_cycles(first_of_second_run + 2));
    EXPECT_EQ(PLC_shutdown, 0);
    stopPLC();
    EXPECT_EQ(probe_cycles[first_of_second_run].tick, last_tick + 1);
    EXPECT_EQ(probe_cycles[first_of_second_run].shutdown, 0);
}

TEST(Lifecycle, ZeroTickBecomesOneMillisecond) {
    common_ticktime__ = 0;
    ASSERT_EQ(startPLC(0, nullptr), 0);
    EXPECT_EQ(common_ticktime__, 1000000u);
    // 200 cycles of 1 ms: a 20 ms period would need 4 s, far beyond the bound.
    EXPECT_TRUE(wait_for_cycles(200, std::chrono::seconds(2)));
    stopPLC();
}

TEST(Lifecycle, StopWithoutStartAndTwiceIsHarmless) {
    stopPLC();
    EXPECT_EQ(probe_count.load(), 0);
    ASSERT_EQ(startPLC(0, nullptr), 0);
    stopPLC();
    int after_stop = probe_count.load();
    stopPLC();
    EXPECT_EQ(probe_count.load(), after_stop);
}

TEST(Lifecycle, SecondStartWhileRunningIsRefused) {
    ASSERT_EQ(startPLC(0, nullptr), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(startPLC(0, nullptr), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "startPLC: the runtime is already running\n");
    EXPECT_EQ(probe_inits.load(), 1);
    stopPLC();
}

TEST(Lifecycle, FailedSemaphoreCreationLeavesNothingRunning) {
    // Exhaust the platform's semaphores so that the first creation fails.
    std::vector<TalvaneHandle> hogs;
    for (TalvaneHandle h; (h = plat_sem_create(0, 1)) != nullptr;) hogs.push_back(h);
    testing::internal::CaptureStdout();
    EXPECT_EQ(startPLC(0, nullptr), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("startPLC CreateSemaphore debug_sem error: ", 0), 0u) << out;
    EXPECT_EQ(PLC_thread, nullptr);
    EXPECT_EQ(probe_inits.load(), 0);
    // Free two: debug_sem and debug_wait_sem can be made, python_sem cannot.
    plat_sem_close(hogs.back()), hogs.pop_back();
    plat_sem_close(hogs.back()), hogs.pop_back();
    testing::internal::CaptureStdout();
    EXPECT_EQ(startPLC(0, nullptr), 1);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("startPLC CreateSemaphore python_sem error: ", 0), 0u) << out;
    // The failed start gave its two semaphores back: a start with two more free works.
    plat_sem_close(hogs.back()), hogs.pop_back();
    plat_sem_close(hogs.back()), hogs.pop_back();
    ASSERT_EQ(startPLC(0, nullptr), 0);
    EXPECT_TRUE(wait_for_cycles(1));
    stopPLC();
    for (TalvaneHandle h : hogs) plat_sem_close(h);
}

TEST(Lifecycle, FailedTimerCreationReleasesTheSemaphores) {
    std::vector<TalvaneHandle> hogs;
    for (TalvaneHandle h; (h = plat_timer_create()) != nullptr;) hogs.push_back(h);
    testing::internal::CaptureStdout();
    EXPECT_EQ(startPLC(0, nullptr), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("CreateWaitableTimer failed (", 0), 0u) << out;
    EXPECT_EQ(debug_sem, nullptr);
    EXPECT_EQ(probe_inits.load(), 0);
    for (TalvaneHandle h : hogs) plat_timer_close(h);
    ASSERT_EQ(startPLC(0, nullptr), 0);
    stopPLC();
}

// The error code with which the platform's timer refuses a period beyond its
// range (on POSIX, EINVAL).
int refused_period_error() {
    TalvaneHandle timer = plat_timer_create();
    EXPECT_NE(timer, nullptr);
    EXPECT_FALSE(plat_timer_set(timer, 0, PLAT_TIMER_MAX_PERIOD_MS + 1));
    int error = plat_last_error();
    plat_timer_close(timer);
    return error;
}

TEST(Lifecycle, TimerThatCannotBeArmedRunsOnlyTheLastCycle) {
    common_ticktime__ = 3000000000000000000ULL;  // a period beyond 2^31 - 1 ms
    std::string expected = "SetWaitableTimer failed (" + std::to_string(refused_period_error()) + ")\n";
    testing::internal::CaptureStdout();
    ASSERT_EQ(startPLC(0, nullptr), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, expected);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(probe_count.load(), 0);
    stopPLC();
    ASSERT_EQ(probe_count.load(), 1);
    EXPECT_EQ(probe_cycles[0].shutdown, 1);
}

// ---- One owner of the running state -----------------------------------------

// Holds whoever passes it until the test opens it.
struct Gate {
    std::atomic<bool> entered{false};
    std::atomic<bool> open{false};
    void pass() {
        entered.store(true);
        while (!open.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void wait_entered() const {
        while (!entered.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};
Gate gate;

// The identity bytes' allocation, inside every start's initialisation.
void *gated_alloc(size_t size) {
    gate.pass();
    return malloc(size);
}
void gated_last_cycle() { gate.pass(); }

// A start while another start is still initialising returns 1 at once, with
// its message; the first start alone starts the runtime, and nothing of the
// refused one is left (a later start after a stop works).
TEST(Lifecycle, StartDuringAStartReturnsAtOnce) {
    ScopedSeam<RetainAlloc> alloc("retain_alloc", gated_alloc);
    int first = -1;
    std::thread starter([&first] { first = startPLC(0, nullptr); });
    gate.wait_entered();
    testing::internal::CaptureStdout();
    EXPECT_EQ(startPLC(0, nullptr), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "startPLC: the runtime is already starting\n");
    gate.open.store(true);
    starter.join();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(probe_inits.load(), 1);
    EXPECT_TRUE(wait_for_cycles(1));
    stopPLC();
    ASSERT_EQ(startPLC(0, nullptr), 0);
    stopPLC();
}

// A stop while another stop runs its last cycle returns at once and cleans
// nothing up (the first stop's last cycle still saves with the identity); a
// start meanwhile is refused with its message. Afterwards the runtime starts
// again as usual.
TEST(Lifecycle, StopDuringAStopReturnsAtOnce) {
    ASSERT_EQ(startPLC(0, nullptr), 0);
    ASSERT_TRUE(wait_for_cycles(1));
    probe_last_cycle_hook.store(gated_last_cycle);
    std::thread stopper([] { stopPLC(); });
    gate.wait_entered();
    stopPLC();
    testing::internal::CaptureStdout();
    EXPECT_EQ(startPLC(0, nullptr), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "startPLC: the runtime is stopping\n");
    EXPECT_NE(PLC_thread, nullptr);  // still the first stop's, which waits for its cycle thread
    gate.open.store(true);
    stopper.join();
    probe_last_cycle_hook.store(nullptr);
    EXPECT_EQ(PLC_thread, nullptr);
    int last_cycles = 0;
    for (const ProbeCycle &cycle : recorded()) last_cycles += cycle.shutdown;
    EXPECT_EQ(last_cycles, 1);
    ASSERT_EQ(startPLC(0, nullptr), 0);
    stopPLC();
}

struct WrapCase {
    uint32_t greatest;
    uint32_t start;
    std::vector<uint32_t> ticks;
};

TEST(ScanCycle, TickAdvancesAndWraps) {
    const WrapCase cases[] = {
        {0, 0, {1, 2, 3}},
        {0, 4294967294u, {4294967295u, 0, 1}},
        {3, 0, {1, 2, 0, 1, 2, 0}},
        {1, 0, {0, 0, 0}},
    };
    for (const WrapCase &c : cases) {
        greatest_tick_count__ = c.greatest;
        __tick = c.start;
        for (uint32_t expected : c.ticks) {
            __run();
            EXPECT_EQ(__tick, expected) << "wrap " << c.greatest << " from " << c.start;
            EXPECT_EQ(probe_cycles[probe_count.load() - 1].tick, expected);
        }
    }
    greatest_tick_count__ = 0;
}

}  // namespace
