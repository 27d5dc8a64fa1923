/* Talvane debugger: the variable table, cell access, cycle passes and the
 * host's debug calls. */
#ifndef TALVANE_DEBUG_H
#define TALVANE_DEBUG_H

#include "talvane/types.h"

TALVANE_EXTERN_C_BEGIN

/* One entry of the variable table. */
typedef struct VarDescriptor {
    void *cell;    /* the variable's cell (reference kinds: the cell holding the target) */
    uint32_t type; /* type code: TYPE_CODE(kind, base); TYPE_CODE_SKIP = skip */
} VarDescriptor;

typedef void (*VarIterator)(const VarDescriptor *descriptor);

void __for_each_variable_do(VarIterator fn);
/* Returns the value address to report; *storage receives the variable's own
 * storage, *flags the reported flags. Callers preset both to NULL / 0. */
void *UnpackVar(const VarDescriptor *descriptor, void **storage, uint8_t *flags);
uint32_t GetRetainSize(void);
void GetRetainSizeIterator(const VarDescriptor *descriptor);
extern uint32_t retain_size;

void __init_debug(void);
void __cleanup_debug(void);
void __retrieve_debug(void);
void __publish_debug(void);
void DebugIterator(const VarDescriptor *descriptor);
void RetainIterator(const VarDescriptor *descriptor);
void RemindIterator(const VarDescriptor *descriptor);
extern uint8_t debug_buffer[];

/* index: table index; force: NULL, or a value of the entry's type size. */
void RegisterDebugVariable(uint32_t index, void *force);
void ResetDebugVariables(void);
void ResetDebugVariablesIterator(const VarDescriptor *descriptor);
/* Blocks until a trace is ready: 0 with tick, byte count and buffer, or 1
 * when the wait failed (the runtime stopped). */
int GetDebugData(uint32_t *tick, uint32_t *size, void **buffer);
/* Gives the trace buffer back; returns the previous buffer state (1 when a
 * trace was released, 0 when none was held). */
int32_t FreeDebugData(void);

/* A description of the variable table (an addition of this library's own,
 * for hosts that check their names file against the library): the number of
 * entries, and the type code of an entry, or TALVANE_NO_VARIABLE for an index
 * past the last. */
#define TALVANE_NO_VARIABLE 0xFFFFFFFFu
uint32_t talvane_variable_count(void);
uint32_t talvane_variable_type(uint32_t index);

TALVANE_EXTERN_C_END

#endif
