// Blocks the bell's resource uses that are not its own: the standard blocks
// of the library (TON).
#pragma once

#include "application/iec_types.h"
#include "talvane/standard_blocks.h"
