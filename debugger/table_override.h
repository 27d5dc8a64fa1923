// Which variable table the debugger walks: the "debug_table" seam
// (platform/seam.h), by default the application's dbgvardsc. Tests point it
// at a table of their own (for instance one with reference and output
// reference cells, which the bell does not have) with debug_use_table,
// which refuses a table the trace buffer cannot hold.
#pragma once

#include <cstdint>

#include "talvane/debug.h"

// Makes the debugger walk `table` (`count` entries) instead of dbgvardsc by
// replacing the seam; nullptr restores dbgvardsc. Refused (false, nothing changes) when the
// table's values would not fit into debug_buffer. Set only while the cycle
// thread is not running.
bool debug_use_table(const VarDescriptor *table, uint32_t count);
