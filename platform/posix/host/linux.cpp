// Linux-only parts of the POSIX backend's host services: the program's path
// from /proc/self/exe, and glibc's sem_clockwait (see linux.h).
#include "platform/posix/host/linux.h"

#include <unistd.h>

namespace posix {

bool program_path(char *out, size_t size) {
    if (size == 0) return false;
    ssize_t n = readlink("/proc/self/exe", out, size - 1);
    if (n <= 0) return false;
    out[n] = '\0';
    return true;
}

int sem_wait_monotonic(sem_t *sem, const timespec *deadline) {
    return sem_clockwait(sem, CLOCK_MONOTONIC, deadline);
}

}  // namespace posix
