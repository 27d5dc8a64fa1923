// A host thread paced by a platform timer of its own.
#include "host/timer_thread.h"

namespace host {

bool timer_thread_start(TimerThread *t, int64_t first_ns, uint32_t period_ms, void (*body)(void *),
                        void *context) {
    t->failed = TimerThreadStep::none;
    t->error = 0;
    t->thread = nullptr;
    t->timer = plat_timer_create();
    if (t->timer == nullptr || !plat_timer_set(t->timer, first_ns, period_ms)) {
        t->failed = TimerThreadStep::timer;
    } else {
        // The body reads t->timer: it is set before the thread exists.
        t->thread = plat_thread_start_with(body, context);
        if (t->thread == nullptr) t->failed = TimerThreadStep::thread;
    }
    if (t->failed == TimerThreadStep::none) return true;
    t->error = plat_last_error();  // before the close, which may change it
    if (t->timer != nullptr) plat_timer_close(t->timer);
    t->timer = nullptr;
    return false;
}

void timer_thread_stop(TimerThread *t) {
    if (t->thread == nullptr) return;
    plat_timer_close(t->timer);
    plat_thread_join(t->thread);
    plat_thread_close(t->thread);
    t->thread = nullptr;
    t->timer = nullptr;
}

}  // namespace host
