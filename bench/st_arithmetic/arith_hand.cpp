// The benchmark program ARITH written by hand in the style of generated
// code (every assignment through SET_VAR, integers wrapping in their
// width): the reference the compiled ST version is measured against.
#include "arith.h"
#include "talvane/sdk.h"

void ARITH_hand_body__(ARITH *data__) {
    for (IEC_INT i = 0;; ++i) {
        SET_VAR(data__->I, i);
        SET_VAR(data__->SEED, static_cast<IEC_UDINT>(data__->SEED.value * 1103515245u + 12345u));
        SET_VAR(data__->DATA[data__->I.value], static_cast<IEC_DINT>((data__->SEED.value >> 16) & 0x7FFFu));
        if (i == 99) break;
    }
    SET_VAR(data__->SUM, 0);
    SET_VAR(data__->BIGGEST, 0);
    for (IEC_INT i = 0;; ++i) {
        SET_VAR(data__->I, i);
        const IEC_DINT v = data__->DATA[data__->I.value].value;
        SET_VAR(data__->SUM, static_cast<IEC_DINT>(static_cast<uint32_t>(data__->SUM.value) +
                                                   static_cast<uint32_t>(v % 1000)));
        if (data__->DATA[data__->I.value].value > data__->BIGGEST.value)
            SET_VAR(data__->BIGGEST, data__->DATA[data__->I.value].value);
        if (i == 99) break;
    }
    SET_VAR(data__->RUNS, static_cast<IEC_DINT>(static_cast<uint32_t>(data__->RUNS.value) + 1u));
}
