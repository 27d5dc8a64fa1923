// The sync source: calibration events first, then aligning calls with the
// wanted phase; nothing after the stop.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "host/sync_source.h"
#include "platform/host.h"
#include "platform/platform.h"

using namespace host;

TEST(SyncSource, RatioOfEachEvent) {
    // Event numbers count from 0, so with 3 calibration events the numbers 0 to 2 give -1 and
    // number 3 is the first to give the phase.
    EXPECT_EQ(sync_ratio_for_event(0, 3, 40), -1);
    EXPECT_EQ(sync_ratio_for_event(2, 3, 40), -1);
    EXPECT_EQ(sync_ratio_for_event(3, 3, 40), 40);
    EXPECT_EQ(sync_ratio_for_event(1000, 3, 0), 0);
}

namespace {
constexpr int kMaxCalls = 1000;
std::atomic<int> calls{0};
int32_t ratios[kMaxCalls];
void record_align(int32_t ratio) {
    int n = calls.load();
    // The ratio is written before the count is raised, so a reader that loads n from calls finds
    // the first n ratios in place.
    if (n < kMaxCalls) ratios[n] = ratio;
    calls.store(n + 1);
}
}  // namespace

TEST(SyncSource, CalibratesThenAligns) {
    std::string error;
    ASSERT_TRUE(sync_start(record_align, 2, 40, 3, &error)) << error;
    // Six calls cover the three calibration events and three aligning ones.
    for (int waited = 0; calls.load() < 6 && waited < 30000; waited += 5) plat_sleep_ms(5);
    sync_stop();
    int n = calls.load();
    ASSERT_GE(n, 6);
    ASSERT_LE(n, kMaxCalls);
    for (int i = 0; i < n; ++i) EXPECT_EQ(ratios[i], i < 3 ? -1 : 40) << i;
    EXPECT_EQ(sync_events(), static_cast<uint64_t>(n));
    plat_sleep_ms(20);
    EXPECT_EQ(calls.load(), n) << "no call after the stop";
}
