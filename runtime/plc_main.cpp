// The runtime core: start and stop, the cycle thread and the scan cycle, the
// clock and the cycle timer's set-up.
//
// One scan cycle, top to bottom (`__run`): advance __tick, let the Python
// bridge take its lock, run the configuration once, let the debugger publish
// (retain save, trace, forced outputs), let the bridge wake its evaluator and
// give the lock back. The cycle thread waits only on the cycle timer; every
// other object it meets is only tried, so no host can delay a cycle.
#include <clocale>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/export.h"
#include "platform/platform.h"
#include "runtime/app_interface.h"
#include "runtime/cycle_settings.h"
#include "runtime/cycle_stats.h"
#include "runtime/cycle_time.h"
#include "runtime/retain_store.h"
#include "runtime/run_sequence.h"
#include "runtime/st_fault.h"
#include "runtime/start_time.h"
#include "runtime/system_calls.h"
#include "talvane/debug.h"
#include "talvane/python.h"
#include "talvane/runtime.h"

extern "C" {

TALVANE_EXPORT TalvaneHandle PLC_timer = nullptr;
TALVANE_EXPORT TalvaneHandle PLC_thread = nullptr;
TALVANE_EXPORT int PLC_shutdown = 0;
TALVANE_EXPORT uint32_t __tick = 0;
// Aligned so that the cycle thread can publish a stamp as one 64-bit store
// and a host thread can read both fields of the same stamp.
TALVANE_EXPORT TimeSpec __CURRENT_TIME __attribute__((aligned(8))) = {0, 0};
TALVANE_EXPORT TimeB timetmp __attribute__((aligned(8))) = {0, 0, 0, 0};

}  // extern "C"

