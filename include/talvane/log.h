/* Talvane log: four levels, each a lock-free ring of 16 384 bytes. */
#ifndef TALVANE_LOG_H
#define TALVANE_LOG_H

#include "talvane/host.h"
#include "talvane/types.h"

TALVANE_EXTERN_C_BEGIN

/* The levels and the calls that write and read the log: talvane/host.h. */

#pragma pack(push, 1)
/* LOGGER instance record. */
typedef struct LOGGER {
    BoolCell EN;
    BoolCell ENO;
    BoolCell TRIGGER;
    StringCell MESSAGE;
    DintCell LEVEL;
    BoolCell PREV_TRIGGER;
} LOGGER;
#pragma pack(pop)

void LOGGER_init__(LOGGER *data__, uint8_t retain);
void LOGGER_body__(LOGGER *data__);

TALVANE_EXTERN_C_END

#endif
