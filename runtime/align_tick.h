// What tests reach of tick alignment (runtime/align_tick.cpp): the
// calibration state, to read it and put it where a case needs it, and the
// re-arm call, to record what align_tick hands to the cycle timer. The
// runtime itself never calls align_state or align_set_state.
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

// The re-arm call: the "align_set_timer" seam (platform/seam.h), whose
// original is PLC_SetTimer.
using AlignTimerSetter = void (*)(uint64_t next, uint64_t period);
