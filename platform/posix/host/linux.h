// What the POSIX backend's host services need that POSIX itself does not
// give, in the form Linux and glibc have it (linux.cpp). A port to another
// POSIX system replaces that one file.
#pragma once

#include <semaphore.h>
#include <time.h>

#include <cstddef>

namespace posix {

// The running program's file path, NUL-terminated. False when unknown or
// when it does not fit.
bool program_path(char *out, size_t size);

// sem_timedwait with a deadline on CLOCK_MONOTONIC (so that setting the wall
// clock neither stretches nor cuts the wait): 0, or -1 with errno.
int sem_wait_monotonic(sem_t *sem, const timespec *deadline);

}  // namespace posix
