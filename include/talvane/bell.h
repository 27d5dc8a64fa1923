/* The bell application compiled into libtalvane.so: its instance records,
 * entry points and exported data. Records are packed like every record. */
#ifndef TALVANE_BELL_H
#define TALVANE_BELL_H

#include "talvane/standard_blocks.h"
#include "talvane/types.h"

TALVANE_EXTERN_C_BEGIN

#pragma pack(push, 1)

/* Two blinkers from four TON timers; SOUND = RING AND BLINK1 AND BLINK2. */
typedef struct BELL {
    BoolCell EN;
    BoolCell ENO;
    BoolCell RING;
    TimeCell OFF_TIME1;
    TimeCell ON_TIME1;
    TimeCell OFF_TIME2;
    TimeCell ON_TIME2;
    BoolCell SOUND;
    TON OFF_TMR1;
    TON ON_TMR1;
    TON OFF_TMR2;
    TON ON_TMR2;
    BoolCell BLINK1;
    BoolCell END1;
    BoolCell BLINK2;
    BoolCell END2;
} BELL;

typedef struct PROGRAM0 {
    BELL BELL0;
    BoolCell RING_REQUEST;
    BoolCell BELL_OUT;
    TimeCell SLOW_OFF;
    TimeCell SLOW_ON;
    TimeCell FAST_OFF;
    TimeCell FAST_ON;
} PROGRAM0;

#pragma pack(pop)

void config_init__(void);
void config_run__(uint32_t tick);
void RES0_init__(void);
void RES0_run__(uint32_t tick);
void PROGRAM0_init__(PROGRAM0 *data__, uint8_t retain);
void PROGRAM0_body__(PROGRAM0 *data__);
void BELL_init__(BELL *data__, uint8_t retain);
void BELL_body__(BELL *data__);

extern PROGRAM0 RES0__INSTANCE0;
extern uint8_t TASK0;

TALVANE_EXTERN_C_END

#endif
