/* Talvane: what a host program uses.
 *
 * A host is the process that runs an application library (libtalvane.so, or
 * one of your own built with talvane_add_application). Everything a host
 * needs is declared here; the library's other exports (talvane.h and the
 * headers it includes) belong to the runtime and its generated code, and a
 * host has no reason to call them. Valid C and C++; every name keeps C
 * linkage and its exact name, so a host may also bind them by name at run
 * time (dlopen/dlsym, ctypes).
 *
 * LIFE OF A RUN
 *   1. Optionally point PLC_ID at the program identity (hexadecimal text)
 *      that the retain file must carry.
 *   2. startPLC(0, NULL). It initialises every variable, restores retained
 *      values, starts the cycle thread and returns 0; on failure it prints
 *      why on standard output, returns 1 and leaves nothing running.
 *   3. Register what to trace and force (below), start the host's threads:
 *      a debugger thread, a log reader, an evaluator, a sync source, as
 *      needed.
 *   4. stopPLC(). It runs one last cycle, saves the retained values, wakes
 *      a thread blocked in GetDebugData (which gets a trace of 0 bytes) and
 *      one blocked in PythonIterator (which gets NULL), and returns. Join
 *      your threads after it. startPLC may be called again afterwards; the
 *      registrations and the log carry over.
 *
 * THREADS
 *   The library runs the application on a cycle thread of its own, every
 *   common_ticktime__ nanoseconds. That thread never waits for the host: a
 *   slow host misses traces, it never delays a cycle. Host calls may come
 *   from any host thread; the ones that block are suspendDebug(0) (for at
 *   most the copy of one trace), GetDebugData and PythonIterator (until
 *   there is something, or the stop). One thread at a time waits in
 *   GetDebugData, one in PythonIterator. Call startPLC and stopPLC from one
 *   thread, never both at once.
 *
 * VARIABLES
 *   The host names a variable by its index in the application's variable
 *   table. The library exports no description of the table; the names file
 *   beside it does (for lib<NAME>.so, <NAME>.variables.csv), a CSV with the
 *   header line "index,path,iec_type,type_code,size,retain,location" and
 *   one line per variable, for example
 *   "53,RES0.INSTANCE0.BELL_OUT,BOOL,15,1,0,". size is the value's size in
 *   bytes; it is what a forced value and a traced value take (a STRING: see
 *   the trace layout). retain is 1 for a variable that the library saves to
 *   its retain file, else 0. location is the address the variable is
 *   declared at (%QX0.0, %IW3, %MD2), empty for one declared at none. The
 *   file of an application with enumerations has one more column, labels
 *   (header "...,location,labels"): for a variable of an enumeration type,
 *   its values as NAME=VALUE pairs joined by ';' (IDLE=0;RUN=10), empty for
 *   the others. A path with a comma or a quote is in double quotes, as CSV
 *   quotes fields ("RES0.INSTANCE0.M[1,2]"). Older builds wrote no
 *   location column (their header ends at retain), and before that no
 *   retain column (it ends at size).
 *
 * TRACING AND FORCING, the calling order
 *   After a successful startPLC (the start writes every variable's initial
 *   value, so a force made before it would be overwritten):
 *
 *     suspendDebug(0);              takes the debug section
 *     ResetDebugVariables();        drop earlier marks, if wanted
 *     RegisterDebugVariable(i, NULL);      trace entry i
 *     RegisterDebugVariable(j, &value);    trace entry j and force it
 *     resumeDebug();                gives the section back
 *
 *   No trace is made in between, so no trace mixes old and new marks. A
 *   forced value is `size` bytes of the entry's type as it lies in memory
 *   (BOOL one byte 0 or 1, integers little-endian, TIME eight bytes:
 *   int32 seconds then int32 nanoseconds, STRING 127 bytes: a length byte
 *   0..126 and 126 characters). A forced variable keeps that value: the
 *   application no longer writes it. Registering an entry again with NULL
 *   keeps it forced; only ResetDebugVariables releases forces (the value
 *   stays until the application next writes it).
 *
 *   Then, on a thread of its own:
 *
 *     for (;;) {
 *         uint32_t tick, size; void *buffer;
 *         if (GetDebugData(&tick, &size, &buffer) != 0) break;   stopped
 *         ... copy the size bytes at buffer ...
 *         FreeDebugData();          at once: until then no new trace is made
 *         if (size == 0) break;     the stop's wake-up (0 bytes)
 *         ... decode the copy ...
 *     }
 *
 *   At most one trace is made per cycle, while the buffer is free. A trace
 *   holds the values of the traced entries in ascending index order, one
 *   right after the other, no header, no padding: each value is `size`
 *   bytes, except a STRING, which is its length byte L followed by its first
 *   L characters (L + 1 bytes). tick is the cycle's __tick: the trace's time
 *   since the start is tick * common_ticktime__ nanoseconds. To stop
 *   tracing without releasing forces: suspendDebug(1).
 *
 * LOG
 *   Four levels (LOG_CRITICAL 0 .. LOG_DEBUG 3), each a ring of messages
 *   numbered from 0. Poll GetLogCount(level) and read each new number with
 *   GetLogMessage; it returns 0 for a message that is not available (being
 *   written, or overwritten by newer ones: a reader that falls behind by a
 *   whole ring loses messages). A host may write messages too (LogMessage).
 *
 * PYTHON REQUESTS
 *   Evaluation blocks of the application hand texts to the host. An
 *   evaluator thread, started after startPLC returned 0, loops:
 *     const char *answer = NULL; void *block;
 *     while ((text = PythonIterator(answer, &block)) != NULL)
 *         answer = evaluate(text);
 *   An application without evaluation blocks never hands out a text; the
 *   thread then waits in PythonIterator until the stop.
 *
 * SYNC
 *   A sync source calls align_tick(-1) for calibration events, then
 *   align_tick(phase_percent) at each sync event to lock the cycle to it. */
