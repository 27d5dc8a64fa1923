// Resource RES0 of the bell application: the task TASK0, the program
// instance INSTANCE0 of PROGRAM0, and the block BELL it uses (its TON timers
// are the library's standard blocks).
#include <cstddef>

#include "application/bell/Res0.h"
#include "application/iec_types.h"
#include "talvane/bell.h"
#include "talvane/runtime.h"

// The packed layout is ABI: hosts lay these records out from the field order.
static_assert(sizeof(BoolCell) == 2 && sizeof(SintCell) == 2, "1-byte cells");
static_assert(sizeof(UintCell) == 3 && sizeof(DintCell) == 5, "integer cells");
static_assert(sizeof(TimeCell) == 9 && sizeof(StringCell) == 128, "TIME and STRING cells");
static_assert(sizeof(TON) == 48, "TON: ten cells, no padding");
// Each cell is one byte longer than its value, so START follows three BOOL cells, PT, Q, ET, MODE,
// LAST_IN and NOW: 6 + 9 + 2 + 9 + 2 + 2 + 9 = 39.
static_assert(offsetof(TON, PT) == 6 && offsetof(TON, START) == 39, "TON field offsets");
static_assert(sizeof(BELL) == 3 * 2 + 4 * 9 + 2 + 4 * sizeof(TON) + 4 * 2, "BELL: no padding");
static_assert(offsetof(BELL, OFF_TMR1) == 44, "BELL field offsets");
static_assert(sizeof(PROGRAM0) == sizeof(BELL) + 2 * 2 + 4 * 9, "PROGRAM0: no padding");

extern "C" {
TALVANE_EXPORT PROGRAM0 RES0__INSTANCE0;
// 0 after RES0_init__, 1 from the first RES0_run__ on; the run code does not set it back.
TALVANE_EXPORT uint8_t TASK0;
}

// ---- BELL: two blinkers gate the ring request --------------------------

