// Threads: started at once at the default priority, joinable; a running
// thread can be moved to the highest priorities of its process. A thread can
// be given a stack of a chosen size that is brought in before its body runs.
#include <new>

#include "platform/platform.h"
#include "platform/stack_touch.h"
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

// What a thread started with a context starts from. Allocated by the
// starter and freed by the thread (or by the starter when the thread could
// not be made), so the starter need not wait for the thread to read it.
struct ContextStart {
    void (*body)(void *);
    void *context;
};

DWORD WINAPI context_entry(LPVOID arg) {
    ContextStart start = *static_cast<ContextStart *>(arg);
    delete static_cast<ContextStart *>(arg);
    start.body(start.context);
    return 0;
}

// What a thread with a prefaulted stack starts from.
struct PrefaultStart {
    void (*body)();
    DWORD touch_bytes;  // how much of the stack to bring in
    HANDLE ready;       // set once the stack is in
};

constexpr DWORD kPage = kStackTouchPage;
// What is brought in of a stack of the default size: the top 256 KiB.
constexpr DWORD kDefaultStackTouch = 256 * 1024;
// Left untouched at the stack's far end: the guard pages and room for the
// calls the touching itself makes.
constexpr DWORD kTouchMargin = 32 * 1024;

DWORD WINAPI prefaulting_entry(LPVOID arg) {
    auto *start = static_cast<PrefaultStart *>(arg);
    void (*body)() = start->body;
    if (start->touch_bytes >= kPage) touch_stack(start->touch_bytes);
    SetEvent(start->ready);  // from here on `start` belongs to the starter again
    body();
    return 0;
}

TalvaneHandle start_thread(LPTHREAD_START_ROUTINE entry, LPVOID arg, DWORD stack_bytes) {
    TalvaneHandle token = nullptr;
    ThreadSlot *s = threads.claim(&token);
    if (s == nullptr) return nullptr;
    DWORD id = 0;
    s->thread = CreateThread(nullptr, stack_bytes, entry, arg, stack_bytes != 0 ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0,
                             &id);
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

}  // namespace

TalvaneHandle plat_thread_start(void (*body)()) {
    return start_thread(thread_entry, reinterpret_cast<LPVOID>(body), 0);
}

TalvaneHandle plat_thread_start_with(void (*body)(void *), void *context) {
    auto *start = new (std::nothrow) ContextStart{body, context};
    if (start == nullptr) return win32::fail<TalvaneHandle>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    TalvaneHandle token = start_thread(context_entry, start, 0);
    if (token == nullptr) {
        DWORD error = GetLastError();
        delete start;
        return win32::fail<TalvaneHandle>(error, nullptr);
    }
    return token;
}

TalvaneHandle plat_thread_start_prefaulted(void (*body)(), uint32_t stack_bytes) {
    PrefaultStart start;
    start.body = body;
    const DWORD wanted = stack_bytes != 0 ? stack_bytes : kDefaultStackTouch;
    start.touch_bytes = stack_bytes != 0 ? (wanted > 2 * kTouchMargin ? wanted - kTouchMargin : 0) : wanted;
    start.ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (start.ready == nullptr) return win32::fail<TalvaneHandle>(GetLastError(), nullptr);
    TalvaneHandle token = start_thread(prefaulting_entry, &start, stack_bytes);
    if (token == nullptr) {
        DWORD error = GetLastError();
        CloseHandle(start.ready);
        return win32::fail<TalvaneHandle>(error, nullptr);
    }
    // `start` lives on this frame: wait until the thread is done with it.
    WaitForSingleObject(start.ready, INFINITE);
    CloseHandle(start.ready);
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

// Windows has no per-thread fixed-priority policy of 99 levels, so the range
// 1..99 maps onto the three thread priorities above normal within the
// process's class: 1-33 above normal, 34-66 highest, 67-99 time critical.
// The process's class is left alone: putting the whole process in the
// real-time class would starve the system's own threads, which only an
// administrator can weigh.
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

// Sleep counts on the system's interrupt time, which setting the wall clock
// does not move, in whole ticks (1 ms once the start has asked for that
// resolution).
void plat_sleep_ms(uint32_t ms) { Sleep(ms); }
