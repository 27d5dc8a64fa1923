// A plain lock, a critical section, and the full-barrier 32- and 64-bit
// compare-exchanges.
#include <windows.h>

#include <new>

#include "platform/platform.h"

static_assert(sizeof(CRITICAL_SECTION) <= sizeof(TalvaneLock::storage),
              "TalvaneLock holds a critical section");
static_assert(alignof(CRITICAL_SECTION) <= alignof(TalvaneLock),
              "TalvaneLock is aligned for a critical section");

namespace {
CRITICAL_SECTION *section(TalvaneLock *lock) {
    return std::launder(reinterpret_cast<CRITICAL_SECTION *>(lock->storage));
}
}  // namespace

// Entering and leaving a critical section cannot fail (since Windows XP they
// never raise), so nothing here has an error to report.
void plat_lock_init(TalvaneLock *lock) {
    InitializeCriticalSection(new (lock->storage) CRITICAL_SECTION);
}
void plat_lock_enter(TalvaneLock *lock) { EnterCriticalSection(section(lock)); }
void plat_lock_leave(TalvaneLock *lock) { LeaveCriticalSection(section(lock)); }
void plat_lock_destroy(TalvaneLock *lock) { DeleteCriticalSection(section(lock)); }

int32_t plat_cas32(int32_t *destination, int32_t comparand, int32_t exchange) {
    // InterlockedCompareExchange takes (destination, exchange, comparand).
    static_assert(sizeof(LONG) == sizeof(int32_t), "LONG is 32 bits");
    return static_cast<int32_t>(InterlockedCompareExchange(
        reinterpret_cast<volatile LONG *>(destination), exchange, comparand));
}

int64_t plat_cas64(int64_t *destination, int64_t comparand, int64_t exchange) {
    // InterlockedCompareExchange64 takes (destination, exchange, comparand);
    // on 32-bit x86 it is one lock cmpxchg8b.
    static_assert(sizeof(LONG64) == sizeof(int64_t), "LONG64 is 64 bits");
    return static_cast<int64_t>(InterlockedCompareExchange64(
        reinterpret_cast<volatile LONG64 *>(destination), exchange, comparand));
}
