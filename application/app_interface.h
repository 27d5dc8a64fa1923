// What the runtime needs of the compiled application it is linked with,
// beyond the entry points and settings every application exports
// (config_init__, config_run__, common_ticktime__, greatest_tick_count__).
// Generated with each application; the runtime depends on nothing else of it.
#pragma once

#include <cstdint>

#include "talvane/debug.h"

// The variable table: every variable of the application in init order,
// depth first. Its indexes are the host's names for the variables.
extern const VarDescriptor dbgvardsc[];
extern const uint32_t dbgvardsc_count;

// The trace buffer, sized by the generator to the sum of the type sizes of
// all table entries, so that a trace can never overflow it.
// (debug_buffer itself is declared in talvane/debug.h.)
extern const uint32_t debug_buffer_capacity;
