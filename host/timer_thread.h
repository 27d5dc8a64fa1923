// A host thread paced by a platform timer of its own: the log reader and the
// sync source each run on one. The body waits on the timer until the timer
// is closed; the close ends the wait in progress and every later one, which
// is how the thread is told to end.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace host {

// The step of timer_thread_start that failed.
enum class TimerThreadStep { none, timer, thread };

struct TimerThread {
    TalvaneHandle timer = nullptr;
    TalvaneHandle thread = nullptr;
    TimerThreadStep failed = TimerThreadStep::none;
    int error = 0;  // the platform's code of that failure
};

// Creates the timer, arms it (first expiry after `first_ns`, then every
// `period_ms`) and starts `body(context)`, which reads `t->timer`. On
// failure nothing is left open, and `failed` and `error` say why.
bool timer_thread_start(TimerThread *t, int64_t first_ns, uint32_t period_ms, void (*body)(void *context),
                        void *context);
// Closes the timer and joins the thread; nothing when it was not started.
void timer_thread_stop(TimerThread *t);

}  // namespace host
