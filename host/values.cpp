// Values of the table's types: parsing and formatting.
#include "host/values.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/text.h"
#include "talvane/types.hpp"

namespace host {

namespace {

// The host's reading of each class of the type table. The date and time
// types are shown as bytes: the host has no literal syntax for them.
constexpr ValueKind kind_of_class(TalvaneTypeClass type_class) {
    switch (type_class) {
        case TYPE_CLASS_REAL: return ValueKind::real;
        case TYPE_CLASS_SIGNED: return ValueKind::signed_int;
        case TYPE_CLASS_UNSIGNED: return ValueKind::unsigned_int;
        case TYPE_CLASS_TIME: return ValueKind::time;
        case TYPE_CLASS_BOOL: return ValueKind::boolean;
        case TYPE_CLASS_STRING: return ValueKind::string;
        // Leaving the switch makes the value opaque: format_value prints its bytes in hex and
        // parse_value refuses to force it.
        case TYPE_CLASS_DATE: break;
    }
    return ValueKind::opaque;
}

// Replaces the contents of `bytes` with exactly `size` bytes, lowest first. Higher bits of `value`
// are dropped, which lets callers pass a negative number as its 64-bit pattern: -5 in two bytes
// becomes FB FF.
void put_le(uint64_t value, uint32_t size, std::vector<uint8_t> *bytes) {
    bytes->assign(size, 0);
    for (uint32_t i = 0; i < size; ++i) (*bytes)[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Digits of `text` in `base`, with single underscores between digits.
bool parse_digits(const std::string &text, unsigned base, uint64_t limit, uint64_t *out) {
    // An empty text is refused here, so callers need no check of their own for a missing number.
    // `out` is written only on success.
    if (text.empty() || text.front() == '_' || text.back() == '_') return false;
    uint64_t value = 0;
    bool previous_underscore = false;
    for (char c : text) {
        if (c == '_') {
            if (previous_underscore) return false;
            previous_underscore = true;
            continue;
        }
        previous_underscore = false;
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return false;
        }
        if (digit >= base) return false;
        // Tests value * base + digit against the limit without computing it, since the product
        // could overflow. With limit 255 and base 16, "FF" passes because 15 is not above (255 -
        // 15) / 16 = 15, while the third digit of "100" finds 16 above 15 and fails. The limit
        // must be at least base - 1, or the subtraction would wrap.
        if (value > (limit - digit) / base) return false;
        value = value * base + digit;
    }
    *out = value;
    return true;
}

std::string type_label(const VarEntry &entry) { return entry.path + " (" + entry.iec_type + ")"; }

// The label of an enumeration's value named by `text` (RUN, or STATE#RUN
// with any type name, which the names file does not hold), or null.
const EnumLabel *label_named(const EnumLabels &labels, const std::string &text) {
    std::string name = text;
    size_t hash = name.find('#');
    // A qualifier is a name (16#FF is a number, never the label FF).
    if (hash != std::string::npos) {
        const char first = hash > 0 ? name[0] : '0';
        if (first >= '0' && first <= '9') return nullptr;
        name = name.substr(hash + 1);
    }
    for (const EnumLabel &label : labels) {
        if (equal_nocase(label.name, name)) return &label;
    }
    return nullptr;
}

// ", or one of its labels IDLE, RUN, DONE" (at most eight named).
std::string labels_hint(const EnumLabels &labels) {
    std::string out = ", or one of its labels ";
    const size_t shown = 8;
    for (size_t k = 0; k < labels.size() && k < shown; ++k) out += (k ? ", " : "") + labels[k].name;
    if (labels.size() > shown) out += ", ...";
    return out;
}

bool parse_integer_value(const VarEntry &entry, const ValueType &type, const std::string &text,
                         std::vector<uint8_t> *bytes, std::string *error) {
    if (type.labels != nullptr) {
        if (const EnumLabel *label = label_named(*type.labels, text)) {
            put_le(label->pattern, type.size, bytes);
            return true;
        }
    }
    std::string body = text;
    size_t hash = body.find('#');
    // An optional type prefix: SINT#-5.
    if (hash != std::string::npos && equal_nocase(body.substr(0, hash), entry.iec_type)) {
        body = body.substr(hash + 1);
        hash = body.find('#');
    }
    bool negative = false;
    uint64_t magnitude = 0;
    bool ok;
    if (hash != std::string::npos) {
        // Based literals (16#FF) are unsigned bit patterns of the type's width.
        std::string base_text = body.substr(0, hash);
        unsigned base = base_text == "2" ? 2 : base_text == "8" ? 8 : base_text == "16" ? 16 : 0;
        ok = base != 0 && parse_digits(body.substr(hash + 1), base, UINT64_MAX, &magnitude);
        if (ok) {
            uint64_t mask = type.size >= 8 ? UINT64_MAX : (uint64_t{1} << (8 * type.size)) - 1;
            if (magnitude > mask) {
                *error = "bad value for " + type_label(entry) + ": " + quoted(text) + " does not fit " +
                         std::to_string(type.size * 8) + " bits";
                return false;
            }
            put_le(magnitude, type.size, bytes);
            return true;
        }
    } else {
        size_t start = 0;
        if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
            negative = body[0] == '-';
            start = 1;
        }
        ok = parse_digits(body.substr(start), 10, UINT64_MAX, &magnitude);
    }
    if (!ok) {
        *error = "bad value for " + type_label(entry) + ": " + quoted(text) +
                 " is not an integer (decimal with an optional sign, or 2#1010, 8#17, 16#FF" +
                 (type.labels != nullptr ? labels_hint(*type.labels) : "") + ")";
        return false;
    }
    std::string range;
    bool fits;
    uint64_t pattern;
    if (type.kind == ValueKind::signed_int) {
        int64_t max = type.size >= 8 ? INT64_MAX : (int64_t{1} << (8 * type.size - 1)) - 1;
        uint64_t negative_limit = static_cast<uint64_t>(max) + 1;
        fits = negative ? magnitude <= negative_limit : magnitude <= static_cast<uint64_t>(max);
        pattern = negative ? ~magnitude + 1 : magnitude;
        range = std::to_string(-max - 1) + ".." + std::to_string(max);
    } else {
        uint64_t max = type.size >= 8 ? UINT64_MAX : (uint64_t{1} << (8 * type.size)) - 1;
        fits = (!negative || magnitude == 0) && magnitude <= max;
        pattern = magnitude;
        range = "0.." + std::to_string(max);
    }
    if (!fits) {
        *error = "bad value for " + type_label(entry) + ": " + printable(text) + " is outside " + range;
        return false;
    }
    put_le(pattern, type.size, bytes);
    return true;
}

// The fields of an IEEE binary format: REAL (binary32) or LREAL (binary64).
struct FloatFormat {
    // The sign bit, exponent and mantissa lie in that order from the top, and each mask is derived
    // from the two widths. For REAL (23, 8) the sign is bit 31 and the quiet bit is bit 22, the
    // highest of the mantissa.
    unsigned mantissa_bits;
    unsigned exponent_bits;
    uint64_t mantissa_mask() const { return (uint64_t{1} << mantissa_bits) - 1; }
    uint64_t exponent_mask() const { return ((uint64_t{1} << exponent_bits) - 1) << mantissa_bits; }
    uint64_t sign_bit() const { return uint64_t{1} << (mantissa_bits + exponent_bits); }
    uint64_t quiet_bit() const { return uint64_t{1} << (mantissa_bits - 1); }
};
FloatFormat float_format(uint32_t size) { return size == 4 ? FloatFormat{23, 8} : FloatFormat{52, 11}; }

// The values that are not numbers, in the form format_value prints them:
// inf, -inf, nan (the quiet NaN without payload), and nan(0xM) with M the
// whole mantissa field, each with an optional sign. Exact for every NaN, so
// that a traced NaN forces back bit for bit. False when `body` is none of
// them.
bool parse_non_finite(const std::string &body, const FloatFormat &f, uint64_t *pattern) {
    // Upper-casing lets one set of comparisons accept every letter case, including the 0x and the
    // hex digits.
    std::string rest = upper(body);
    uint64_t sign = 0;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        if (rest[0] == '-') sign = f.sign_bit();
        rest = rest.substr(1);
    }
    if (rest == "INF") {
        *pattern = sign | f.exponent_mask();
        return true;
    }
    if (rest == "NAN") {
        *pattern = sign | f.exponent_mask() | f.quiet_bit();
        return true;
    }
    // `back` is reached only after the six characters have matched, so `rest` is not empty. The
    // closing parenthesis makes it at least seven long, which keeps the size - 7 below from
    // wrapping.
    if (rest.compare(0, 6, "NAN(0X") != 0 || rest.back() != ')') return false;
    uint64_t mantissa = 0;
    const std::string digits = rest.substr(6, rest.size() - 7);
    // The limit keeps the digits out of the exponent and sign bits. A zero mantissa is refused
    // because that pattern means infinity and not NaN.
    if (digits.find('_') != std::string::npos || !parse_digits(digits, 16, f.mantissa_mask(), &mantissa) ||
        mantissa == 0) {
        return false;
    }
    *pattern = sign | f.exponent_mask() | mantissa;
    return true;
}

// Tries the non-finite forms first, since the decimal path admits only characters of plain
// numbers. A decimal is then converted, checked for overflow and for underflow to zero, and stored
// as its bit pattern.
bool parse_real_value(const VarEntry &entry, const ValueType &type, const std::string &text,
                      std::vector<uint8_t> *bytes, std::string *error) {
    std::string body = text;
    size_t hash = body.find('#');
    if (hash != std::string::npos && equal_nocase(body.substr(0, hash), entry.iec_type)) body = body.substr(hash + 1);
    const FloatFormat format = float_format(type.size);
    uint64_t pattern = 0;
    if (parse_non_finite(body, format, &pattern)) {
        put_le(pattern, type.size, bytes);
        return true;
    }
    // A decimal number, rounded once, straight to the type's precision (a
    // REAL through a double first would be rounded twice).
    const bool decimal = !body.empty() && body.find_first_not_of("0123456789+-.eE") == std::string::npos;
    char *end = nullptr;
    double value = 0;
    if (decimal) {
        value = type.size == 4 ? static_cast<double>(strtof(body.c_str(), &end)) : strtod(body.c_str(), &end);
    }
    // The filter checks characters, not their order. "1.2.3" or "1e" passes it, but the conversion
    // stops early and leaves `end` before the terminator.
    if (!decimal || end == nullptr || *end != '\0') {
        *error = "bad value for " + type_label(entry) + ": " + quoted(text) +
                 " is not a number (decimal or exponent notation, inf, nan)";
        return false;
    }
    const char *name = type.size == 4 ? "REAL" : "LREAL";
    // A number too large for the type comes back from the conversion as infinity. A written "inf"
    // has already returned above, so this can only be overflow.
    if (std::isinf(value)) {
        *error = "bad value for " + type_label(entry) + ": " + printable(text) + " is outside the " + name + " range";
        return false;
    }
    // Subnormal results are values of the type like any other; a number
    // that is not zero but rounds to zero is refused rather than forced as 0.
    const std::string mantissa = body.substr(0, body.find_first_of("eE"));
    // Only the part before the exponent is searched: "0e5" is a true zero and is accepted, while
    // "1e-400" has a nonzero digit and is refused.
    if (value == 0 && mantissa.find_first_of("123456789") != std::string::npos) {
        *error = "bad value for " + type_label(entry) + ": " + printable(text) + " is too small for a " + name +
                 " (it would be 0)";
        return false;
    }
    if (type.size == 4) {
        const float narrow = static_cast<float>(value);  // exact: value came from a float
        uint32_t bits;
        memcpy(&bits, &narrow, 4);
        pattern = bits;
    } else {
        memcpy(&pattern, &value, 8);
    }
    put_le(pattern, type.size, bytes);
    return true;
}

bool parse_string_value(const VarEntry &entry, const std::string &text, std::vector<uint8_t> *bytes,
                        std::string *error) {
    auto fail = [&](const std::string &why) {
        *error = "bad value for " + type_label(entry) + ": " + why;
        return false;
    };
    if (text.size() < 2 || (text.front() != '\'' && text.front() != '"') || text.back() != text.front()) {
        return fail(quoted(text) + " is not quoted text ('...' or \"...\")");
    }
    char quote = text.front();
    std::string body;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        char c = text[i];
        if (c == quote) return fail("a quote inside the text must be written $" + std::string(1, quote));
        if (c != '$') {
            body += c;
            continue;
        }
        // IEC escapes: $$ $' $" $L $N $P $R $T and $hh.
        if (i + 2 >= text.size()) return fail("the text ends in a lone $");
        char e = text[++i];
        switch (e) {
            case '$': body += '$'; break;
            case '\'': body += '\''; break;
            case '"': body += '"'; break;
            case 'L': case 'l': case 'N': case 'n': body += '\n'; break;
            case 'P': case 'p': body += '\f'; break;
            case 'R': case 'r': body += '\r'; break;
            case 'T': case 't': body += '\t'; break;
            default: {
                uint64_t code = 0;
                if (i + 2 >= text.size() || !parse_digits(text.substr(i, 2), 16, 0xFF, &code) ||
                    text.substr(i, 2).find('_') != std::string::npos) {
                    return fail("unknown escape $" + printable(std::string(1, e)));
                }
                body += static_cast<char>(code);
                ++i;
            }
        }
    }
    const ValueType type = value_type_of(entry);
    const uint32_t capacity = string_capacity(type), field = string_length_field(type);
    if (body.size() > capacity) {
        return fail("the text has " + std::to_string(body.size()) + " characters; a " +
                    (field == 1 ? std::string("STRING") : "STRING[" + std::to_string(capacity) + "]") +
                    " holds at most " + std::to_string(capacity));
    }
    // The whole value: the length, the characters, NUL bytes after them.
    bytes->assign(type.size, 0);
    (*bytes)[0] = static_cast<uint8_t>(body.size());
    if (field == 2) (*bytes)[1] = static_cast<uint8_t>(body.size() >> 8);
    memcpy(bytes->data() + field, body.data(), body.size());
    return true;
}

