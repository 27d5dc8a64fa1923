// The standard-function instances that the library blocks call (see
// standard_functions.h for the calling convention).
//
// The operand count includes the first, declared operand, so the variable
// argument list holds count - 1 operands; with a count of 0 or 1 none is read.
#include "application/blocks/standard_functions.h"

#include <cstdarg>

namespace {

// EN FALSE: ENO := FALSE (when an address is given) and the result is 0.
// EN TRUE: ENO := TRUE (when given).
bool enter(IEC_BOOL EN, IEC_BOOL *ENO) {
    if (ENO != nullptr) *ENO = EN ? 1 : 0;
    return EN != 0;
}

}  // namespace

IEC_UINT ADD__UINT__UINT(IEC_BOOL EN, IEC_BOOL *ENO, IEC_UINT count, IEC_UINT first, ...) {
    if (!enter(EN, ENO)) return 0;
    IEC_UINT sum = first;
    va_list ap;
    va_start(ap, first);
    for (IEC_UINT i = 1; i < count; ++i) {
        sum = static_cast<IEC_UINT>(sum + static_cast<IEC_UINT>(va_arg(ap, unsigned int)));
    }
    va_end(ap);
    return sum;
}

IEC_BOOL EQ__BOOL__UINT(IEC_BOOL EN, IEC_BOOL *ENO, IEC_UINT count, IEC_UINT first, ...) {
    if (!enter(EN, ENO)) return 0;
    IEC_BOOL equal = 1;
    va_list ap;
    va_start(ap, first);
    for (IEC_UINT i = 1; i < count; ++i) {
        if (static_cast<IEC_UINT>(va_arg(ap, unsigned int)) != first) {
            equal = 0;
            break;
        }
    }
    va_end(ap);
    return equal;
}

IEC_BOOL AND__BOOL__BOOL(IEC_BOOL EN, IEC_BOOL *ENO, IEC_UINT count, IEC_BOOL first, ...) {
    if (!enter(EN, ENO)) return 0;
    IEC_BOOL all = first != 0 ? 1 : 0;
    va_list ap;
    va_start(ap, first);
    for (IEC_UINT i = 1; i < count && all; ++i) {
        if (va_arg(ap, unsigned int) == 0) all = 0;
    }
    va_end(ap);
    return all;
}

// Declared in iec_types.h. All `count` TIME operands are in the variable
// argument list (no declared first operand).
IEC_BOOL LE_TIME(IEC_BOOL EN, IEC_BOOL *ENO, IEC_UINT count, ...) {
    if (!enter(EN, ENO)) return 0;
    va_list ap;
    va_start(ap, count);
    IEC_BOOL result = 1;
    if (count > 0) {
        IEC_TIME previous = va_arg(ap, IEC_TIME);
        for (IEC_UINT i = 1; i < count; ++i) {
            IEC_TIME next = va_arg(ap, IEC_TIME);
            if (!time_le(previous, next)) {
                result = 0;
                break;
            }
            previous = next;
        }
    }
    va_end(ap);
    return result;
}
