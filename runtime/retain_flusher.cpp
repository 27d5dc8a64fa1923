// The flush of the retain store's saves: the fsync of the main file and of
// its directory that makes a completed save durable, made on a thread of its
// own so that the cycle thread never waits for the device. The order of a
// save and its flush, and why it keeps a complete copy on the device at every
// instant, is told at the top of retain.cpp.
//
// The saves and their flushes meet in two generation counters: the cycle
// thread publishes the generation of each completed save (requested), the
// flusher the generation that it made durable (durable). A flush reads the
// requested generation before it syncs, so a generation counts as durable
// only when its save had completed before the sync began. The main file may
// be moved over the backup only while the two are equal.
#include <cstdint>
#include <cstdio>

#include "platform/platform.h"
#include "platform/seam.h"
#include "runtime/retain_store.h"
#include "runtime/system_calls.h"
#include "talvane/retain.h"

namespace {

TALVANE_SEAM(sync_file, "retain_sync_file", RetainSyncFile, plat_file_sync);
TALVANE_SEAM(sync_directory, "retain_sync_directory", RetainSyncDirectory, plat_directory_sync);
TALVANE_SEAM(wake_flusher, "retain_wake", RetainWake, plat_sem_release);

// Saves completed since the load; the cycle thread's, and the restore's
// inside startPLC before the cycle thread exists.
uint32_t completed_generation = 0;
// The last completed save, for the flusher (release by the cycle thread).
uint32_t requested_generation = 0;
// The last save made durable (release by the flusher).
uint32_t durable_generation = 0;

// True while flushes are left to the flusher thread (or to a test's
// retain_flush_step); false: each save flushes at once. Changed only while
// the cycle thread is not running.
bool deferred = false;

TalvaneHandle flusher_thread = nullptr;
// Released once per completed save; closed by the stop, which is how the
// flusher learns to end. Set and cleared only while no flusher runs.
TalvaneHandle flusher_wake = nullptr;

// The stop is told by the close of the semaphore, never by a flag beside a
// release: a release that finds a wake-up pending fails and orders nothing,
// so the flusher could take that pending wake-up, read the flag before the
// stop's store reached it, and wait for good while the stop joins it. A wait
// that starts after the close fails whatever the count (one blocked at the
// close fails, or takes a unit released before it and fails on the next
// wait), so the loop always ends, with a last flush that sees every save the
// cycle thread completed before the stop.
void flusher_body() {
    for (;;) {
        const bool woken = plat_sem_wait(flusher_wake) == PLAT_WAIT_OK;
        retain_flush_step();
        if (!woken) return;
    }
}

}  // namespace

bool retain_flush_step() {
    const uint32_t generation = __atomic_load_n(&requested_generation, __ATOMIC_ACQUIRE);
    if (generation == __atomic_load_n(&durable_generation, __ATOMIC_RELAXED)) return true;
    // The file's data first, then the directory: the entry that names the
    // new file (and the rename before it) becomes durable only with data
    // that is already on the device.
    if (!sync_file(rb_file) || !sync_directory(rb_file)) {
        fprintf(stderr, "Failed to flush retain file : %s\n", rb_file);
        retain_save_failed();
        return false;
    }
    __atomic_store_n(&durable_generation, generation, __ATOMIC_RELEASE);
    return true;
}

void retain_save_completed() {
    ++completed_generation;
    __atomic_store_n(&requested_generation, completed_generation, __ATOMIC_RELEASE);
    if (!deferred) {
        retain_flush_step();
    } else if (flusher_wake != nullptr) {
        wake_flusher(flusher_wake);  // fails only when a wake-up is already pending
    }
}

bool retain_last_save_durable() {
    return __atomic_load_n(&durable_generation, __ATOMIC_ACQUIRE) == completed_generation;
}

void retain_restored_from(const char *path) {
    // A file that cannot be synced is still the only complete copy there is;
    // the first save then moves it to the backup as it would a durable one,
    // which keeps a complete copy against a crash (not a power cut).
    if (!sync_file(path) || !sync_directory(path)) {
        fprintf(stderr, "Failed to flush retain file : %s\n", path);
    }
    __atomic_store_n(&durable_generation, completed_generation, __ATOMIC_RELEASE);
    __atomic_store_n(&requested_generation, completed_generation, __ATOMIC_RELEASE);
}

void retain_set_deferred_flush(bool value) { deferred = value; }

bool retain_flusher_start() {
    if (flusher_thread != nullptr) return true;
    // Nothing is ever saved without retained values (or without the identity
    // bytes): no flush, no thread.
    if (retain_info.data_size == 0) return true;
    flusher_wake = sem_create_call(0, 1);
    if (flusher_wake == nullptr) return false;
    deferred = true;
    flusher_thread = thread_start_call(flusher_body);
    if (flusher_thread == nullptr) {
        deferred = false;
        plat_sem_close(flusher_wake);  // leaves plat_last_error() as the start left it
        flusher_wake = nullptr;
        return false;
    }
    return true;
}

void retain_flusher_stop() {
    if (flusher_thread == nullptr) return;
    // The cycle thread has ended: no save releases the semaphore any more.
    plat_sem_close(flusher_wake);
    plat_thread_join(flusher_thread);
    plat_thread_close(flusher_thread);
    flusher_thread = nullptr;
    flusher_wake = nullptr;
    deferred = false;
}
