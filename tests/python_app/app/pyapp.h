/* The Python test application compiled into libtalvane_pyapp.so: a program
 * of evaluation blocks that asks the host's evaluator a few questions and
 * measures how many cycles each round trip takes. Records are packed like
 * every record. */
#ifndef TALVANE_PYAPP_H
#define TALVANE_PYAPP_H

#include "talvane/python.h"

TALVANE_EXTERN_C_BEGIN

#pragma pack(push, 1)

typedef struct PYPROG {
    PYTHON_EVAL EVAL_MUL;    /* MUL_SOURCE, once */
    PYTHON_EVAL EVAL_TEXT;   /* TEXT_SOURCE, once */
    PYTHON_POLL POLL_COUNT;  /* POLL_SOURCE until POLL_TARGET distinct answers */
    PYTHON_GEAR GEAR_POW;    /* GEAR_SOURCE every GEAR_EVERY executions, GEAR_TARGET times */
    PYTHON_EVAL PROBE;       /* round-trip probe, armed again after every answer */
    PYTHON_EVAL REPORT;      /* REPORT_SOURCE, once every result is in */
    BoolCell START;
    StringCell MUL_SOURCE;
    StringCell TEXT_SOURCE;
    StringCell POLL_SOURCE;
    StringCell GEAR_SOURCE;
    StringCell PROBE_SOURCE;
    StringCell REPORT_SOURCE;
    UintCell GEAR_EVERY;
    UintCell POLL_TARGET;
    UintCell GEAR_TARGET;
    UintCell PROBE_TARGET;   /* round trips to measure with the evaluator otherwise idle */
    StringCell MUL_RESULT;
    StringCell TEXT_RESULT;
    StringCell POLL_RESULT;
    StringCell GEAR_RESULT;
    UintCell POLL_ANSWERS;
    UintCell GEAR_ANSWERS;
    BoolCell GEAR_SEEN;      /* GEAR_POW.DONE of the previous execution */
    BoolCell PROBE_TRIGGER;
    DintCell CYCLE;          /* executions of the program */
    DintCell PROBE_START;    /* CYCLE of the execution that queues the probe */
    UintCell RT_COUNT;       /* round trips, in cycles from queueing to collection, */
    UintCell RT_MIN;         /* measured once the other blocks are done */
    UintCell RT_MAX;
    DintCell RT_SUM;
    UintCell RT_BUSY_COUNT;  /* the same while the other blocks still ask */
    UintCell RT_BUSY_MIN;
    UintCell RT_BUSY_MAX;
    DintCell RT_BUSY_SUM;
    BoolCell ALL_IN;
} PYPROG;

#pragma pack(pop)

void config_init__(void);
void config_run__(uint32_t tick);
void RES0_init__(void);
void RES0_run__(uint32_t tick);
void PYPROG_init__(PYPROG *data__, uint8_t retain);
void PYPROG_body__(PYPROG *data__);

extern PYPROG RES0__INSTANCE0;
extern uint8_t TASK0;

TALVANE_EXTERN_C_END

/* The variable table in init order, depth first:
 * X(path, cell, IEC type) for every variable of the program instance. */
#define PYAPP_EVAL_VARIABLES(X, path, block)      \
    X(path ".EN", (block).EN, BOOL)               \
    X(path ".ENO", (block).ENO, BOOL)             \
    X(path ".TRIGGER", (block).TRIGGER, BOOL)     \
    X(path ".SOURCE", (block).SOURCE, STRING)     \
    X(path ".DONE", (block).DONE, BOOL)           \
    X(path ".ANSWER", (block).ANSWER, STRING)     \
    X(path ".PHASE", (block).PHASE, DINT)         \
    X(path ".EXCHANGE", (block).EXCHANGE, STRING) \
    X(path ".PENDING", (block).PENDING, STRING)   \
    X(path ".PREV_TRIGGER", (block).PREV_TRIGGER, BOOL) \
    X(path ".ARMED", (block).ARMED, BOOL)

#define PYAPP_GEAR_VARIABLES(X, path, gear)            \
    X(path ".EN", (gear).EN, BOOL)                     \
    X(path ".ENO", (gear).ENO, BOOL)                   \
    X(path ".EVERY", (gear).EVERY, UINT)               \
    X(path ".TRIGGER", (gear).TRIGGER, BOOL)           \
    X(path ".SOURCE", (gear).SOURCE, STRING)           \
    X(path ".DONE", (gear).DONE, BOOL)                 \
    X(path ".ANSWER", (gear).ANSWER, STRING)           \
    PYAPP_EVAL_VARIABLES(X, path ".EVAL", (gear).EVAL) \
    X(path ".COUNT", (gear).COUNT, UINT)               \
    X(path ".NEXT_COUNT", (gear).NEXT_COUNT, UINT)     \
    X(path ".AT_LIMIT", (gear).AT_LIMIT, BOOL)         \
    X(path ".SELECTED", (gear).SELECTED, UINT)         \
    X(path ".FIRE", (gear).FIRE, BOOL)

