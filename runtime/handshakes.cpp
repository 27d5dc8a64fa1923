// Compare-exchange operations and the host handshakes around the runtime's
// four semaphores.
//
// The rule behind every call here: the cycle thread never waits on a
// semaphore, it only tries with a zero timeout; host threads wait without a
// time limit. Every semaphore has a maximum count of 1, so signals never pile
// up: at most one trace-ready and one request-ready signal is pending.
#include "platform/export.h"
#include "platform/platform.h"
#include "runtime/cycle_time.h"
#include "talvane/runtime.h"

extern "C" {

TALVANE_EXPORT TalvaneLock Atomic64CS;
TALVANE_EXPORT uint8_t __DEBUG = 0;
TALVANE_EXPORT TalvaneHandle debug_sem = nullptr;
TALVANE_EXPORT TalvaneHandle debug_wait_sem = nullptr;
TALVANE_EXPORT TalvaneHandle python_sem = nullptr;
TALVANE_EXPORT TalvaneHandle python_wait_sem = nullptr;

}  // extern "C"

namespace {
// startPLC and stopPLC replace the semaphore handles while host threads use
// them; every use reads the handle as one whole word.
TalvaneHandle sem(TalvaneHandle &handle) { return __atomic_load_n(&handle, __ATOMIC_ACQUIRE); }

// __tick at the latest InitiateDebugTransfer. Written by the cycle thread
// before it releases debug_wait_sem and read by the host after the matching
// wait returns; the semaphore orders the two.
uint32_t __debug_tick = 0;
}  // namespace

extern "C" {

TALVANE_EXPORT int32_t AtomicCompareExchange(int32_t *destination, int32_t comparand,
                                             int32_t exchange) {
    return plat_cas32(destination, comparand, exchange);
}

TALVANE_EXPORT int64_t AtomicCompareExchange64(int64_t *destination, int64_t comparand,
                                               int64_t exchange) {
    // One native 64-bit compare-exchange instead of a read, compare and store
    // under Atomic64CS: the same meaning (both halves compared, both stored,
    // the value found returned), without writers queueing on a lock. The lock
    // is still created and deleted with the library, since hosts may refer to
    // the export, but no call takes it any more. Readers that read the word by
    // halves (the log's) still see a value torn between two writes at worst,
    // as before.
    return plat_cas64(destination, comparand, exchange);
}

TALVANE_EXPORT int TryEnterDebugSection(void) {
    // While the host is not debugging, the take below would always be given
    // back at once with the result 0, so a __DEBUG seen clear settles it
    // without touching the semaphore: the host writes __DEBUG only while it
    // holds the section, so a clear flag read here means either no debugging
    // (the take would succeed, find it clear and give back) or a host in the
    // middle of registering (the take would fail). Both answer 0, as this
    // does. Once the section is taken, __DEBUG is read again, ordered by the
    // semaphore, and decides.
    if (__atomic_load_n(&__DEBUG, __ATOMIC_RELAXED) == 0) return 0;
    if (plat_sem_try_wait(sem(debug_sem)) != PLAT_WAIT_OK) return 0;
    if (__atomic_load_n(&__DEBUG, __ATOMIC_RELAXED) != 0) return 1;  // keeps the section
    plat_sem_release(sem(debug_sem));
    return 0;
}

TALVANE_EXPORT void LeaveDebugSection(void) { plat_sem_release(sem(debug_sem)); }

TALVANE_EXPORT void InitiateDebugTransfer(void) {
    __atomic_store_n(&__debug_tick, current_tick(), __ATOMIC_RELAXED);
    plat_sem_release(sem(debug_wait_sem));
}

TALVANE_EXPORT int WaitDebugData(uint32_t *tick) {
    int result = plat_sem_wait(sem(debug_wait_sem));
    if (tick != nullptr) *tick = __atomic_load_n(&__debug_tick, __ATOMIC_RELAXED);
    return result == PLAT_WAIT_OK ? 0 : 1;
}

TALVANE_EXPORT int suspendDebug(int disable) {
    // The outcome of the wait is not examined: before startPLC the semaphore
    // does not exist and the wait fails, and __DEBUG is set all the same.
    plat_sem_wait(sem(debug_sem));
    __atomic_store_n(&__DEBUG, static_cast<uint8_t>(disable ? 0 : 1), __ATOMIC_RELAXED);
    if (disable) plat_sem_release(sem(debug_sem));
    return 0;
}

TALVANE_EXPORT void resumeDebug(void) {
    __atomic_store_n(&__DEBUG, static_cast<uint8_t>(1), __ATOMIC_RELAXED);
    plat_sem_release(sem(debug_sem));
}

TALVANE_EXPORT uint32_t WaitPythonCommands(void) {
    return static_cast<uint32_t>(plat_sem_wait(sem(python_wait_sem)));
}

TALVANE_EXPORT void UnBlockPythonCommands(void) { plat_sem_release(sem(python_wait_sem)); }

TALVANE_EXPORT int TryLockPython(void) { return plat_sem_try_wait(sem(python_sem)) == PLAT_WAIT_OK ? 1 : 0; }

TALVANE_EXPORT void LockPython(void) { plat_sem_wait(sem(python_sem)); }

TALVANE_EXPORT void UnLockPython(void) { plat_sem_release(sem(python_sem)); }

}  // extern "C"
