// The 64-bit compare-exchange lock and the full-barrier 32-bit
// compare-exchange.
#include "platform/platform.h"

void plat_lock_init(TalvaneLock *lock) { pthread_mutex_init(&lock->mutex, nullptr); }
void plat_lock_enter(TalvaneLock *lock) { pthread_mutex_lock(&lock->mutex); }
void plat_lock_leave(TalvaneLock *lock) { pthread_mutex_unlock(&lock->mutex); }
void plat_lock_destroy(TalvaneLock *lock) { pthread_mutex_destroy(&lock->mutex); }

int32_t plat_cas32(int32_t *destination, int32_t comparand, int32_t exchange) {
    // On failure the builtin writes the value found into `comparand`; on
    // success `comparand` already equals it. Either way it is the previous value.
    __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return comparand;
}
