// Which variable table the debugger walks, private to the runtime. By default
// it is the application's dbgvardsc; tests point it at a table of their own
// (for instance one with reference and output reference cells, which the
// bell does not have).
#pragma once

#include <cstdint>

#include "talvane/debug.h"

// Makes the debugger walk `table` (`count` entries) instead of dbgvardsc;
// nullptr restores dbgvardsc. Refused (false, nothing changes) when the
// table's values would not fit into debug_buffer. Set only while the cycle
// thread is not running.
bool debug_use_table(const VarDescriptor *table, uint32_t count);