// The units of a TIME literal, in the order a literal must give them
// (largest first); a unit's rank is its place here.
struct TimeUnit {
    const char *name;
    int64_t ns;
};
// parse_time_literal relies on this order to reject units that are repeated or out of order, and
// format_time relies on it to print the largest unit first. The last unit of 1 ns lets format_time
// finish with no remainder.
constexpr TimeUnit kTimeUnits[] = {{"d", 86400000000000LL}, {"h", 3600000000000LL}, {"m", 60000000000LL},
                                   {"s", 1000000000LL},     {"ms", 1000000},         {"us", 1000},
                                   {"ns", 1}};
constexpr int kTimeUnitCount = static_cast<int>(sizeof kTimeUnits / sizeof kTimeUnits[0]);

// The rank of the unit named at body[at...] (the longest name that matches,
// so that "ms" is not read as "m" then "s"), or -1.
int match_time_unit(const std::string &body, size_t at, size_t *length) {
    int best = -1;
    for (int rank = 0; rank < kTimeUnitCount; ++rank) {
        size_t n = strlen(kTimeUnits[rank].name);
        // `length` is read only once a match has set it. For "ms" the m matches with length 1, the
        // s is skipped as no longer, and ms then replaces m.
        if (best >= 0 && n <= *length) continue;
        if (equal_nocase(body.substr(at, n), kTimeUnits[rank].name)) {
            best = rank;
            *length = n;
        }
    }
    return best;
}

}  // namespace