#define PYAPP_INSTANCE "RES0.INSTANCE0"
#define PYAPP_VAR(X, name, type) X(PYAPP_INSTANCE "." #name, RES0__INSTANCE0.name, type)

#define PYAPP_VARIABLES(X)                                                            \
    PYAPP_EVAL_VARIABLES(X, PYAPP_INSTANCE ".EVAL_MUL", RES0__INSTANCE0.EVAL_MUL)     \
    PYAPP_EVAL_VARIABLES(X, PYAPP_INSTANCE ".EVAL_TEXT", RES0__INSTANCE0.EVAL_TEXT)   \
    PYAPP_EVAL_VARIABLES(X, PYAPP_INSTANCE ".POLL_COUNT", RES0__INSTANCE0.POLL_COUNT) \
    PYAPP_GEAR_VARIABLES(X, PYAPP_INSTANCE ".GEAR_POW", RES0__INSTANCE0.GEAR_POW)     \
    PYAPP_EVAL_VARIABLES(X, PYAPP_INSTANCE ".PROBE", RES0__INSTANCE0.PROBE)           \
    PYAPP_EVAL_VARIABLES(X, PYAPP_INSTANCE ".REPORT", RES0__INSTANCE0.REPORT)         \
    PYAPP_VAR(X, START, BOOL)                                                         \
    PYAPP_VAR(X, MUL_SOURCE, STRING)                                                  \
    PYAPP_VAR(X, TEXT_SOURCE, STRING)                                                 \
    PYAPP_VAR(X, POLL_SOURCE, STRING)                                                 \
    PYAPP_VAR(X, GEAR_SOURCE, STRING)                                                 \
    PYAPP_VAR(X, PROBE_SOURCE, STRING)                                                \
    PYAPP_VAR(X, REPORT_SOURCE, STRING)                                               \
    PYAPP_VAR(X, GEAR_EVERY, UINT)                                                    \
    PYAPP_VAR(X, POLL_TARGET, UINT)                                                   \
    PYAPP_VAR(X, GEAR_TARGET, UINT)                                                   \
    PYAPP_VAR(X, PROBE_TARGET, UINT)                                                  \
    PYAPP_VAR(X, MUL_RESULT, STRING)                                                  \
    PYAPP_VAR(X, TEXT_RESULT, STRING)                                                 \
    PYAPP_VAR(X, POLL_RESULT, STRING)                                                 \
    PYAPP_VAR(X, GEAR_RESULT, STRING)                                                 \
    PYAPP_VAR(X, POLL_ANSWERS, UINT)                                                  \
    PYAPP_VAR(X, GEAR_ANSWERS, UINT)                                                  \
    PYAPP_VAR(X, GEAR_SEEN, BOOL)                                                     \
    PYAPP_VAR(X, PROBE_TRIGGER, BOOL)                                                 \
    PYAPP_VAR(X, CYCLE, DINT)                                                         \
    PYAPP_VAR(X, PROBE_START, DINT)                                                   \
    PYAPP_VAR(X, RT_COUNT, UINT)                                                      \
    PYAPP_VAR(X, RT_MIN, UINT)                                                        \
    PYAPP_VAR(X, RT_MAX, UINT)                                                        \
    PYAPP_VAR(X, RT_SUM, DINT)                                                        \
    PYAPP_VAR(X, RT_BUSY_COUNT, UINT)                                                 \
    PYAPP_VAR(X, RT_BUSY_MIN, UINT)                                                   \
    PYAPP_VAR(X, RT_BUSY_MAX, UINT)                                                   \
    PYAPP_VAR(X, RT_BUSY_SUM, DINT)                                                   \
    PYAPP_VAR(X, ALL_IN, BOOL)

/* Type codes of the value cells of the types used; their sizes come from the
 * type table (talvane/types.hpp). */
#define PYAPP_CODE_BOOL TYPE_CODE(TYPE_KIND_VALUE, TYPE_BASE_BOOL)
#define PYAPP_CODE_STRING TYPE_CODE(TYPE_KIND_VALUE, TYPE_BASE_STRING)
#define PYAPP_CODE_UINT TYPE_CODE(TYPE_KIND_VALUE, TYPE_BASE_UINT)
#define PYAPP_CODE_DINT TYPE_CODE(TYPE_KIND_VALUE, TYPE_BASE_DINT)

/* Evaluation blocks that can have a request outstanding at once. */
#define PYAPP_EVALUATION_BLOCKS 6

#endif
