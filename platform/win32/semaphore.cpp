// Counting semaphores with a maximum count: a Win32 semaphore per slot, and
// a manual-reset event that closing signals, so that a thread blocked on the
// semaphore wakes and fails (see handle_table.h).
#include "platform/platform.h"
#include "platform/test_probe.h"
#include "platform/win32/handle_table.h"

namespace {

struct SemSlot {
    win32::SlotHeader hdr;
    HANDLE sem = nullptr;
    HANDLE closed = nullptr;  // manual-reset, signalled by plat_sem_close
    int blocked = 0;          // threads inside an unbounded wait (for tests)
};

win32::HandleTable<SemSlot, 64> sems;
using Table = decltype(sems);

// Called with the slot locked, once it is closed and nobody uses it.
void release_kernel_objects(SemSlot *s) {
    if (!s->hdr.held || s->hdr.open || s->hdr.users != 0) return;
    win32::close_handle(s->sem);
    win32::close_handle(s->closed);
    s->hdr.held = false;
}

}  // namespace

TalvaneHandle plat_sem_create(int initial, int maximum) {
    if (maximum < 1 || maximum > PLAT_SEM_MAX_COUNT || initial < 0 || initial > maximum) {
        return win32::fail<TalvaneHandle>(ERROR_INVALID_PARAMETER, nullptr);
    }
    TalvaneHandle token = nullptr;
    SemSlot *s = sems.claim(&token);
    if (s == nullptr) return nullptr;
    // Unnamed, default security: a semaphore of this process only.
    s->sem = CreateSemaphoreA(nullptr, initial, maximum, nullptr);
    s->closed = s->sem != nullptr ? CreateEventA(nullptr, TRUE, FALSE, nullptr) : nullptr;
    if (s->closed == nullptr) {
        DWORD error = GetLastError();
        win32::close_handle(s->sem);
        Table::abandon(s);
        return win32::fail<TalvaneHandle>(error, nullptr);
    }
    s->blocked = 0;
    s->hdr.held = true;
    Table::unlock(s);
    return token;
}

int plat_sem_try_wait(TalvaneHandle sem) {
    SemSlot *s = sems.lock(sem);
    if (s == nullptr) return PLAT_WAIT_FAILED;
    DWORD rc = WaitForSingleObject(s->sem, 0);
    Table::unlock(s);
    if (rc == WAIT_OBJECT_0) return PLAT_WAIT_OK;
    return win32::fail(rc == WAIT_TIMEOUT ? WAIT_TIMEOUT : GetLastError(), PLAT_WAIT_FAILED);
}

int plat_sem_wait(TalvaneHandle sem) {
    SemSlot *s = sems.lock(sem);
    if (s == nullptr) return PLAT_WAIT_FAILED;
    ++s->hdr.users;
    ++s->blocked;
    HANDLE objects[2] = {s->sem, s->closed};
    Table::unlock(s);
    // The semaphore comes first: when a release and the close have both
    // happened, the unit released before the close still goes to this
    // waiter (a stop wakes a waiting host that way and closes right after).
    DWORD rc = WaitForMultipleObjects(2, objects, FALSE, INFINITE);
    DWORD error = GetLastError();
    Table::relock(s);
    --s->blocked;
    --s->hdr.users;
    release_kernel_objects(s);
    Table::unlock(s);
    if (rc == WAIT_OBJECT_0) return PLAT_WAIT_OK;
    return win32::fail(rc == WAIT_OBJECT_0 + 1 ? ERROR_INVALID_HANDLE : error, PLAT_WAIT_FAILED);
}

bool plat_sem_release(TalvaneHandle sem) {
    SemSlot *s = sems.lock(sem);
    if (s == nullptr) return false;
    // Fails with ERROR_TOO_MANY_POSTS, changing nothing, at the maximum.
    BOOL released = ReleaseSemaphore(s->sem, 1, nullptr);
    DWORD error = GetLastError();
    Table::unlock(s);
    return released != FALSE ? true : win32::fail(error, false);
}

void plat_sem_close(TalvaneHandle sem) {
    SemSlot *s = sems.lock(sem);
    if (s == nullptr) return;
    s->hdr.open = false;
    SetEvent(s->closed);
    release_kernel_objects(s);
    Table::unlock(s);
}

int plat_sem_blocked_waiters(TalvaneHandle sem) {
    SemSlot *s = sems.lock(sem);
    if (s == nullptr) return 0;
    int blocked = s->blocked;
    Table::unlock(s);
    return blocked;
}
