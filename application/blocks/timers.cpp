// The standard timers TON (on-delay), TOF (off-delay) and TP (pulse). All
// three read the cycle's __CURRENT_TIME into NOW at each enabled call and
// share one state machine shape: MODE 0 idle, 1 timing, 2 elapsed. The call
// that starts timing records START and decides nothing else; from the next
// call on, LE_TIME compares PT with NOW - START (so a pulse or a delay of
// T#0s still lasts one call). The comparison is made whether or not its
// targets are forced, and MODE is tested by value, so a forced MODE steers
// the machine exactly as written.
#include <cstddef>

#include "application/iec_types.h"
#include "talvane/runtime.h"
#include "talvane/standard_blocks.h"

// The packed layout is ABI: hosts lay these records out from the field order.
static_assert(sizeof(TON) == 48 && sizeof(TOF) == 48 && sizeof(TP) == 48, "timers: ten cells, no padding");
static_assert(offsetof(TOF, PT) == 6 && offsetof(TP, START) == 39, "timer field offsets");

namespace {

// The init shared by the three timers (their records have the same fields).
template <typename Timer>
void timer_init(Timer *data__, IEC_BOOL retain) {
    init_var(data__->EN, IEC_BOOL{1}, retain);
    init_var(data__->ENO, IEC_BOOL{1}, retain);
    init_var(data__->IN, IEC_BOOL{0}, retain);
    init_var(data__->PT, time_literal(0, 0), retain);
    init_var(data__->Q, IEC_BOOL{0}, retain);
    init_var(data__->ET, time_literal(0, 0), retain);
    init_var(data__->MODE, IEC_SINT{0}, retain);
    init_var(data__->LAST_IN, IEC_BOOL{0}, retain);
    init_var(data__->NOW, time_literal(0, 0), retain);
    init_var(data__->START, time_literal(0, 0), retain);
}

// START + PT <= NOW, asked as PT <= NOW - START. The seconds of an instant
// are 32 bits and wrap on 2038-01-19 03:14:08 UTC, and START + PT wraps
// earlier still for a long PT (T#5000d from 2027 on): the sum would then
// compare below NOW and end the timer at once. The difference NOW - START is
// formed in wrapping 32-bit arithmetic, so it is the true elapsed time across
// the wrap (for any run shorter than 68 years), and PT, a duration, never
// wraps. For normalised operands whose sum does not wrap, both questions have
// the same answer, so every result before the wrap is unchanged; a clock set
// back still gives a negative difference, which no PT >= T#0s reaches.
template <typename Timer>
bool timer_elapsed(const Timer *data__) {
    return LE_TIME(1, nullptr, 2, data__->PT.value, time_sub(data__->NOW.value, data__->START.value)) != 0;
}

}  // namespace

extern "C" {

// ---- TON: Q rises once IN has been TRUE for PT ---------------------------

void TON_init__(TON *data__, IEC_BOOL retain) { timer_init(data__, retain); }

void TON_body__(TON *data__) {
    if (!data__->EN.value) {
        SET_VAR(data__->ENO, 0);
        return;
    }
    SET_VAR(data__->ENO, 1);
    SET_VAR(data__->NOW, __CURRENT_TIME);

    if (data__->MODE.value == 0 && !data__->LAST_IN.value && data__->IN.value) {
        // Start: timing begins at this call's NOW; ET is left alone.
        SET_VAR(data__->MODE, 1);
        SET_VAR(data__->Q, 0);
        SET_VAR(data__->START, data__->NOW.value);
    } else if (!data__->IN.value) {
        // Reset.
        SET_VAR(data__->ET, time_literal(0, 0));
        SET_VAR(data__->Q, 0);
        SET_VAR(data__->MODE, 0);
    } else if (data__->MODE.value == 1) {
        if (timer_elapsed(data__)) {
            SET_VAR(data__->MODE, 2);
            SET_VAR(data__->Q, 1);
            SET_VAR(data__->ET, data__->PT.value);
        } else {
            SET_VAR(data__->ET, time_sub(data__->NOW.value, data__->START.value));
        }
    }
    SET_VAR(data__->LAST_IN, data__->IN.value);
}

// ---- TOF: Q follows IN up at once, and down once IN has been FALSE for PT --
// The mirror of TON: the falling edge of IN starts timing, IN TRUE resets.

TALVANE_EXPORT void TOF_init__(TOF *data__, IEC_BOOL retain) { timer_init(data__, retain); }

TALVANE_EXPORT void TOF_body__(TOF *data__) {
    if (!data__->EN.value) {
        SET_VAR(data__->ENO, 0);
        return;
    }
    SET_VAR(data__->ENO, 1);
    SET_VAR(data__->NOW, __CURRENT_TIME);

    if (data__->MODE.value == 0 && data__->LAST_IN.value && !data__->IN.value) {
        // Start: IN fell; Q stays TRUE while the delay runs.
        SET_VAR(data__->MODE, 1);
        SET_VAR(data__->Q, 1);
        SET_VAR(data__->START, data__->NOW.value);
    } else if (data__->IN.value) {
        // Reset: IN is TRUE, so is Q, and nothing has elapsed.
        SET_VAR(data__->ET, time_literal(0, 0));
        SET_VAR(data__->Q, 1);
        SET_VAR(data__->MODE, 0);
    } else if (data__->MODE.value == 1) {
        if (timer_elapsed(data__)) {
            SET_VAR(data__->MODE, 2);
            SET_VAR(data__->Q, 0);
            SET_VAR(data__->ET, data__->PT.value);
        } else {
            SET_VAR(data__->ET, time_sub(data__->NOW.value, data__->START.value));
        }
    }
    SET_VAR(data__->LAST_IN, data__->IN.value);
}

// ---- TP: a rising IN starts a pulse of PT that IN cannot change ------------
// Edges of IN while the pulse runs are ignored. Once the pulse is over, ET
// holds PT for as long as IN stays TRUE and returns to T#0s with IN FALSE
// (in the pulse's last call already, when IN fell before the end); only then
// can a new rising edge start another pulse.

TALVANE_EXPORT void TP_init__(TP *data__, IEC_BOOL retain) { timer_init(data__, retain); }

TALVANE_EXPORT void TP_body__(TP *data__) {
    if (!data__->EN.value) {
        SET_VAR(data__->ENO, 0);
        return;
    }
    SET_VAR(data__->ENO, 1);
    SET_VAR(data__->NOW, __CURRENT_TIME);

    if (data__->MODE.value == 0 && !data__->LAST_IN.value && data__->IN.value) {
        // Start: the pulse begins in this call.
        SET_VAR(data__->MODE, 1);
        SET_VAR(data__->Q, 1);
        SET_VAR(data__->START, data__->NOW.value);
    } else if (data__->MODE.value == 1) {
        if (timer_elapsed(data__)) {
            SET_VAR(data__->MODE, 2);
            SET_VAR(data__->Q, 0);
            SET_VAR(data__->ET, data__->PT.value);
        } else {
            SET_VAR(data__->ET, time_sub(data__->NOW.value, data__->START.value));
        }
    }
    if (data__->MODE.value == 2 && !data__->IN.value) {
        // The pulse is over and IN is FALSE: back to idle.
        SET_VAR(data__->ET, time_literal(0, 0));
        SET_VAR(data__->MODE, 0);
    }
    SET_VAR(data__->LAST_IN, data__->IN.value);
}

}  // extern "C"
