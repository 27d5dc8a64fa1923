// The type codes of the variable table: their sizes, their IEC type names and
// the layout of the three cell kinds they describe. Shared by the debugger,
// the generated variable tables (which check their capacity against it) and
// the tests.
//
// A type code is kind * 20 + base code. The size depends on the base code
// only and is the size of the value alone: without the flags byte and, for
// the reference kinds, without the target address.
#pragma once

#include <cstddef>
#include <cstdint>

#include "talvane/debug.h"

namespace talvane {

constexpr uint32_t kBaseCodeCount = 20;

// Size in bytes of the value of each base code.
constexpr uint8_t kBaseSizes[kBaseCodeCount] = {
    4, 8, 1, 2, 4, 8, 1, 2, 4, 8,  // 0..9
    8, 1, 2, 4, 8, 1, 127, 8, 8, 8  // 10..19
};

// IEC type names of the base codes. Only SINT (2), TIME (10), BOOL (15) and
// STRING (16) are fixed by the table format; the names of the other codes
// follow from their sizes in the natural groups of the elementary types:
// floating point (0, 1), signed (2..5), unsigned (6..9), bit strings
// (11..14) and the 8-byte date and time types (17..19).
constexpr const char *kBaseNames[kBaseCodeCount] = {
    "REAL", "LREAL", "SINT", "INT", "DINT", "LINT", "USINT", "UINT", "UDINT", "ULINT",
    "TIME", "BYTE", "WORD", "DWORD", "LWORD", "BOOL", "STRING", "DATE", "TOD", "DT"};

constexpr bool is_valid_code(uint32_t code) { return code <= TYPE_CODE_LAST_VALID; }

// 0 for every code above 59, the skip code 60 included.
constexpr uint32_t type_size(uint32_t code) {
    return is_valid_code(code) ? kBaseSizes[code % kBaseCodeCount] : 0u;
}

constexpr uint32_t type_kind(uint32_t code) { return code / kBaseCodeCount; }

constexpr bool is_string_code(uint32_t code) {
    return is_valid_code(code) && code % kBaseCodeCount == TYPE_BASE_STRING;
}

// IEC type name of a valid code, or nullptr.
constexpr const char *type_name(uint32_t code) {
    return is_valid_code(code) ? kBaseNames[code % kBaseCodeCount] : nullptr;
}

// Layout of a reference or output reference cell (packed, like every cell):
// the target address, the flags byte, then the forced value at the full size
// of the target's type.
constexpr size_t kRefTargetOffset = 0;
constexpr size_t kRefFlagsOffset = sizeof(void *);
constexpr size_t kRefForcedOffset = sizeof(void *) + 1;

// Sum of the type sizes of a table: the trace capacity the table needs.
constexpr uint32_t table_trace_size(const VarDescriptor *table, uint32_t count) {
    uint32_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (table[i].type != TYPE_CODE_SKIP) total += type_size(table[i].type);
    }
    return total;
}

}  // namespace talvane
