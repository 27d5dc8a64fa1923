// Configuration `config` of the bell application: the compiled tick and the
// configuration's entry points.
#include "application/iec_types.h"
#include "talvane/bell.h"

extern "C" {

// Cycle period in nanoseconds (20 ms) and the wrap of __tick (0 = none).
TALVANE_EXPORT uint64_t common_ticktime__ = 20000000ULL;
TALVANE_EXPORT uint32_t greatest_tick_count__ = 0;

TALVANE_EXPORT void config_init__(void) { RES0_init__(); }

TALVANE_EXPORT void config_run__(uint32_t tick) { RES0_run__(tick); }

}  // extern "C"
