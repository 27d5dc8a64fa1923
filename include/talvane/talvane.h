/* Talvane: every export of a soft-PLC runtime library.
 *
 * A host needs only talvane/host.h, which documents the calls a host makes
 * and their order. This header adds the runtime's internal exports (the scan
 * cycle, the handshakes, the retain store, the variable table and its
 * passes), which the runtime and the generated code of an application use.
 * Valid C and C++. Every name keeps C linkage. */
#ifndef TALVANE_H
#define TALVANE_H

#include "talvane/host.h"
#include "talvane/types.h"
#include "talvane/reference.h"
#include "talvane/runtime.h"
#include "talvane/log.h"
#include "talvane/standard_blocks.h"
#include "talvane/retain.h"
#include "talvane/debug.h"
#include "talvane/python.h"
#include "talvane/align.h"
#include "talvane/stats.h"

#endif
