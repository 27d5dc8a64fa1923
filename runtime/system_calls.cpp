// The runtime's replaceable platform calls (see system_calls.h).
#include "runtime/system_calls.h"

#include "platform/platform.h"

namespace {

int platform_set_realtime(TalvaneHandle thread, int priority) {
    return plat_thread_set_realtime(thread, priority) ? 0 : plat_last_error();
}

int platform_lock_memory() { return plat_lock_memory() ? 0 : plat_last_error(); }

// The runtime's threads (the cycle thread, the retain flusher) start
// through one seam. Their stack: sized for what a cycle needs (the application's
// bodies, the retain save's file calls, the log), a few pages deep, with
// ample room to spare, and brought in before the thread waits for its first
// expiry; a default stack of several MiB would be faulted in, under a memory
// lock all of it, while the first cycles are due. Sanitized builds keep the
// system's default size: their frames are several times larger.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uint32_t kCycleStackBytes = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr uint32_t kCycleStackBytes = 0;
#else
constexpr uint32_t kCycleStackBytes = 256 * 1024;
#endif
#else
constexpr uint32_t kCycleStackBytes = 256 * 1024;
#endif

TalvaneHandle start_cycle_thread(void (*body)()) { return plat_thread_start_prefaulted(body, kCycleStackBytes); }

}  // namespace

TALVANE_SEAM(sem_create_call, "sem_create", SemCreateCall, plat_sem_create);
TALVANE_SEAM(timer_create_call, "timer_create", TimerCreateCall, plat_timer_create);
TALVANE_SEAM(timer_set_call, "timer_set", TimerSetCall, plat_timer_set);
TALVANE_SEAM(thread_start_call, "thread_start", ThreadStartCall, start_cycle_thread);
TALVANE_SEAM(set_realtime_call, "set_realtime", SetRealtimeCall, platform_set_realtime);
TALVANE_SEAM(lock_memory_call, "lock_memory", LockMemoryCall, platform_lock_memory);
