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

#define STRING_BODY_SIZE 126
/* A STRING value: its length byte and its body. */
#define STRING_VALUE_SIZE (1 + STRING_BODY_SIZE)

/* The elementary types of the variable table, one row per base code:
 *
 *   XX(base code, IEC name, size of the value in bytes, value class)
 *
 * Every list of base codes, sizes and IEC names (the debugger's, the host's,
 * a generator's) is derived from this one. Only SINT, TIME, BOOL and STRING
 * have codes fixed by the table format; the others follow the natural groups
 * of the elementary types by size: floating point, signed, unsigned, bit
 * strings, and the 8-byte date and time types. The size is that of the value
 * alone, without the flags byte. */
#define TALVANE_TYPE_MAP(XX)                  \
    XX(0, REAL, 4, REAL)                      \
    XX(1, LREAL, 8, REAL)                     \
    XX(2, SINT, 1, SIGNED)                    \
    XX(3, INT, 2, SIGNED)                     \
    XX(4, DINT, 4, SIGNED)                    \
    XX(5, LINT, 8, SIGNED)                    \
    XX(6, USINT, 1, UNSIGNED)                 \
    XX(7, UINT, 2, UNSIGNED)                  \
    XX(8, UDINT, 4, UNSIGNED)                 \
    XX(9, ULINT, 8, UNSIGNED)                 \
    XX(10, TIME, 8, TIME)                     \
    XX(11, BYTE, 1, UNSIGNED)                 \
    XX(12, WORD, 2, UNSIGNED)                 \
    XX(13, DWORD, 4, UNSIGNED)                \
    XX(14, LWORD, 8, UNSIGNED)                \
    XX(15, BOOL, 1, BOOL)                     \
    XX(16, STRING, STRING_VALUE_SIZE, STRING) \
    XX(17, DATE, 8, DATE)                     \
    XX(18, TOD, 8, DATE)                      \
    XX(19, DT, 8, DATE)

/* How a value's bytes read: an IEEE float, a little-endian integer, a BOOL
 * byte, a TimeSpec, a StringValue; DATE for the date and time types. */
enum TalvaneTypeClass {
    TYPE_CLASS_REAL,
    TYPE_CLASS_SIGNED,
    TYPE_CLASS_UNSIGNED,
    TYPE_CLASS_TIME,
    TYPE_CLASS_BOOL,
    TYPE_CLASS_STRING,
    TYPE_CLASS_DATE
};

/* TYPE_BASE_REAL = 0 ... TYPE_BASE_DT = 19. */
#define TALVANE_TYPE_BASE_ENUM(code, name, size, class_) TYPE_BASE_##name = (code),
enum TalvaneTypeBase { TALVANE_TYPE_MAP(TALVANE_TYPE_BASE_ENUM) };
#undef TALVANE_TYPE_BASE_ENUM

/* The number of base codes (20). */
#define TALVANE_TYPE_COUNT_ONE(code, name, size, class_) +1u
#define TYPE_BASE_COUNT (0u TALVANE_TYPE_MAP(TALVANE_TYPE_COUNT_ONE))

/* Type codes of the variable table: kind * TYPE_BASE_COUNT + base code. The
 * value kind is a value cell, the two reference kinds a reference cell (see
 * debugger/var_types.h for their layout); the code after the last valid one
 * marks an entry the debugger skips. */
#define TYPE_KIND_VALUE 0u
#define TYPE_KIND_REF 1u
#define TYPE_KIND_OUTPUT_REF 2u
#define TYPE_KIND_COUNT 3u
#define TYPE_CODE(kind, base) ((kind) * TYPE_BASE_COUNT + (base))
#define TYPE_CODE_SKIP (TYPE_KIND_COUNT * TYPE_BASE_COUNT)
#define TYPE_CODE_LAST_VALID (TYPE_CODE_SKIP - 1u)

/* Strings longer than a STRING (STRING[n], n = 127 .. 65535) have type codes
 * of this library's own, far above the table format's codes, that carry the
 * capacity n in their low 16 bits and the cell kind above it:
 *
 *   TYPE_CODE_LONG_STRING(kind, n) = 0x10000 * (kind + 1) + n
 *
 * so STRING[250] is 65786 (0x100FA) as a value cell. Their value is a
 * 16-bit little-endian length, the n characters and one NUL byte after them
 * (n + 3 bytes, LONG_STRING_VALUE_SIZE); the characters after the length
 * are followed by a NUL whenever the length is below n. A trace carries the
 * length and that many characters (length + 2 bytes); a forced or retained
 * value takes all n + 3 bytes. A host that knows only the table format's
 * codes finds a code above 60 and leaves the entry alone. Codes in these
 * ranges with n below 127 are not string codes (nothing uses them). */
