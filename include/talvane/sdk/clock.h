/* The clock that compiled Structured Text reads: the IDE dialect's TIME()
 * built-in, the time since the runtime's start as a TIME.
 *
 * The value is the current cycle's __CURRENT_TIME stamp (taken before the
 * cycle runs, so every read in one cycle sees the same value, and the timer
 * blocks read the same clock) minus the first stamp published after the
 * start. A cycle driven by a controlled clock (a test publishing its own
 * stamps) sees that clock: the first stamp it publishes after the start is 0.
 * Valid C and C++. */
#ifndef TALVANE_SDK_CLOCK_H
#define TALVANE_SDK_CLOCK_H

#include "talvane/types.h"

TALVANE_EXTERN_C_BEGIN

/* TIME(): the current cycle's stamp minus the start's; T#0s before the
 * first stamp of a start. Safe on the cycle thread: no lock, no allocation. */
TimeSpec talvane_st_time_since_start(void);

TALVANE_EXTERN_C_END

#endif
