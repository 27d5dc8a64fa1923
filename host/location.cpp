// Parsing, printing and the type check of located variables' addresses.
#include "host/location.h"

namespace host {

namespace {

// Reads decimal digits from *at on. Both *at and *out change only on success, with *at left just
// past the last digit.
bool parse_number(const std::string &text, size_t *at, uint32_t *out) {
    size_t i = *at;
    uint64_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        // Tested after every digit, so the value stays below about ten times the limit and a long
        // run of digits can't overflow: 1048576 passes, 1048577 does not.
        if (value > kLocationIndexMax) return false;
        ++i;
    }
    if (i == *at) return false;
    // No leading zeros: every location has one spelling, so that two
    // spellings of one place cannot hide a clash.
    if (text[*at] == '0' && i - *at > 1) return false;
    *at = i;
    *out = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

// Fills a local Location and copies it out at the end, so *out is untouched on failure. For
// %QX12.3 the index 12 is read from position 3, the dot is found at 5, and bit 3 ends the text at
// 7.
bool parse_location(const std::string &text, Location *out) {
    if (text.size() < 4 || text[0] != '%') return false;
    Location l;
    switch (text[1]) {
        case 'I': l.area = LocationArea::input; break;
        case 'Q': l.area = LocationArea::output; break;
        case 'M': l.area = LocationArea::memory; break;
        default: return false;
    }
    switch (text[2]) {
        case 'X': l.width = LocationWidth::bit; break;
        case 'B': l.width = LocationWidth::byte; break;
        case 'W': l.width = LocationWidth::word; break;
        case 'D': l.width = LocationWidth::dword; break;
        case 'L': l.width = LocationWidth::lword; break;
        default: return false;
    }
    size_t at = 3;
    if (!parse_number(text, &at, &l.index)) return false;
    // %IX0 passes the length check above but is refused here for want of its bit.
    if (l.width == LocationWidth::bit) {
        if (at >= text.size() || text[at] != '.') return false;
        ++at;
        if (!parse_number(text, &at, &l.bit) || l.bit > 7) return false;
    }
    // Refuses anything left over, such as the .1 of %QW3.1.
    if (at != text.size()) return false;
    *out = l;
    return true;
}

// The letters are looked up by enumerator value, so both arrays must keep the order of
// LocationArea and LocationWidth.
std::string location_text(const Location &l) {
    static const char kArea[] = {'I', 'Q', 'M'};
    static const char kWidth[] = {'X', 'B', 'W', 'D', 'L'};
    std::string text = std::string("%") + kArea[static_cast<int>(l.area)] + kWidth[static_cast<int>(l.width)] +
                       std::to_string(l.index);
    if (l.width == LocationWidth::bit) text += "." + std::to_string(l.bit);
    return text;
}

uint32_t location_value_size(LocationWidth width) {
    switch (width) {
        case LocationWidth::bit:
        case LocationWidth::byte: return 1;
        case LocationWidth::word: return 2;
        case LocationWidth::dword: return 4;
        case LocationWidth::lword: return 8;
    }
    // Reached only by a value that is none of the enumerators.
    return 0;
}

bool location_fits(const Location &location, const std::string &iec_type, uint32_t size, std::string *error) {
    const std::string where = location_text(location);
    if (location.width == LocationWidth::bit) {
        // The size is not looked at for a bit.
        if (iec_type == "BOOL") return true;
        *error = where + " is a bit and holds a BOOL, not a " + iec_type;
        return false;
    }
    // The elementary types that are a plain number of their size: a TIME, a
    // date or a STRING has no place in a word of the process image.
    static const char *const kNumbers[] = {"SINT", "INT", "DINT", "LINT", "USINT", "UINT", "UDINT", "ULINT",
                                           "BYTE", "WORD", "DWORD", "LWORD", "REAL", "LREAL"};
    // The match is exact and case-sensitive. BOOL is not in the list, so it is refused at %QB0
    // although both take one byte.
    bool number = false;
    for (const char *name : kNumbers) number = number || iec_type == name;
    if (!number) {
        *error = where + " holds a number or bit string, not a " + iec_type;
        return false;
    }
    // An INT of 2 bytes fits %QW3; a DINT of 4 is refused there, with both sizes in the message.
    if (size != location_value_size(location.width)) {
        *error = where + " holds " + std::to_string(location_value_size(location.width)) + " bytes, and " + iec_type +
                 " takes " + std::to_string(size);
        return false;
    }
    return true;
}

}  // namespace host
