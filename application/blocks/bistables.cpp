// The bistables SR (set-dominant) and RS (reset-dominant): Q1 keeps its
// value while neither input is TRUE; with both TRUE, SR sets and RS resets.
#include "application/iec_types.h"
#include "talvane/standard_blocks.h"

static_assert(sizeof(SR) == 10 && sizeof(RS) == 10, "bistables: five BOOL cells, no padding");

extern "C" {

TALVANE_EXPORT void SR_init__(SR *data__, IEC_BOOL retain) {
    init_var(data__->EN, IEC_BOOL{1}, retain);
    init_var(data__->ENO, IEC_BOOL{1}, retain);
    init_var(data__->S1, IEC_BOOL{0}, retain);
    init_var(data__->R, IEC_BOOL{0}, retain);
    init_var(data__->Q1, IEC_BOOL{0}, retain);
}

TALVANE_EXPORT void SR_body__(SR *data__) {
    if (!data__->EN.value) {
        SET_VAR(data__->ENO, 0);
        return;
    }
    SET_VAR(data__->ENO, 1);
    SET_VAR(data__->Q1, data__->S1.value || (!data__->R.value && data__->Q1.value));
}

TALVANE_EXPORT void RS_init__(RS *data__, IEC_BOOL retain) {
    init_var(data__->EN, IEC_BOOL{1}, retain);
    init_var(data__->ENO, IEC_BOOL{1}, retain);
    init_var(data__->S, IEC_BOOL{0}, retain);
    init_var(data__->R1, IEC_BOOL{0}, retain);
    init_var(data__->Q1, IEC_BOOL{0}, retain);
}

TALVANE_EXPORT void RS_body__(RS *data__) {
    if (!data__->EN.value) {
        SET_VAR(data__->ENO, 0);
        return;
    }
    SET_VAR(data__->ENO, 1);
    SET_VAR(data__->Q1, !data__->R1.value && (data__->S.value || data__->Q1.value));
}

}  // extern "C"
