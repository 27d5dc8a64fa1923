// The stop's deadline.
#include "host/stop_watch.h"

#include <cstdio>
#include <cstdlib>

#include "host/run.h"
#include "platform/host_services.h"
#include "platform/platform.h"

namespace host {

namespace {

// Runs up to two polling threads that end the process when a step overruns. deadline_loop compares
// the monotonic clock with the deadline that stop_deadline moves from step to step, while
// start_loop sets its own once a stop is requested during startPLC. They share the atomics of
// StopWatch with the main thread. The destructor sets the ending flag before it joins, since
// deadline_loop has no other way to return.
constexpr uint32_t kDeadlinePollMs = 20;
constexpr uint32_t kStartPollMs = 50;

[[noreturn]] void leave_late(const char *step) {
    fprintf(stderr, "talvane: %s did not end in time; leaving without waiting\n", step);
    fflush(stderr);
    fflush(stdout);
    // _Exit runs no atexit handlers or destructors, which could hang in turn, and may leave stdio
    // buffers unwritten, hence the flushes before it.
    _Exit(kExitFailure);
}

void deadline_loop(void *context) {
    StopWatch &watch = *static_cast<StopWatch *>(context);
    while (!watch.ending.load()) {
        if (plat_monotonic_ns() >= watch.deadline_ns.load()) leave_late(watch.step.load());
        plat_sleep_ms(kDeadlinePollMs);
    }
}

// A stop request during the start gives the start the stop's deadline,
// which this thread keeps itself: the main thread is inside startPLC.
void start_loop(void *context) {
    StopWatch &watch = *static_cast<StopWatch *>(context);
    int64_t deadline = INT64_MAX;
    while (watch.starting.load() && !watch.ending.load()) {
        if (deadline == INT64_MAX) {
            if (plat_stop_requested_wait(kStartPollMs)) {
                // 10000 ms are 10,000,000,000 ns, too much for 32 bits, so the cast comes before
                // the product.
                deadline = plat_monotonic_ns() + static_cast<int64_t>(kStopDeadlineMs) * 1000000;
            }
            continue;
        }
        if (plat_monotonic_ns() >= deadline) leave_late("startPLC");
        plat_sleep_ms(kDeadlinePollMs);
    }
}

void join(TalvaneHandle *thread) {
    if (*thread == nullptr) return;
    plat_thread_join(*thread);
    plat_thread_close(*thread);
    *thread = nullptr;
}

}  // namespace

StopWatch::~StopWatch() {
    ending.store(true);
    join(&start_thread);
    join(&deadline_thread);
}

void stop_deadline(StopWatch *watch, uint32_t ms, const char *step) {
    // The name goes in before the deadline: a thread that reads the new deadline then finds the
    // new step's name.
    watch->step.store(step);
    watch->deadline_ns.store(plat_monotonic_ns() + static_cast<int64_t>(ms) * 1000000);
    if (watch->deadline_thread == nullptr) watch->deadline_thread = plat_thread_start_with(deadline_loop, watch);
}

// The thread keeps polling against a time that is not reached, ready for the next stop_deadline.
void stop_deadline_clear(StopWatch *watch) { watch->deadline_ns.store(INT64_MAX); }

int watched_start(StopWatch *watch, const Exports &ex, int argc, char **argv) {
    // Set before the thread starts, or start_loop could read false and return at once.
    watch->starting.store(true);
    watch->start_thread = plat_thread_start_with(start_loop, watch);
    int result = ex.start_plc(argc, argv);
    watch->starting.store(false);
    return result;
}

}  // namespace host
