// The runtime's replaceable platform calls (see system_calls.h).
#include "runtime/system_calls.h"

#include "platform/platform.h"

namespace {

int platform_set_realtime(TalvaneHandle thread, int priority) {
    return plat_thread_set_realtime(thread, priority) ? 0 : plat_last_error();
}

int platform_lock_memory() { return plat_lock_memory() ? 0 : plat_last_error(); }

}  // namespace

TALVANE_SEAM(sem_create_call, "sem_create", SemCreateCall, plat_sem_create);
TALVANE_SEAM(timer_create_call, "timer_create", TimerCreateCall, plat_timer_create);
TALVANE_SEAM(timer_set_call, "timer_set", TimerSetCall, plat_timer_set);
TALVANE_SEAM(thread_start_call, "thread_start", ThreadStartCall, plat_thread_start);
TALVANE_SEAM(set_realtime_call, "set_realtime", SetRealtimeCall, platform_set_realtime);
TALVANE_SEAM(lock_memory_call, "lock_memory", LockMemoryCall, platform_lock_memory);
