// Threads: started at once at the default priority, joinable once; a
// running thread can be moved to real-time scheduling. A thread can be given
// a stack of a chosen size that is brought in before its body runs.
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <new>

#include "platform/platform.h"
#include "platform/stack_touch.h"
#include "platform/posix/handle_table.h"
#include "platform/posix/wait_word.h"

namespace {

struct ThreadSlot {
    posix::SlotHeader hdr;
    pthread_t thread{};
    bool joined = false;
};

posix::HandleTable<ThreadSlot, 16> threads;

void *trampoline(void *arg) {
    reinterpret_cast<void (*)()>(arg)();
    return nullptr;
}

// What a thread started with a context starts from. Allocated by the
// starter and freed by the thread (or by the starter when the thread could
// not be made), so the starter need not wait for the thread to read it.
struct ContextStart {
    void (*body)(void *);
    void *context;
};

void *context_trampoline(void *arg) {
    ContextStart start = *static_cast<ContextStart *>(arg);
    delete static_cast<ContextStart *>(arg);
    start.body(start.context);
    return nullptr;
}

// What a thread with a prefaulted stack starts from.
struct PrefaultStart {
    void (*body)();
    uint32_t touch_bytes;            // how much of the stack to bring in
    std::atomic<uint32_t> ready{0};  // 1 once the stack is in; the starter sleeps on it
};

constexpr uint32_t kPage = kStackTouchPage;
// What is brought in of a stack of the default size: the top 256 KiB.
constexpr uint32_t kDefaultStackTouch = 256 * 1024;
// Left untouched below the touched part: the guard page's neighbourhood, and
// room for the calls the touching itself makes.
constexpr uint32_t kTouchMargin = 16 * 1024;

void *prefaulting_trampoline(void *arg) {
    auto *start = static_cast<PrefaultStart *>(arg);
    void (*body)() = start->body;
    // The stack's real extent: what the system gave, less what lies above
    // this frame (the thread's own records may share the mapping).
    uint32_t touch = start->touch_bytes;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void *low = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &low, &size) == 0) {
            uint8_t here = 0;
            const uintptr_t below = reinterpret_cast<uintptr_t>(&here) - reinterpret_cast<uintptr_t>(low);
            const uintptr_t room = below > kTouchMargin ? below - kTouchMargin : 0;
            if (touch > room) touch = static_cast<uint32_t>(room);
        }
        pthread_attr_destroy(&attr);
    } else {
        touch = 0;  // the extent is unknown: better no prefault than a fault past the end
    }
    if (touch >= kPage) touch_stack(touch);
    // From here on `start` belongs to the starter again.
    start->ready.store(1, std::memory_order_release);
    posix::wake_word(&start->ready, 1);
    body();
    return nullptr;
}

TalvaneHandle start_thread(void *(*entry)(void *), void *arg, size_t stack_bytes) {
    pthread_attr_t attr;
    pthread_attr_t *use = nullptr;
    if (stack_bytes != 0) {
        pthread_attr_init(&attr);
        const size_t least = static_cast<size_t>(PTHREAD_STACK_MIN);
        size_t size = stack_bytes < least ? least : stack_bytes;
        size = (size + kPage - 1) / kPage * kPage;
        int rc = pthread_attr_setstacksize(&attr, size);
        if (rc != 0) {
            pthread_attr_destroy(&attr);
            posix::set_last_error(rc);
            return nullptr;
        }
        use = &attr;
    }
    TalvaneHandle token = nullptr;
    ThreadSlot *s = threads.claim(&token);
    if (s != nullptr) {
        s->joined = false;
        int rc = pthread_create(&s->thread, use, entry, arg);
        if (rc != 0) {
            s->hdr.open = false;
            posix::set_last_error(rc);
            token = nullptr;
        }
        decltype(threads)::unlock(s);
    }
    if (use != nullptr) pthread_attr_destroy(use);
    return token;
}

}  // namespace

TalvaneHandle plat_thread_start(void (*body)()) {
    return start_thread(trampoline, reinterpret_cast<void *>(body), 0);
}

TalvaneHandle plat_thread_start_with(void (*body)(void *), void *context) {
    auto *start = new (std::nothrow) ContextStart{body, context};
    if (start == nullptr) {
        posix::set_last_error(ENOMEM);
        return nullptr;
    }
    TalvaneHandle token = start_thread(context_trampoline, start, 0);
    if (token == nullptr) delete start;
    return token;
}

TalvaneHandle plat_thread_start_prefaulted(void (*body)(), uint32_t stack_bytes) {
    PrefaultStart start;
    start.body = body;
    start.touch_bytes = stack_bytes != 0 ? stack_bytes : kDefaultStackTouch;
    TalvaneHandle token = start_thread(prefaulting_trampoline, &start, stack_bytes);
    if (token == nullptr) return nullptr;
    // `start` lives on this frame: wait until the thread is done with it.
    while (start.ready.load(std::memory_order_acquire) == 0) posix::wait_word(&start.ready, 0, nullptr);
    return token;
}

int plat_thread_join(TalvaneHandle thread) {
    ThreadSlot *s = threads.lock(thread);
    if (s == nullptr) return PLAT_WAIT_FAILED;
    if (s->joined) {
        decltype(threads)::unlock(s);
        return PLAT_WAIT_OK;
    }
    pthread_t t = s->thread;
    s->joined = true;
    // Joining happens outside the slot's lock: the thread may itself be using
    // platform calls, and the caller may wait for a long time.
    decltype(threads)::unlock(s);
    int rc = pthread_join(t, nullptr);
    if (rc != 0) {
        posix::set_last_error(rc);
        return PLAT_WAIT_FAILED;
    }
    return PLAT_WAIT_OK;
}

void plat_thread_close(TalvaneHandle thread) {
    ThreadSlot *s = threads.lock(thread);
    if (s == nullptr) return;
    if (!s->joined) pthread_detach(s->thread);
    s->hdr.open = false;
    decltype(threads)::unlock(s);
}

bool plat_thread_set_realtime(TalvaneHandle thread, int priority) {
    if (priority < sched_get_priority_min(SCHED_FIFO) || priority > sched_get_priority_max(SCHED_FIFO)) {
        posix::set_last_error(EINVAL);
        return false;
    }
    ThreadSlot *s = threads.lock(thread);
    if (s == nullptr) return false;
    sched_param param{};
    param.sched_priority = priority;
    // A thread already joined has ended and its id may be reused: refuse.
    int rc = s->joined ? ESRCH : pthread_setschedparam(s->thread, SCHED_FIFO, &param);
    decltype(threads)::unlock(s);
    if (rc != 0) {
        posix::set_last_error(rc);
        return false;
    }
    return true;
}

// On the monotonic clock, so that setting the wall clock neither stretches
// nor cuts the sleep; a signal that interrupts it does not end it early.
void plat_sleep_ms(uint32_t ms) {
    timespec remaining;
    remaining.tv_sec = static_cast<time_t>(ms / 1000u);
    remaining.tv_nsec = static_cast<long>(ms % 1000u) * 1000000L;
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &remaining, &remaining) == EINTR) {
    }
}
