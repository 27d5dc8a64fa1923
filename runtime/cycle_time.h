// The cycle's tick and time as the runtime's source units read and write
// them: __tick and both fields of __CURRENT_TIME, each as one atomic word,
// so that any thread reads a whole value.
#pragma once

#include <cstdint>

#include "talvane/types.h"

// Both fields of one __CURRENT_TIME stamp, safe to call from any thread.
TimeSpec current_time_stamp();
// Publishes a new __CURRENT_TIME stamp (cycle thread, or a test driving cycles).
void publish_current_time(const TimeSpec &stamp);
// __tick as one 32-bit value, safe to call from any thread.
uint32_t current_tick();