// The names file's IEC name decides how values read; the type code's size
// must agree with it. Which base code a generator gives a type beyond the
// fixed four is checked only through that size.
ValueType value_type_of(const VarEntry &entry) {
    uint32_t size = type_size_of_code(entry.type_code);
    if (talvane::is_long_string_code(entry.type_code)) {
        return {entry.iec_type == "STRING" ? ValueKind::string : ValueKind::opaque, size};
    }
    const talvane::TypeRow *row = talvane::type_row_named(entry.iec_type.c_str());
    if (row == nullptr || row->size != size || !traceable(entry)) return {ValueKind::opaque, size};
    ValueType type{kind_of_class(row->type_class), size};
    if (type.kind == ValueKind::signed_int || type.kind == ValueKind::unsigned_int) type.labels = entry.labels.get();
    return type;
}

uint32_t string_length_field(const ValueType &type) { return type.size == STRING_VALUE_SIZE ? 1u : 2u; }

uint32_t string_capacity(const ValueType &type) {
    return type.size == STRING_VALUE_SIZE ? STRING_BODY_SIZE : type.size - 3u;
}

size_t string_length(const ValueType &type, const uint8_t *bytes, size_t size) {
    const uint32_t field = string_length_field(type);
    if (size < field) return 0;
    size_t length = field == 1 ? bytes[0] : static_cast<size_t>(bytes[0] | (bytes[1] << 8));
    if (length > size - field) length = size - field;
    return length > string_capacity(type) ? string_capacity(type) : length;
}

