// The runtime's side of TIME() (talvane/sdk/clock.h): the start's stamp,
// the first __CURRENT_TIME stamp published after each start.
#pragma once

#include "talvane/types.h"

// Called at each start, before the application's init: the next stamp
// published is the new start's.
void start_time_reset();

// Called with every stamp published (publish_current_time): the first one
// after a reset becomes the start's.
void start_time_note(const TimeSpec &stamp);
