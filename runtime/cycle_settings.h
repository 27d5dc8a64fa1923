// The cycle thread's real-time settings, read from the environment at
// startPLC: TALVANE_CYCLE_PRIORITY (a fixed real-time priority, 1 to 99) and
// TALVANE_LOCK_MEMORY (1: lock the process's memory). Without them the cycle
// thread keeps the default priority.
#pragma once

#include "talvane/types.h"

enum class SettingValue { unset, valid, invalid };

// Strict parsers. Null or empty text is unset. A priority is decimal digits
// only (no sign, no spaces) with a value from 1 to 99; the memory lock is
// exactly "1" (lock) or "0" (do not lock). Anything else is invalid, and the
// out value is then left alone.
SettingValue parse_cycle_priority(const char *text, int *priority);
SettingValue parse_lock_memory(const char *text, bool *lock);

// Reads both settings and applies them to the cycle thread just started:
// memory lock first, then the priority. An invalid value prints one line on
// standard output and is ignored; a refusal by the system prints one line and
// the runtime goes on at the default priority (or unlocked).
void apply_cycle_settings(TalvaneHandle cycle_thread);

// Test seam: the two system calls the settings make. Each returns 0 on
// success or the system's error code. Null restores the platform's calls.
struct CycleSettingsCalls {
    int (*set_realtime)(TalvaneHandle thread, int priority);
    int (*lock_memory)();
};
void cycle_settings_set_calls(const CycleSettingsCalls *calls);
