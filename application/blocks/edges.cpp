// The edge detectors R_TRIG and F_TRIG. Q is TRUE in the one call that sees
// the edge; M remembers the previous call's CLK (R_TRIG) or NOT CLK (F_TRIG).
// F_TRIG's M starts TRUE (the previous CLK taken as FALSE), so that neither
// block reports an edge in a first call with CLK FALSE.
//
// M is an ordinary local: it carries RETAIN_FLAG when the instance is
// initialised with retain TRUE, like every other variable of the instance.
#include "application/iec_types.h"
#include "talvane/standard_blocks.h"

static_assert(sizeof(R_TRIG) == 10 && sizeof(F_TRIG) == 10, "edges: five BOOL cells, no padding");

extern "C" {

TALVANE_EXPORT void R_TRIG_init__(R_TRIG *data__, IEC_BOOL retain) {
    init_var(data__->EN, IEC_BOOL{1}, retain);
    init_var(data__->ENO, IEC_BOOL{1}, retain);
    init_var(data__->CLK, IEC_BOOL{0}, retain);
    init_var(data__->Q, IEC_BOOL{0}, retain);
    init_var(data__->M, IEC_BOOL{0}, retain);
}

TALVANE_EXPORT void R_TRIG_body__(R_TRIG *data__) {
    if (!data__->EN.value) {
        SET_VAR(data__->ENO, 0);
        return;
    }
    SET_VAR(data__->ENO, 1);
    SET_VAR(data__->Q, data__->CLK.value && !data__->M.value);
    SET_VAR(data__->M, data__->CLK.value);
}

TALVANE_EXPORT void F_TRIG_init__(F_TRIG *data__, IEC_BOOL retain) {
    init_var(data__->EN, IEC_BOOL{1}, retain);
    init_var(data__->ENO, IEC_BOOL{1}, retain);
    init_var(data__->CLK, IEC_BOOL{0}, retain);
    init_var(data__->Q, IEC_BOOL{0}, retain);
    init_var(data__->M, IEC_BOOL{1}, retain);
}

TALVANE_EXPORT void F_TRIG_body__(F_TRIG *data__) {
    if (!data__->EN.value) {
        SET_VAR(data__->ENO, 0);
        return;
    }
    SET_VAR(data__->ENO, 1);
    SET_VAR(data__->Q, !data__->CLK.value && !data__->M.value);
    SET_VAR(data__->M, !data__->CLK.value);
}

}  // extern "C"
