// The cycle thread's real-time settings: strict parsing of the environment,
// what reaches the system, and the refusal path (the runtime says so in one
// line and runs on at the default priority).
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/host_services.h"
#include "platform/platform.h"
#include "runtime/cycle_settings.h"
#include "support/seams.h"
#include "talvane/runtime.h"

namespace {

// Counts newline characters, not stretches of text, so a last line without its newline is not
// counted: "a\nb" gives 1. A result of 1 therefore also shows that the message ended its line.
int count_lines(const std::string &text) {
    int lines = 0;
    for (char c : text) lines += c == '\n' ? 1 : 0;
    return lines;
}

struct PriorityCase {
    const char *text;
    SettingValue result;
    int priority;  // expected out value (stays at the preset 0 unless valid)
};

}  // namespace

TEST(CycleSettingsParsing, Priority) {
    // Decimal digits from 1 to 99 are accepted, with a leading zero allowed. Signs, blanks on
    // either side, trailing characters, hex and exponent forms are refused whole, not read up to
    // the first bad character. The 23-digit text must be refused rather than wrap round into the
    // range.
    const PriorityCase cases[] = {
        {nullptr, SettingValue::unset, 0},  {"", SettingValue::unset, 0},
        {"1", SettingValue::valid, 1},      {"99", SettingValue::valid, 99},
        {"42", SettingValue::valid, 42},    {"07", SettingValue::valid, 7},
        {"0", SettingValue::invalid, 0},    {"00", SettingValue::invalid, 0},
        {"100", SettingValue::invalid, 0},  {"-5", SettingValue::invalid, 0},
        {"+5", SettingValue::invalid, 0},   {" 5", SettingValue::invalid, 0},
        {"5 ", SettingValue::invalid, 0},   {"5x", SettingValue::invalid, 0},
        {"0x10", SettingValue::invalid, 0}, {"1e1", SettingValue::invalid, 0},
        {"fifo", SettingValue::invalid, 0}, {"99999999999999999999999", SettingValue::invalid, 0},
    };
    for (const PriorityCase &c : cases) {
        // Preset anew for each row. As 0 is no valid priority, a parser that stored 100 or the 5
        // of "5x" before refusing it would show in the second check.
        int priority = 0;
        EXPECT_EQ(parse_cycle_priority(c.text, &priority), c.result) << (c.text ? c.text : "(null)");
        EXPECT_EQ(priority, c.priority) << (c.text ? c.text : "(null)");
    }
}

TEST(CycleSettingsParsing, LockMemory) {
    struct Case {
        const char *text;
        SettingValue result;
        bool lock;
    };
    // The texts are matched exactly: "01" is refused here although the priority accepts "07". "0"
    // and an unset variable both leave the lock off, so only the returned SettingValue tells them
    // apart.
    const Case cases[] = {
        {nullptr, SettingValue::unset, false}, {"", SettingValue::unset, false},
        {"1", SettingValue::valid, true},      {"0", SettingValue::valid, false},
        {"yes", SettingValue::invalid, false}, {"true", SettingValue::invalid, false},
        {"01", SettingValue::invalid, false},  {"1 ", SettingValue::invalid, false},
        {"2", SettingValue::invalid, false},
    };
    for (const Case &c : cases) {
        bool lock = false;
        EXPECT_EQ(parse_lock_memory(c.text, &lock), c.result) << (c.text ? c.text : "(null)");
        EXPECT_EQ(lock, c.lock) << (c.text ? c.text : "(null)");
    }
}

namespace {

// Stand-ins for the system calls: they record what was asked and answer with
// the error the test chose.
struct FakeSystem {
    int realtime_calls = 0;
    int realtime_priority = 0;
    TalvaneHandle realtime_thread = nullptr;
    // 0 means granted; a test sets an errno value here, after SetUp has cleared it, to have the
    // request refused.
    int realtime_error = 0;
    int lock_calls = 0;
    int lock_error = 0;
} fake;

// A refused request is counted and recorded too, so realtime_calls tells how often the system was
// asked, not how often it agreed.
int fake_set_realtime(TalvaneHandle thread, int priority) {
    fake.realtime_calls += 1;
    fake.realtime_priority = priority;
    fake.realtime_thread = thread;
    return fake.realtime_error;
}

int fake_lock_memory() {
    fake.lock_calls += 1;
    return fake.lock_error;
}


// A made-up handle, the same at each call so that it can be compared later. It may only go where
// set_realtime is replaced: no thread stands behind it.
TalvaneHandle some_thread() { return reinterpret_cast<TalvaneHandle>(uintptr_t{0x1234}); }

class CycleSettingsApply : public ::testing::Test {
protected:
    void SetUp() override {
        fake = FakeSystem{};
        // A value inherited from the shell that started the tests would otherwise be read as if
        // the case had set it.
        plat_set_environment("TALVANE_CYCLE_PRIORITY", nullptr);
        plat_set_environment("TALVANE_LOCK_MEMORY", nullptr);
        replace_seam("set_realtime", fake_set_realtime);
        replace_seam("lock_memory", fake_lock_memory);
    }
    void TearDown() override {
        talvane::seam_reset_all();
        plat_set_environment("TALVANE_CYCLE_PRIORITY", nullptr);
        plat_set_environment("TALVANE_LOCK_MEMORY", nullptr);
    }
    // Applies the settings as startPLC does and returns what they printed.
    std::string apply(TalvaneHandle thread) {
        // One capture spans both calls, so a count of one line means that reading and applying the
        // settings printed one line between them.
        testing::internal::CaptureStdout();
        int priority = prepare_cycle_settings();
        set_cycle_priority(thread, priority);
        return testing::internal::GetCapturedStdout();
    }
};

}  // namespace

