// Probing the real-time privileges.
#include "host/privileges.h"

#include "platform/host_services.h"
#include "platform/platform.h"

namespace host {

namespace {

// The probe thread waits on its context, a semaphore, until the priority
// has been tried.
void probe_body(void *release) { plat_sem_wait(release); }

std::string refusal(PlatPrivilege what, const char *option, int error) {
    char why[512], how[512];
    plat_privilege_refusal(what, error, why, sizeof why, how, sizeof how);
    return std::string(option) + " refused: " + why + ". " + how;
}

}  // namespace

// The probe thread blocks on the semaphore, so it is still alive when the priority is set from
// here; the caller's own priority is not touched. Failing to create the semaphore or the thread
// counts as not granted, with its own refusal line.
Privilege probe_realtime_priority(int priority) {
    Privilege p;
    p.asked = true;
    TalvaneHandle probe_release = plat_sem_create(0, 1);
    TalvaneHandle thread = probe_release != nullptr ? plat_thread_start_with(probe_body, probe_release) : nullptr;
    if (thread == nullptr) {
        p.refusal = "--rt-priority: cannot start a thread to try the priority on";
    } else {
        p.granted = plat_thread_set_realtime(thread, priority);
        // Read before the cleanup calls below, which could replace the error.
        int error = plat_last_error();
        // Must come before the join, which would otherwise wait for a thread that never wakes.
        plat_sem_release(probe_release);
        plat_thread_join(thread);
        plat_thread_close(thread);
        if (!p.granted) p.refusal = refusal(PlatPrivilege::realtime_priority, "--rt-priority", error);
    }
    // Closed only after the join, since the probe waits on it; null when its creation failed.
    if (probe_release != nullptr) plat_sem_close(probe_release);
    return p;
}

Privilege lock_process_memory() {
    Privilege p;
    p.asked = true;
    p.granted = plat_lock_memory();
    if (!p.granted) p.refusal = refusal(PlatPrivilege::memory_lock, "--lock-memory", plat_last_error());
    return p;
}

}  // namespace host
