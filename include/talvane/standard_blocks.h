/* The standard function blocks that every application library carries:
 * timers (TON, TOF, TP), edge detectors (R_TRIG, F_TRIG), counters (CTU,
 * CTD, CTUD) and bistables (SR, RS).
 *
 * Each block has an instance record, an init function (instance, BOOL
 * retain) and a body function (instance), as generated code calls them.
 * Every record starts with EN and ENO, then its inputs, outputs and locals
 * in storage order, which is also their init order and their order in a
 * variable table. Records are packed like every record. An application
 * assigns a block's inputs, calls the body and copies its outputs; every
 * assignment a body makes skips a cell whose FORCE_FLAG is set. */
#ifndef TALVANE_STANDARD_BLOCKS_H
#define TALVANE_STANDARD_BLOCKS_H

#include "talvane/types.h"

TALVANE_EXTERN_C_BEGIN

#pragma pack(push, 1)

/* The three timers share one record. TON: Q rises once IN has been TRUE for
 * PT. TOF: Q follows a rising IN at once and falls once IN has been FALSE
 * for PT. TP: a rising IN starts a pulse of Q lasting PT, which IN can
 * neither stretch nor cut short. ET is the time elapsed, at most PT. A timer
 * reads the cycle's __CURRENT_TIME, never the clock: each call that starts
 * timing decides nothing else, the elapsed time is compared from the next
 * call on. */
typedef struct TON {
    BoolCell EN;
    BoolCell ENO;
    BoolCell IN;
    TimeCell PT;
    BoolCell Q;
    TimeCell ET;
    SintCell MODE;   /* 0 idle, 1 timing, 2 elapsed */
    BoolCell LAST_IN; /* IN as seen by the previous call */
    TimeCell NOW;    /* __CURRENT_TIME copied at each call */
    TimeCell START;  /* the NOW at which timing began */
} TON;

typedef struct TOF {
    BoolCell EN;
    BoolCell ENO;
    BoolCell IN;
    TimeCell PT;
    BoolCell Q;
    TimeCell ET;
    SintCell MODE;   /* 0 idle, 1 timing, 2 elapsed */
    BoolCell LAST_IN; /* IN as seen by the previous call */
    TimeCell NOW;    /* __CURRENT_TIME copied at each call */
    TimeCell START;  /* the NOW at which timing began */
} TOF;

typedef struct TP {
    BoolCell EN;
    BoolCell ENO;
    BoolCell IN;
    TimeCell PT;
    BoolCell Q;
    TimeCell ET;
    SintCell MODE;   /* 0 idle, 1 timing, 2 elapsed */
    BoolCell LAST_IN; /* IN as seen by the previous call */
    TimeCell NOW;    /* __CURRENT_TIME copied at each call */
    TimeCell START;  /* the NOW at which timing began */
} TP;

/* Edge detectors: Q is TRUE for the one call in which CLK rose (R_TRIG) or
 * fell (F_TRIG). M holds what the previous call saw: CLK for R_TRIG, NOT CLK
 * for F_TRIG; both start as "CLK was FALSE", so neither reports an edge at
 * the first call with CLK FALSE. */
typedef struct R_TRIG {
    BoolCell EN;
    BoolCell ENO;
    BoolCell CLK;
    BoolCell Q;
    BoolCell M;
} R_TRIG;

typedef struct F_TRIG {
    BoolCell EN;
    BoolCell ENO;
    BoolCell CLK;
    BoolCell Q;
    BoolCell M;
} F_TRIG;

/* Up-counter: each rising edge of CU adds 1 to CV, up to 32767; R sets CV to
 * 0 and wins over CU. Q := CV >= PV. */
typedef struct CTU {
    BoolCell EN;
    BoolCell ENO;
    BoolCell CU;
    BoolCell R;
    IntCell PV;
    BoolCell Q;
    IntCell CV;
    R_TRIG CU_T; /* the rising edge of CU */
} CTU;

/* Down-counter: each rising edge of CD takes 1 from CV, down to -32768; LD
 * loads PV into CV and wins over CD. Q := CV <= 0. */
typedef struct CTD {
    BoolCell EN;
    BoolCell ENO;
    BoolCell CD;
    BoolCell LD;
    IntCell PV;
    BoolCell Q;
    IntCell CV;
    R_TRIG CD_T; /* the rising edge of CD */
} CTD;

/* Up-down counter: R (first) sets CV to 0, else LD loads PV, else a rising
 * edge of CU counts up (to 32767) or one of CD counts down (to -32768); both
 * edges in one call cancel. QU := CV >= PV; QD := CV <= 0. */
typedef struct CTUD {
    BoolCell EN;
    BoolCell ENO;
    BoolCell CU;
    BoolCell CD;
    BoolCell R;
    BoolCell LD;
    IntCell PV;
    BoolCell QU;
    BoolCell QD;
    IntCell CV;
    R_TRIG CU_T;
    R_TRIG CD_T;
} CTUD;

/* Set-dominant bistable: Q1 := S1 OR (NOT R AND Q1). */
typedef struct SR {
    BoolCell EN;
    BoolCell ENO;
    BoolCell S1;
    BoolCell R;
    BoolCell Q1;
} SR;

/* Reset-dominant bistable: Q1 := NOT R1 AND (S OR Q1). */
typedef struct RS {
    BoolCell EN;
    BoolCell ENO;
    BoolCell S;
    BoolCell R1;
    BoolCell Q1;
} RS;

#pragma pack(pop)

void TON_init__(TON *data__, uint8_t retain);
void TON_body__(TON *data__);
void TOF_init__(TOF *data__, uint8_t retain);
void TOF_body__(TOF *data__);
void TP_init__(TP *data__, uint8_t retain);
void TP_body__(TP *data__);
void R_TRIG_init__(R_TRIG *data__, uint8_t retain);
void R_TRIG_body__(R_TRIG *data__);
void F_TRIG_init__(F_TRIG *data__, uint8_t retain);
void F_TRIG_body__(F_TRIG *data__);
void CTU_init__(CTU *data__, uint8_t retain);
void CTU_body__(CTU *data__);
void CTD_init__(CTD *data__, uint8_t retain);
void CTD_body__(CTD *data__);
void CTUD_init__(CTUD *data__, uint8_t retain);
void CTUD_body__(CTUD *data__);
void SR_init__(SR *data__, uint8_t retain);
void SR_body__(SR *data__);
void RS_init__(RS *data__, uint8_t retain);
void RS_body__(RS *data__);

TALVANE_EXTERN_C_END

#endif
