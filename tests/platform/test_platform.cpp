// The platform layer's contracts as the runtime relies on them: bounded
// semaphores, the auto-reset periodic cycle timer on an absolute grid,
// race-free closing, stale handles, threads and compare-exchange.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/test_probe.h"

namespace {

constexpr int64_t kMs = 1000000;

TEST(Semaphore, CountIsBoundedByItsMaximum) {
    TalvaneHandle s = plat_sem_create(1, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(plat_sem_release(s));  // already at its maximum: fails, count stays 1
    EXPECT_EQ(plat_sem_try_wait(s), PLAT_WAIT_OK);
    EXPECT_NE(plat_sem_try_wait(s), PLAT_WAIT_OK);  // count 0: a try fails at once
    EXPECT_TRUE(plat_sem_release(s));
    EXPECT_FALSE(plat_sem_release(s));
    EXPECT_EQ(plat_sem_wait(s), PLAT_WAIT_OK);
    plat_sem_close(s);
}

TEST(Semaphore, InvalidArgumentsFail) {
    EXPECT_EQ(plat_sem_create(2, 1), nullptr);
    EXPECT_EQ(plat_sem_create(0, 0), nullptr);
    EXPECT_EQ(plat_sem_create(-1, 1), nullptr);
    EXPECT_EQ(plat_sem_create(0, PLAT_SEM_MAX_COUNT + 1), nullptr);
    TalvaneHandle largest = plat_sem_create(PLAT_SEM_MAX_COUNT, PLAT_SEM_MAX_COUNT);
    ASSERT_NE(largest, nullptr);
    EXPECT_FALSE(plat_sem_release(largest));  // already at its maximum
    plat_sem_close(largest);
}

TEST(Semaphore, ALargerMaximumCountsEveryUnit) {
    TalvaneHandle s = plat_sem_create(1, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(plat_sem_release(s));
    EXPECT_TRUE(plat_sem_release(s));
    EXPECT_FALSE(plat_sem_release(s));  // 3 is the maximum
    for (int i = 0; i < 3; ++i) EXPECT_EQ(plat_sem_try_wait(s), PLAT_WAIT_OK) << "unit " << i;
    EXPECT_NE(plat_sem_try_wait(s), PLAT_WAIT_OK);
    plat_sem_close(s);
}

// Every release while threads sleep on the semaphore ends one wait: none is
// slept through, and none ends two.
TEST(Semaphore, EachReleaseEndsOneOfSeveralWaits) {
    constexpr int kWaiters = 4;
    TalvaneHandle s = plat_sem_create(0, 1);
    std::atomic<int> done{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&] {
            if (plat_sem_wait(s) == PLAT_WAIT_OK) done.fetch_add(1);
        });
    }
    for (int released = 1; released <= kWaiters; ++released) {
        while (plat_sem_blocked_waiters(s) < kWaiters - released + 1) std::this_thread::yield();
        ASSERT_TRUE(plat_sem_release(s));
        while (done.load() < released) std::this_thread::yield();  // hangs if the release was lost
        EXPECT_EQ(done.load(), released);
    }
    for (std::thread &t : waiters) t.join();
    EXPECT_NE(plat_sem_try_wait(s), PLAT_WAIT_OK) << "no unit left over";
    plat_sem_close(s);
}

// Two threads hand a token back and forth through two semaphores, as a host
// and the runtime do through a request and its answer; a wake-up lost
// between a waiter's last look and its sleep would hang the exchange.
TEST(Semaphore, HandOversBetweenTwoThreadsNeverStall) {
    TalvaneHandle ping = plat_sem_create(0, 1);
    TalvaneHandle pong = plat_sem_create(0, 1);
    constexpr int kRounds = 20000;
    std::thread other([&] {
        for (int i = 0; i < kRounds; ++i) {
            ASSERT_EQ(plat_sem_wait(ping), PLAT_WAIT_OK);
            ASSERT_TRUE(plat_sem_release(pong));
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_TRUE(plat_sem_release(ping));
        ASSERT_EQ(plat_sem_wait(pong), PLAT_WAIT_OK);
    }
    other.join();
    plat_sem_close(ping);
    plat_sem_close(pong);
}

TEST(Semaphore, ReleaseWakesAnUnboundedWait) {
    TalvaneHandle s = plat_sem_create(0, 1);
    std::atomic<int> result{99};
    std::thread waiter([&] { result = plat_sem_wait(s); });
    EXPECT_TRUE(plat_sem_release(s));
    waiter.join();
    EXPECT_EQ(result.load(), PLAT_WAIT_OK);
    plat_sem_close(s);
}

TEST(Semaphore, CloseEndsAWaitInProgressAsFailed) {
    TalvaneHandle s = plat_sem_create(0, 1);
    std::atomic<int> result{99};
    std::thread waiter([&] { result = plat_sem_wait(s); });
    while (plat_sem_blocked_waiters(s) == 0) std::this_thread::yield();
    plat_sem_close(s);
    waiter.join();
    EXPECT_EQ(result.load(), PLAT_WAIT_FAILED);
}

// A close under a waiter leaves the object's resources to the waiter
// (closing a kernel handle under a waiter is undefined on some systems);
// once the waiter has left they are released, so closing objects under
// waiters, many more times than a backend holds objects at once, never runs
// out of them.
TEST(Semaphore, SemaphoresClosedUnderAWaiterAreReleased) {
    for (int round = 0; round < 200; ++round) {
        TalvaneHandle s = plat_sem_create(0, 1);
        ASSERT_NE(s, nullptr) << "round " << round;
        std::atomic<int> result{99};
        std::thread waiter([&] { result = plat_sem_wait(s); });
        while (plat_sem_blocked_waiters(s) == 0) std::this_thread::yield();
        plat_sem_close(s);
        waiter.join();
        ASSERT_EQ(result.load(), PLAT_WAIT_FAILED);
    }
}

TEST(Semaphore, AReleaseJustBeforeACloseStillEndsAWaitWithSuccess) {
    // What a stop does to a host blocked in GetDebugData: signal, then close.
    for (int round = 0; round < 50; ++round) {
        TalvaneHandle s = plat_sem_create(0, 1);
        std::atomic<bool> waiting{false};
        std::atomic<int> result{99};
        std::thread waiter([&] {
            waiting = true;
            result = plat_sem_wait(s);
        });
        while (!waiting || plat_sem_blocked_waiters(s) == 0) std::this_thread::yield();
        plat_sem_release(s);
        plat_sem_close(s);
        waiter.join();
        EXPECT_EQ(result.load(), PLAT_WAIT_OK) << "round " << round;
        EXPECT_EQ(plat_sem_wait(s), PLAT_WAIT_FAILED) << "a later wait fails";
    }
}

TEST(Semaphore, StaleAndNullHandlesFailWithoutCrashing) {
    TalvaneHandle s = plat_sem_create(1, 1);
    plat_sem_close(s);
    // A new semaphore may reuse the slot; the old token must still be refused.
    TalvaneHandle fresh = plat_sem_create(1, 1);
    for (TalvaneHandle h : {s, TalvaneHandle{nullptr}, reinterpret_cast<TalvaneHandle>(0x12345678)}) {
        EXPECT_EQ(plat_sem_try_wait(h), PLAT_WAIT_FAILED);
        EXPECT_EQ(plat_sem_wait(h), PLAT_WAIT_FAILED);
        EXPECT_FALSE(plat_sem_release(h));
        plat_sem_close(h);
    }
    EXPECT_EQ(plat_sem_try_wait(fresh), PLAT_WAIT_OK);  // untouched by the stale calls
    plat_sem_close(fresh);
}

TEST(Semaphore, AStaleTokenNeverReachesTheObjectNowInItsSlot) {
    TalvaneHandle stale = plat_sem_create(1, 1);
    plat_sem_close(stale);
    // Enough objects made and closed that every slot has been used again.
    for (int i = 0; i < 300; ++i) plat_sem_close(plat_sem_create(0, 1));
    std::vector<TalvaneHandle> open;
    for (int i = 0; i < 300; ++i) {
        TalvaneHandle h = plat_sem_create(1, 1);
        if (h == nullptr) break;  // every slot taken
        open.push_back(h);
    }
    ASSERT_FALSE(open.empty());
    EXPECT_EQ(plat_sem_try_wait(stale), PLAT_WAIT_FAILED);
    EXPECT_FALSE(plat_sem_release(stale));
    plat_sem_close(stale);
    for (TalvaneHandle h : open) {
        EXPECT_EQ(plat_sem_try_wait(h), PLAT_WAIT_OK) << "each object keeps its unit";
        plat_sem_close(h);
    }
}

TEST(Timer, ExpiriesFollowAnAbsoluteGrid) {
    TalvaneHandle t = plat_timer_create();
    ASSERT_NE(t, nullptr);
    int64_t before = plat_monotonic_ns();
    ASSERT_TRUE(plat_timer_set(t, 2 * kMs, 2));
    PlatTimerWake first{}, wake{};
    ASSERT_EQ(plat_timer_wait(t, &first), PLAT_WAIT_OK);
    EXPECT_GE(first.expiry_ns, before + 2 * kMs);
    EXPECT_GE(first.woke_ns, first.expiry_ns);
    int64_t expected = first.expiry_ns;
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(plat_timer_wait(t, &wake), PLAT_WAIT_OK);
        expected += (1 + wake.merged) * 2 * kMs;
        // Every expiry lies exactly on the grid: waking late never shifts it.
        ASSERT_EQ(wake.expiry_ns, expected);
        ASSERT_GE(wake.woke_ns, wake.expiry_ns);
    }
    plat_timer_close(t);
}

TEST(Timer, ExpiriesNobodyWaitedForCountAsOne) {
    TalvaneHandle t = plat_timer_create();
    ASSERT_TRUE(plat_timer_set(t, 0, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    PlatTimerWake wake{};
    int64_t before = plat_monotonic_ns();
    ASSERT_EQ(plat_timer_wait(t, &wake), PLAT_WAIT_OK);
    // Returned at once: it answered an expiry that was due before the wait
    // began (how long the return took is up to the scheduler).
    EXPECT_LE(wake.due_ns, before);
    EXPECT_GE(wake.merged, 20u);                // the missed ones were merged
    PlatTimerWake next{};
    ASSERT_EQ(plat_timer_wait(t, &next), PLAT_WAIT_OK);
    EXPECT_GT(next.expiry_ns, wake.expiry_ns);  // the next wait waited for a new expiry
    EXPECT_GE(next.expiry_ns, before);
    plat_timer_close(t);
}

TEST(Timer, ArmingWhileWaitingMovesTheWait) {
    // A waiter may block before the timer is armed at all (a cycle thread
    // started before the timer): the arming must reach it as a re-arm does.
    for (bool armed : {true, false}) {
        SCOPED_TRACE(armed ? "re-armed from a one-hour first expiry" : "armed for the first time");
        TalvaneHandle t = plat_timer_create();
        if (armed) {
            ASSERT_TRUE(plat_timer_set(t, 3600LL * 1000 * kMs, 1000));
        }
        std::atomic<int> result{99};
        PlatTimerWake wake{};
        std::thread waiter([&] { result = plat_timer_wait(t, &wake); });
        while (plat_timer_blocked_waiters(t) == 0) std::this_thread::yield();
        int64_t before = plat_monotonic_ns();
        ASSERT_TRUE(plat_timer_set(t, 5 * kMs, 20));
        waiter.join();  // would hang for an hour (or for ever) if the arming were not seen
        EXPECT_EQ(result.load(), PLAT_WAIT_OK);
        EXPECT_GE(wake.expiry_ns, before + 5 * kMs) << "the new first expiry, not an old one";
        plat_timer_close(t);
    }
}

TEST(Timer, CloseEndsAWaitAtOnceAndLaterWaitsFail) {
    for (bool armed : {false, true}) {
        SCOPED_TRACE(armed ? "armed with a one-hour period" : "never armed");
        TalvaneHandle t = plat_timer_create();
        if (armed) {
            ASSERT_TRUE(plat_timer_set(t, 3600LL * 1000 * kMs, 3600 * 1000));
        }
        std::atomic<int> result{99};
        std::thread waiter([&] { result = plat_timer_wait(t, nullptr); });
        while (plat_timer_blocked_waiters(t) == 0) std::this_thread::yield();
        plat_timer_close(t);
        waiter.join();
        EXPECT_EQ(result.load(), PLAT_WAIT_FAILED);
        EXPECT_EQ(plat_timer_wait(t, nullptr), PLAT_WAIT_FAILED);
        EXPECT_FALSE(plat_timer_set(t, 0, 1));
    }
}

TEST(Timer, TimersClosedUnderAWaiterAreReleased) {
    for (int round = 0; round < 50; ++round) {
        TalvaneHandle t = plat_timer_create();
        ASSERT_NE(t, nullptr) << "round " << round;
        ASSERT_TRUE(plat_timer_set(t, 3600LL * 1000 * kMs, 3600 * 1000));
        std::atomic<int> result{99};
        std::thread waiter([&] { result = plat_timer_wait(t, nullptr); });
        while (plat_timer_blocked_waiters(t) == 0) std::this_thread::yield();
        plat_timer_close(t);
        waiter.join();
        ASSERT_EQ(result.load(), PLAT_WAIT_FAILED);
    }
}

TEST(Timer, NullAndStaleHandlesFail) {
    TalvaneHandle closed = plat_timer_create();
    plat_timer_close(closed);
    for (TalvaneHandle h : {closed, TalvaneHandle{nullptr}}) {
        EXPECT_EQ(plat_timer_wait(h, nullptr), PLAT_WAIT_FAILED);
        EXPECT_FALSE(plat_timer_set(h, 0, 1));
        plat_timer_close(h);
    }
}

TEST(Timer, PeriodOutOfRangeIsRefused) {
    TalvaneHandle t = plat_timer_create();
    for (uint64_t period_ms : {uint64_t{0}, PLAT_TIMER_MAX_PERIOD_MS + 1, UINT64_MAX}) {
        SCOPED_TRACE("period " + std::to_string(period_ms) + " ms");
        EXPECT_FALSE(plat_timer_set(t, 0, period_ms));
        EXPECT_NE(plat_last_error(), 0);  // the backend's invalid-argument code
    }
    EXPECT_TRUE(plat_timer_set(t, 0, PLAT_TIMER_MAX_PERIOD_MS));
    EXPECT_EQ(plat_timer_wait(t, nullptr), PLAT_WAIT_OK);  // the first expiry is at once
    plat_timer_close(t);
}

TEST(Thread, RunsAndJoinsOnce) {
    static std::atomic<int> ran{0};
    ran = 0;
    TalvaneHandle t = plat_thread_start([] { ran.fetch_add(1); });
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(plat_thread_join(t), PLAT_WAIT_OK);
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(plat_thread_join(t), PLAT_WAIT_OK);  // already ended: returns at once
    plat_thread_close(t);
    EXPECT_EQ(plat_thread_join(nullptr), PLAT_WAIT_FAILED);
    plat_thread_close(nullptr);
}

// Each thread gets the context it was started with, and several started at
// once from one loop (the starter does not wait for any) keep theirs apart.
TEST(Thread, StartWithHandsEachThreadItsOwnContext) {
    struct Work {
        int input = 0;
        int output = 0;
    };
    Work work[4];
    TalvaneHandle threads[4];
    for (int i = 0; i < 4; ++i) {
        work[i].input = i + 1;
        threads[i] = plat_thread_start_with(
            [](void *context) {
                Work *w = static_cast<Work *>(context);
                w->output = w->input * 10;
            },
            &work[i]);
        ASSERT_NE(threads[i], nullptr);
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(plat_thread_join(threads[i]), PLAT_WAIT_OK);
        plat_thread_close(threads[i]);
        EXPECT_EQ(work[i].output, (i + 1) * 10);
    }
    // A null context is passed on as it is.
    static std::atomic<int> saw_null{0};
    TalvaneHandle t = plat_thread_start_with([](void *context) { saw_null = context == nullptr ? 1 : 2; }, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(plat_thread_join(t), PLAT_WAIT_OK);
    plat_thread_close(t);
    EXPECT_EQ(saw_null.load(), 1);
}

// A body that uses a good part of the stack it asked for runs on it; with no
// size given it gets the default stack.
TEST(Thread, APrefaultedThreadRunsOnTheStackItWasGiven) {
    static std::atomic<int> sum{0};
    struct Case {
        uint32_t stack_bytes;
        uint32_t used_bytes;
    };
    // The uses leave room for what shares a stack with its frames (the
    // thread's own records, a sanitizer's thread state).
    for (Case c : {Case{1024 * 1024, 192 * 1024}, Case{0, 192 * 1024}, Case{128 * 1024, 16 * 1024}}) {
        SCOPED_TRACE("stack " + std::to_string(c.stack_bytes) + " bytes");
        static uint32_t used;
        used = c.used_bytes;
        sum = 0;
        TalvaneHandle t = plat_thread_start_prefaulted(
            [] {
                std::vector<int> unused;  // a frame of its own before the big one
                (void)unused;
                volatile uint8_t *area = static_cast<volatile uint8_t *>(__builtin_alloca(used));
                for (uint32_t i = 0; i < used; i += 512) area[i] = static_cast<uint8_t>(i >> 9);
                int total = 0;
                for (uint32_t i = 0; i < used; i += 512) total += area[i];
                sum = total;
            },
            c.stack_bytes);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(plat_thread_join(t), PLAT_WAIT_OK);
        int expected = 0;
        for (uint32_t i = 0; i < c.used_bytes; i += 512) expected += static_cast<uint8_t>(i >> 9);
        EXPECT_EQ(sum.load(), expected);
        plat_thread_close(t);
    }
}

TEST(CompareExchange, ReturnsThePreviousValue) {
    int32_t word = 0;
    EXPECT_EQ(plat_cas32(&word, 0, 1), 0);
    EXPECT_EQ(word, 1);
    EXPECT_EQ(plat_cas32(&word, 0, 1), 1);
    EXPECT_EQ(word, 1);
    EXPECT_EQ(plat_cas32(&word, 1, -5), 1);
    EXPECT_EQ(word, -5);
}

// Both halves are compared: a comparand that differs in one half only
// changes nothing.
TEST(CompareExchange, SixtyFourBitsComparesAndStoresBothHalves) {
    alignas(8) int64_t word = 0x0000000500000007LL;
    struct Case {
        int64_t comparand;
        int64_t exchange;
        int64_t found;
        int64_t after;
    };
    const Case cases[] = {
        {0x0000000600000007LL, 1, 0x0000000500000007LL, 0x0000000500000007LL},  // high half differs
        {0x0000000500000008LL, 1, 0x0000000500000007LL, 0x0000000500000007LL},  // low half differs
        {0x0000000500000007LL, -2, 0x0000000500000007LL, -2},                    // both match
        {-2, INT64_MIN, -2, INT64_MIN},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(plat_cas64(&word, c.comparand, c.exchange), c.found);
        EXPECT_EQ(word, c.after);
    }
}

}  // namespace
