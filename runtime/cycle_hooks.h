// Internal interfaces of the runtime core shared between its source units.
#pragma once

#include <cstdint>

#include "talvane/types.h"

// Both fields of one __CURRENT_TIME stamp, safe to call from any thread.
TimeSpec current_time_stamp();
// Publishes a new __CURRENT_TIME stamp (cycle thread, or a test driving cycles).
void publish_current_time(const TimeSpec &stamp);
// __tick as one 32-bit value, safe to call from any thread.
uint32_t current_tick();
