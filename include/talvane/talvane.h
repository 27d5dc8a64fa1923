/* Talvane: the public interface of a soft-PLC runtime library.
 *
 * A host loads the library, may set PLC_ID, calls startPLC and then talks to
 * the runtime only through the functions and data declared here. Valid C and
 * C++. Every name keeps C linkage. */
#ifndef TALVANE_H
#define TALVANE_H

#include "talvane/types.h"
#include "talvane/runtime.h"
#include "talvane/log.h"
#include "talvane/standard_blocks.h"
#include "talvane/retain.h"
#include "talvane/debug.h"
#include "talvane/python.h"
#include "talvane/align.h"
#include "talvane/stats.h"

#endif
