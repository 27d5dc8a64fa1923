// Blocks of the bell's resource that are internal to the library.
#pragma once

#include "application/iec_types.h"
#include "talvane/bell.h"

void TON_init__(TON *data__, IEC_BOOL retain);
void TON_body__(TON *data__);
