// Test seams of tick alignment (runtime/align_tick.cpp). The runtime itself
// never calls these; they let tests record what align_tick hands to the cycle
// timer and put the calibration state where a case needs it.
#pragma once

#include <cstdint>

#include "talvane/types.h"

// Values of calibration_count besides "calibrating, n events after the first".
constexpr int32_t CAL_NONE = -1;  // never calibrated
constexpr int32_t CAL_DONE = -2;  // calibrated

// The calibration state that align_tick keeps between calls.
struct AlignState {
    int32_t calibration_count;  // CAL_NONE, CAL_DONE, or n >= 0 while calibrating
    TimeSpec cal_begin;         // instant of the first calibration event
    int64_t Tsync;              // measured sync period, ns
    int32_t Nticks;             // whole cycle periods in one sync period
    int64_t FreqCorr;           // frequency correction, ns
    uint32_t last_tick;         // __tick at the latest re-arm while Nticks <= 0
};

// The state a freshly loaded library starts with.
constexpr AlignState ALIGN_INITIAL_STATE = {CAL_NONE, {0, 0}, 0, 0, 0, 0};

AlignState align_state();
void align_set_state(const AlignState &state);

// Replaces the re-arm call (PLC_SetTimer by default); null restores it.
using AlignTimerSetter = void (*)(uint64_t next, uint64_t period);
void align_set_timer_setter(AlignTimerSetter setter);
