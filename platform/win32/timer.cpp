// The cycle timer: auto-reset, periodic, on an absolute grid of the
// monotonic clock, so that cycles do not drift.
//
// The grid is kept here, as on every backend: while armed, the next expiry
// is `next_ns`; a wait that finds it passed consumes every grid point up to
// now at once (expiries nobody waited for count as one) and moves `next_ns`
// to the first grid point in the future, so missed expiries are not made up.
// A wait that has to block arms the slot's Win32 waitable timer for the time
// left to `next_ns` (a relative due time in 100 ns units) and waits on it
// together with the slot's "changed" event (re-armed) and "closed" event;
// whatever wakes it, it re-evaluates the grid. A kernel expiry that comes a
// little before `next_ns` on the monotonic clock therefore costs one short
// extra wait, never a cycle.
//
// The waitable timer is unnamed, so that it belongs to its process alone: a
// named kernel object is shared by every process of the logon session that
// opens the same name, so two hosts on one machine would share one
// auto-reset timer and each expiry would wake only one of them.
#include "platform/platform.h"
#include "platform/test_probe.h"
#include "platform/timer_grid.h"
#include "platform/win32/handle_table.h"

namespace {

struct TimerSlot {
    win32::SlotHeader hdr;
    HANDLE timer = nullptr;    // waitable timer, auto-reset (synchronization)
    HANDLE changed = nullptr;  // auto-reset, signalled by a re-arm
    HANDLE closed = nullptr;   // manual-reset, signalled by plat_timer_close
    bool armed = false;
    int64_t next_ns = 0;    // the next expiry on the grid
    int64_t period_ns = 0;  // > 0 while armed
    int blocked = 0;        // threads blocked inside plat_timer_wait (for tests)
};

win32::HandleTable<TimerSlot, 16> timers;
using Table = decltype(timers);

void release_kernel_objects(TimerSlot *s) {
    if (!s->hdr.held || s->hdr.open || s->hdr.users != 0) return;
    win32::close_handle(s->timer);
    win32::close_handle(s->changed);
    win32::close_handle(s->closed);
    s->hdr.held = false;
}

// Arms the kernel timer once, `remaining_ns` from now. The due time is
// rounded up to whole 100 ns units, so the kernel never fires before the
// grid point for lack of resolution.
bool arm_kernel_timer(HANDLE timer, int64_t remaining_ns) {
    int64_t units = remaining_ns / 100 + (remaining_ns % 100 != 0 ? 1 : 0);
    LARGE_INTEGER due;
    due.QuadPart = -units;  // negative: relative to now
    return SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) != FALSE;
}

}  // namespace

TalvaneHandle plat_timer_create() {
    TalvaneHandle token = nullptr;
    TimerSlot *s = timers.claim(&token);
    if (s == nullptr) return nullptr;
    s->timer = CreateWaitableTimerA(nullptr, FALSE, nullptr);
    s->changed = s->timer != nullptr ? CreateEventA(nullptr, FALSE, FALSE, nullptr) : nullptr;
    s->closed = s->changed != nullptr ? CreateEventA(nullptr, TRUE, FALSE, nullptr) : nullptr;
    if (s->closed == nullptr) {
        DWORD error = GetLastError();
        win32::close_handle(s->timer);
        win32::close_handle(s->changed);
        Table::abandon(s);
        return win32::fail<TalvaneHandle>(error, nullptr);
    }
    s->armed = false;
    s->next_ns = 0;
    s->period_ns = 0;
    s->blocked = 0;
    s->hdr.held = true;
    Table::unlock(s);
    return token;
}

bool plat_timer_set(TalvaneHandle timer, int64_t delay_ns, uint64_t period_ms) {
    if (period_ms == 0 || period_ms > PLAT_TIMER_MAX_PERIOD_MS) {
        return win32::fail(ERROR_INVALID_PARAMETER, false);
    }
    TimerSlot *s = timers.lock(timer);
    if (s == nullptr) return false;
    int64_t now = plat_monotonic_ns();
    // A delay beyond the clock's range saturates: that expiry never comes.
    s->next_ns = delay_ns <= 0 ? now : delay_ns > INT64_MAX - now ? INT64_MAX : now + delay_ns;
    s->period_ns = static_cast<int64_t>(period_ms) * 1000000;
    s->armed = true;
    // A waiter blocked for the old expiry re-evaluates against the new one.
    CancelWaitableTimer(s->timer);
    SetEvent(s->changed);
    Table::unlock(s);
    return true;
}

int plat_timer_wait(TalvaneHandle timer, PlatTimerWake *wake) {
    TimerSlot *s = timers.lock(timer);
    if (s == nullptr) return PLAT_WAIT_FAILED;
    ++s->hdr.users;
    int result = PLAT_WAIT_FAILED;
    DWORD error = ERROR_INVALID_HANDLE;
    for (;;) {
        if (!Table::live(s, timer)) break;
        bool kernel_armed = false;
        if (s->armed) {
            const int64_t now = plat_monotonic_ns();
            if (timer_grid_take(&s->next_ns, s->period_ns, now, wake)) {
                result = PLAT_WAIT_OK;
                break;
            }
            if (!arm_kernel_timer(s->timer, s->next_ns - now)) {
                error = GetLastError();
                break;
            }
            kernel_armed = true;
        }
        // Unarmed: only a re-arm or the close can end the wait.
        HANDLE objects[3] = {s->closed, s->changed, s->timer};
        DWORD count = kernel_armed ? 3 : 2;
        ++s->blocked;
        Table::unlock(s);
        DWORD rc = WaitForMultipleObjects(count, objects, FALSE, INFINITE);
        DWORD wait_error = GetLastError();
        Table::relock(s);
        --s->blocked;
        if (rc == WAIT_FAILED) {
            error = wait_error;
            break;
        }
    }
    --s->hdr.users;
    release_kernel_objects(s);
    Table::unlock(s);
    return result == PLAT_WAIT_OK ? result : win32::fail(error, PLAT_WAIT_FAILED);
}

void plat_timer_close(TalvaneHandle timer) {
    TimerSlot *s = timers.lock(timer);
    if (s == nullptr) return;
    s->hdr.open = false;
    s->armed = false;
    CancelWaitableTimer(s->timer);
    SetEvent(s->closed);
    release_kernel_objects(s);
    Table::unlock(s);
}

int plat_timer_blocked_waiters(TalvaneHandle timer) {
    TimerSlot *s = timers.lock(timer);
    if (s == nullptr) return 0;
    int blocked = s->blocked;
    Table::unlock(s);
    return blocked;
}
