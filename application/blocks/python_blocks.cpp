// The evaluation blocks PYTHON_EVAL, PYTHON_POLL and PYTHON_GEAR: init and
// body functions as generated with every application. The request logic of
// PYTHON_EVAL (edge mode) and PYTHON_POLL (poll mode) is __PythonEvalFB in
// the bridge, which owns the request slots.
#include <cstddef>

#include "application/blocks/standard_functions.h"
#include "application/iec_types.h"
#include "talvane/python.h"

// The packed layout is ABI: a host or a foreign-language test lays these
// records out from the field order alone.
static_assert(sizeof(PYTHON_EVAL) == 6 * sizeof(BoolCell) + 4 * sizeof(StringCell) + sizeof(DintCell) &&
                  sizeof(PYTHON_EVAL) == 529,
              "PYTHON_EVAL: eleven cells, no padding");
// Every offset is the sum of the cells before it: SOURCE at 6 takes 128 bytes, so DONE is at 134,
// ANSWER at 136, PHASE at 264 and, 5 bytes on, EXCHANGE at 269.
static_assert(offsetof(PYTHON_EVAL, TRIGGER) == 4 && offsetof(PYTHON_EVAL, SOURCE) == 6 &&
                  offsetof(PYTHON_EVAL, DONE) == 134 && offsetof(PYTHON_EVAL, ANSWER) == 136 &&
                  offsetof(PYTHON_EVAL, PHASE) == 264 && offsetof(PYTHON_EVAL, EXCHANGE) == 269 &&
                  offsetof(PYTHON_EVAL, PENDING) == 397 && offsetof(PYTHON_EVAL, PREV_TRIGGER) == 525 &&
                  offsetof(PYTHON_EVAL, ARMED) == 527,
              "PYTHON_EVAL field offsets");
static_assert(sizeof(PYTHON_GEAR) == 6 * sizeof(BoolCell) + 2 * sizeof(StringCell) + 4 * sizeof(UintCell) +
                                          sizeof(PYTHON_EVAL) &&
                  sizeof(PYTHON_GEAR) == 809,
              "PYTHON_GEAR: twelve cells and EVAL, no padding");
// EVAL is embedded whole: it starts at 267 and takes 529 bytes, which puts COUNT at 796. A cell
// added to PYTHON_EVAL moves every field from COUNT on.
static_assert(offsetof(PYTHON_GEAR, EVERY) == 4 && offsetof(PYTHON_GEAR, TRIGGER) == 7 &&
                  offsetof(PYTHON_GEAR, SOURCE) == 9 && offsetof(PYTHON_GEAR, DONE) == 137 &&
                  offsetof(PYTHON_GEAR, ANSWER) == 139 && offsetof(PYTHON_GEAR, EVAL) == 267 &&
                  offsetof(PYTHON_GEAR, COUNT) == 796 && offsetof(PYTHON_GEAR, NEXT_COUNT) == 799 &&
                  offsetof(PYTHON_GEAR, AT_LIMIT) == 802 && offsetof(PYTHON_GEAR, SELECTED) == 804 &&
                  offsetof(PYTHON_GEAR, FIRE) == 807,
              "PYTHON_GEAR field offsets");

