// Values of the table's types: parsing what the user types after
// --force NAME=, and formatting what a trace carries.
//
// A value's bytes are laid out as the library keeps them: integers
// little-endian at their full width, a BOOL or SINT as one byte, a TIME as
// tv_sec then tv_nsec (signed 32-bit each), a STRING as its length byte and
// STRING_BODY_SIZE (126) characters, a long STRING[n] (n above 126) as its
// 16-bit length, n characters and a NUL (talvane/types.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/names.h"
#include "talvane/types.h"

namespace host {

enum class ValueKind { boolean, signed_int, unsigned_int, real, time, string, opaque };

struct ValueType {
    ValueKind kind;
    uint32_t size;  // bytes of the value (127 for a STRING)
    // An enumeration's values (an integer kind only), else null; the list
    // of the names table's entry, valid while that table lives.
    const EnumLabels *labels = nullptr;
};

// The type an entry's values have, from its IEC type name. A name the host
// does not know, or one whose natural size disagrees with the entry's type
// code, is `opaque`: shown as bytes, never forced. An entry of enumeration
// type is of its integer kind, with its labels.
ValueType value_type_of(const VarEntry &entry);

// The bytes of a string value's length field (1 for a STRING, 2 for a long
// string), its capacity in characters, and its length as the bytes say,
// never beyond the capacity nor the `size` bytes present.
uint32_t string_length_field(const ValueType &type);
uint32_t string_capacity(const ValueType &type);
size_t string_length(const ValueType &type, const uint8_t *bytes, size_t size);

// Parses `text` as a value of the entry's type into `bytes` (exactly the
// type's size). BOOL: TRUE, FALSE, 1, 0. Integers: decimal with an optional
// sign, or 2#, 8#, 16# literals, with _ between digits, within the type's
// range; an enumeration's also one of its labels, RUN, in any case, or
// qualified by its type, STATE#RUN. REAL/LREAL: decimal or exponent
// notation. TIME: an IEC literal (T#1s, T#100ms, T#1m30s, TIME#-1.5s). STRING: text in single quotes (with
// IEC $ escapes) or double quotes, at most 126 characters (n for a long
// STRING[n]).
bool parse_value(const VarEntry &entry, const std::string &text, std::vector<uint8_t> *bytes,
                 std::string *error);

bool parse_time_literal(const std::string &text, TimeSpec *out, std::string *error);
// T#1m30s, T#100ms, T#-2s500ms, T#0s.
std::string format_time(const TimeSpec &value);

// Decoding a value's bytes: a little-endian unsigned integer of `size`
// bytes (at most 8), a REAL (size 4) or LREAL (size 8) as a double, a TIME.
uint64_t get_le(const uint8_t *bytes, uint32_t size);
double decode_real(const uint8_t *bytes, uint32_t size);
TimeSpec decode_time(const uint8_t *bytes);

// A value for people and for CSV files, in the form parse_value reads back:
// TRUE, -5, T#1s, 'text'; an enumeration's by its label, RUN (the name the
// program's source writes, one word in a column; the number when no label
// has the value). `size` is the number of bytes present (a traced
// STRING may be shorter than 127).
std::string format_value(const ValueType &type, const uint8_t *bytes, size_t size);

}  // namespace host
