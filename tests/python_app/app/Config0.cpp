// Configuration of the Python test application: the compiled tick and the
// configuration's entry points.
#include "application/iec_types.h"
#include "pyapp.h"

extern "C" {

// A 5 ms cycle, so that a round-trip measurement of a few hundred cycles
// takes a second or two. No wrap of __tick.
TALVANE_EXPORT uint64_t common_ticktime__ = 5000000ULL;
TALVANE_EXPORT uint32_t greatest_tick_count__ = 0;

TALVANE_EXPORT void config_init__(void) { RES0_init__(); }

TALVANE_EXPORT void config_run__(uint32_t tick) { RES0_run__(tick); }

}  // extern "C"