extern "C" {

TALVANE_EXPORT void PYTHON_EVAL_init__(PYTHON_EVAL *data__, IEC_BOOL retain) {
    init_var(data__->EN, IEC_BOOL{1}, retain);
    init_var(data__->ENO, IEC_BOOL{1}, retain);
    init_var(data__->TRIGGER, IEC_BOOL{0}, retain);
    init_var(data__->SOURCE, empty_string(), retain);
    init_var(data__->DONE, IEC_BOOL{0}, retain);
    init_var(data__->ANSWER, empty_string(), retain);
    init_var(data__->PHASE, IEC_DINT{0}, retain);
    init_var(data__->EXCHANGE, empty_string(), retain);
    init_var(data__->PENDING, empty_string(), retain);
    init_var(data__->PREV_TRIGGER, IEC_BOOL{0}, retain);
    init_var(data__->ARMED, IEC_BOOL{0}, retain);
}

TALVANE_EXPORT void PYTHON_EVAL_body__(PYTHON_EVAL *data__) {
    // With EN FALSE the bridge is not called at all, so DONE and ANSWER keep the values of the
    // last enabled call.
    if (!data__->EN.value) {
        SET_VAR(data__->ENO, 0);
        return;
    }
    SET_VAR(data__->ENO, 1);
    // The first argument selects the mode: 0 for edge, 1 for poll as PYTHON_POLL_body__ passes.
    // The bridge gets the whole record, including fields such as PHASE and PENDING that the bodies
    // here do not touch.
    __PythonEvalFB(0, data__);
}

// The pointer is passed on without a cast, so this relies on a PYTHON_POLL being usable as a
// PYTHON_EVAL record; the two differ only in the mode their bodies pass.
TALVANE_EXPORT void PYTHON_POLL_init__(PYTHON_POLL *data__, IEC_BOOL retain) { PYTHON_EVAL_init__(data__, retain); }

TALVANE_EXPORT void PYTHON_POLL_body__(PYTHON_POLL *data__) {
    if (!data__->EN.value) {
        SET_VAR(data__->ENO, 0);
        return;
    }
    SET_VAR(data__->ENO, 1);
    __PythonEvalFB(1, data__);
}

TALVANE_EXPORT void PYTHON_GEAR_init__(PYTHON_GEAR *data__, IEC_BOOL retain) {
    init_var(data__->EN, IEC_BOOL{1}, retain);
    init_var(data__->ENO, IEC_BOOL{1}, retain);
    init_var(data__->EVERY, IEC_UINT{0}, retain);
    init_var(data__->TRIGGER, IEC_BOOL{0}, retain);
    init_var(data__->SOURCE, empty_string(), retain);
    init_var(data__->DONE, IEC_BOOL{0}, retain);
    init_var(data__->ANSWER, empty_string(), retain);
    // Also sets EVAL.EN to TRUE, which the body relies on.
    PYTHON_EVAL_init__(&data__->EVAL, retain);
    init_var(data__->COUNT, IEC_UINT{0}, retain);
    init_var(data__->NEXT_COUNT, IEC_UINT{0}, retain);
    init_var(data__->AT_LIMIT, IEC_BOOL{0}, retain);
    init_var(data__->SELECTED, IEC_UINT{0}, retain);
    init_var(data__->FIRE, IEC_BOOL{0}, retain);
}

// Counts executions and fires the embedded PYTHON_EVAL every EVERY-th one
// while TRIGGER is TRUE. EVAL's EN is never assigned: it keeps TRUE from init.
TALVANE_EXPORT void PYTHON_GEAR_body__(PYTHON_GEAR *data__) {
    // Calls with EN FALSE are not counted, and EVAL does not run in them either.
    if (!data__->EN.value) {
        SET_VAR(data__->ENO, 0);
        return;
    }
    SET_VAR(data__->ENO, 1);
    // The sum is taken modulo 2^16, so a COUNT of 65535 gives 0.
    SET_VAR(data__->NEXT_COUNT, ADD__UINT__UINT(1, nullptr, 2, data__->COUNT.value, IEC_UINT{1}));
    // With EVERY = 3, NEXT_COUNT goes 1, 2, 3; the third call matches and COUNT returns to 0. The
    // test is for equality: EVERY = 0 matches only when the count wraps, at the 65536th call, and
    // an EVERY lowered below the running count is not met until after the wrap.
    SET_VAR(data__->AT_LIMIT, EQ__BOOL__UINT(1, nullptr, 2, data__->EVERY.value, data__->NEXT_COUNT.value));
    // SEL(G := AT_LIMIT, IN0 := NEXT_COUNT, IN1 := 0), in place.
    SET_VAR(data__->SELECTED, data__->AT_LIMIT.value ? IEC_UINT{0} : data__->NEXT_COUNT.value);
    SET_VAR(data__->COUNT, data__->SELECTED.value);
    // Counting goes on whatever TRIGGER says. If TRIGGER is FALSE in the call that reaches the
    // limit, that turn passes without firing and a full new count follows.
    SET_VAR(data__->FIRE, AND__BOOL__BOOL(1, nullptr, 2, data__->AT_LIMIT.value, data__->TRIGGER.value));
    SET_VAR(data__->EVAL.TRIGGER, data__->FIRE.value);
    SET_VAR(data__->EVAL.SOURCE, data__->SOURCE.value);
    // Runs in every enabled call, not only when FIRE is TRUE: EVAL works on edges, so it has to
    // see FIRE go FALSE before it can take the next rise. TRIGGER and SOURCE are assigned first so
    // that it works with this call's values, and DONE and ANSWER are copied out afterwards.
    PYTHON_EVAL_body__(&data__->EVAL);
    SET_VAR(data__->DONE, data__->EVAL.DONE.value);
    SET_VAR(data__->ANSWER, data__->EVAL.ANSWER.value);
}

}  // extern "C"