// Builds the number byte by byte, so the result doesn't depend on the host's byte order or on the
// alignment of `bytes`. `size` may be at most 8.
uint64_t get_le(const uint8_t *bytes, uint32_t size) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < size; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    return value;
}

// Reads 4 bytes for size 4 and 8 bytes for any other size. The bits are moved by memcpy because
// reading them through a pointer of another type is undefined.
double decode_real(const uint8_t *bytes, uint32_t size) {
    if (size == 4) {
        uint32_t bits = static_cast<uint32_t>(get_le(bytes, 4));
        float narrow;
        memcpy(&narrow, &bits, 4);
        return narrow;
    }
    uint64_t bits = get_le(bytes, 8);
    double wide;
    memcpy(&wide, &bits, 8);
    return wide;
}

// Needs 8 bytes: the signed seconds, then the signed nanoseconds, in the same order as parse_value
// writes them.
TimeSpec decode_time(const uint8_t *bytes) {
    TimeSpec value;
    value.tv_sec = static_cast<int32_t>(static_cast<uint32_t>(get_le(bytes, 4)));
    value.tv_nsec = static_cast<int32_t>(static_cast<uint32_t>(get_le(bytes + 4, 4)));
    return value;
}

namespace {

// The state of a TIME literal's reading, component by component.
struct TimeReading {
    const std::string &text;  // the whole literal, for the messages
    const std::string &body;  // after the # and the sign
    int64_t limit;            // the largest magnitude a TIME holds for this sign
    size_t at = 0;
    int last_rank = -1;       // the unit of the last component (kTimeUnits)
    bool fraction_seen = false;
};

// One component at r->at: digits [ . digits ] unit, its units smaller than
// the last one's. Adds its nanoseconds to `*total`. False with the error.
bool read_time_component(TimeReading *r, int64_t *total, std::string *error) {
    const std::string &body = r->body;
    const std::string &text = r->text;
    size_t &i = r->at;
    if (r->fraction_seen) {
        *error = quoted(text) + ": only the last unit may have a fraction";
        return false;
    }
    size_t start = i;
    while (i < body.size() && ((body[i] >= '0' && body[i] <= '9') || body[i] == '_')) ++i;
    std::string whole = body.substr(start, i - start);
    std::string fraction;
    if (i < body.size() && body[i] == '.') {
        size_t f = ++i;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i;
        fraction = body.substr(f, i - f);
        if (fraction.empty()) {
            *error = quoted(text) + ": a fraction needs digits after the point";
            return false;
        }
        r->fraction_seen = true;
    }
    uint64_t count = 0;
    if (!parse_digits(whole, 10, static_cast<uint64_t>(r->limit), &count)) {
        *error = quoted(text) + " is not a TIME literal (T#1s, T#100ms, T#1m30s)";
        return false;
    }
    size_t unit_length = 0;
    int rank = match_time_unit(body, i, &unit_length);
    if (rank < 0) {
        *error = quoted(text) + ": expected a unit (d, h, m, s, ms, us, ns)";
        return false;
    }
    i += unit_length;
    const TimeUnit *unit = &kTimeUnits[rank];
    if (rank <= r->last_rank) {
        *error = quoted(text) + ": units must go from days down to nanoseconds, each once";
        return false;
    }
    r->last_rank = rank;
    const std::string too_long = quoted(text) + " is too long for a TIME (at most T#24855d3h14m7s, about 68 years)";
    if (count > static_cast<uint64_t>(r->limit / unit->ns)) {
        *error = too_long;
        return false;
    }
    int64_t part = static_cast<int64_t>(count) * unit->ns;
    // The fraction, truncated to whole nanoseconds.
    int64_t scale = unit->ns;
    for (char digit : fraction) {
        scale /= 10;
        part += (digit - '0') * scale;
    }
    if (part > r->limit - *total) {
        *error = too_long;
        return false;
    }
    *total += part;
    return true;
}

}  // namespace

