// The platform layer: every operating-system service the runtime uses goes
// through these calls, so that a backend for another system can slot in
// without touching the runtime. Each backend lives in a folder of its own
// (platform/posix/), chosen by the build; the services only host programs
// use are declared in platform/host_services.h.
//
// Handles are opaque tokens, never addresses: a token of an object that was
// closed (or never created) is recognised as stale and every call on it
// fails like a failed wait, without touching freed memory.
#pragma once

#include <cstdint>
#include <cstdio>

#include "talvane/types.h"
#include "platform_types.h"  // struct TalvaneLock of the chosen backend

// Result of a wait that obtained its object; anything else is a failure.
constexpr int PLAT_WAIT_OK = 0;
constexpr int PLAT_WAIT_FAILED = -1;

// ---- Semaphores -----------------------------------------------------------
// The largest maximum count a semaphore can have.
constexpr int PLAT_SEM_MAX_COUNT = 127;
// A counting semaphore bounded by `maximum` (1 to PLAT_SEM_MAX_COUNT). NULL
// on failure. A try or a release that meets no other thread on the
// semaphore makes no system call.
TalvaneHandle plat_sem_create(int initial, int maximum);
// Takes one unit if one is there, without waiting. PLAT_WAIT_OK when a unit
// was taken; PLAT_WAIT_FAILED when the count is 0 or the handle is stale.
int plat_sem_try_wait(TalvaneHandle sem);
// Takes one unit, waiting without time limit until one is there.
// PLAT_WAIT_OK when a unit was taken; PLAT_WAIT_FAILED when the handle is
// stale or the semaphore was closed while waiting.
int plat_sem_wait(TalvaneHandle sem);
// Gives back one unit. Returns true on success; false, changing nothing, when
// the count is already at its maximum or the handle is stale.
bool plat_sem_release(TalvaneHandle sem);
// Closes the semaphore; waiters wake and fail. A stale handle is ignored.
void plat_sem_close(TalvaneHandle sem);

// ---- Cycle timer ----------------------------------------------------------
// An auto-reset periodic timer on the monotonic clock. NULL on failure.
TalvaneHandle plat_timer_create();
// Arms or re-arms: first expiry `delay_ns` from now (<= 0: at once), then one
// every `period_ms` milliseconds on an absolute grid. Re-arming clears a
// pending expiry and a waiter then waits for the new one. False on failure,
// the timer unchanged: a stale handle, or a period of 0 or above
// PLAT_TIMER_MAX_PERIOD_MS (plat_last_error() then holds the backend's
// invalid-argument code).
constexpr uint64_t PLAT_TIMER_MAX_PERIOD_MS = 2147483647u;
bool plat_timer_set(TalvaneHandle timer, int64_t delay_ns, uint64_t period_ms);

// What a successful timer wait reports, for cycle statistics.
struct PlatTimerWake {
    int64_t expiry_ns;  // the programmed expiry that ended the wait (monotonic)
    int64_t woke_ns;    // when the waiter resumed (monotonic)
    uint32_t merged;    // further expiries that had passed unobserved
    int64_t due_ns;     // the first expiry that passed unobserved, which the
                        // waiter was due to answer (expiry_ns - merged periods)
};
// Waits for the next expiry. Expiries that passed while nobody waited count
// as one. PLAT_WAIT_OK, or PLAT_WAIT_FAILED when the handle is stale or the
// timer is closed (a wait in progress then ends at once). `wake` may be null.
int plat_timer_wait(TalvaneHandle timer, PlatTimerWake *wake);
// Closes the timer: a wait in progress ends at once as a failed wait, and
// every later wait fails.
void plat_timer_close(TalvaneHandle timer);

// ---- Threads --------------------------------------------------------------
// Starts `body` on a new thread at the default priority. NULL on failure.
TalvaneHandle plat_thread_start(void (*body)());
// Starts `body(context)` on a new thread at the default priority: the way a
// thread gets the state it works on without a global. NULL on failure (the
// body is then never called).
TalvaneHandle plat_thread_start_with(void (*body)(void *context), void *context);
// Like plat_thread_start, for a thread that must answer its first event on
// time: its stack is `stack_bytes` (0: the system's default size) and every
// page of it (of a default-sized stack, the top 256 KiB) has been touched,
// and so brought in, before `body` runs; the call returns only once that is
// done. With the process's memory locked, those pages stay in.
TalvaneHandle plat_thread_start_prefaulted(void (*body)(), uint32_t stack_bytes);
// Waits until the thread has ended. Returns at once for a stale handle or a
// thread already waited for.
int plat_thread_join(TalvaneHandle thread);
// Releases the handle (a thread never waited for is detached).
void plat_thread_close(TalvaneHandle thread);
// Puts a running thread under fixed-priority real-time scheduling (FIFO among
// equals) at `priority`, 1 (lowest) to 99. False, the thread's scheduling
// unchanged, when the system refuses (no privilege, priority out of range,
// stale handle); plat_last_error() then says why.
bool plat_thread_set_realtime(TalvaneHandle thread, int priority);
// Puts the calling thread to sleep for at least `ms` milliseconds on the
// monotonic clock (the system may round it up to its own tick). For host
// threads that wait for the cycle thread or poll; the cycle thread itself
// never sleeps.
void plat_sleep_ms(uint32_t ms);

