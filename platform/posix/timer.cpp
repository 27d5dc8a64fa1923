// The cycle timer: auto-reset, periodic, on an absolute grid of the
// monotonic clock, so that cycles do not drift.
//
// Expiries are not delivered by a signal or a helper thread: the waiter
// computes them. While armed, the next expiry is `next_ns`; a wait that finds
// it passed consumes every grid point up to now at once (expiries nobody
// waited for count as one) and moves `next_ns` to the first grid point in the
// future, so missed expiries are not made up.
//
// A waiter that must wait reads the slot's wake word under the slot's mutex,
// lets the mutex go, and sleeps on the word until the next expiry, an
// absolute deadline on the monotonic clock (posix::wait_word): in the steady
// state one system call per expiry, the sleep itself, with no lock held while
// it sleeps and none contended when it wakes. Re-arming and closing change
// the slot and the word under the mutex, then wake every sleeper, which
// re-evaluates at once.
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <climits>

#include "platform/platform.h"
#include "platform/posix/handle_table.h"
#include "platform/posix/wait_word.h"
#include "platform/test_probe.h"
#include "platform/timer_grid.h"

namespace {

struct TimerSlot {
    posix::SlotHeader hdr;
    std::atomic<uint32_t> wake{0};  // changed by every set and close
    bool armed = false;
    int64_t next_ns = 0;    // the next expiry on the grid
    int64_t period_ns = 0;  // > 0 while armed
    int blocked = 0;        // threads blocked inside plat_timer_wait (for tests)
};

posix::HandleTable<TimerSlot, 16> timers;

// Wakes every thread sleeping on the slot, after a change made under its
// mutex together with a change of the wake word.
void wake_sleepers(TimerSlot *s) { posix::wake_word(&s->wake, INT_MAX); }

}  // namespace

TalvaneHandle plat_timer_create() {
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
    s->wake.fetch_add(1, std::memory_order_relaxed);
    decltype(timers)::unlock(s);
    wake_sleepers(s);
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
        int64_t deadline = 0;
        if (s->armed) {
            if (timer_grid_take(&s->next_ns, s->period_ns, plat_monotonic_ns(), wake)) {
                decltype(timers)::unlock(s);
                return PLAT_WAIT_OK;
            }
            deadline = s->next_ns;
        }
        // Sleep until the expiry (not armed: until armed or closed). The
        // slot and its mutex are never freed, so they are still there after
        // the sleep even if the timer was closed meanwhile.
        const bool timed = s->armed;
        const uint32_t seen = s->wake.load(std::memory_order_relaxed);
        ++s->blocked;
        decltype(timers)::unlock(s);
        posix::wait_word(&s->wake, seen, timed ? &deadline : nullptr);
        posix::lock_mutex(&s->hdr.mutex);
        --s->blocked;
    }
}

void plat_timer_close(TalvaneHandle timer) {
    TimerSlot *s = timers.lock(timer);
    if (s == nullptr) return;
    s->hdr.open = false;
    s->armed = false;
    s->wake.fetch_add(1, std::memory_order_relaxed);
    decltype(timers)::unlock(s);
    wake_sleepers(s);
}

int plat_timer_blocked_waiters(TalvaneHandle timer) {
    TimerSlot *s = timers.lock(timer);
    if (s == nullptr) return 0;
    int blocked = s->blocked;
    decltype(timers)::unlock(s);
    return blocked;
}
