/* Talvane runtime core: lifecycle, scan cycle, clock, compare-exchange and
 * the host handshakes around the runtime's four semaphores. */
#ifndef TALVANE_RUNTIME_H
#define TALVANE_RUNTIME_H

#include "talvane/host.h"
#include "talvane/types.h"

TALVANE_EXTERN_C_BEGIN

/* ---- Lifecycle and scan cycle ------------------------------------------ */

/* startPLC and stopPLC: talvane/host.h. */

int __init(int argc, char **argv);
void __cleanup(void);
void __run(void);
void PlcLoop(void);
void PLC_timer_notify(void);
/* next: nanoseconds to the first expiry (taken as signed; <= 0 is at once);
 * period: nanoseconds between expiries, truncated to whole ms, at least 1 ms. */
void PLC_SetTimer(uint64_t next, uint64_t period);
/* Wall clock, millisecond resolution (tv_nsec is whole milliseconds). */
void PLC_GetTime(TimeSpec *out);
int ForceSaveRetainReq(void);

extern TalvaneHandle PLC_timer;
extern TalvaneHandle PLC_thread;
extern int PLC_shutdown;
extern TimeSpec __CURRENT_TIME;
extern TimeB timetmp;

/* The compiled settings common_ticktime__ and greatest_tick_count__ and the
 * cycle counter __tick: talvane/host.h. */

/* ---- Synchronisation and host handshakes ------------------------------ */

int32_t AtomicCompareExchange(int32_t *destination, int32_t comparand, int32_t exchange);
int64_t AtomicCompareExchange64(int64_t *destination, int64_t comparand, int64_t exchange);

int TryEnterDebugSection(void);
void LeaveDebugSection(void);
void InitiateDebugTransfer(void);
int WaitDebugData(uint32_t *tick);
/* suspendDebug and resumeDebug: talvane/host.h. */
uint32_t WaitPythonCommands(void);
void UnBlockPythonCommands(void);
int TryLockPython(void);
void LockPython(void);
void UnLockPython(void);

extern TalvaneLock Atomic64CS;
extern uint8_t __DEBUG;
extern TalvaneHandle debug_sem;
extern TalvaneHandle debug_wait_sem;
extern TalvaneHandle python_sem;
extern TalvaneHandle python_wait_sem;

TALVANE_EXTERN_C_END

#endif