#ifndef TALVANE_HOST_H
#define TALVANE_HOST_H

#include "talvane/types.h"
#include "talvane/stats.h"

TALVANE_EXTERN_C_BEGIN

/* ---- Start and stop ----------------------------------------------------- */

/* Hexadecimal program identity, two digits per byte, kept in the retain
 * file; a file with another identity is not restored. NULL: none. Set it
 * before startPLC; the text must stay valid while the runtime runs. */
extern char *PLC_ID;

/* 0 when the runtime runs; 1 on failure (a line on standard output says why,
 * nothing is left running; also when it already runs). Pass 0, NULL. */
int startPLC(int argc, char **argv);
/* One last cycle, the last retain save, then the clean-up. Harmless when the
 * runtime is not running. */
void stopPLC(void);
/* The retain saves that failed since the last startPLC: the file could not
 * be created, or a write, the close or the flush to the device failed (each
 * also prints its line on standard error). Read it after stopPLC to learn
 * whether the last values reached the disk. Any thread, any time. */
uint32_t GetRetainFailures(void);

/* The compiled cycle period in nanoseconds, and the wrap of __tick (0: the
 * tick never wraps). Read only. */
extern uint64_t common_ticktime__;
extern uint32_t greatest_tick_count__;
/* The number of the running cycle, counted from 1 since the library was
 * loaded; written by the cycle thread only. */
extern uint32_t __tick;

/* ---- Tracing and forcing (see the calling order above) ---------------- */

/* disable 0: takes the debug section (waits while a trace is being made)
 * and turns tracing on; resumeDebug gives it back. disable 1: turns tracing
 * off. Returns 0. */
int suspendDebug(int disable);
void resumeDebug(void);
/* Clears every entry's traced and forced marks. Values are not changed. */
void ResetDebugVariables(void);
/* Traces entry `index` and, when force is not NULL, forces it to the value
 * at force (the entry's size in bytes). An index past the table is ignored. */
