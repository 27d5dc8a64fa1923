// The application SDK: the one header that generated application code and
// the native C++ blocks of an application include. C++17.
//
// It brings, each from its own piece:
//   talvane/types.h, sdk/values.h   the cells of the 20 elementary types, their
//                                   IEC_* value types, SET_VAR and is_forced
//                                   (the forced write), init_var (the retain
//                                   mark), TIME arithmetic, LE_TIME
//   sdk/export.h                    TALVANE_EXPORT
//   sdk/application.h               what the runtime needs of an application:
//                                   config_init__, config_run__, dbgvardsc,
//                                   dbgvardsc_count, debug_buffer_capacity,
//                                   VarDescriptor, table_trace_size, and the
//                                   type table's type_size / type_name
//   talvane/standard_blocks.h,      the library's blocks: TON TOF TP R_TRIG
//   talvane/log.h, talvane/python.h F_TRIG CTU CTD CTUD SR RS, LOGGER,
//                                   PYTHON_EVAL PYTHON_POLL PYTHON_GEAR (records,
//                                   _init__ and _body__)
//   talvane/runtime.h               __CURRENT_TIME and the runtime's calls
//   sdk/fault.h                     the once-per-place run-time error
//   sdk/clock.h                     TIME(): the time since the runtime's start
//   sdk/results.h                   the holder of a function's array result
//   the run-time helpers that compiled Structured Text calls, in namespace
//   talvane::st; each file's opening comment maps the standard's operators
//   and functions to the calls it offers:
//     sdk/integer.h                 + - * / MOD, unary -, ABS, ** on integers
//     sdk/bits.h                    SHL SHR ROL ROR, bit access x.n, NOT AND OR XOR
//     sdk/math_functions.h          SQRT LN LOG EXP, trigonometry, EXPT on REALs,
//                                   SEL MAX MIN LIMIT MUX
//     sdk/datetime.h                TIME, DATE, TOD and DT arithmetic
//     sdk/convert.h, sdk/text.h     every *_TO_* and TRUNC, STRING ones included
//     sdk/strings.h                 LEN LEFT RIGHT MID CONCAT INSERT DELETE
//                                   REPLACE FIND and string comparison
//     sdk/long_strings.h            the same for STRING[n] longer than 126
//     sdk/references.h              REF ADR p^ NULL, reference arithmetic
//                                   and comparison (talvane/reference.h)
//
// Nothing here depends on the project's internal folders, so that they can
// move without breaking an installed application.
#pragma once

#ifndef __cplusplus
#error "talvane/sdk.h is C++ (C++17); C code includes talvane/talvane.h"
#endif

#include "talvane/types.h"
#include "talvane/types.hpp"
#include "talvane/runtime.h"
#include "talvane/standard_blocks.h"
#include "talvane/log.h"
#include "talvane/python.h"
#include "talvane/sdk/export.h"
#include "talvane/sdk/values.h"
#include "talvane/sdk/application.h"
#include "talvane/sdk/fault.h"
#include "talvane/sdk/clock.h"
#include "talvane/sdk/results.h"
#include "talvane/sdk/integer.h"
#include "talvane/sdk/bits.h"
#include "talvane/sdk/math_functions.h"
#include "talvane/sdk/datetime.h"
#include "talvane/sdk/convert.h"
#include "talvane/sdk/strings.h"
#include "talvane/sdk/long_strings.h"
#include "talvane/sdk/references.h"
#include "talvane/sdk/text.h"
