// The platform calls the runtime makes that tests replace, each a seam
// (platform/seam.h) named as below whose original is the platform's call.
// A fault injector makes the Nth call of a kind fail by replacing the seam
// with a wrapper around seam_original.
//
//   "sem_create"    TalvaneHandle (*)(int initial, int maximum)   plat_sem_create
//   "timer_create"  TalvaneHandle (*)()                           plat_timer_create
//   "timer_set"     bool (*)(TalvaneHandle, int64_t, uint64_t)    plat_timer_set
//   "thread_start"  TalvaneHandle (*)(void (*body)())             plat_thread_start_prefaulted
//                                                                 with the runtime threads' stack size
//   "set_realtime"  int (*)(TalvaneHandle thread, int priority)   plat_thread_set_realtime
//   "lock_memory"   int (*)()                                     plat_lock_memory
//
// The last two return 0 on success or the platform's error code, which is
// what the cycle settings print.
#pragma once

#include <cstdint>

#include "platform/seam.h"
#include "talvane/types.h"

using SemCreateCall = TalvaneHandle (*)(int initial, int maximum);
using TimerCreateCall = TalvaneHandle (*)();
using TimerSetCall = bool (*)(TalvaneHandle timer, int64_t delay_ns, uint64_t period_ms);
using ThreadStartCall = TalvaneHandle (*)(void (*body)());
using SetRealtimeCall = int (*)(TalvaneHandle thread, int priority);
using LockMemoryCall = int (*)();

extern talvane::Seam<SemCreateCall> sem_create_call;
extern talvane::Seam<TimerCreateCall> timer_create_call;
extern talvane::Seam<TimerSetCall> timer_set_call;
extern talvane::Seam<ThreadStartCall> thread_start_call;
extern talvane::Seam<SetRealtimeCall> set_realtime_call;
extern talvane::Seam<LockMemoryCall> lock_memory_call;
