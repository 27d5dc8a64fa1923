/* The value of a REF_TO variable of compiled Structured Text: a reference
 * that knows the object it was taken of, so that every dereference is
 * checked against that object.
 *
 * A reference designates a byte of a "view" of one object: the values of
 * the object laid out one after the other, as a program walking it with
 * byte references expects (an ARRAY OF INT is its INTs, two bytes each; a
 * STRING its characters and the NUL after them). `offset` is the byte of
 * the view it points at; reference arithmetic moves `offset` only, so a
 * reference can never come to designate another object. In memory the
 * values may lie apart: an array of cells keeps each element's flags byte
 * after its value, and the view maps over it (see talvane/sdk/references.h).
 *
 * An object of a FUNCTION (its variables live as long as its call) carries
 * the call it belongs to, so that a reference kept after the call ends is
 * refused instead of reaching memory another call now uses.
 *
 * The record is plain data (packed, like every record), valid C and C++;
 * a NULL reference is all zero bytes. Hosts never see one: references have
 * no entry in the variable table. */
#ifndef TALVANE_REFERENCE_H
#define TALVANE_REFERENCE_H

#include <stdint.h>

#include "talvane/types.h"

TALVANE_EXTERN_C_BEGIN

/* How the object's view lies in memory (TalvaneRef.layout). */
enum TalvaneRefLayout {
    TALVANE_REF_NULL = 0,         /* no object: NULL */
    TALVANE_REF_CELLS = 1,        /* value cells: each element's value, then its flags byte */
    TALVANE_REF_VALUES = 2,       /* plain values one after the other, no flags (a function's own) */
    TALVANE_REF_STRING_CELL = 3,  /* a STRING cell: length byte, body, flags byte */
    TALVANE_REF_STRING_VALUE = 4, /* a STRING value of a function: length byte, body */
    TALVANE_REF_RECORDS = 5,      /* structures or block instances: reached by their type only */
    TALVANE_REF_LONG_STRING_CELL = 6, /* a long STRING[n] cell: 16-bit length, n + 1 bytes, flags byte */
    TALVANE_REF_LONG_STRING_VALUE = 7 /* a long STRING[n] value of a function */
};

#pragma pack(push, 1)

typedef struct TalvaneRef {
    uint8_t *object;  /* the object's first byte (a cell, a record, a string's length byte); NULL: NULL */
    uint32_t offset;  /* the byte of the view the reference points at */
    uint32_t size;    /* bytes in the view */
    uint32_t element; /* bytes of one element in the view; a string's capacity */
    uint32_t stride;  /* bytes from one element to the next in memory */
    uint32_t frame;   /* the call of a FUNCTION the object belongs to; 0: a static object */
    uint16_t depth;   /* that call's depth among the calls that own objects */
    uint8_t layout;   /* a TalvaneRefLayout */
} TalvaneRef;

/* A REF_TO variable of a program or a block: the reference, then a flags
 * byte, like every cell (nothing sets its flags: it has no table entry). */
typedef struct TalvaneRefCell {
    TalvaneRef value;
    uint8_t flags;
} TalvaneRefCell;

#pragma pack(pop)

TALVANE_EXTERN_C_END

#endif