void RegisterDebugVariable(uint32_t index, void *force);
/* Blocks until a trace is ready: 0 with its tick, byte count and buffer
 * (0 bytes: the stop's wake-up), or 1 when the runtime has stopped. */
int GetDebugData(uint32_t *tick, uint32_t *size, void **buffer);
/* Gives the trace buffer back: 1 when a trace was released, 0 when none was
 * held. */
int32_t FreeDebugData(void);

/* ---- Log ------------------------------------------------------------- */

#define LOG_CRITICAL 0
#define LOG_WARNING 1
#define LOG_INFO 2
#define LOG_DEBUG 3
#define LOG_LEVEL_COUNT 4

/* Each level keeps its messages in a ring of TALVANE_LOG_RING_BYTES bytes. A
 * message is its body followed by a header of TALVANE_LOG_HEADER_BYTES
 * (five 32-bit little-endian fields: sequence number, body size, tick,
 * tv_sec, tv_nsec), and takes at most one byte less than the ring, so the
 * longest body is TALVANE_LOG_MESSAGE_MAX. A ring therefore holds at most
 * TALVANE_LOG_MOST_MESSAGES messages (empty bodies): a reader that falls
 * further behind has lost the older ones. A buffer of TALVANE_LOG_RING_BYTES
 * takes any message whole. */
#define TALVANE_LOG_RING_BYTES 16384u
#define TALVANE_LOG_HEADER_BYTES 20u
#define TALVANE_LOG_MESSAGE_MAX (TALVANE_LOG_RING_BYTES - 1u - TALVANE_LOG_HEADER_BYTES)
#define TALVANE_LOG_MOST_MESSAGES (TALVANE_LOG_RING_BYTES / TALVANE_LOG_HEADER_BYTES + 1u)

/* 1 when stored, 0 when refused (size above TALVANE_LOG_MESSAGE_MAX, 16 363;
 * level 4 or more, or a
 * NULL buf with a non-zero size). */
int LogMessage(uint8_t level, const char *buf, uint32_t size);
/* Messages written at `level` since the last ResetLogCount. */
uint32_t GetLogCount(uint8_t level);
/* The message's full size, or 0 when it is not available; copies at most
 * max_size bytes (no terminator). A NULL buf receives nothing (the size is
 * still returned); NULL tick, tv_sec or tv_nsec pointers are skipped. The
 * time is the wall clock when the message was written. */
uint32_t GetLogMessage(uint8_t level, uint32_t msgidx, char *buf, uint32_t max_size,
                       uint32_t *tick, uint32_t *tv_sec, uint32_t *tv_nsec);
void ResetLogCount(void);

/* ---- Python requests ------------------------------------------------- */

/* The evaluator loop: call with NULL first, then with the answer to each
 * request, until NULL comes back.
 *
 * answer: the answer to the request handed out by the previous call, a
 *   NUL-terminated string, or NULL for no answer (the block then gets the
 *   empty string). It is read only during the call, and at most its first
 *   126 characters are read and stored (a STRING holds 126). It may point
 *   into the text that the previous call returned.
 * id: receives the asking block's identity (the address of its record, an
 *   opaque handle) whenever a request is returned; untouched when NULL is
 *   returned. May be NULL.
 * Returns the next request text, NUL-terminated, valid until the next call;
 * waits while nothing is queued. Returns NULL once the runtime has stopped
 * (or if the wait for a request fails), at once and without a lock when the
 * bridge is already closed. Call only while the runtime runs: from a
 * successful startPLC on. */
const char *PythonIterator(const char *answer, void **id);

/* ---- Sync ------------------------------------------------------------ */

/* One sync event. align_ratio < 0: calibration event; >= 0: the wanted
 * phase in percent, which ends a calibration and re-arms the cycle timer. */
void align_tick(int32_t align_ratio);

/* Cycle statistics, GetCycleStats and ResetCycleStats: talvane/stats.h. */

TALVANE_EXTERN_C_END

#endif
