// Threads: started at once at the default priority, joinable once; a
// running thread can be moved to real-time scheduling.
#include <pthread.h>
#include <sched.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/handle_table.h"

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

}  // namespace

TalvaneHandle plat_thread_start(void (*body)()) {
    TalvaneHandle token = nullptr;
    ThreadSlot *s = threads.claim(&token);
    if (s == nullptr) return nullptr;
    s->joined = false;
    int rc = pthread_create(&s->thread, nullptr, trampoline, reinterpret_cast<void *>(body));
    if (rc != 0) {
        s->hdr.open = false;
        decltype(threads)::unlock(s);
        posix::set_last_error(rc);
        return nullptr;
    }
    decltype(threads)::unlock(s);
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
