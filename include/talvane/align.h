/* Talvane tick alignment: locking the cycle timer to an external sync. */
#ifndef TALVANE_ALIGN_H
#define TALVANE_ALIGN_H

#include "talvane/host.h"

TALVANE_EXTERN_C_BEGIN

/* align_tick is part of the host's calls: talvane/host.h. */

TALVANE_EXTERN_C_END

#endif
