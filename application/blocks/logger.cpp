// LOGGER: the application's way into the log. On each FALSE-to-TRUE change of
// TRIGGER it logs MESSAGE at level LEVEL (its low 8 bits).
#include <cstddef>

#include "application/iec_types.h"
#include "talvane/log.h"

// The packed layout is ABI: hosts lay the record out from the field order.
static_assert(sizeof(LOGGER) == 3 * sizeof(BoolCell) + sizeof(StringCell) + sizeof(DintCell) +
                                    sizeof(BoolCell),
              "LOGGER: six cells, no padding");
static_assert(sizeof(LOGGER) == 141, "LOGGER size");
static_assert(offsetof(LOGGER, ENO) == 2 && offsetof(LOGGER, TRIGGER) == 4, "LOGGER field offsets");
static_assert(offsetof(LOGGER, MESSAGE) == 6 && offsetof(LOGGER, LEVEL) == 134 &&
                  offsetof(LOGGER, PREV_TRIGGER) == 139,
              "LOGGER field offsets");

extern "C" {

TALVANE_EXPORT void LOGGER_init__(LOGGER *data__, IEC_BOOL retain) {
    init_var(data__->EN, IEC_BOOL{1}, retain);
    init_var(data__->ENO, IEC_BOOL{1}, retain);
    init_var(data__->TRIGGER, IEC_BOOL{0}, retain);
    init_var(data__->MESSAGE, empty_string(), retain);
    init_var(data__->LEVEL, IEC_DINT{LOG_INFO}, retain);
    init_var(data__->PREV_TRIGGER, IEC_BOOL{0}, retain);
}

TALVANE_EXPORT void LOGGER_body__(LOGGER *data__) {
    if (!data__->EN.value) {
        SET_VAR(data__->ENO, 0);
        return;  // PREV_TRIGGER keeps what it saw last time the block ran
    }
    SET_VAR(data__->ENO, 1);

    if (data__->TRIGGER.value && !data__->PREV_TRIGGER.value) {
        // The length is widened with its sign: a negative len becomes a size
        // far above the largest body, and the log records the refusal.
        LogMessage(static_cast<uint8_t>(data__->LEVEL.value), data__->MESSAGE.value.body,
                   static_cast<uint32_t>(static_cast<int32_t>(data__->MESSAGE.value.len)));
    }
    SET_VAR(data__->PREV_TRIGGER, data__->TRIGGER.value);
}

}  // extern "C"