TEST_F(CycleSettingsApply, NothingSetChangesNothingAndSaysNothing) {
    EXPECT_EQ(apply(some_thread()), "");
    EXPECT_EQ(fake.realtime_calls, 0);
    EXPECT_EQ(fake.lock_calls, 0);
}

TEST_F(CycleSettingsApply, ValidSettingsReachTheSystemSilently) {
    plat_set_environment("TALVANE_CYCLE_PRIORITY", "80");
    plat_set_environment("TALVANE_LOCK_MEMORY", "1");
    EXPECT_EQ(apply(some_thread()), "");
    EXPECT_EQ(fake.realtime_calls, 1);
    EXPECT_EQ(fake.realtime_priority, 80);
    EXPECT_EQ(fake.realtime_thread, some_thread());
    EXPECT_EQ(fake.lock_calls, 1);
}

TEST_F(CycleSettingsApply, MemoryIsLockedBeforeThePriorityIsKnownToTheThread) {
    // The lock comes with the reading, before the timer is armed; the
    // priority only once the thread exists.
    plat_set_environment("TALVANE_CYCLE_PRIORITY", "33");
    plat_set_environment("TALVANE_LOCK_MEMORY", "1");
    testing::internal::CaptureStdout();
    // Only the first half of apply() runs here, which separates what reading the settings does
    // from what needs a thread.
    int priority = prepare_cycle_settings();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
    EXPECT_EQ(priority, 33);
    EXPECT_EQ(fake.lock_calls, 1);
    EXPECT_EQ(fake.realtime_calls, 0);
}

TEST_F(CycleSettingsApply, LockMemoryZeroDoesNotLock) {
    plat_set_environment("TALVANE_LOCK_MEMORY", "0");
    EXPECT_EQ(apply(some_thread()), "");
    EXPECT_EQ(fake.lock_calls, 0);
}

TEST_F(CycleSettingsApply, RefusedPriorityIsOneClearLine) {
    plat_set_environment("TALVANE_CYCLE_PRIORITY", "50");
    fake.realtime_error = EPERM;
    std::string out = apply(some_thread());
    // The checks look for the parts an operator needs (variable, value, outcome, fallback, error
    // number) and leave the rest of the wording free.
    EXPECT_EQ(count_lines(out), 1) << out;
    EXPECT_NE(out.find("TALVANE_CYCLE_PRIORITY"), std::string::npos) << out;
    EXPECT_NE(out.find("50"), std::string::npos) << out;
    EXPECT_NE(out.find("refused"), std::string::npos) << out;
    EXPECT_NE(out.find("default priority"), std::string::npos) << out;
    EXPECT_NE(out.find("error " + std::to_string(EPERM)), std::string::npos) << out;
}

TEST_F(CycleSettingsApply, RefusedMemoryLockIsOneLineAndThePriorityStillApplies) {
    plat_set_environment("TALVANE_CYCLE_PRIORITY", "10");
    plat_set_environment("TALVANE_LOCK_MEMORY", "1");
    fake.lock_error = ENOMEM;
    std::string out = apply(some_thread());
    EXPECT_EQ(count_lines(out), 1) << out;
    EXPECT_NE(out.find("TALVANE_LOCK_MEMORY"), std::string::npos) << out;
    EXPECT_NE(out.find("refused"), std::string::npos) << out;
    EXPECT_EQ(fake.realtime_calls, 1);
}

TEST_F(CycleSettingsApply, InvalidValuesAreReportedOnceEachAndIgnored) {
    const char *bad[] = {"high", "0", "100", "-1", " 5"};
    for (const char *text : bad) {
        // SetUp runs once for the whole test, not once per text, so the counters are cleared here
        // for each round.
        fake = FakeSystem{};
        plat_set_environment("TALVANE_CYCLE_PRIORITY", text);
        std::string out = apply(some_thread());
        EXPECT_EQ(count_lines(out), 1) << text << ": " << out;
        EXPECT_NE(out.find("TALVANE_CYCLE_PRIORITY"), std::string::npos) << out;
        EXPECT_NE(out.find("ignored"), std::string::npos) << out;
        EXPECT_EQ(fake.realtime_calls, 0) << text;
    }
    // The loop leaves " 5" in the variable; without this its complaint would add a second line to
    // the output checked below.
    plat_set_environment("TALVANE_CYCLE_PRIORITY", nullptr);
    plat_set_environment("TALVANE_LOCK_MEMORY", "yes");
    std::string out = apply(some_thread());
    EXPECT_EQ(count_lines(out), 1) << out;
    EXPECT_NE(out.find("TALVANE_LOCK_MEMORY=\"yes\" ignored"), std::string::npos) << out;
    EXPECT_EQ(fake.lock_calls, 0);
}

