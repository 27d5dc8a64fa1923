// Cycle statistics: the arithmetic of latency, execution time and overruns,
// driven by a controlled monotonic clock through the real cycle timer; the
// snapshot's consistency under concurrent readers; the real cycle thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "runtime/cycle_stats.h"
#include "support/seams.h"
#include "talvane/runtime.h"
#include "talvane/stats.h"

namespace {

constexpr int64_t kUs = 1000;
constexpr int64_t kMs = 1000000;

CycleStats snapshot() {
    CycleStats s;
    memset(&s, 0xA5, sizeof s);  // every field must be written
    GetCycleStats(&s);
    return s;
}

CycleSample sample(int64_t latency_ns, int64_t execution_ns, uint32_t merged = 0) {
    const int64_t expiry = 10 * kMs;
    return CycleSample{expiry, expiry + latency_ns, expiry + latency_ns, expiry + latency_ns + execution_ns,
                       merged};
}

uint64_t histogram_total(const CycleTimeStats &series) {
    uint64_t total = 0;
    for (uint64_t n : series.histogram) total += n;
    return total;
}

// A monotonic clock that only moves when the test says so. The cycle timer
// computes its expiries from it; tests move it past the next expiry before
// each wait, so no wait ever blocks.
std::atomic<int64_t> fake_now{0};
int64_t fake_monotonic() { return fake_now.load(); }

class ControlledTimer : public ::testing::Test {
protected:
    void SetUp() override {
        fake_now.store(5000 * kMs);
        replace_seam("monotonic_clock", fake_monotonic);
        timer = plat_timer_create();
        ASSERT_NE(timer, nullptr);
    }
    void TearDown() override {
        plat_timer_close(timer);
        talvane::seam_reset("monotonic_clock");
    }
    void advance(int64_t ns) { fake_now.fetch_add(ns); }

    // One turn of the cycle thread: wait for the expiry, run a cycle that
    // takes `execution_ns`, record it. Returns what the timer reported.
    PlatTimerWake cycle(int64_t execution_ns) {
        PlatTimerWake wake = {};
        EXPECT_EQ(plat_timer_wait(timer, &wake), PLAT_WAIT_OK);
        int64_t start = plat_monotonic_ns();
        advance(execution_ns);
        cycle_stats_record(wake, start, plat_monotonic_ns());
        return wake;
    }

    TalvaneHandle timer = nullptr;
};

}  // namespace

// ---- Arithmetic -------------------------------------------------------------

TEST(CycleStatsArithmetic, EmptyStatisticsAreAllZero) {
    CycleStats s = snapshot();
    CycleStats zero = {};
    EXPECT_EQ(memcmp(&s, &zero, sizeof s), 0);
}

TEST(CycleStatsArithmetic, MinMaxMeanAndTotalOfBothSeries) {
    cycle_stats_record(sample(5 * kUs, 100 * kUs));
    cycle_stats_record(sample(1 * kUs, 300 * kUs));
    cycle_stats_record(sample(12 * kUs, 201 * kUs));
    CycleStats s = snapshot();
    EXPECT_EQ(s.cycles, 3u);
    EXPECT_EQ(s.overruns, 0u);
    EXPECT_EQ(s.missed_expiries, 0u);

    EXPECT_EQ(s.latency.count, 3u);
    EXPECT_EQ(s.latency.min_ns, 1 * kUs);
    EXPECT_EQ(s.latency.max_ns, 12 * kUs);
    EXPECT_EQ(s.latency.total_ns, 18 * kUs);
    EXPECT_EQ(s.latency.mean_ns, 6 * kUs);

    EXPECT_EQ(s.execution.count, 3u);
    EXPECT_EQ(s.execution.min_ns, 100 * kUs);
    EXPECT_EQ(s.execution.max_ns, 300 * kUs);
    EXPECT_EQ(s.execution.total_ns, 601 * kUs);
    EXPECT_EQ(s.execution.mean_ns, 601 * kUs / 3);  // truncated
    EXPECT_EQ(histogram_total(s.latency), 3u);
    EXPECT_EQ(histogram_total(s.execution), 3u);
}

TEST(CycleStatsArithmetic, FirstSampleSetsMinAndMaxEvenWhenLarge) {
    // A minimum that started at zero would never rise to the first value.
    cycle_stats_record(sample(40 * kUs, 7 * kUs));
    CycleStats s = snapshot();
    EXPECT_EQ(s.latency.min_ns, 40 * kUs);
    EXPECT_EQ(s.latency.max_ns, 40 * kUs);
    EXPECT_EQ(s.execution.min_ns, 7 * kUs);
}

