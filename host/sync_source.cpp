// The sync source thread.
#include "host/sync_source.h"

#include <atomic>

#include "host/timer_thread.h"
#include "platform/platform.h"

namespace host {

namespace {

// Calls align_tick on each expiry of a periodic timer, in a thread that runs until the timer wait
// returns anything but PLAT_WAIT_OK. sync_start fills in the SyncSource before it starts the
// thread, because the loop reads those fields without a lock. Only the event count changes
// afterwards, and it is atomic.
void sync_loop(void *context) {
    SyncSource &sync = *static_cast<SyncSource *>(context);
    // The timer runs on an absolute grid of the monotonic clock, so the
    // events keep their period however long a call takes.
    uint64_t event = 0;
    while (plat_timer_wait(sync.runner.timer, nullptr) == PLAT_WAIT_OK) {
        int32_t ratio = sync_ratio_for_event(event, sync.calibration, sync.ratio);
        // The sink comes first, so the time it reads for the event does not include the align
        // call.
        if (sync.sink != nullptr) sync.sink(sync.sink_context, event, ratio);
        sync.align(ratio);
        ++event;
        // Stored after the call, so an align_tick still in progress is not counted.
        sync.events.store(event);
    }
}

}  // namespace

int32_t sync_ratio_for_event(uint64_t event, uint32_t calibration, int32_t ratio) {
    // With a calibration of 3, events 0, 1 and 2 give -1 and event 3 is the first to give the
    // ratio.
    return event < calibration ? -1 : ratio;
}

bool sync_start(SyncSource *sync, AlignTickFn align, uint32_t period_ms, int32_t ratio, uint32_t calibration,
                std::string *error, SyncEventSink sink, void *sink_context) {
    sync->align = align;
    sync->sink = sink;
    sync->sink_context = sink_context;
    sync->ratio = ratio;
    sync->calibration = calibration;
    sync->events.store(0);
    if (timer_thread_start(&sync->runner, static_cast<int64_t>(period_ms) * 1000000, period_ms, sync_loop, sync)) {
        return true;
    }
    const char *what = sync->runner.failed == TimerThreadStep::timer ? "timer" : "thread";
    *error = std::string("cannot start the sync source's ") + what + " (error " + std::to_string(sync->runner.error) + ")";
    return false;
}

void sync_stop(SyncSource *sync) { timer_thread_stop(&sync->runner); }

uint64_t sync_events(const SyncSource &sync) { return sync.events.load(); }

}  // namespace host