namespace {

// The 8 bytes of a time stamp seen as one word for single-instruction atomic
// access; may_alias makes that view of a TimeSpec or TimeB well defined.
typedef uint64_t __attribute__((may_alias)) StampWord;

// How far the extension inits got: 0 on entry to __init, 1 once the Python
// bridge's init is about to run. Never reset after a cleanup.
int init_level = 0;

// Who owns the running state. startPLC moves it from idle to starting and,
// when the start succeeds, to running; stopPLC moves it from running to
// stopping and back to idle at the end. Each move is one compare-exchange, so
// of two callers at once exactly one does the work and the other returns at
// once: a second start would put two cycle threads on one application (and
// leak the first one's objects), a second stop would free the identity bytes
// while the first stop's last cycle still saves them. A start that finds the
// state anything but idle fails with its message; a stop that finds it
// anything but running has nothing to stop.
enum RunState : int { kIdle, kStarting, kRunning, kStopping };
int run_state = kIdle;

bool claim_run_state(int from, int to) {
    int expected = from;
    return __atomic_compare_exchange_n(&run_state, &expected, to, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

void release_run_state(int to) { __atomic_store_n(&run_state, to, __ATOMIC_RELEASE); }

// The timer handle is read by the cycle thread and by a host's sync source
// (re-arming through PLC_SetTimer) while the host that stops the runtime
// replaces it; a stale value is harmless, since a closed handle only fails.
TalvaneHandle cycle_timer() { return __atomic_load_n(&PLC_timer, __ATOMIC_ACQUIRE); }
void set_cycle_timer(TalvaneHandle timer) { __atomic_store_n(&PLC_timer, timer, __ATOMIC_RELEASE); }

// The semaphore handles are replaced here while host threads read them: a
// host blocked in WaitDebugData or WaitPythonCommands read its handle before
// the stop that wakes it closes the semaphore. They are written as whole
// words (and read so in handshakes.cpp); a stale value is harmless, since a
// closed handle only fails.
void set_semaphore(TalvaneHandle *handle, TalvaneHandle value) {
    __atomic_store_n(handle, value, __ATOMIC_RELEASE);
}

void close_semaphores() {
    plat_sem_close(debug_wait_sem);
    plat_sem_close(debug_sem);
    plat_sem_close(python_wait_sem);
    plat_sem_close(python_sem);
    set_semaphore(&debug_wait_sem, nullptr);
    set_semaphore(&debug_sem, nullptr);
    set_semaphore(&python_wait_sem, nullptr);
    set_semaphore(&python_sem, nullptr);
}

// A failed start releases what it created, so that nothing of it is left,
// and gives the running state back.
int fail_start() {
    close_semaphores();
    plat_timer_close(cycle_timer());
    set_cycle_timer(nullptr);
    release_run_state(kIdle);
    return 1;
}

bool create_semaphore(TalvaneHandle *handle, int initial, const char *name) {
    set_semaphore(handle, sem_create_call(initial, 1));
    if (*handle == nullptr) {
        printf("startPLC CreateSemaphore %s error: %d\n", name, plat_last_error());
        return false;
    }
    return true;
}

}  // namespace

// The run sequence (runtime/run_sequence.h): even between runs, odd during
// one. 32 bits: a reader only ever compares it with a value it read before,
// so wrapping around does no harm.
namespace {
uint32_t run_sequence = 0;
}  // namespace

void run_sequence_enter() { __atomic_fetch_add(&run_sequence, 1, __ATOMIC_SEQ_CST); }
void run_sequence_leave() { __atomic_fetch_add(&run_sequence, 1, __ATOMIC_RELEASE); }
uint32_t run_sequence_now() { return __atomic_load_n(&run_sequence, __ATOMIC_SEQ_CST); }

TimeSpec current_time_stamp() {
    uint64_t raw = __atomic_load_n(reinterpret_cast<const StampWord *>(&__CURRENT_TIME),
                                   __ATOMIC_ACQUIRE);
    TimeSpec stamp;
    memcpy(&stamp, &raw, sizeof stamp);
    return stamp;
}

void publish_current_time(const TimeSpec &stamp) {
    uint64_t raw;
    memcpy(&raw, &stamp, sizeof raw);
    __atomic_store_n(reinterpret_cast<StampWord *>(&__CURRENT_TIME), raw, __ATOMIC_RELEASE);
    start_time_note(stamp);  // the first stamp of a start is TIME()'s zero
}

// Acquire here and release in __run: a reader that sees a cycle's tick also
// sees that cycle's __CURRENT_TIME, which is stamped before __run.
uint32_t current_tick() { return __atomic_load_n(&__tick, __ATOMIC_ACQUIRE); }

extern "C" {

TALVANE_EXPORT void PLC_GetTime(TimeSpec *out) {
    TimeB reading = {0, 0, 0, 0};
    plat_wall_time(&reading.time, &reading.millitm);
    // Concurrent callers each return their own reading; timetmp receives one
    // of them whole (its time, millitm and timezone form one 64-bit store).
    static_assert(offsetof(TimeB, dstflag) == 8, "time, millitm and timezone fill 8 bytes");
    // The reading changes once a millisecond while callers may come far more
    // often from several threads (every LogMessage stamps its record): a
    // store only when it differs keeps timetmp's line shared among them.
    uint64_t raw;
    memcpy(&raw, &reading, sizeof raw);
    StampWord *held = reinterpret_cast<StampWord *>(&timetmp);
    if (__atomic_load_n(held, __ATOMIC_RELAXED) != raw) __atomic_store_n(held, raw, __ATOMIC_RELAXED);
    if (out == nullptr) return;  // a reading nobody receives; timetmp still has it
    out->tv_sec = reading.time;
    out->tv_nsec = static_cast<int32_t>(reading.millitm) * 1000000;
}

TALVANE_EXPORT void PLC_SetTimer(uint64_t next, uint64_t period) {
    // Due time in 100 ns units, negative meaning "relative to now"; a due
    // time of 0 or above is an instant already past, so the timer fires at once.
    int64_t due = -(static_cast<int64_t>(next) / 100);
    int64_t delay_ns = due < 0 ? -due * 100 : 0;
    uint64_t period_ms = period > 999999 ? period / 1000000 : 1;
    // The timer refuses a period beyond its range itself, with the backend's
    // invalid-argument code.
    if (!timer_set_call(cycle_timer(), delay_ns, period_ms)) {
        printf("SetWaitableTimer failed (%d)\n", plat_last_error());
    }
}

TALVANE_EXPORT int ForceSaveRetainReq(void) { return __atomic_load_n(&PLC_shutdown, __ATOMIC_RELAXED); }

TALVANE_EXPORT void __run(void) {
    uint32_t tick = __tick + 1;
    if (greatest_tick_count__ != 0) tick %= greatest_tick_count__;
    __atomic_store_n(&__tick, tick, __ATOMIC_RELEASE);

    __retrieve_py_ext();
    // Odd while the application may write cells: a force registered
    // meanwhile waits for the run to end before it writes its value again.
    run_sequence_enter();
    config_run__(tick);
    run_sequence_leave();
    __publish_debug();
    __publish_py_ext();
}

TALVANE_EXPORT void PLC_timer_notify(void) {
    TimeSpec now;
    PLC_GetTime(&now);
    publish_current_time(now);
    __run();
}

TALVANE_EXPORT void PlcLoop(void) {
    __atomic_store_n(&PLC_shutdown, 0, __ATOMIC_RELAXED);
    for (;;) {
        PlatTimerWake wake = {};
        bool timed = plat_timer_wait(cycle_timer(), &wake) == PLAT_WAIT_OK;
        if (!timed) {
            // The timer was closed by stopPLC: this is the last cycle.
            __atomic_store_n(&PLC_shutdown, 1, __ATOMIC_RELAXED);
        }
        int64_t run_start = plat_monotonic_ns();
        PLC_timer_notify();
        // Statistics only observe, after the cycle; the last cycle of a stop
        // answers no expiry and is not recorded.
        if (timed) cycle_stats_record(wake, run_start, plat_monotonic_ns());
        if (__atomic_load_n(&PLC_shutdown, __ATOMIC_RELAXED) != 0) return;
    }
}

TALVANE_EXPORT int __init(int argc, char **argv) {
    init_level = 0;
    if (common_ticktime__ == 0) common_ticktime__ = 1000000;  // 1 ms when none is compiled
    st_fault_new_start();  // each place of the program may log its run-time error once more
    start_time_reset();    // TIME() counts from this start's first cycle
    config_init__();
    __init_debug();
    init_level = 1;
    return __init_py_ext(argc, argv);
}

TALVANE_EXPORT void __cleanup(void) {
    if (init_level > 0) __cleanup_py_ext();
    __cleanup_debug();
}

TALVANE_EXPORT int startPLC(int argc, char **argv) {
    if (!claim_run_state(kIdle, kStarting)) {
        switch (__atomic_load_n(&run_state, __ATOMIC_ACQUIRE)) {
            case kStarting: printf("startPLC: the runtime is already starting\n"); break;
            case kStopping: printf("startPLC: the runtime is stopping\n"); break;
            default: printf("startPLC: the runtime is already running\n"); break;
        }
        return 1;
    }
    setlocale(LC_NUMERIC, "C");
    if (!create_semaphore(&debug_sem, 1, "debug_sem")) return fail_start();
    if (!create_semaphore(&debug_wait_sem, 0, "debug_wait_sem")) return fail_start();
    if (!create_semaphore(&python_sem, 1, "python_sem")) return fail_start();
    if (!create_semaphore(&python_wait_sem, 0, "python_wait_sem")) return fail_start();

    plat_request_timer_resolution();  // no counterpart needed on Linux; see the platform layer

    set_cycle_timer(timer_create_call());
    if (cycle_timer() == nullptr) {
        printf("CreateWaitableTimer failed (%d)\n", plat_last_error());
        return fail_start();
    }
    if (__init(argc, argv) != 0) {
        __cleanup();
        return fail_start();
    }
    // The flusher of the retain saves, so that the cycle never waits for the
    // device (it exists only when values are retained).
    if (!retain_flusher_start()) {
        printf("startPLC retain flusher error: %d\n", plat_last_error());
        __cleanup();
        return fail_start();
    }
    int cycle_priority = prepare_cycle_settings();  // memory lock, when asked for
    // The cycle thread comes before the timer: started with its stack
    // already brought in (system_calls.cpp) and at its priority, it waits on
    // the timer not yet armed, so that the first expiry, one period after the
    // arming, finds it ready to run on time instead of still being set up.
    // The thread's creation is not checked: without a thread, stopPLC's wait
    // for it ends at once and the stop goes on as usual.
    PLC_thread = thread_start_call(PlcLoop);
    set_cycle_priority(PLC_thread, cycle_priority);  // real-time, when asked for
    PLC_SetTimer(common_ticktime__, common_ticktime__);
    release_run_state(kRunning);
    return 0;
}

TALVANE_EXPORT void stopPLC(void) {
    if (!claim_run_state(kRunning, kStopping)) return;  // nothing to stop, or another stop does it; see run_state
    plat_timer_close(cycle_timer());
    plat_thread_join(PLC_thread);
    // The last cycle's save is on the device before the stop returns.
    retain_flusher_stop();
    set_cycle_timer(nullptr);
    __cleanup();
    close_semaphores();
    plat_thread_close(PLC_thread);
    PLC_thread = nullptr;
    release_run_state(kIdle);
}

}  // extern "C"
