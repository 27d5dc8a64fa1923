// The bell's bodies as they were written by hand before bell.st carried
// them (BELL, whose two blinkers gate the ring request, and PROGRAM0): a
// reference kept for the benchmark only, linked with the same generated
// tables as the compiled bodies, so that bell_cycle_hand and
// bell_cycle_compiled differ in the bodies alone. Not part of any library.
#include <cstddef>

#include "application/bell/bell.h"
#include "talvane/sdk.h"

// The packed layout is ABI: hosts lay these records out from the field order.
static_assert(sizeof(BELL) == 3 * 2 + 4 * 9 + 2 + 4 * sizeof(TON) + 4 * 2, "BELL: no padding");
static_assert(offsetof(BELL, OFF_TMR1) == 44, "BELL field offsets");
static_assert(sizeof(PROGRAM0) == sizeof(BELL) + 2 * 2 + 4 * 9, "PROGRAM0: no padding");

extern "C" {

// ---- BELL: two blinkers gate the ring request --------------------------

TALVANE_EXPORT void BELL_body__(BELL *data__) {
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

TALVANE_EXPORT void PROGRAM0_body__(PROGRAM0 *data__) {
    SET_VAR(data__->BELL0.RING, data__->RING_REQUEST.value);
    SET_VAR(data__->BELL0.OFF_TIME1, data__->SLOW_OFF.value);
    SET_VAR(data__->BELL0.ON_TIME1, data__->SLOW_ON.value);
    SET_VAR(data__->BELL0.OFF_TIME2, data__->FAST_OFF.value);
    SET_VAR(data__->BELL0.ON_TIME2, data__->FAST_ON.value);
    BELL_body__(&data__->BELL0);
    SET_VAR(data__->BELL_OUT, data__->BELL0.SOUND.value);
}

}  // extern "C"
