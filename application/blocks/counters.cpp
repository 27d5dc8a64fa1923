// The counters CTU, CTD and CTUD. A counting input counts on its rising
// edge only, found by an R_TRIG instance inside the counter (CU_T, CD_T) that
// runs at every enabled call, whatever R and LD say, so that an edge seen
// while the counter is held in reset or load is not counted later. CV stops
// at the limits of INT instead of wrapping. The outputs are computed after
// CV in every enabled call, also from a CV that the debugger forces.
#include <cstddef>
#include <cstdint>

#include "application/iec_types.h"
#include "talvane/standard_blocks.h"

static_assert(sizeof(IntCell) == 3, "INT cell");
static_assert(sizeof(CTU) == 26 && offsetof(CTU, CV) == 13 && offsetof(CTU, CU_T) == 16, "CTU layout");
static_assert(sizeof(CTD) == 26 && offsetof(CTD, PV) == 8, "CTD layout");
static_assert(sizeof(CTUD) == 42 && offsetof(CTUD, CV) == 19 && offsetof(CTUD, CD_T) == 32, "CTUD layout");

namespace {

constexpr IEC_INT kCountMax = INT16_MAX;
constexpr IEC_INT kCountMin = INT16_MIN;

// The rising edge of `input` through `edge`, as generated code feeds a
// nested block: assign its input, run its body, read its output.
bool rising(R_TRIG &edge, IEC_BOOL input) {
    SET_VAR(edge.CLK, input);
    R_TRIG_body__(&edge);
    return edge.Q.value != 0;
}

IEC_INT up(IEC_INT cv) { return static_cast<IEC_INT>(cv + 1); }
IEC_INT down(IEC_INT cv) { return static_cast<IEC_INT>(cv - 1); }

}  // namespace

extern "C" {

// ---- CTU: counts rising edges of CU up to PV; R clears -------------------

TALVANE_EXPORT void CTU_init__(CTU *data__, IEC_BOOL retain) {
    init_var(data__->EN, IEC_BOOL{1}, retain);
    init_var(data__->ENO, IEC_BOOL{1}, retain);
    init_var(data__->CU, IEC_BOOL{0}, retain);
    init_var(data__->R, IEC_BOOL{0}, retain);
    init_var(data__->PV, IEC_INT{0}, retain);
    init_var(data__->Q, IEC_BOOL{0}, retain);
    init_var(data__->CV, IEC_INT{0}, retain);
    R_TRIG_init__(&data__->CU_T, retain);
}

TALVANE_EXPORT void CTU_body__(CTU *data__) {
    if (!data__->EN.value) {
        SET_VAR(data__->ENO, 0);
        return;
    }
    SET_VAR(data__->ENO, 1);
    bool cu = rising(data__->CU_T, data__->CU.value);
    if (data__->R.value) {
        SET_VAR(data__->CV, 0);
    } else if (cu && data__->CV.value < kCountMax) {
        SET_VAR(data__->CV, up(data__->CV.value));
    }
    SET_VAR(data__->Q, data__->CV.value >= data__->PV.value);
}

// ---- CTD: counts rising edges of CD down from PV; LD loads ---------------

TALVANE_EXPORT void CTD_init__(CTD *data__, IEC_BOOL retain) {
    init_var(data__->EN, IEC_BOOL{1}, retain);
    init_var(data__->ENO, IEC_BOOL{1}, retain);
    init_var(data__->CD, IEC_BOOL{0}, retain);
    init_var(data__->LD, IEC_BOOL{0}, retain);
    init_var(data__->PV, IEC_INT{0}, retain);
    init_var(data__->Q, IEC_BOOL{0}, retain);
    init_var(data__->CV, IEC_INT{0}, retain);
    R_TRIG_init__(&data__->CD_T, retain);
}

TALVANE_EXPORT void CTD_body__(CTD *data__) {
    if (!data__->EN.value) {
        SET_VAR(data__->ENO, 0);
        return;
    }
    SET_VAR(data__->ENO, 1);
    bool cd = rising(data__->CD_T, data__->CD.value);
    if (data__->LD.value) {
        SET_VAR(data__->CV, data__->PV.value);
    } else if (cd && data__->CV.value > kCountMin) {
        SET_VAR(data__->CV, down(data__->CV.value));
    }
    SET_VAR(data__->Q, data__->CV.value <= 0);
}

// ---- CTUD: both directions; R before LD before counting ------------------

TALVANE_EXPORT void CTUD_init__(CTUD *data__, IEC_BOOL retain) {
    init_var(data__->EN, IEC_BOOL{1}, retain);
    init_var(data__->ENO, IEC_BOOL{1}, retain);
    init_var(data__->CU, IEC_BOOL{0}, retain);
    init_var(data__->CD, IEC_BOOL{0}, retain);
    init_var(data__->R, IEC_BOOL{0}, retain);
    init_var(data__->LD, IEC_BOOL{0}, retain);
    init_var(data__->PV, IEC_INT{0}, retain);
    init_var(data__->QU, IEC_BOOL{0}, retain);
    init_var(data__->QD, IEC_BOOL{0}, retain);
    init_var(data__->CV, IEC_INT{0}, retain);
    R_TRIG_init__(&data__->CU_T, retain);
    R_TRIG_init__(&data__->CD_T, retain);
}

TALVANE_EXPORT void CTUD_body__(CTUD *data__) {
    if (!data__->EN.value) {
        SET_VAR(data__->ENO, 0);
        return;
    }
    SET_VAR(data__->ENO, 1);
    bool cu = rising(data__->CU_T, data__->CU.value);
    bool cd = rising(data__->CD_T, data__->CD.value);
    if (data__->R.value) {
        SET_VAR(data__->CV, 0);
    } else if (data__->LD.value) {
        SET_VAR(data__->CV, data__->PV.value);
    } else if (!(cu && cd)) {
        // An edge on both inputs in one call counts neither way.
        if (cu && data__->CV.value < kCountMax) {
            SET_VAR(data__->CV, up(data__->CV.value));
        } else if (cd && data__->CV.value > kCountMin) {
            SET_VAR(data__->CV, down(data__->CV.value));
        }
    }
    SET_VAR(data__->QU, data__->CV.value >= data__->PV.value);
    SET_VAR(data__->QD, data__->CV.value <= 0);
}

}  // extern "C"
