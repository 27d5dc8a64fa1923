// The type table of talvane/types.h (TALVANE_TYPE_MAP) for C++: each type
// code's size, IEC name and value class, as constexpr lookups. The
// debugger, the host and the generated variable tables all read the
// vocabulary through these; none keeps a list of its own.
#pragma once

#include <cstdint>
#include <cstring>

#include "talvane/types.h"

namespace talvane {

struct TypeRow {
    uint32_t base;               // the base code
    const char *name;            // the IEC type name
    uint32_t size;               // bytes of the value alone
    TalvaneTypeClass type_class; // how the value's bytes read
};

#define TALVANE_TYPE_ROW(code, name, size, class_) {(code), #name, (size), TYPE_CLASS_##class_},
constexpr TypeRow kTypeRows[] = {TALVANE_TYPE_MAP(TALVANE_TYPE_ROW)};
#undef TALVANE_TYPE_ROW

constexpr uint32_t kBaseCodeCount = TYPE_BASE_COUNT;
static_assert(sizeof kTypeRows / sizeof kTypeRows[0] == kBaseCodeCount, "one row per base code");

constexpr bool rows_in_code_order() {
    for (uint32_t i = 0; i < kBaseCodeCount; ++i) {
        if (kTypeRows[i].base != i) return false;
    }
    return true;
}
static_assert(rows_in_code_order(), "TALVANE_TYPE_MAP lists the base codes 0, 1, 2, ... in order");

// The largest value of any type (a STRING's 127 bytes).
constexpr uint32_t max_type_size() {
    uint32_t largest = 0;
    for (const TypeRow &row : kTypeRows) largest = row.size > largest ? row.size : largest;
    return largest;
}
constexpr uint32_t kMaxTypeSize = max_type_size();

constexpr bool is_valid_code(uint32_t code) { return code <= TYPE_CODE_LAST_VALID; }

// The row of a valid code's base type, or nullptr.
constexpr const TypeRow *type_row(uint32_t code) {
    return is_valid_code(code) ? &kTypeRows[code % kBaseCodeCount] : nullptr;
}

// 0 for every code above TYPE_CODE_LAST_VALID, the skip code included.
constexpr uint32_t type_size(uint32_t code) { return is_valid_code(code) ? type_row(code)->size : 0u; }

constexpr uint32_t type_kind(uint32_t code) { return code / kBaseCodeCount; }

constexpr bool is_string_code(uint32_t code) {
    return is_valid_code(code) && code % kBaseCodeCount == TYPE_BASE_STRING;
}

// IEC type name of a valid code, or nullptr.
constexpr const char *type_name(uint32_t code) { return is_valid_code(code) ? type_row(code)->name : nullptr; }

// The row whose IEC name is `name` (exact, upper case), or nullptr.
inline const TypeRow *type_row_named(const char *name) {
    for (const TypeRow &row : kTypeRows) {
        if (strcmp(row.name, name) == 0) return &row;
    }
    return nullptr;
}

}  // namespace talvane
