// PLC_SetTimer's conversion of its arguments into the cycle timer's due time
// and period, observed on the timer's grid of expiries.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/platform.h"
#include "talvane/runtime.h"

namespace {

constexpr int64_t kMs = 1000000;

struct SetTimerCase {
    int64_t next;          // as passed (taken as signed)
    uint64_t period;
    int64_t min_first_ms;  // the first expiry comes at least this long after the call
    int64_t period_ms;     // the armed period
};

const SetTimerCase cases[] = {
    {0, 0, 0, 1},
    {99, 1, 0, 1},
    {-5000000, 999999, 0, 1},
    {0, 1999999, 0, 1},
    {0, 20000000, 0, 20},
    {20000000, 20000000, 20, 20},
    {3000000, 2000000, 3, 2},
};

TEST(PlcSetTimer, DueTimeAndPeriod) {
    for (const SetTimerCase &c : cases) {
        SCOPED_TRACE("next " + std::to_string(c.next) + ", period " + std::to_string(c.period));
        PLC_timer = plat_timer_create();
        int64_t before = plat_monotonic_ns();
        PLC_SetTimer(static_cast<uint64_t>(c.next), c.period);
        int64_t after = plat_monotonic_ns();
        PlatTimerWake first{}, second{};
        ASSERT_EQ(plat_timer_wait(PLC_timer, &first), PLAT_WAIT_OK);
        ASSERT_EQ(plat_timer_wait(PLC_timer, &second), PLAT_WAIT_OK);
        EXPECT_GE(first.expiry_ns, before + c.min_first_ms * kMs);
        if (c.min_first_ms == 0) {
            EXPECT_LE(first.expiry_ns, after);  // at once
        }
        EXPECT_EQ(second.expiry_ns - first.expiry_ns, (1 + second.merged) * c.period_ms * kMs);
        plat_timer_close(PLC_timer);
    }
    PLC_timer = nullptr;
}

TEST(PlcSetTimer, FarFutureFirstExpiryNeverComes) {
    // A due time beyond the monotonic clock's range must not wrap into the past.
    PLC_timer = plat_timer_create();
    PLC_SetTimer(static_cast<uint64_t>(INT64_MAX), 20000000);
    std::atomic<int> result{99};
    std::thread waiter([&] { result = plat_timer_wait(PLC_timer, nullptr); });
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(result.load(), 99);  // still waiting
    plat_timer_close(PLC_timer);
    waiter.join();
    EXPECT_EQ(result.load(), PLAT_WAIT_FAILED);
    PLC_timer = nullptr;
}

TEST(PlcSetTimer, FailureIsPrinted) {
    PLC_timer = nullptr;  // no timer: the set-up fails and says so
    testing::internal::CaptureStdout();
    PLC_SetTimer(20000000, 20000000);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("SetWaitableTimer failed (", 0), 0u) << out;
}

TEST(PlcGetTime, WholeMilliseconds) {
    TimeSpec t{};
    PLC_GetTime(&t);
    EXPECT_EQ(t.tv_nsec % 1000000, 0);
    EXPECT_GE(t.tv_nsec, 0);
    EXPECT_LT(t.tv_nsec, 1000000000);
    EXPECT_EQ(timetmp.time, t.tv_sec);
    EXPECT_EQ(timetmp.millitm * 1000000, t.tv_nsec);
}

}  // namespace
