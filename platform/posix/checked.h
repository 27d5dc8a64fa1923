// The POSIX calls that fail only on a bug: locking and unlocking a mutex,
// initialising and destroying a lock. Such
// a failure means corrupted state (a mutex used uninitialised or after
// destroy, unlocked by a thread that does not hold it), and going on would
// break mutual exclusion silently; so it is reported on standard error and
// the process aborts.
#pragma once

#include <pthread.h>

namespace posix {

// Aborts with "talvane: <call> failed: <reason>" when rc is not 0.
void check(int rc, const char *call);

inline void lock_mutex(pthread_mutex_t *mutex) { check(pthread_mutex_lock(mutex), "pthread_mutex_lock"); }
inline void unlock_mutex(pthread_mutex_t *mutex) { check(pthread_mutex_unlock(mutex), "pthread_mutex_unlock"); }

}  // namespace posix
