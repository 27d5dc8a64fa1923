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

// The largest value of the table format's types (a STRING's 127 bytes).
constexpr uint32_t max_type_size() {
    uint32_t largest = 0;
    for (const TypeRow &row : kTypeRows) largest = row.size > largest ? row.size : largest;
    return largest;
}
constexpr uint32_t kMaxTypeSize = max_type_size();

constexpr bool is_valid_code(uint32_t code) { return code <= TYPE_CODE_LAST_VALID; }

// A long string's code (talvane/types.h): a kind and a capacity of 127 to
// 65535 characters.
constexpr bool is_long_string_code(uint32_t code) {
    const uint32_t unit = code / LONG_STRING_CODE_UNIT;
    return unit >= 1 && unit <= TYPE_KIND_COUNT && code % LONG_STRING_CODE_UNIT >= LONG_STRING_MIN_LENGTH;
}

// The capacity in characters of a long string's code, 0 for any other.
constexpr uint32_t long_string_length(uint32_t code) {
    return is_long_string_code(code) ? code % LONG_STRING_CODE_UNIT : 0u;
}

// Whether the debugger traces, forces and retains entries of this code: the
// table format's valid codes and the long strings.
constexpr bool is_traceable_code(uint32_t code) { return is_valid_code(code) || is_long_string_code(code); }

// The largest value of any traceable code: a STRING[65535].
constexpr uint32_t kMaxValueSize = LONG_STRING_VALUE_SIZE(LONG_STRING_MAX_LENGTH);

// The row of a valid code's base type, or nullptr.
constexpr const TypeRow *type_row(uint32_t code) {
    return is_valid_code(code) ? &kTypeRows[code % kBaseCodeCount] : nullptr;
}

// The size of a value of the code: the row's for a valid code, n + 3 for a
// long string, 0 for every other code (the skip code included).
constexpr uint32_t type_size(uint32_t code) {
    if (is_valid_code(code)) return type_row(code)->size;
    return is_long_string_code(code) ? LONG_STRING_VALUE_SIZE(long_string_length(code)) : 0u;
}

// The cell kind (TYPE_KIND_VALUE, ...) of a traceable code.
constexpr uint32_t type_kind(uint32_t code) {
    return is_long_string_code(code) ? code / LONG_STRING_CODE_UNIT - 1u : code / kBaseCodeCount;
}

// A STRING of the table format (codes 16, 36, 56).
constexpr bool is_string_code(uint32_t code) {
    return is_valid_code(code) && code % kBaseCodeCount == TYPE_BASE_STRING;
}

// Bytes of the length field that starts a string's value: 1 for a STRING,
// 2 for a long string, 0 for a code that is no string.
constexpr uint32_t string_length_bytes(uint32_t code) {
    return is_string_code(code) ? 1u : is_long_string_code(code) ? 2u : 0u;
}

// The bytes a trace carries of a value of the code: the whole value, or for
// a string its length field and that many characters, never more than the
// length field and the capacity whatever the length field holds.
inline uint32_t trace_length(uint32_t code, const void *value) {
    const uint32_t field = string_length_bytes(code);
    if (field == 0) return type_size(code);
    const auto *bytes = static_cast<const uint8_t *>(value);
    const uint32_t length = field == 1 ? bytes[0] : static_cast<uint32_t>(bytes[0] | (bytes[1] << 8));
    const uint32_t capacity = field == 1 ? STRING_BODY_SIZE : long_string_length(code);
    return field + (length < capacity ? length : capacity);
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