TEST_F(CycleSettingsApply, UnprintableValueIsShownSafelyAndShortened) {
    std::string text = "\x1b[2J";
    text += std::string(100, '7');
    plat_set_environment("TALVANE_CYCLE_PRIORITY", text.c_str());
    std::string out = apply(some_thread());
    EXPECT_EQ(count_lines(out), 1) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    // Of the 100 sevens at most 40 in a row may be printed; a run of 41 means the value was not
    // shortened.
    EXPECT_EQ(out.find(std::string(41, '7')), std::string::npos) << out;
}

TEST_F(CycleSettingsApply, NoCycleThreadMeansNoPriorityCall) {
    plat_set_environment("TALVANE_CYCLE_PRIORITY", "20");
    EXPECT_EQ(apply(nullptr), "");
    EXPECT_EQ(fake.realtime_calls, 0);
}

// The whole start: a refused priority leaves the runtime running, its cycles
// on time at the default priority.
TEST_F(CycleSettingsApply, StartGoesOnWhenThePriorityIsRefused) {
    plat_set_environment("TALVANE_CYCLE_PRIORITY", "60");
    fake.realtime_error = EPERM;
    // In nanoseconds, so a cycle of 1 ms: three cycles need about 3 ms, and the 30 s deadline
    // matters only on a stalled machine.
    common_ticktime__ = 1000000;
    // Earlier tests may have advanced the counter, so progress is measured as a difference.
    // Unsigned subtraction stays right across a wrap: from 0xFFFFFFFF to 2 is 3.
    uint32_t tick_before = __tick;
    testing::internal::CaptureStdout();
    int started = startPLC(0, nullptr);
    // The capture ends before the assertion, which may leave the test, and before the wait, so it
    // holds only what the start printed.
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(started, 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The cycle thread advances the counter meanwhile, hence the atomic load.
    while (__atomic_load_n(&__tick, __ATOMIC_RELAXED) - tick_before < 3 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stopPLC();
    // The wait loop also ends silently at its deadline; this check is what turns a timeout into a
    // failure.
    EXPECT_GE(__tick - tick_before, 3u);
    EXPECT_EQ(fake.realtime_calls, 1);
    EXPECT_NE(fake.realtime_thread, nullptr);
    EXPECT_EQ(count_lines(out), 1) << out;
    EXPECT_NE(out.find("refused"), std::string::npos) << out;
}

// ---- The platform's real calls -------------------------------------------------

TEST(PlatformRealtime, PriorityOutOfRangeOrStaleThreadIsRefused) {
    TalvaneHandle sem = plat_sem_create(0, 1);
    static TalvaneHandle wait_on;
    // Assigned apart from the declaration because a static's initializer runs only once: when the
    // test is repeated in one process, it would keep the closed semaphore of the first round.
    // Being static, the variable can be used by a lambda without captures.
    wait_on = sem;
    TalvaneHandle thread = plat_thread_start([] { plat_sem_wait(wait_on); });
    ASSERT_NE(thread, nullptr);
    // 0 and 100 lie just outside the range, and the thread is still waiting on the semaphore, so
    // the refusal can only be due to the priority.
    EXPECT_FALSE(plat_thread_set_realtime(thread, 0));
    EXPECT_EQ(plat_last_error(), PLAT_ERROR_INVALID_ARGUMENT);
    EXPECT_FALSE(plat_thread_set_realtime(thread, 100));
    EXPECT_EQ(plat_last_error(), PLAT_ERROR_INVALID_ARGUMENT);
    // The release has to come before the join, which would otherwise wait for a thread that never
    // ends.
    plat_sem_release(sem);
    plat_thread_join(thread);
    plat_thread_close(thread);
    // 10 is in range, so here the handle alone is the reason for the refusal.
    EXPECT_FALSE(plat_thread_set_realtime(thread, 10));  // closed handle
    EXPECT_FALSE(plat_thread_set_realtime(nullptr, 10));
    plat_sem_close(sem);
}

TEST(PlatformRealtime, GrantedOrRefusedWithAReason) {
    TalvaneHandle sem = plat_sem_create(0, 1);
    static TalvaneHandle wait_on;
    wait_on = sem;
    TalvaneHandle thread = plat_thread_start([] { plat_sem_wait(wait_on); });
    ASSERT_NE(thread, nullptr);
    bool granted = plat_thread_set_realtime(thread, 1);
    // Fetched at once, because the cleanup calls below could replace the last error.
    int error = granted ? 0 : plat_last_error();
    plat_sem_release(sem);
    plat_thread_join(thread);
    plat_thread_close(thread);
    plat_sem_close(sem);
    // The cleanup is already done at this point since GTEST_SKIP returns from the test. A refusal
    // for a reason other than EPERM still fails it.
    if (!granted) {
        EXPECT_EQ(error, EPERM);
        GTEST_SKIP() << "real-time scheduling is not permitted here";
    }
}
