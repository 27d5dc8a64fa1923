// A plain mutual-exclusion lock and the full-barrier 32- and 64-bit
// compare-exchanges.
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

int64_t plat_cas64(int64_t *destination, int64_t comparand, int64_t exchange) {
    // A 64-bit compare-exchange is one locked instruction on every processor
    // this backend is built for (cmpxchg on x86-64, cmpxchg8b on i586 and
    // later, ldaxr/stlxr or casal on 64-bit ARM); the assertion keeps a
    // target where it would be a library call with a hidden lock from
    // building silently.
    static_assert(__atomic_always_lock_free(sizeof(int64_t), nullptr),
                  "a lock-free 64-bit compare-exchange");
    __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return comparand;
}
