// Threads: started at once at the default priority, joinable; a running
// thread can be moved to the highest priorities of its process.
#include "platform/platform.h"
#include "platform/win32/handle_table.h"

namespace {

struct ThreadSlot {
    win32::SlotHeader hdr;
    HANDLE thread = nullptr;
    bool ended = false;  // a join saw the thread end
};

win32::HandleTable<ThreadSlot, 16> threads;
using Table = decltype(threads);

void release_kernel_objects(ThreadSlot *s) {
    if (!s->hdr.held || s->hdr.open || s->hdr.users != 0) return;
    win32::close_handle(s->thread);  // a thread still running goes on, detached
    s->hdr.held = false;
}

// CreateThread calls its entry in Windows' own convention (WINAPI); the
// body is a plain C++ function.
DWORD WINAPI thread_entry(LPVOID body) {
    reinterpret_cast<void (*)()>(body)();
    return 0;
}

}  // namespace

TalvaneHandle plat_thread_start(void (*body)()) {
    TalvaneHandle token = nullptr;
    ThreadSlot *s = threads.claim(&token);
    if (s == nullptr) return nullptr;
    DWORD id = 0;
    s->thread = CreateThread(nullptr, 0, thread_entry, reinterpret_cast<LPVOID>(body), 0, &id);
    if (s->thread == nullptr) {
        DWORD error = GetLastError();
        Table::abandon(s);
        return win32::fail<TalvaneHandle>(error, nullptr);
    }
    s->ended = false;
    s->hdr.held = true;
    Table::unlock(s);
    return token;
}

int plat_thread_join(TalvaneHandle thread) {
    ThreadSlot *s = threads.lock(thread);
    if (s == nullptr) return PLAT_WAIT_FAILED;
    if (s->ended) {
        Table::unlock(s);
        return PLAT_WAIT_OK;
    }
    ++s->hdr.users;
    HANDLE handle = s->thread;
    // The wait happens outside the slot's lock: the thread may itself be
    // using platform calls, and the caller may wait for a long time.
    Table::unlock(s);
    DWORD rc = WaitForSingleObject(handle, INFINITE);
    DWORD error = GetLastError();
    Table::relock(s);
    --s->hdr.users;
    if (rc == WAIT_OBJECT_0) s->ended = true;
    release_kernel_objects(s);
    Table::unlock(s);
    return rc == WAIT_OBJECT_0 ? PLAT_WAIT_OK : win32::fail(error, PLAT_WAIT_FAILED);
}

void plat_thread_close(TalvaneHandle thread) {
    ThreadSlot *s = threads.lock(thread);
    if (s == nullptr) return;
    s->hdr.open = false;
    release_kernel_objects(s);
    Table::unlock(s);
}

// Windows has no per-thread fixed-priority policy of 99 levels. Decision:
// the range 1..99 maps onto the three priorities above normal within the
// process's class (1-33 above normal, 34-66 highest, 67-99 time critical);
// a real-time class for the whole process is the administrator's choice,
// not the library's.
bool plat_thread_set_realtime(TalvaneHandle thread, int priority) {
    if (priority < 1 || priority > 99) return win32::fail(ERROR_INVALID_PARAMETER, false);
    ThreadSlot *s = threads.lock(thread);
    if (s == nullptr) return false;
    int level = priority <= 33 ? THREAD_PRIORITY_ABOVE_NORMAL
                : priority <= 66 ? THREAD_PRIORITY_HIGHEST
                                 : THREAD_PRIORITY_TIME_CRITICAL;
    // A thread already joined has ended: refuse, as for a stale handle.
    BOOL done = s->ended ? FALSE : SetThreadPriority(s->thread, level);
    DWORD error = s->ended ? ERROR_INVALID_HANDLE : GetLastError();
    Table::unlock(s);
    return done != FALSE ? true : win32::fail(error, false);
}
