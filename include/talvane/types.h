/* Talvane value model: the records that every exported datum and every
 * instance record is made of.
 *
 * Every variable of a compiled application lives in a cell: its value
 * followed directly by one flags byte. Cells and instance records are packed
 * (no padding anywhere), and that layout is part of the ABI: a host written in
 * another language lays records out from the field order alone. */
#ifndef TALVANE_TYPES_H
#define TALVANE_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
#define TALVANE_EXTERN_C_BEGIN extern "C" {
#define TALVANE_EXTERN_C_END }
#else
#define TALVANE_EXTERN_C_BEGIN
#define TALVANE_EXTERN_C_END
#endif

TALVANE_EXTERN_C_BEGIN

/* Flag bits of a cell's flags byte. */
#define DEBUG_FLAG 0x01u  /* traced: every trace carries the value */
#define FORCE_FLAG 0x02u  /* forced: generated code never writes the variable */
#define RETAIN_FLAG 0x04u /* saved to and restored from the retain file */
#define OUTPUT_FLAG 0x08u /* reported for output reference cells, never stored */

/* Type codes of the variable table: kind * 20 + base code; 60 = skip. */
#define TYPE_KIND_VALUE 0u
#define TYPE_KIND_REF 1u
#define TYPE_KIND_OUTPUT_REF 2u
#define TYPE_BASE_SINT 2u
#define TYPE_BASE_INT 3u
#define TYPE_BASE_TIME 10u
#define TYPE_BASE_BOOL 15u
#define TYPE_BASE_STRING 16u
#define TYPE_CODE(kind, base) ((kind) * 20u + (base))
#define TYPE_CODE_SKIP 60u
#define TYPE_CODE_LAST_VALID 59u

#define STRING_BODY_SIZE 126

/* Handles of the runtime's semaphores, timer and thread. Opaque to hosts. */
typedef void *TalvaneHandle;

/* The lock behind AtomicCompareExchange64; its layout belongs to the
 * platform layer. */
typedef struct TalvaneLock TalvaneLock;

#pragma pack(push, 1)

/* A TIME value or a wall-clock instant. Normalised: tv_nsec within
 * [-1e9, 1e9] and never of the opposite sign to tv_sec. */
typedef struct TimeSpec {
    int32_t tv_sec;
    int32_t tv_nsec;
} TimeSpec;

/* An IEC STRING: len characters in use (0..126), no terminator stored. */
typedef struct StringValue {
    int8_t len;
    char body[STRING_BODY_SIZE];
} StringValue;

/* Value cells: the value at full width, then the flags byte. */
typedef struct BoolCell {
    uint8_t value;
    uint8_t flags;
} BoolCell;

typedef struct SintCell {
    int8_t value;
    uint8_t flags;
} SintCell;

typedef struct IntCell {
    int16_t value;
    uint8_t flags;
} IntCell;

typedef struct UintCell {
    uint16_t value;
    uint8_t flags;
} UintCell;

typedef struct DintCell {
    int32_t value;
    uint8_t flags;
} DintCell;

typedef struct TimeCell {
    TimeSpec value;
    uint8_t flags;
} TimeCell;

typedef struct StringCell {
    StringValue value;
    uint8_t flags;
} StringCell;

#pragma pack(pop)

/* The _ftime record filled on each clock reading. Only time and millitm are
 * used. Not packed: it mirrors the C runtime's own record. */
typedef struct TimeB {
    int32_t time;      /* seconds since 1970-01-01 00:00 UTC */
    uint16_t millitm;  /* milliseconds */
    int16_t timezone;  /* minutes west of UTC (always 0 here) */
    int16_t dstflag;   /* daylight saving (always 0 here) */
} TimeB;

TALVANE_EXTERN_C_END

#endif
