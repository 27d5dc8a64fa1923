// Entries of the bell's variable table that tests name, by index, and the
// bytes of every entry's value in table order (the retained data when every
// variable is retained).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "debugger/var_types.h"
#include "runtime/app_interface.h"

namespace bell {

constexpr uint32_t kOffTmr1Mode = 8;   // RES0.INSTANCE0.BELL0.OFF_TMR1.MODE, SINT
constexpr uint32_t kBellSound = 51;    // RES0.INSTANCE0.BELL0.SOUND, BOOL
constexpr uint32_t kRingRequest = 52;  // RES0.INSTANCE0.RING_REQUEST, BOOL
constexpr uint32_t kSlowOff = 54;      // RES0.INSTANCE0.SLOW_OFF, TIME

// Where the value of entry `index` starts among the values of every entry
// in table order: after the values of all entries before it.
inline uint32_t value_offset(uint32_t index) { return talvane::table_trace_size(dbgvardsc, index); }

// The values of every entry, in table order.
inline std::vector<uint8_t> instance_values() {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < dbgvardsc_count; ++i) {
        const auto *cell = static_cast<const uint8_t *>(dbgvardsc[i].cell);
        out.insert(out.end(), cell, cell + talvane::type_size(dbgvardsc[i].type));
    }
    return out;
}

// Writes `values` (the bytes of every entry, in table order) into the cells.
inline void set_instance_values(const std::vector<uint8_t> &values) {
    size_t at = 0;
    for (uint32_t i = 0; i < dbgvardsc_count; ++i) {
        const uint32_t size = talvane::type_size(dbgvardsc[i].type);
        memcpy(dbgvardsc[i].cell, values.data() + at, size);
        at += size;
    }
}

// Values for every entry that differ from the initial values and from those
// of every other seed.
inline std::vector<uint8_t> pattern(uint8_t seed) {
    std::vector<uint8_t> b(value_offset(dbgvardsc_count));
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(seed * 37 + i * 11 + 1);
    return b;
}

}  // namespace bell