TEST(CycleStatsArithmetic, MergedExpiriesCountOneOverrunPerWakeUp) {
    cycle_stats_record(sample(1 * kUs, 1 * kUs, 2));
    cycle_stats_record(sample(1 * kUs, 1 * kUs, 0));
    cycle_stats_record(sample(1 * kUs, 1 * kUs, 5));
    CycleStats s = snapshot();
    EXPECT_EQ(s.cycles, 3u);
    EXPECT_EQ(s.overruns, 2u);
    EXPECT_EQ(s.missed_expiries, 7u);
}

struct BucketCase {
    int64_t ns;
    int bucket;
};

TEST(CycleStatsArithmetic, HistogramBucketEdges) {
    const int64_t us21 = (int64_t{1} << 21) * kUs;  // floor of bucket 22
    const int64_t us22 = (int64_t{1} << 22) * kUs;  // floor of the last bucket
    const BucketCase cases[] = {
        {-5 * kUs, 0}, {0, 0},          {999, 0},       {1000, 1},        {1999, 1},
        {2000, 2},     {3999, 2},       {4000, 3},      {7999, 3},        {8000, 4},
        {us21 - 1, 21}, {us21, 22},     {us22 - 1, 22}, {us22, 23},       {INT64_MAX, 23},
    };
    for (const BucketCase &c : cases) {
        EXPECT_EQ(cycle_stats_bucket(c.ns), c.bucket) << c.ns << " ns";
    }
    // The header's floors agree with the buckets the recorder chooses.
    for (int i = 1; i < CYCLE_STATS_BUCKETS; ++i) {
        int64_t floor_ns = static_cast<int64_t>(CYCLE_STATS_BUCKET_FLOOR_US(i)) * kUs;
        EXPECT_EQ(cycle_stats_bucket(floor_ns), i) << "bucket " << i;
        EXPECT_EQ(cycle_stats_bucket(floor_ns - 1), i - 1) << "below bucket " << i;
    }
}

TEST(CycleStatsArithmetic, HistogramCountsEachValueInItsBucket) {
    cycle_stats_record(sample(999, 1000));
    cycle_stats_record(sample(1000, 1000));
    cycle_stats_record(sample(2500, 1000));
    cycle_stats_record(sample(3999, 1000));
    CycleStats s = snapshot();
    EXPECT_EQ(s.latency.histogram[0], 1u);
    EXPECT_EQ(s.latency.histogram[1], 1u);
    EXPECT_EQ(s.latency.histogram[2], 2u);
    EXPECT_EQ(s.execution.histogram[1], 4u);
    EXPECT_EQ(histogram_total(s.latency), 4u);
}

TEST(CycleStatsArithmetic, ResetEmptiesTheSnapshotAtOnceAndKeepsOnlyLaterCycles) {
    cycle_stats_record(sample(50 * kUs, 50 * kUs, 3));
    ResetCycleStats();
    CycleStats s = snapshot();
    EXPECT_EQ(s.cycles, 0u);
    EXPECT_EQ(s.latency.max_ns, 0);
    EXPECT_EQ(s.missed_expiries, 0u);

    cycle_stats_record(sample(2 * kUs, 3 * kUs));
    s = snapshot();
    EXPECT_EQ(s.cycles, 1u);
    EXPECT_EQ(s.overruns, 0u);
    EXPECT_EQ(s.latency.min_ns, 2 * kUs);
    EXPECT_EQ(s.latency.max_ns, 2 * kUs);
    EXPECT_EQ(histogram_total(s.latency), 1u);
}

TEST(CycleStatsArithmetic, NullSnapshotTargetIsIgnored) {
    cycle_stats_record(sample(1, 1));
    GetCycleStats(nullptr);
    EXPECT_EQ(snapshot().cycles, 1u);
}

namespace {
std::vector<CycleSample> hooked;
void keep_sample(const CycleSample *s) { hooked.push_back(*s); }
}  // namespace

