// Probes for tests of the platform layer, which every backend provides and
// the runtime never calls: a test acts once a waiter has really blocked
// instead of guessing with a sleep.
#pragma once

#include "talvane/types.h"

// How many threads are blocked in plat_sem_wait on `sem` (0 for a stale
// handle).
int plat_sem_blocked_waiters(TalvaneHandle sem);
// How many threads are blocked in plat_timer_wait on `timer`, waiting for
// an expiry or for the timer to be armed (0 for a stale handle).
int plat_timer_blocked_waiters(TalvaneHandle timer);
