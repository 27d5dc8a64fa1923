// The body of the large-table application (big_table.cmake): every cycle
// each timer runs with IN TRUE for nine cycles in ten and a PT that differs
// per timer, so that NOW changes in every trace and Q and ET now and then.
#include <cstddef>

#include "application/iec_types.h"
#include "big.h"
#include "talvane/standard_blocks.h"

static_assert(sizeof(BIG) == TALVANE_BIG_INSTANCES * sizeof(TON), "the timers lie side by side");

extern "C" {

TALVANE_EXPORT void BIG_body__(BIG *data__) {
    static unsigned cycle = 0;
    cycle += 1;
    TON *timers = &data__->T0;
    for (size_t i = 0; i < TALVANE_BIG_INSTANCES; ++i) {
        TON &t = timers[i];
        SET_VAR(t.IN, static_cast<IEC_BOOL>((cycle + i) % 10 != 0));
        SET_VAR(t.PT, time_literal(0, static_cast<int32_t>((i % 8) * 20000000)));
        TON_body__(&t);
    }
}

}  // extern "C"
