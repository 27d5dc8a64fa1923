// The host's timer-paced threads (the log reader, the sync source): a start
// that fails leaves no timer open. The platform keeps a small fixed pool of
// timers, so a start that leaked its timer on failure would, after a few
// failures, leave none for the next start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/log_reader.h"
#include "host/sync_source.h"
#include "host/timer_thread.h"

using namespace host;

namespace {

void no_records(void *, std::vector<LogRecord> &) {}
void no_align(int32_t) {}
uint32_t no_count(uint8_t) { return 0; }
uint32_t no_message(uint8_t, uint32_t, char *, uint32_t, uint32_t *, uint32_t *, uint32_t *) { return 0; }

// More failed starts than any backend has timers.
constexpr int kFailedStarts = 40;

struct Starter {
    const char *name;
    bool (*start)(uint32_t period_ms);  // a period of 0 is refused by the timer
    void (*stop)();
};

LogReader reader;
LogThread log_thread;
SyncSource sync;

const Starter kStarters[] = {
    {"log reader", [](uint32_t period_ms) { return log_thread_start(&log_thread, &reader, period_ms, no_records); },
     [] { log_thread_stop(&log_thread); }},
    {"sync source",
     [](uint32_t period_ms) {
         std::string error;
         bool ok = sync_start(&sync, no_align, period_ms, 0, 0, &error);
         if (!ok) {
             EXPECT_EQ(error.rfind("cannot start the sync source's timer (error ", 0), 0u) << error;
         }
         return ok;
     },
     [] { sync_stop(&sync); }},
};

}  // namespace

TEST(TimerThread, AStartThatFailsLeavesNoTimerOpen) {
    log_reader_init(&reader, no_count, no_message, 3);
    for (const Starter &s : kStarters) {
        SCOPED_TRACE(s.name);
        for (int i = 0; i < kFailedStarts; ++i) {
            ASSERT_FALSE(s.start(0)) << "start " << i;
            s.stop();  // nothing to stop; must not touch a closed timer
        }
        ASSERT_TRUE(s.start(5)) << "no timer left after the failed starts";
        s.stop();
    }
}

TEST(TimerThread, AFailedStartSaysWhichStep) {
    TimerThread t;
    EXPECT_FALSE(timer_thread_start(&t, 0, 0, [](void *) {}, nullptr));
    EXPECT_EQ(t.failed, TimerThreadStep::timer);
    EXPECT_NE(t.error, 0);
    EXPECT_EQ(t.timer, nullptr);
    EXPECT_EQ(t.thread, nullptr);
    timer_thread_stop(&t);  // nothing started: nothing to do
}