TEST(CycleStatsArithmetic, HookSeesEverySampleAfterItWasCounted) {
    replace_seam("cycle_sample", keep_sample);
    cycle_stats_record(sample(3 * kUs, 4 * kUs, 1));
    talvane::seam_reset("cycle_sample");
    cycle_stats_record(sample(3 * kUs, 4 * kUs));
    ASSERT_EQ(hooked.size(), 1u);
    EXPECT_EQ(hooked[0].woke_ns - hooked[0].expiry_ns, 3 * kUs);
    EXPECT_EQ(hooked[0].merged, 1u);
    EXPECT_EQ(snapshot().cycles, 2u);
}

// ---- Through the cycle timer, on a controlled clock ---------------------------

TEST_F(ControlledTimer, CycleOfThreePeriodsIsFollowedByOneMergedWakeUpCountedAsOverrun) {
    const int64_t armed_at = fake_now.load();
    ASSERT_TRUE(plat_timer_set(timer, 1 * kMs, 1));

    advance(1 * kMs + 10 * kUs);  // woken 10 us after the first expiry
    PlatTimerWake first = cycle(3 * kMs);  // ...and the cycle runs three periods
    EXPECT_EQ(first.expiry_ns, armed_at + 1 * kMs);
    EXPECT_EQ(first.due_ns, first.expiry_ns);
    EXPECT_EQ(first.merged, 0u);

    // The cycle ended 10 us after the fourth expiry: the second and third
    // passed unobserved and are merged with the fourth into one wake-up, whose
    // latency counts from the second, the one the thread was due to answer.
    PlatTimerWake second = cycle(100 * kUs);
    EXPECT_EQ(second.expiry_ns, armed_at + 4 * kMs);
    EXPECT_EQ(second.due_ns, armed_at + 2 * kMs);
    EXPECT_EQ(second.merged, 2u);

    advance(1 * kMs - 110 * kUs + 5 * kUs);  // next expiry, woken 5 us late
    PlatTimerWake third = cycle(100 * kUs);
    EXPECT_EQ(third.expiry_ns, armed_at + 5 * kMs);
    EXPECT_EQ(third.merged, 0u);

    CycleStats s = snapshot();
    EXPECT_EQ(s.cycles, 3u);
    EXPECT_EQ(s.overruns, 1u);
    EXPECT_EQ(s.missed_expiries, 2u);
    EXPECT_EQ(s.latency.min_ns, 5 * kUs);
    EXPECT_EQ(s.latency.max_ns, 2 * kMs + 10 * kUs);
    EXPECT_EQ(s.latency.total_ns, 2 * kMs + 25 * kUs);
    EXPECT_EQ(s.execution.max_ns, 3 * kMs);
    EXPECT_EQ(s.execution.min_ns, 100 * kUs);
}

// A thread that was kept from running for two and a half periods (its cycle
// itself short) reports the whole lateness, as cyclictest would, and the two
// expiries it slept through as one overrun.
TEST_F(ControlledTimer, LateWakeUpCountsFromTheExpiryItWasDueToAnswer) {
    const int64_t armed_at = fake_now.load();
    ASSERT_TRUE(plat_timer_set(timer, 1 * kMs, 1));
    advance(1 * kMs);
    cycle(10 * kUs);
    advance(3500 * kUs - 10 * kUs);  // woken 2.5 periods after the second expiry
    PlatTimerWake wake = cycle(10 * kUs);
    EXPECT_EQ(wake.due_ns, armed_at + 2 * kMs);
    EXPECT_EQ(wake.merged, 2u);

    CycleStats s = snapshot();
    EXPECT_EQ(s.latency.max_ns, 2500 * kUs);
    EXPECT_EQ(s.overruns, 1u);
    EXPECT_EQ(s.missed_expiries, 2u);
}

TEST_F(ControlledTimer, ReArmingStartsANewGridOfExpectedExpiries) {
    const int64_t t0 = fake_now.load();
    ASSERT_TRUE(plat_timer_set(timer, 1 * kMs, 1));
    advance(1 * kMs);
    cycle(0);  // on time against the first grid

    // Re-armed mid-period, as tick alignment does: first expiry 0.5 ms later,
    // then every 2 ms. The old grid's expiry at t0 + 2 ms no longer exists.
    advance(300 * kUs);
    ASSERT_TRUE(plat_timer_set(timer, 500 * kUs, 2));
    advance(700 * kUs);  // now t0 + 2 ms: 200 us after the new grid's expiry
    PlatTimerWake wake = cycle(0);
    EXPECT_EQ(wake.due_ns, t0 + 1800 * kUs);
    EXPECT_EQ(wake.merged, 0u);

    advance(2 * kMs);  // t0 + 4 ms: 200 us after t0 + 3.8 ms
    wake = cycle(0);
    EXPECT_EQ(wake.due_ns, t0 + 3800 * kUs);

    CycleStats s = snapshot();
    EXPECT_EQ(s.cycles, 3u);
    EXPECT_EQ(s.overruns, 0u);
    EXPECT_EQ(s.latency.min_ns, 0);
    EXPECT_EQ(s.latency.max_ns, 200 * kUs);
}

