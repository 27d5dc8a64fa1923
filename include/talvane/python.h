/* Talvane Python bridge: request slots, the host's iterator and the
 * evaluation blocks. */
#ifndef TALVANE_PYTHON_H
#define TALVANE_PYTHON_H

#include "talvane/host.h"
#include "talvane/types.h"

TALVANE_EXTERN_C_BEGIN

#pragma pack(push, 1)
/* Record shared by PYTHON_EVAL and PYTHON_POLL: 529 bytes, every variable a
 * value cell (value, then its flags byte), in this order, no padding. */
typedef struct PYTHON_EVAL {
    BoolCell EN;
    BoolCell ENO;
    BoolCell TRIGGER;
    StringCell SOURCE;
    BoolCell DONE;
    StringCell ANSWER;
    DintCell PHASE; /* 0 idle, 1 queued, 2 taken, 3 answered */
    StringCell EXCHANGE;
    StringCell PENDING;
    BoolCell PREV_TRIGGER;
    BoolCell ARMED;
} PYTHON_EVAL;
typedef PYTHON_EVAL PYTHON_POLL;

/* 809 bytes: twelve value cells and an embedded evaluation block, no padding. */
typedef struct PYTHON_GEAR {
    BoolCell EN;
    BoolCell ENO;
    UintCell EVERY;
    BoolCell TRIGGER;
    StringCell SOURCE;
    BoolCell DONE;
    StringCell ANSWER;
    PYTHON_EVAL EVAL;
    UintCell COUNT;
    UintCell NEXT_COUNT;
    BoolCell AT_LIMIT;
    UintCell SELECTED;
    BoolCell FIRE;
} PYTHON_GEAR;
#pragma pack(pop)

int __init_py_ext(int argc, char **argv);
void __cleanup_py_ext(void);
void __retrieve_py_ext(void);
void __publish_py_ext(void);
/* PythonIterator, the host's evaluator loop: talvane/host.h. */
void __PythonEvalFB(int poll, PYTHON_EVAL *data__);

void PYTHON_EVAL_init__(PYTHON_EVAL *data__, uint8_t retain);
void PYTHON_EVAL_body__(PYTHON_EVAL *data__);
void PYTHON_POLL_init__(PYTHON_POLL *data__, uint8_t retain);
void PYTHON_POLL_body__(PYTHON_POLL *data__);
void PYTHON_GEAR_init__(PYTHON_GEAR *data__, uint8_t retain);
void PYTHON_GEAR_body__(PYTHON_GEAR *data__);

TALVANE_EXTERN_C_END

#endif
