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

// Reads both settings and locks the memory when asked; called before the
// cycle timer is armed, so that the time the lock takes never delays a cycle.
// Returns the priority to give the cycle thread, 0 for none. An invalid value
// prints one line on standard output and is ignored; a refused lock prints
// one line and the memory stays unlocked.
int prepare_cycle_settings();
// Gives the cycle thread just started the priority prepare_cycle_settings
// returned (nothing for 0 or a null thread). A refusal prints one line and the
// thread runs on at the default priority.
void set_cycle_priority(TalvaneHandle cycle_thread, int priority);
//
// Both make their system calls through the "set_realtime" and "lock_memory"
// seams (runtime/system_calls.h).