extern "C" {

// The calls follow the index order of the variable table, not the byte order of the record: the
// timers come right after ENO (indexes 2 to 41) although they start at byte 44. A change of order
// here needs the same change in dbgvardsc.
TALVANE_EXPORT void BELL_init__(BELL *data__, IEC_BOOL retain) {
    init_var(data__->EN, IEC_BOOL{1}, retain);
    init_var(data__->ENO, IEC_BOOL{1}, retain);
    TON_init__(&data__->OFF_TMR1, retain);
    TON_init__(&data__->ON_TMR1, retain);
    TON_init__(&data__->OFF_TMR2, retain);
    TON_init__(&data__->ON_TMR2, retain);
    init_var(data__->RING, IEC_BOOL{0}, retain);
    init_var(data__->OFF_TIME1, time_literal(0, 0), retain);
    init_var(data__->ON_TIME1, time_literal(0, 0), retain);
    init_var(data__->OFF_TIME2, time_literal(0, 0), retain);
    init_var(data__->ON_TIME2, time_literal(0, 0), retain);
    init_var(data__->BLINK1, IEC_BOOL{0}, retain);
    init_var(data__->END1, IEC_BOOL{0}, retain);
    init_var(data__->BLINK2, IEC_BOOL{0}, retain);
    init_var(data__->END2, IEC_BOOL{0}, retain);
    init_var(data__->SOUND, IEC_BOOL{0}, retain);
}

// Each blinker is a loop of two on-delay timers: the first times the pause, its Q starts the
// second, and the second's Q stops the first one call later. With calls 20 ms apart and both times
// at 100 ms, BLINK2 rises 100 ms after the start, is last TRUE at 200 ms, and the next pause
// starts at 240 ms.
TALVANE_EXPORT void BELL_body__(BELL *data__) {
    // With EN FALSE, SOUND keeps its last value and the timers do not run. Their START stays as it
    // was, so the disabled time counts towards a delay that was already running.
    if (!data__->EN.value) {
        SET_VAR(data__->ENO, 0);
        return;
    }
    SET_VAR(data__->ENO, 1);

    // First blinker: the pause timer sees END1 of the previous call.
    SET_VAR(data__->OFF_TMR1.IN, data__->RING.value && !data__->END1.value);
    SET_VAR(data__->OFF_TMR1.PT, data__->OFF_TIME1.value);
    TON_body__(&data__->OFF_TMR1);
    SET_VAR(data__->BLINK1, data__->OFF_TMR1.Q.value);

    // Must run after OFF_TMR1, so that the on-time starts in the call in which BLINK1 rises. Once
    // END1 has stopped the pause timer, BLINK1 is FALSE here, which resets ON_TMR1 and clears END1
    // in the same call.
    SET_VAR(data__->ON_TMR1.IN, data__->RING.value && data__->BLINK1.value);
    SET_VAR(data__->ON_TMR1.PT, data__->ON_TIME1.value);
    TON_body__(&data__->ON_TMR1);
    SET_VAR(data__->END1, data__->ON_TMR1.Q.value);

    // Second blinker, the same shape.
    SET_VAR(data__->OFF_TMR2.IN, data__->RING.value && !data__->END2.value);
    SET_VAR(data__->OFF_TMR2.PT, data__->OFF_TIME2.value);
    TON_body__(&data__->OFF_TMR2);
    SET_VAR(data__->BLINK2, data__->OFF_TMR2.Q.value);

    SET_VAR(data__->ON_TMR2.IN, data__->RING.value && data__->BLINK2.value);
    SET_VAR(data__->ON_TMR2.PT, data__->ON_TIME2.value);
    TON_body__(&data__->ON_TMR2);
    SET_VAR(data__->END2, data__->ON_TMR2.Q.value);

    SET_VAR(data__->SOUND, data__->RING.value && data__->BLINK1.value && data__->BLINK2.value);
}

// ---- PROGRAM0 ----------------------------------------------------------

TALVANE_EXPORT void PROGRAM0_init__(PROGRAM0 *data__, IEC_BOOL retain) {
    BELL_init__(&data__->BELL0, retain);
    init_var(data__->RING_REQUEST, IEC_BOOL{0}, retain);
    init_var(data__->BELL_OUT, IEC_BOOL{0}, retain);
    init_var(data__->SLOW_OFF, time_literal(1, 0), retain);
    init_var(data__->SLOW_ON, time_literal(1, 0), retain);
    init_var(data__->FAST_OFF, time_literal(0, 100000000), retain);
    init_var(data__->FAST_ON, time_literal(0, 100000000), retain);
}

TALVANE_EXPORT void PROGRAM0_body__(PROGRAM0 *data__) {
    // Inputs are copied before the body runs and SOUND after it, so a new RING_REQUEST or time
    // takes effect in this cycle.
    SET_VAR(data__->BELL0.RING, data__->RING_REQUEST.value);
    SET_VAR(data__->BELL0.OFF_TIME1, data__->SLOW_OFF.value);
    SET_VAR(data__->BELL0.ON_TIME1, data__->SLOW_ON.value);
    SET_VAR(data__->BELL0.OFF_TIME2, data__->FAST_OFF.value);
    SET_VAR(data__->BELL0.ON_TIME2, data__->FAST_ON.value);
    BELL_body__(&data__->BELL0);
    SET_VAR(data__->BELL_OUT, data__->BELL0.SOUND.value);
}

// ---- RES0 --------------------------------------------------------------

TALVANE_EXPORT void RES0_init__(void) {
    TASK0 = 0;
    PROGRAM0_init__(&RES0__INSTANCE0, 0);
}

TALVANE_EXPORT void RES0_run__(uint32_t tick) {
    (void)tick;
    TASK0 = 1;
    PROGRAM0_body__(&RES0__INSTANCE0);
}

}  // extern "C"
