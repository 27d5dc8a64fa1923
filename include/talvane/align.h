/* Talvane tick alignment: locking the cycle timer to an external sync. */
#ifndef TALVANE_ALIGN_H
#define TALVANE_ALIGN_H

#include "talvane/types.h"

TALVANE_EXTERN_C_BEGIN

/* One sync event. align_ratio < 0: calibration event; >= 0: the wanted
 * phase in percent, which ends a calibration and re-arms the cycle timer. */
void align_tick(int32_t align_ratio);

TALVANE_EXTERN_C_END

#endif
