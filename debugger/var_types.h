// The layout of the three cell kinds that the variable table's type codes
// describe, and the trace capacity a table needs (table_trace_size, from the
// application SDK). The codes' sizes and names come from the type table
// (talvane/types.hpp). Shared by the debugger, the generated variable tables
// and the tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "talvane/sdk/application.h"

namespace talvane {

// Layout of a reference or output reference cell (packed, like every cell):
// the target address, the flags byte, then the forced value at the full size
// of the target's type.
constexpr size_t kRefTargetOffset = 0;
constexpr size_t kRefFlagsOffset = sizeof(void *);
constexpr size_t kRefForcedOffset = sizeof(void *) + 1;

}  // namespace talvane
