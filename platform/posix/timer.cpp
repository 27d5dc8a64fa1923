// The cycle timer: auto-reset, periodic, on an absolute grid of the
// monotonic clock, so that cycles do not drift.
//
// Expiries are not delivered by a signal or a helper thread: the waiter
// computes them. While armed, the next expiry is `next_ns`; a wait that finds
// it passed consumes every grid point up to now at once (expiries nobody
// waited for count as one) and moves `next_ns` to the first grid point in the
// future, so missed expiries are not made up. Re-arming and closing change
// the slot under its mutex and wake the waiter, which re-evaluates.
#include <pthread.h>
#include <time.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/handle_table.h"
#include "platform/test_probe.h"

namespace {

struct TimerSlot {
    posix::SlotHeader hdr;
    pthread_cond_t cond;  // on CLOCK_MONOTONIC, initialised once
    bool armed = false;
    int64_t next_ns = 0;    // the next expiry on the grid
    int64_t period_ns = 0;  // > 0 while armed
    int blocked = 0;        // threads blocked inside plat_timer_wait (for tests)
};

posix::HandleTable<TimerSlot, 16> timers;
pthread_once_t conds_once = PTHREAD_ONCE_INIT;

timespec to_timespec(int64_t ns) {
    timespec ts;
    ts.tv_sec = static_cast<time_t>(ns / 1000000000);
    ts.tv_nsec = static_cast<long>(ns % 1000000000);
    return ts;
}

// Condition variables that wait on the monotonic clock need an attribute, so
// they cannot be initialised statically; every slot's is set up once and
// never destroyed, like the slot's mutex.
void init_timer_conds() {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    timers.for_each_slot([&](TimerSlot &s) { pthread_cond_init(&s.cond, &attr); });
    pthread_condattr_destroy(&attr);
}

}  // namespace

TalvaneHandle plat_timer_create() {
    pthread_once(&conds_once, init_timer_conds);
    TalvaneHandle token = nullptr;
    TimerSlot *s = timers.claim(&token);
    if (s == nullptr) return nullptr;
    s->armed = false;
    s->next_ns = 0;
    s->period_ns = 0;
    decltype(timers)::unlock(s);
    return token;
}

bool plat_timer_set(TalvaneHandle timer, int64_t delay_ns, uint64_t period_ms) {
    if (period_ms == 0 || period_ms > PLAT_TIMER_MAX_PERIOD_MS) {
        posix::set_last_error(EINVAL);
        return false;
    }
    TimerSlot *s = timers.lock(timer);
    if (s == nullptr) return false;
    int64_t now = plat_monotonic_ns();
    // A delay beyond the clock's range saturates: that expiry never comes.
    s->next_ns = delay_ns <= 0 ? now : delay_ns > INT64_MAX - now ? INT64_MAX : now + delay_ns;
    s->period_ns = static_cast<int64_t>(period_ms) * 1000000;
    s->armed = true;
    pthread_cond_broadcast(&s->cond);
    decltype(timers)::unlock(s);
    return true;
}

int plat_timer_wait(TalvaneHandle timer, PlatTimerWake *wake) {
    TimerSlot *s = timers.lock(timer);
    if (s == nullptr) return PLAT_WAIT_FAILED;
    for (;;) {
        if (!timers.live(s, timer)) {
            decltype(timers)::unlock(s);
            posix::set_last_error(EBADF);
            return PLAT_WAIT_FAILED;
        }
        if (!s->armed) {
            ++s->blocked;
            posix::wait_cond(&s->cond, &s->hdr.mutex);
            --s->blocked;
            continue;
        }
        int64_t now = plat_monotonic_ns();
        if (now >= s->next_ns) {
            int64_t passed = (now - s->next_ns) / s->period_ns;  // unobserved expiries
            int64_t due = s->next_ns;
            int64_t expiry = due + passed * s->period_ns;
            s->next_ns = expiry + s->period_ns;
            decltype(timers)::unlock(s);
            if (wake != nullptr) {
                wake->expiry_ns = expiry;
                wake->due_ns = due;
                wake->woke_ns = now;
                wake->merged = static_cast<uint32_t>(passed > 0xFFFFFFFF ? 0xFFFFFFFF : passed);
            }
            return PLAT_WAIT_OK;
        }
        timespec until = to_timespec(s->next_ns);
        ++s->blocked;
        pthread_cond_timedwait(&s->cond, &s->hdr.mutex, &until);
        --s->blocked;
    }
}

void plat_timer_close(TalvaneHandle timer) {
    TimerSlot *s = timers.lock(timer);
    if (s == nullptr) return;
    s->hdr.open = false;
    s->armed = false;
    pthread_cond_broadcast(&s->cond);
    decltype(timers)::unlock(s);
}

int plat_timer_blocked_waiters(TalvaneHandle timer) {
    TimerSlot *s = timers.lock(timer);
    if (s == nullptr) return 0;
    int blocked = s->blocked;
    decltype(timers)::unlock(s);
    return blocked;
}