bool parse_time_literal(const std::string &text, TimeSpec *out, std::string *error) {
    std::string body;
    std::string up = upper(text);
    if (up.compare(0, 2, "T#") == 0) {
        body = text.substr(2);
    } else if (up.compare(0, 5, "TIME#") == 0) {
        body = text.substr(5);
    } else {
        *error = quoted(text) + " is not a TIME literal (T#1s, T#100ms, T#1m30s)";
        return false;
    }
    bool negative = false;
    if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
        negative = body[0] == '-';
        body = body.substr(1);
    }
    if (body.empty()) {
        *error = quoted(text) + " has no duration after the # (T#1s, T#100ms, T#1m30s)";
        return false;
    }
    // Components: digits [ . digits ] unit, largest unit first; only the last
    // may have a fraction. Underscores may separate components and digits.
    //
    // The range is every duration a TIME's two signed 32-bit fields can
    // hold: from -2^31 s - 2^31 ns to (2^31 - 1) s + (2^31 - 1) ns, so that
    // every TIME the host prints reads back. Within -2^31 s - 999 999 999 ns
    // .. (2^31 - 1) s + 999 999 999 ns a value is held normalised (both
    // fields with the duration's sign, |tv_nsec| below 1 s); beyond, the only
    // form the fields have for it is tv_sec at its limit and the rest in
    // tv_nsec.
    const int64_t limit = negative ? 2147483648LL * 1000000000LL + 2147483648LL
                                   : static_cast<int64_t>(INT32_MAX) * 1000000000LL + INT32_MAX;
    TimeReading reading{text, body, limit};
    int64_t total = 0;
    while (reading.at < body.size()) {
        if (body[reading.at] == '_') {
            ++reading.at;
            continue;
        }
        if (!read_time_component(&reading, &total, error)) return false;
    }
    if (reading.last_rank < 0) {
        *error = quoted(text) + " has no duration after the # (T#1s, T#100ms, T#1m30s)";
        return false;
    }
    if (negative) total = -total;
    int64_t seconds = total / 1000000000LL;
    if (seconds > INT32_MAX) seconds = INT32_MAX;
    if (seconds < INT32_MIN) seconds = INT32_MIN;
    out->tv_sec = static_cast<int32_t>(seconds);
    out->tv_nsec = static_cast<int32_t>(total - seconds * 1000000000LL);
    return true;
}