// ---- Concurrency --------------------------------------------------------------

namespace {

// Sample k has a latency of k us and an execution time of 2k us, and every
// k-th sample merged one expiry when k is a multiple of 7. Any snapshot of
// consecutive samples then satisfies these relations; a snapshot mixing two
// publications (or a reset half applied) breaks at least one of them.
void expect_consistent(const CycleStats &s) {
    ASSERT_EQ(s.latency.count, s.cycles);
    ASSERT_EQ(s.execution.count, s.cycles);
    ASSERT_EQ(histogram_total(s.latency), s.cycles);
    ASSERT_EQ(histogram_total(s.execution), s.cycles);
    if (s.cycles == 0) {
        ASSERT_EQ(s.latency.total_ns, 0);
        return;
    }
    ASSERT_EQ(s.execution.min_ns, 2 * s.latency.min_ns);
    ASSERT_EQ(s.execution.max_ns, 2 * s.latency.max_ns);
    ASSERT_EQ(s.execution.total_ns, 2 * s.latency.total_ns);
    ASSERT_EQ(s.latency.max_ns - s.latency.min_ns, static_cast<int64_t>(s.cycles - 1) * kUs);
    // Sum of consecutive k from min to max, in us.
    int64_t first = s.latency.min_ns / kUs, last = s.latency.max_ns / kUs;
    ASSERT_EQ(s.latency.total_ns, (first + last) * (last - first + 1) / 2 * kUs);
    ASSERT_EQ(s.latency.mean_ns, s.latency.total_ns / static_cast<int64_t>(s.cycles));
    ASSERT_EQ(s.missed_expiries, s.overruns);
    ASSERT_EQ(s.overruns, static_cast<uint64_t>(last / 7 - (first - 1) / 7));
}

void run_writer(std::atomic<bool> *done, int count) {
    for (int k = 1; k <= count; ++k) {
        cycle_stats_record(sample(k * kUs, 2 * k * kUs, k % 7 == 0 ? 1 : 0));
    }
    done->store(true);
}

}  // namespace

TEST(CycleStatsConcurrency, ReadersAlwaysSeeOneWholePublication) {
    std::atomic<bool> done{false};
    std::thread writer(run_writer, &done, 200000);
    std::vector<std::thread> readers;
    std::atomic<uint64_t> snapshots{0};
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&] {
            while (!done.load()) {
                expect_consistent(snapshot());
                snapshots.fetch_add(1);
            }
        });
    }
    writer.join();
    for (std::thread &t : readers) t.join();
    CycleStats s = snapshot();
    EXPECT_EQ(s.cycles, 200000u);
    expect_consistent(s);
    EXPECT_GT(snapshots.load(), 0u);
}

TEST(CycleStatsConcurrency, ResetsFromAHostThreadNeverTearASnapshot) {
    std::atomic<bool> done{false};
    std::thread writer(run_writer, &done, 100000);
    std::thread resetter([&] {
        while (!done.load()) {
            ResetCycleStats();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    while (!done.load()) expect_consistent(snapshot());
    writer.join();
    resetter.join();
    expect_consistent(snapshot());
}

// ---- The real cycle thread ----------------------------------------------------

TEST(CycleStatsRuntime, EveryTimedCycleIsRecordedAndTheLastCycleIsNot) {
    common_ticktime__ = 2 * kMs;
    ResetCycleStats();
    uint32_t tick_before = __tick;
    ASSERT_EQ(startPLC(0, nullptr), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (snapshot().cycles < 5 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stopPLC();
    CycleStats s = snapshot();
    ASSERT_GE(s.cycles, 5u);
    // Every cycle but the last (which answers the stop, not an expiry).
    EXPECT_EQ(s.cycles, static_cast<uint64_t>(__tick - tick_before) - 1);
    EXPECT_EQ(s.execution.count, s.cycles);
    EXPECT_GE(s.latency.min_ns, 0);
    EXPECT_GT(s.execution.max_ns, 0);
}
