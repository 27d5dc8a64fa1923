// Stop requests from the interrupt, terminate and hangup signals, and the
// broken-pipe signal ignored.
//
// The handler does only what is async-signal-safe: it records which signal
// came first, posts a semaphore and, for an interrupt or a terminate,
// restores the signal's default action, so that a second Ctrl-C ends a host
// that does not stop (a hung evaluation, say) at once. A hangup keeps its
// handler: a closed terminal or a dropped ssh session sends it more than
// once (the shell passes its own on to its jobs, then the kernel sends one
// when the shell's session ends), and a second hangup must not cut the stop
// short; the stop has its own deadline. Waiters wait on the semaphore with a
// monotonic deadline and put the unit back, so that every later wait sees
// the request too.
//
// SIGPIPE is ignored, so that a write to a closed pipe or socket (standard
// output read by `head`, a monitor client gone) fails with EPIPE, which the
// writer handles, instead of ending the process before its files are out.
#include <semaphore.h>
#include <signal.h>
#include <time.h>

#include <cerrno>

#include "platform/host_services.h"
#include "platform/platform.h"
#include "platform/posix/host/linux.h"

namespace {

sem_t stop_sem;
bool installed = false;
volatile sig_atomic_t first_signal = 0;  // the signal of the first request, 0 before one

void on_stop_signal(int signal_number) {
    if (first_signal == 0) first_signal = signal_number;
    if (signal_number != SIGHUP) {
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(signal_number, &fallback, nullptr);
    }
    sem_post(&stop_sem);  // a unit more per repeated hangup: waits only see more of the same
}

}  // namespace

bool plat_stop_requests_install() {
    if (installed) return true;
    if (sem_init(&stop_sem, 0, 0) != 0) return false;
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGINT, &action, nullptr) != 0) return false;
    if (sigaction(SIGTERM, &action, nullptr) != 0) return false;
    if (sigaction(SIGHUP, &action, nullptr) != 0) return false;
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (sigaction(SIGPIPE, &ignore, nullptr) != 0) return false;
    installed = true;
    return true;
}

const char *plat_stop_request_reason() {
    switch (first_signal) {
        case 0: return nullptr;
        case SIGHUP: return "hangup";
        default: return "stop signal";
    }
}

bool plat_stop_requested_wait(uint32_t timeout_ms) {
    if (!installed) {
        plat_sleep_ms(timeout_ms);
        return false;
    }
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(timeout_ms / 1000);
    deadline.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    for (;;) {
        if (posix::sem_wait_monotonic(&stop_sem, &deadline) == 0) {
            sem_post(&stop_sem);  // the request stays visible to later waits
            return true;
        }
        if (errno != EINTR) return false;
    }
}