std::string format_time(const TimeSpec &value) {
    // Joining the fields first also handles signs that differ: 1 s and -1 ns print as
    // 999ms999us999ns.
    int64_t total = static_cast<int64_t>(value.tv_sec) * 1000000000LL + value.tv_nsec;
    std::string out = "T#";
    if (total < 0) {
        out += '-';
        total = -total;
    }
    // The loop skips units with a zero count and would print nothing after the #, which
    // parse_time_literal refuses.
    if (total == 0) return out + "0s";
    for (const TimeUnit &unit : kTimeUnits) {
        int64_t count = total / unit.ns;
        if (count == 0) continue;
        out += std::to_string(count) + unit.name;
        total -= count * unit.ns;
    }
    return out;
}

// Chooses the parser by the kind from value_type_of. `bytes` is replaced only on success and then
// holds the whole value in the target's byte order; on failure it is left as it was and `error`
// names the entry and the reason.
bool parse_value(const VarEntry &entry, const std::string &text, std::vector<uint8_t> *bytes,
                 std::string *error) {
    ValueType type = value_type_of(entry);
    switch (type.kind) {
        case ValueKind::boolean: {
            std::string up = upper(text);
            if (up.compare(0, 5, "BOOL#") == 0) up = up.substr(5);
            if (up == "TRUE" || up == "1") {
                bytes->assign(1, 1);
                return true;
            }
            if (up == "FALSE" || up == "0") {
                bytes->assign(1, 0);
                return true;
            }
            *error = "bad value for " + type_label(entry) + ": " + quoted(text) + " is not TRUE, FALSE, 1 or 0";
            return false;
        }
        case ValueKind::signed_int:
        case ValueKind::unsigned_int:
            return parse_integer_value(entry, type, text, bytes, error);
        case ValueKind::real:
            return parse_real_value(entry, type, text, bytes, error);
        case ValueKind::time: {
            TimeSpec value;
            std::string why;
            if (!parse_time_literal(text, &value, &why)) {
                *error = "bad value for " + type_label(entry) + ": " + why;
                return false;
            }
            put_le(static_cast<uint32_t>(value.tv_sec), 4, bytes);
            std::vector<uint8_t> nsec;
            put_le(static_cast<uint32_t>(value.tv_nsec), 4, &nsec);
            bytes->insert(bytes->end(), nsec.begin(), nsec.end());
            return true;
        }
        case ValueKind::string:
            return parse_string_value(entry, text, bytes, error);
        case ValueKind::opaque:
            break;
    }
    *error = "cannot force " + type_label(entry) + ": the host does not know values of this type";
    return false;
}

