// The layout of the three cell kinds that the variable table's type codes
// describe, and the trace capacity a table needs. The codes' sizes and names
// come from the type table (talvane/types.hpp). Shared by the debugger, the
// generated variable tables (which check their capacity against it) and the
// tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "talvane/debug.h"
#include "talvane/types.hpp"

namespace talvane {

// Layout of a reference or output reference cell (packed, like every cell):
// the target address, the flags byte, then the forced value at the full size
// of the target's type.
constexpr size_t kRefTargetOffset = 0;
constexpr size_t kRefFlagsOffset = sizeof(void *);
constexpr size_t kRefForcedOffset = sizeof(void *) + 1;

// Sum of the type sizes of a table: the trace capacity the table needs.
constexpr uint32_t table_trace_size(const VarDescriptor *table, uint32_t count) {
    uint32_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (table[i].type != TYPE_CODE_SKIP) total += type_size(table[i].type);
    }
    return total;
}

}  // namespace talvane
