// A force registered while a run of the program is in flight. The program
// tests a cell's FORCE_FLAG and then writes the cell; a registration that
// sets the flag and writes its value between the two must still end with
// its value in the cell, since the program, seeing the flag from then on,
// never writes the cell again. The registration waits for such a run to end,
// and only then; these tests stand in for the cycle thread and bracket a
// "run" with the run sequence themselves, so that every interleaving is
// chosen, not hoped for.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "application/bell/bell.h"
#include "application/iec_types.h"
#include "runtime/app_interface.h"
#include "runtime/run_sequence.h"
#include "support/seams.h"
#include "support/test_table.h"
#include "talvane/debug.h"
#include "talvane/runtime.h"

namespace {

constexpr uint32_t kBellRing = 42;  // RES0.INSTANCE0.BELL0.RING, a BOOL that PROGRAM0 writes every cycle

// The registration's pauses while it waits for a run to end.
std::atomic<int> pauses{0};
using Pause = void (*)();
void counted_sleep() {
    ++pauses;
    talvane::seam_original<Pause>("force_wait_pause")();
}
// For a run that never ends in the test: the bound is reached at once.
void counted_only() { ++pauses; }

uint8_t load_byte(const uint8_t &at) { return __atomic_load_n(&at, __ATOMIC_RELAXED); }

// The fault: the program has tested the flag (clear), the registration sets
// it and writes the forced value, then the program's own write lands.
TEST(ForceDuringRun, AWriteInFlightDoesNotOutliveTheForce) {
    ScopedSeam<Pause> seam("force_wait_pause", counted_sleep);
    pauses = 0;
    config_init__();
    auto &ring = RES0__INSTANCE0.BELL0.RING;
    ASSERT_EQ(ring.value, 0);
    std::atomic<bool> flag_tested{false};
    std::thread cycle([&] {
        run_sequence_enter();
        const bool forced = is_forced(ring);  // the first half of SET_VAR: clear
        flag_tested = true;
        // The registration has set the flag and written its value...
        while (load_byte(ring.value) != 1) std::this_thread::yield();
        // ...and the second half of SET_VAR lands on it.
        if (!forced) __atomic_store_n(&ring.value, uint8_t{0}, __ATOMIC_RELAXED);
        // The run ends only once the registration has seen it in flight and
        // paused for it, so that the wait is there to be seen, not a race
        // with this thread's end.
        while (pauses.load() == 0) std::this_thread::yield();
        run_sequence_leave();
    });
    while (!flag_tested) std::this_thread::yield();
    uint8_t on = 1;
    RegisterDebugVariable(kBellRing, &on);
    cycle.join();
    EXPECT_EQ(ring.value, 1) << "the forced value is lost to the run's write";
    EXPECT_EQ(ring.flags, DEBUG_FLAG | FORCE_FLAG);
    EXPECT_GT(pauses.load(), 0) << "it waited for the run to end";

    // Every later run sees the flag and leaves the value alone.
    run_sequence_enter();
    PROGRAM0_body__(&RES0__INSTANCE0);
    run_sequence_leave();
    EXPECT_EQ(ring.value, 1);
}

// Registrations that have nothing to wait for: no run in flight, or a cell
// the program does not write in place.
struct NoWaitCase {
    const char *what;
    uint32_t index;
    bool force;
    bool run_before;  // a run entered and left before the registration
    bool in_flight;   // a run entered, still in flight during the registration
};

const NoWaitCase kNoWait[] = {
    {"a force before any run", kFlag, true, false, false},
    {"a force after a run ended", kFlag, true, true, false},
    {"a registration without force during a run", kFlag, false, false, true},
    {"a force of a reference during a run", kTimeRefIdx, true, false, true},
    {"a force of an output reference during a run", kCountOut, true, false, true},
};

TEST(ForceDuringRun, WaitsOnlyForAValueCellWithARunInFlight) {
    ScopedSeam<Pause> seam("force_wait_pause", counted_only);
    for (const NoWaitCase &c : kNoWait) {
        SCOPED_TRACE(c.what);
        install_test_table();
        pauses = 0;
        if (c.run_before) {
            run_sequence_enter();
            run_sequence_leave();
        }
        if (c.in_flight) run_sequence_enter();
        uint8_t forced[8];
        memset(forced, 0x5A, sizeof forced);
        RegisterDebugVariable(c.index, c.force ? forced : nullptr);
        if (c.in_flight) run_sequence_leave();
        EXPECT_EQ(pauses.load(), 0);
        if (!c.force) {
            EXPECT_EQ(test_cells.flag.flags, DEBUG_FLAG);
            EXPECT_EQ(test_cells.flag.value, 1) << "untouched";
        } else if (c.index == kFlag) {
            EXPECT_EQ(test_cells.flag.flags, DEBUG_FLAG | FORCE_FLAG);
            EXPECT_EQ(test_cells.flag.value, 0x5A);
        } else if (c.index == kTimeRefIdx) {
            EXPECT_EQ(memcmp(&test_cells.time_ref.forced, forced, sizeof(TimeSpec)), 0);
        } else {
            EXPECT_EQ(+test_cells.count_out.forced, 0x5A5A);
            EXPECT_EQ(+test_cells.count_target, 0x5A5A);
        }
    }
    debug_use_table(nullptr, 0);
}

// A run that does not end (a program stuck in a loop) holds a registration
// up only to a bound, and the same stuck run does not hold up the next one.
TEST(ForceDuringRun, AStuckRunHoldsARegistrationUpOnlyOnce) {
    ScopedSeam<Pause> seam("force_wait_pause", counted_only);
    config_init__();
    auto &ring = RES0__INSTANCE0.BELL0.RING;
    uint8_t on = 1, off = 0;
    run_sequence_enter();
    RegisterDebugVariable(kBellRing, &on);
    EXPECT_GT(pauses.load(), 0);
    EXPECT_EQ(ring.value, 1);
    const int after_first = pauses;
    RegisterDebugVariable(kBellRing, &off);
    EXPECT_EQ(pauses.load(), after_first) << "the same stuck run is not waited for again";
    EXPECT_EQ(ring.value, 0);
    run_sequence_leave();

    // Another run in flight is waited for again.
    run_sequence_enter();
    RegisterDebugVariable(kBellRing, &on);
    EXPECT_GT(pauses.load(), after_first);
    run_sequence_leave();
    EXPECT_EQ(ring.value, 1);
}

// The runtime's own cycles bracket every run: before the start and after the
// stop no run is in flight, and a force is written once, without a wait.
TEST(ForceDuringRun, NoWaitBeforeStartOrAfterStop) {
    ScopedSeam<Pause> seam("force_wait_pause", counted_sleep);
    uint8_t on = 1;
    RegisterDebugVariable(kBellRing, &on);
    EXPECT_EQ(pauses.load(), 0);
    EXPECT_EQ(run_sequence_now() % 2, 0u);

    ASSERT_EQ(startPLC(0, nullptr), 0);
    // A few cycles run (the start wrote the initial value over the force).
    const uint32_t first = run_sequence_now();
    while (run_sequence_now() - first < 6) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stopPLC();
    EXPECT_EQ(run_sequence_now() % 2, 0u) << "every run that began has ended";
    EXPECT_EQ(RES0__INSTANCE0.BELL0.RING.value, 0) << "forced at its initial value across the runs";

    pauses = 0;
    RegisterDebugVariable(kBellRing, &on);
    EXPECT_EQ(pauses.load(), 0);
    EXPECT_EQ(RES0__INSTANCE0.BELL0.RING.value, 1);
}

// A host forcing the cells of running timers while the cycle thread runs
// the bell: PT, NOW and START, which the timers' comparison reads, and MODE
// and Q, which their bodies test and write. Every registration ends with
// its value in the cell (the program never writes a forced cell again).
// Under ThreadSanitizer the reads are of cells shared by design; see
// tests/tsan.supp.
TEST(ForceDuringRun, ATimersCellsForcedWhileItRuns) {
    constexpr uint32_t kRingRequest = 52;
    constexpr uint32_t kOffTmr1 = 2;  // its ten cells: EN ENO IN PT Q ET MODE LAST_IN NOW START
    uint8_t on = 1;
    ASSERT_EQ(startPLC(0, nullptr), 0);
    RegisterDebugVariable(kRingRequest, &on);
    const uint32_t first = run_sequence_now();
    for (int round = 0; round < 40; ++round) {
        TimeSpec pt = {0, (round % 4) * 10000000};
        TimeSpec instant = {1000 + round, 0};
        int8_t mode = static_cast<int8_t>(round % 3);
        uint8_t q = static_cast<uint8_t>(round % 2);
        RegisterDebugVariable(kOffTmr1 + 3, &pt);
        RegisterDebugVariable(kOffTmr1 + 8, &instant);
        RegisterDebugVariable(kOffTmr1 + 9, &instant);
        RegisterDebugVariable(kOffTmr1 + 6, &mode);
        RegisterDebugVariable(kOffTmr1 + 4, &q);
        const TON &t = RES0__INSTANCE0.BELL0.OFF_TMR1;
        TimeSpec held;
        memcpy(&held, &t.PT.value, sizeof held);
        EXPECT_EQ(held.tv_nsec, pt.tv_nsec);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    while (run_sequence_now() - first < 6) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stopPLC();
}

}  // namespace
