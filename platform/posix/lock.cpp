// The lock behind the 64-bit compare-exchange and the full-barrier 32-bit
// compare-exchange.
#include "platform/platform.h"
#include "platform/posix/checked.h"

void plat_lock_init(TalvaneLock *lock) { posix::check(pthread_mutex_init(&lock->mutex, nullptr), "pthread_mutex_init"); }
void plat_lock_enter(TalvaneLock *lock) { posix::lock_mutex(&lock->mutex); }
void plat_lock_leave(TalvaneLock *lock) { posix::unlock_mutex(&lock->mutex); }
void plat_lock_destroy(TalvaneLock *lock) {
    posix::check(pthread_mutex_destroy(&lock->mutex), "pthread_mutex_destroy");
}

int32_t plat_cas32(int32_t *destination, int32_t comparand, int32_t exchange) {
    // On failure the builtin writes the value found into `comparand`; on
    // success `comparand` already equals it. Either way it is the previous value.
    __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return comparand;
}
