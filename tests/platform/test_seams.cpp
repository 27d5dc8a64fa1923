// The registry of replaceable calls: every seam the runtime and the platform
// define is found by name, replacements are type-checked, and a replaced
// call is what the runtime then makes.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/platform.h"
#include "platform/seam.h"
#include "runtime/system_calls.h"
#include "talvane/runtime.h"

namespace {

const char *const kSeams[] = {
    "wall_clock",    "monotonic_clock", "sem_create",   "timer_create", "timer_set",     "thread_start",
    "set_realtime",  "lock_memory",     "align_set_timer", "cycle_sample", "debug_table", "force_wait_pause", "retain_open",
    "retain_read",   "retain_write",    "retain_seek",  "retain_rewind", "retain_flush", "retain_close",
    "retain_at_end", "retain_rename",   "retain_alloc", "retain_sync_file", "retain_sync_directory",
    "retain_wake",
};

TEST(Seams, EveryNameIsRegisteredOnce) {
    // A multiset keeps duplicates, so a name registered twice counts 2 and fails the check below.
    std::multiset<std::string> listed;
    // Null asks for the first name; each name then leads to the next until null ends the walk.
    for (const char *name = talvane::seam_next(nullptr); name != nullptr; name = talvane::seam_next(name)) {
        listed.insert(name);
    }
    for (const char *name : kSeams) {
        SCOPED_TRACE(name);
        EXPECT_EQ(listed.count(name), 1u);
        EXPECT_NE(talvane::seam_find(name), nullptr);
    }
    // Equal sizes rule out a registered name that the list lacks, which the loop above cannot
    // notice.
    EXPECT_EQ(listed.size(), sizeof kSeams / sizeof kSeams[0]) << "a seam without a case here";
}

int64_t frozen_clock() { return 42; }
int64_t other_clock() { return 7; }
int wrong_type() { return 0; }

TEST(Seams, ReplaceGetAndReset) {
    using Clock = int64_t (*)();
    EXPECT_EQ(talvane::seam_original<Clock>("monotonic_clock"), plat_system_monotonic_ns);
    ASSERT_TRUE(talvane::seam_set("monotonic_clock", frozen_clock));
    EXPECT_EQ(plat_monotonic_ns(), 42);
    EXPECT_EQ(talvane::seam_get<Clock>("monotonic_clock"), frozen_clock);

    // Another type, or a name that does not exist, changes nothing.
    EXPECT_FALSE(talvane::seam_set("monotonic_clock", wrong_type));
    EXPECT_FALSE(talvane::seam_set("no_such_seam", other_clock));
    EXPECT_EQ(talvane::seam_get<int (*)()>("monotonic_clock"), nullptr);
    EXPECT_FALSE(talvane::seam_reset("no_such_seam"));
    // Still 42: the refused calls left the earlier replacement in force.
    EXPECT_EQ(plat_monotonic_ns(), 42);

    EXPECT_TRUE(talvane::seam_reset("monotonic_clock"));
    EXPECT_NE(plat_monotonic_ns(), 42);
    ASSERT_TRUE(talvane::seam_set("monotonic_clock", other_clock));
    talvane::seam_reset_all();
    EXPECT_EQ(talvane::seam_get<Clock>("monotonic_clock"), plat_system_monotonic_ns);
}

// The shape of a fault injector: the Nth call of a kind fails, the others go
// to the original.
int sem_creates = 0;
// Counted from 1, because the counter is incremented before the comparison; 0 matches no call.
int failing_sem_create_call = 0;
TalvaneHandle nth_sem_create_fails(int initial, int maximum) {
    if (++sem_creates == failing_sem_create_call) return nullptr;
    return talvane::seam_original<SemCreateCall>("sem_create")(initial, maximum);
}

TEST(Seams, AnInjectedFailureReachesTheRuntime) {
    for (int failing = 1; failing <= 4; ++failing) {
        SCOPED_TRACE("semaphore " + std::to_string(failing) + " fails");
        // Restarts the count for each round: with failing = 3, calls 1 and 2 reach the original
        // and call 3 returns null.
        sem_creates = 0;
        failing_sem_create_call = failing;
        ASSERT_TRUE(talvane::seam_set("sem_create", nth_sem_create_fails));
        testing::internal::CaptureStdout();
        EXPECT_EQ(startPLC(0, nullptr), 1);
        std::string out = testing::internal::GetCapturedStdout();
        // rfind at position 0 matches only a prefix, so the message must open the output.
        EXPECT_EQ(out.rfind("startPLC CreateSemaphore ", 0), 0u) << out;
        // Both handles must be null whichever creation failed, even if earlier ones succeeded.
        EXPECT_EQ(debug_sem, nullptr);
        EXPECT_EQ(python_wait_sem, nullptr);
        talvane::seam_reset("sem_create");
    }
    // A normal start must still work after four failed ones.
    ASSERT_EQ(startPLC(0, nullptr), 0);
    stopPLC();
}

}  // namespace
