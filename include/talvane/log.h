/* Talvane log: four levels, each a lock-free ring of 16 384 bytes. */
#ifndef TALVANE_LOG_H
#define TALVANE_LOG_H

#include "talvane/types.h"

TALVANE_EXTERN_C_BEGIN

#define LOG_CRITICAL 0
#define LOG_WARNING 1
#define LOG_INFO 2
#define LOG_DEBUG 3
#define LOG_LEVEL_COUNT 4

/* 1 when stored, 0 when refused (size above 16 363, level 4 or more, or a
 * NULL buf with a non-zero size). */
int LogMessage(uint8_t level, const char *buf, uint32_t size);
uint32_t GetLogCount(uint8_t level);
/* The message's full size, or 0 when it is not available; copies at most
 * max_size bytes (no terminator). A NULL buf receives nothing (the size is
 * still returned); NULL tick, tv_sec or tv_nsec pointers are skipped. */
uint32_t GetLogMessage(uint8_t level, uint32_t msgidx, char *buf, uint32_t max_size,
                       uint32_t *tick, uint32_t *tv_sec, uint32_t *tv_nsec);
void ResetLogCount(void);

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