std::string format_value(const ValueType &type, const uint8_t *bytes, size_t size) {
    if (type.kind != ValueKind::string && size < type.size) return "?";
    if (type.labels != nullptr && type.size <= 8) {
        const uint64_t pattern = get_le(bytes, type.size);
        // Two labels of one value: the first declared names it.
        for (const EnumLabel &label : *type.labels) {
            if (label.pattern == pattern) return label.name;
        }
    }
    switch (type.kind) {
        case ValueKind::boolean:
            return bytes[0] != 0 ? "TRUE" : "FALSE";
        case ValueKind::signed_int: {
            uint64_t raw = get_le(bytes, type.size);
            unsigned shift = 64 - 8 * type.size;
            int64_t value = static_cast<int64_t>(raw << shift) >> shift;
            return std::to_string(value);
        }
        case ValueKind::unsigned_int:
            return std::to_string(get_le(bytes, type.size));
        case ValueKind::real: {
            char text[64];
            const FloatFormat f = float_format(type.size);
            const uint64_t pattern = get_le(bytes, type.size);
            if ((pattern & f.exponent_mask()) == f.exponent_mask()) {
                // Not a number: in the forms parse_non_finite reads back.
                std::string out = (pattern & f.sign_bit()) != 0 ? "-" : "";
                const uint64_t mantissa = pattern & f.mantissa_mask();
                if (mantissa == 0) return out + "inf";
                if (mantissa == f.quiet_bit()) return out + "nan";
                snprintf(text, sizeof text, "nan(0x%llX)", static_cast<unsigned long long>(mantissa));
                return out + text;
            }
            // 9 and 17 significant digits: the shortest that read back to
            // the same REAL or LREAL for every value, subnormals included.
            snprintf(text, sizeof text, type.size == 4 ? "%.9g" : "%.17g", decode_real(bytes, type.size));
            return text;
        }
        case ValueKind::time:
            return format_time(decode_time(bytes));
        case ValueKind::string: {
            const size_t length = string_length(type, bytes, size);
            const uint32_t field = string_length_field(type);
            std::string out = "'";
            for (size_t i = 0; i < length; ++i) {
                unsigned char c = bytes[field + i];
                if (c == '$' || c == '\'') {
                    out += '$';
                    out += static_cast<char>(c);
                } else if (c < 0x20 || c == 0x7F) {
                    char escape[4];
                    snprintf(escape, sizeof escape, "$%02X", c);
                    out += escape;
                } else {
                    out += static_cast<char>(c);
                }
            }
            return out + "'";
        }
        case ValueKind::opaque:
            break;
    }
    std::string out = "16#";
    char hex[4];
    for (size_t i = size; i > 0; --i) {
        snprintf(hex, sizeof hex, "%02X", bytes[i - 1]);
        out += hex;
    }
    return size == 0 ? "16#" : out;
}

}  // namespace host
