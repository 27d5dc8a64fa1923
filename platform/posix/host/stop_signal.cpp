// Stop requests from the interrupt and terminate signals.
//
// The handler does only what is async-signal-safe: it posts a semaphore and
// restores the signal's default action, so that a second Ctrl-C ends a host
// that does not stop (a hung evaluation, say) at once. Waiters wait on the
// semaphore with a monotonic deadline and put the unit back, so that every
// later wait sees the request too.
#include <semaphore.h>
#include <signal.h>
#include <time.h>

#include <cerrno>

#include "platform/host.h"
#include "platform/posix/host/linux.h"

namespace {

sem_t stop_sem;
bool installed = false;

void on_stop_signal(int signal_number) {
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal_number, &fallback, nullptr);
    sem_post(&stop_sem);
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
    installed = true;
    return true;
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
