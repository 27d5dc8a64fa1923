// Located variables: the directly represented address a declaration gives a
// variable (X AT %QX0.0 : BOOL), as the names file's location column holds
// it. The area is I (inputs), Q (outputs) or M (memory); the size prefix X
// (a bit, written a.b with the bit 0 to 7 of byte a), B, W, D or L (a byte,
// a 16-, 32- or 64-bit word, written n).
#pragma once

#include <cstdint>
#include <string>

namespace host {

enum class LocationArea : uint8_t { input, output, memory };
enum class LocationWidth : uint8_t { bit, byte, word, dword, lword };

struct Location {
    LocationArea area = LocationArea::input;
    LocationWidth width = LocationWidth::bit;
    uint32_t index = 0;  // the byte of a bit, else the word's number
    uint32_t bit = 0;    // 0 to 7, for a bit only
};

// The largest index a location may give; far beyond what any mapping uses,
// so that arithmetic on it never overflows.
constexpr uint32_t kLocationIndexMax = 1u << 20;

// Parses %IX0.0, %QW3, %MD2, ... (upper case; the IEC forms without a size
// prefix and the hierarchical ones are not taken). False when `text` is no
// such location.
bool parse_location(const std::string &text, Location *out);
std::string location_text(const Location &location);
// The value size a variable at this width has: 1 for a bit (a BOOL) and a
// byte, then 2, 4, 8.
uint32_t location_value_size(LocationWidth width);
// Whether a variable of this IEC type and value size may sit at the
// location: a bit holds a BOOL; the other widths an integer, bit string or
// real of exactly their size. False with the reason in `error`.
bool location_fits(const Location &location, const std::string &iec_type, uint32_t size, std::string *error);

}  // namespace host
