// The bell's variable table, generated with the application: every variable
// of RES0.INSTANCE0 in the order its init code initialises them, depth first
// (BELL0 with its four timers expanded in place, then PROGRAM0's own
// variables). The index of an entry is the host's name for the variable; the
// names file variables.csv, shipped beside the library, lists the same
// entries with their paths.
#include "debugger/var_types.h"
#include "platform/export.h"
#include "runtime/app_interface.h"
#include "talvane/bell.h"

namespace {

constexpr uint32_t BOOL_CODE = TYPE_CODE(TYPE_KIND_VALUE, TYPE_BASE_BOOL);
constexpr uint32_t TIME_CODE = TYPE_CODE(TYPE_KIND_VALUE, TYPE_BASE_TIME);
constexpr uint32_t SINT_CODE = TYPE_CODE(TYPE_KIND_VALUE, TYPE_BASE_SINT);

}  // namespace

// The ten variables of one TON instance, in its init order.
#define TON_ENTRIES(timer)                                    \
    {&RES0__INSTANCE0.BELL0.timer.EN, BOOL_CODE},             \
        {&RES0__INSTANCE0.BELL0.timer.ENO, BOOL_CODE},        \
        {&RES0__INSTANCE0.BELL0.timer.IN, BOOL_CODE},         \
        {&RES0__INSTANCE0.BELL0.timer.PT, TIME_CODE},         \
        {&RES0__INSTANCE0.BELL0.timer.Q, BOOL_CODE},          \
        {&RES0__INSTANCE0.BELL0.timer.ET, TIME_CODE},         \
        {&RES0__INSTANCE0.BELL0.timer.MODE, SINT_CODE},       \
        {&RES0__INSTANCE0.BELL0.timer.LAST_IN, BOOL_CODE},    \
        {&RES0__INSTANCE0.BELL0.timer.NOW, TIME_CODE},        \
    {                                                         \
        &RES0__INSTANCE0.BELL0.timer.START, TIME_CODE         \
    }

constexpr VarDescriptor dbgvardsc[] = {
    {&RES0__INSTANCE0.BELL0.EN, BOOL_CODE},          // 0
    {&RES0__INSTANCE0.BELL0.ENO, BOOL_CODE},         // 1
    TON_ENTRIES(OFF_TMR1),                           // 2..11
    TON_ENTRIES(ON_TMR1),                            // 12..21
    TON_ENTRIES(OFF_TMR2),                           // 22..31
    TON_ENTRIES(ON_TMR2),                            // 32..41
    {&RES0__INSTANCE0.BELL0.RING, BOOL_CODE},        // 42
    {&RES0__INSTANCE0.BELL0.OFF_TIME1, TIME_CODE},   // 43
    {&RES0__INSTANCE0.BELL0.ON_TIME1, TIME_CODE},    // 44
    {&RES0__INSTANCE0.BELL0.OFF_TIME2, TIME_CODE},   // 45
    {&RES0__INSTANCE0.BELL0.ON_TIME2, TIME_CODE},    // 46
    {&RES0__INSTANCE0.BELL0.BLINK1, BOOL_CODE},      // 47
    {&RES0__INSTANCE0.BELL0.END1, BOOL_CODE},        // 48
    {&RES0__INSTANCE0.BELL0.BLINK2, BOOL_CODE},      // 49
    {&RES0__INSTANCE0.BELL0.END2, BOOL_CODE},        // 50
    {&RES0__INSTANCE0.BELL0.SOUND, BOOL_CODE},       // 51
    {&RES0__INSTANCE0.RING_REQUEST, BOOL_CODE},      // 52
    {&RES0__INSTANCE0.BELL_OUT, BOOL_CODE},          // 53
    {&RES0__INSTANCE0.SLOW_OFF, TIME_CODE},          // 54
    {&RES0__INSTANCE0.SLOW_ON, TIME_CODE},           // 55
    {&RES0__INSTANCE0.FAST_OFF, TIME_CODE},          // 56
    {&RES0__INSTANCE0.FAST_ON, TIME_CODE},           // 57
};

#undef TON_ENTRIES

constexpr uint32_t dbgvardsc_count = sizeof dbgvardsc / sizeof dbgvardsc[0];
constexpr uint32_t debug_buffer_capacity = talvane::table_trace_size(dbgvardsc, dbgvardsc_count);

static_assert(dbgvardsc_count == 58, "the bell's table has 58 entries");
static_assert(debug_buffer_capacity == 226, "the bell's variables take 226 bytes");

extern "C" {
// The trace buffer: room for every entry at its full type size.
TALVANE_EXPORT uint8_t debug_buffer[debug_buffer_capacity];
}
