// The standard-function instances that the library blocks call. They follow
// the standard function call of generated code: EN, the address of a BOOL
// that receives ENO (or null), the operand count, then the operands. The
// first operand is a declared parameter of the operand type; further
// operands follow as a variable argument list, each widened to a 32-bit
// argument slot. With EN FALSE they store FALSE through ENO and return 0.
//
// They are internal to the library (not exported).
#pragma once

#include "application/iec_types.h"

// The sum of all operands modulo 2^16. Operand count 0 or 1: `first`.
IEC_UINT ADD__UINT__UINT(IEC_BOOL EN, IEC_BOOL *ENO, IEC_UINT count, IEC_UINT first, ...);
// TRUE when every further operand equals `first` as a 16-bit value; stops
// reading at the first one that differs. Operand count 0 or 1: TRUE.
IEC_BOOL EQ__BOOL__UINT(IEC_BOOL EN, IEC_BOOL *ENO, IEC_UINT count, IEC_UINT first, ...);
// TRUE when `first` and every further operand are TRUE (a further operand
// is TRUE when its argument slot is non-zero); stops reading once FALSE.
// Operand count 0 or 1: `first` (as 0 or 1).
IEC_BOOL AND__BOOL__BOOL(IEC_BOOL EN, IEC_BOOL *ENO, IEC_UINT count, IEC_BOOL first, ...);