#define LONG_STRING_CODE_UNIT 0x10000u
#define LONG_STRING_MIN_LENGTH (STRING_BODY_SIZE + 1u)
#define LONG_STRING_MAX_LENGTH 65535u
#define TYPE_CODE_LONG_STRING(kind, n) (LONG_STRING_CODE_UNIT * ((kind) + 1u) + (n))
#define LONG_STRING_VALUE_SIZE(n) ((n) + 3u)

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

typedef struct RealCell {
    float value;
    uint8_t flags;
} RealCell;

typedef struct LrealCell {
    double value;
    uint8_t flags;
} LrealCell;

typedef struct LintCell {
    int64_t value;
    uint8_t flags;
} LintCell;

typedef struct UsintCell {
    uint8_t value;
    uint8_t flags;
} UsintCell;

typedef struct UdintCell {
    uint32_t value;
    uint8_t flags;
} UdintCell;

typedef struct UlintCell {
    uint64_t value;
    uint8_t flags;
} UlintCell;

typedef struct ByteCell {
    uint8_t value;
    uint8_t flags;
} ByteCell;

typedef struct WordCell {
    uint16_t value;
    uint8_t flags;
} WordCell;

typedef struct DwordCell {
    uint32_t value;
    uint8_t flags;
} DwordCell;

typedef struct LwordCell {
    uint64_t value;
    uint8_t flags;
} LwordCell;

typedef struct TimeCell {
    TimeSpec value;
    uint8_t flags;
} TimeCell;

/* The date and time types keep the TimeSpec layout of TIME, which is how the
 * debugger, the hosts and the Python module read their bytes: DATE is the
 * instant of its midnight (seconds since 1970-01-01 00:00 UTC, no
 * nanoseconds), TOD the time since midnight, DT an instant. */
typedef struct DateCell {
    TimeSpec value;
    uint8_t flags;
} DateCell;

typedef struct TodCell {
    TimeSpec value;
    uint8_t flags;
} TodCell;

typedef struct DtCell {
    TimeSpec value;
    uint8_t flags;
} DtCell;

typedef struct StringCell {
    StringValue value;
    uint8_t flags;
} StringCell;

#pragma pack(pop)

/* Every value cell is its value at full width and the flags byte, nothing
 * more: the table's sizes (TALVANE_TYPE_MAP) plus one. */
#if defined(__cplusplus)
#define TALVANE_STATIC_ASSERT static_assert
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define TALVANE_STATIC_ASSERT _Static_assert
#else /* C before C11: the checks are left to the library's own build */
#define TALVANE_STATIC_ASSERT(condition, message) struct talvane_no_static_assert
#endif
TALVANE_STATIC_ASSERT(sizeof(float) == 4 && sizeof(double) == 8, "REAL and LREAL are IEEE single and double");
TALVANE_STATIC_ASSERT(sizeof(TimeSpec) == 8, "TimeSpec is two 32-bit fields");
TALVANE_STATIC_ASSERT(sizeof(StringValue) == STRING_VALUE_SIZE, "StringValue is its length byte and body");
TALVANE_STATIC_ASSERT(sizeof(BoolCell) == 2 && sizeof(SintCell) == 2 && sizeof(UsintCell) == 2 &&
                          sizeof(ByteCell) == 2,
                      "1-byte value cells");
TALVANE_STATIC_ASSERT(sizeof(IntCell) == 3 && sizeof(UintCell) == 3 && sizeof(WordCell) == 3, "2-byte value cells");
TALVANE_STATIC_ASSERT(sizeof(RealCell) == 5 && sizeof(DintCell) == 5 && sizeof(UdintCell) == 5 &&
                          sizeof(DwordCell) == 5,
                      "4-byte value cells");
TALVANE_STATIC_ASSERT(sizeof(LrealCell) == 9 && sizeof(LintCell) == 9 && sizeof(UlintCell) == 9 &&
                          sizeof(LwordCell) == 9 && sizeof(TimeCell) == 9 && sizeof(DateCell) == 9 &&
                          sizeof(TodCell) == 9 && sizeof(DtCell) == 9,
                      "8-byte value cells");
TALVANE_STATIC_ASSERT(sizeof(StringCell) == STRING_VALUE_SIZE + 1, "STRING value cell");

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
