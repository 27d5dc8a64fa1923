// Counting semaphores with a maximum count, on a mutex and a condition
// variable per slot.
#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/handle_table.h"
#include "platform/test_probe.h"

namespace {

struct SemSlot {
    posix::SlotHeader hdr;
    pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
    int count = 0;
    int maximum = 0;
    int blocked = 0;  // threads inside an unbounded wait (for tests)
};

posix::HandleTable<SemSlot, 64> sems;

}  // namespace

TalvaneHandle plat_sem_create(int initial, int maximum) {
    if (maximum < 1 || initial < 0 || initial > maximum) {
        posix::set_last_error(EINVAL);
        return nullptr;
    }
    TalvaneHandle token = nullptr;
    SemSlot *s = sems.claim(&token);
    if (s == nullptr) return nullptr;
    s->count = initial;
    s->maximum = maximum;
    decltype(sems)::unlock(s);
    return token;
}

namespace {

// Takes a unit of the locked slot `s` of `sem` when there is one, and unlocks.
int take_unit(SemSlot *s, TalvaneHandle sem) {
    int result = PLAT_WAIT_FAILED;
    // A unit released before a close still goes to a thread that was blocked
    // on the semaphore: the release ended its wait, whatever became of the
    // handle before it ran again. (A stop wakes a waiting host this way and
    // closes the semaphore right after.) A wait that starts after the close
    // fails in lock().
    if (sems.same_object(s, sem) && s->count > 0) {
        --s->count;
        result = PLAT_WAIT_OK;
    } else {
        posix::set_last_error(sems.live(s, sem) ? ETIMEDOUT : EBADF);
    }
    decltype(sems)::unlock(s);
    return result;
}

}  // namespace

int plat_sem_try_wait(TalvaneHandle sem) {
    SemSlot *s = sems.lock(sem);
    if (s == nullptr) return PLAT_WAIT_FAILED;
    return take_unit(s, sem);
}

int plat_sem_wait(TalvaneHandle sem) {
    SemSlot *s = sems.lock(sem);
    if (s == nullptr) return PLAT_WAIT_FAILED;
    ++s->blocked;
    while (sems.live(s, sem) && s->count == 0) posix::wait_cond(&s->cond, &s->hdr.mutex);
    --s->blocked;
    return take_unit(s, sem);
}

bool plat_sem_release(TalvaneHandle sem) {
    SemSlot *s = sems.lock(sem);
    if (s == nullptr) return false;
    bool released = s->count < s->maximum;
    if (released) {
        ++s->count;
        pthread_cond_signal(&s->cond);
    } else {
        posix::set_last_error(EOVERFLOW);
    }
    decltype(sems)::unlock(s);
    return released;
}

void plat_sem_close(TalvaneHandle sem) {
    SemSlot *s = sems.lock(sem);
    if (s == nullptr) return;
    s->hdr.open = false;
    pthread_cond_broadcast(&s->cond);
    decltype(sems)::unlock(s);
}

int plat_sem_blocked_waiters(TalvaneHandle sem) {
    SemSlot *s = sems.lock(sem);
    if (s == nullptr) return 0;
    int blocked = s->blocked;
    decltype(sems)::unlock(s);
    return blocked;
}