// ---- Memory ---------------------------------------------------------------
// Locks every page of the process in memory, present and future, so that no
// cycle waits for a page fault. False when the system refuses.
bool plat_lock_memory();

// ---- Files ----------------------------------------------------------------
// Durability of files that the C runtime's streams wrote. Both calls may wait
// for the device, so the cycle thread never makes them.
// Pushes the data of the file at `path`, as far as it was written and its
// stream flushed, to the storage device. False on failure (plat_last_error()
// then says why).
bool plat_file_sync(const char *path);
// Makes the directory entries of the directory that holds `path` durable: the
// files created, renamed or removed in it (the current directory for a name
// without a directory part). False on failure. A backend whose file system
// commits directory changes in order without being asked may make this a
// success that does nothing.
bool plat_directory_sync(const char *path);

// ---- Lock and compare-exchange --------------------------------------------
// A plain mutual-exclusion lock. These calls fail only on a bug (a lock used
// before init or after destroy, a leave by a thread that does not hold it);
// the backend then reports the failure on standard error and aborts.
void plat_lock_init(TalvaneLock *lock);
void plat_lock_enter(TalvaneLock *lock);
void plat_lock_leave(TalvaneLock *lock);
void plat_lock_destroy(TalvaneLock *lock);
// Full-barrier 32-bit compare-exchange; returns the previous value.
int32_t plat_cas32(int32_t *destination, int32_t comparand, int32_t exchange);
// Full-barrier 64-bit compare-exchange, one instruction where the processor
// has one (cmpxchg8b on 32-bit x86); returns the previous value. The word
// must be 8-aligned. Atomic with respect to every other atomic access to the
// word, not only to other calls of this one.
int64_t plat_cas64(int64_t *destination, int64_t comparand, int64_t exchange);

// ---- Clocks ---------------------------------------------------------------
// One reading of the wall clock: seconds since 1970-01-01 UTC and the
// milliseconds within that second. Safe for concurrent callers. Reads the
// "wall_clock" seam (platform/seam.h), plat_system_wall_time unless a test
// replaced it.
void plat_wall_time(int32_t *seconds, uint16_t *milliseconds);
// Monotonic high-resolution clock in nanoseconds. Reads the
// "monotonic_clock" seam, plat_system_monotonic_ns unless a test replaced
// it. The cycle timer computes its expiries from this clock, but a wait
// that has to block still sleeps on the system clock: a test moves a
// controlled clock past the next expiry before it waits.
int64_t plat_monotonic_ns();
// The system's clocks as the backend reads them.
void plat_system_wall_time(int32_t *seconds, uint16_t *milliseconds);
int64_t plat_system_monotonic_ns();

// ---- Files ------------------------------------------------------------------
// Renames the file `from` to `to`, replacing a file already named `to`, in
// one step: at every moment `to` names either the old or the new file.
// False when the rename failed (no file `from`, say); nothing changed then.
bool plat_file_replace(const char *from, const char *to);
// Opens `path` as a C stream with `mode` "rb" (an existing file, for reading)
// or "wb+" (created or truncated, for writing and reading), bytes
// untranslated, but only when it is a regular file: a FIFO, a device or a
// directory gives NULL at once, without blocking and without reading it.
// NULL on any failure; plat_last_error() then says why.
FILE *plat_file_open_regular(const char *path, const char *mode);

// ---- Miscellany -----------------------------------------------------------
// Asks for a 1 ms system timer resolution for the life of the process.
void plat_request_timer_resolution();
// The error code of the calling thread's last failed platform call.
int plat_last_error();
// The system's words for an error code of plat_last_error() ("No such file
// or directory"), always NUL-terminated. (Host programs have the same as
// plat_error_text, platform/host_services.h.)
void plat_error_words(int code, char *out, uint32_t size);
