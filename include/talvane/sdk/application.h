// The contract the runtime holds every application to: what the runtime
// needs of the compiled application it is linked with, beyond the settings
// every application exports (common_ticktime__, greatest_tick_count__).
// Each application defines these, generated with it; the runtime depends on
// nothing else of it.
//
// Every application also ships a names file beside its library (for
// lib<NAME>.so, <NAME>.variables.csv): one line per table entry with its
// index, path, IEC type, type code and size (and, for an application with
// enumerations, an entry's labels), since the library exports no
// description of its table (a long STRING[n] is of type STRING, its code
// and size carrying n: talvane/types.h).
//
// Part of the application SDK (talvane/sdk.h). C++ only.
#pragma once

#include <cstdint>

#include "talvane/debug.h"
#include "talvane/types.hpp"

// The configuration's entry points, called by the runtime core: initial
// values of every variable at start, one run of the tasks per scan cycle.
extern "C" {
void config_init__(void);
void config_run__(uint32_t tick);
}

// The variable table: every variable of the application in init order,
// depth first. Its indexes are the host's names for the variables.
extern const VarDescriptor dbgvardsc[];
extern const uint32_t dbgvardsc_count;

// The trace buffer's capacity, computed by the generator as the sum of the
// type sizes of all table entries, so that a trace can never overflow it.
// The application defines debug_buffer itself (declared in talvane/debug.h)
// with exactly this many bytes.
extern const uint32_t debug_buffer_capacity;

namespace talvane {

// Sum of the type sizes of a table: the trace capacity the table needs.
// Generated tables check their debug_buffer_capacity against it.
constexpr uint32_t table_trace_size(const VarDescriptor *table, uint32_t count) {
    uint32_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (table[i].type != TYPE_CODE_SKIP) total += type_size(table[i].type);
    }
    return total;
}

}  // namespace talvane
