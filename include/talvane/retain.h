/* Talvane retain store: "retain_buffer_file" with CRC-32 and identity. */
#ifndef TALVANE_RETAIN_H
#define TALVANE_RETAIN_H

#include <stdio.h>

#include "talvane/host.h"
#include "talvane/types.h"

TALVANE_EXTERN_C_BEGIN

typedef struct RetainInfo {
    uint32_t data_size;   /* bytes of retained values */
    uint32_t id_size;     /* program identity bytes */
    uint8_t *id_bytes;    /* the identity, on the heap */
    uint32_t data_offset; /* file offset of the first value: id_size + 8 */
    uint32_t header_crc;  /* CRC-32 of the header bytes as written */
} RetainInfo;

/* PLC_ID, the program identity: talvane/host.h. */
extern RetainInfo retain_info;
extern FILE *retain_buffer;
extern uint32_t retain_crc;
extern const char rb_file[];
extern const char rb_file_bckp[];

/* CRC-32 (IEEE 802.3); initial 0 starts a sum, a previous sum continues it. */
uint32_t GenerateCRC32Sum(const void *buffer, uint32_t length, uint32_t initial);
int CheckFileCRC(FILE *file);
int CheckFilehash(void);
void InitRetain(void);
void CleanupRetain(void);
int CheckRetainFile(const char *path);
int CheckRetainBuffer(void);
int RetainSaveNeeded(void);
void InValidateRetainBuffer(void);
void Retain(uint32_t offset, uint32_t count, void *value);
void Remind(uint32_t offset, uint32_t count, void *value);
void ValidateRetainBuffer(void);

TALVANE_EXTERN_C_END

#endif
