// For tests of the POSIX backend: how many threads are blocked in an
// unbounded wait on a semaphore, so that a test can act once a waiter has
// really blocked instead of guessing with a sleep.
#pragma once

#include "talvane/types.h"

int posix_sem_blocked_waiters(TalvaneHandle sem);
