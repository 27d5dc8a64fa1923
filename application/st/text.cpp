// The STRING conversions of compiled Structured Text: formatting values as
// the standard's literals and reading literals back (talvane/sdk/text.h).
// No allocation, no lock, no locale: digits are written and read by hand,
// REAL texts through std::to_chars / std::from_chars, which are
// locale-independent and give the shortest text that reads back exactly.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "talvane/sdk/datetime.h"
#include "talvane/sdk/text.h"

namespace talvane::st {

namespace {

// ---- Writing --------------------------------------------------------------------

void put(StrOut &out, const char *text) { detail::append(out, text, static_cast<uint32_t>(strlen(text))); }

void put_char(StrOut &out, char c) { detail::append(out, &c, 1); }

// Decimal digits of `value`, at least `width` of them (zero-padded).
void put_decimal(StrOut &out, uint64_t value, int width = 1) {
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count < width && count < 20) digits[count++] = '0';
    while (count > 0) put_char(out, digits[--count]);
}

// ".5", ".123456789": nanoseconds as a fraction of a second, trailing zeros
// dropped; nothing for 0.
void put_fraction(StrOut &out, uint32_t ns) {
    if (ns == 0) return;
    char digits[9];
    for (int i = 8; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + ns % 10);
        ns /= 10;
    }
    int used = 9;
    while (used > 0 && digits[used - 1] == '0') --used;
    put_char(out, '.');
    detail::append(out, digits, static_cast<uint32_t>(used));
}

uint64_t magnitude_of(int64_t value) {
    return value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

void put_date_part(StrOut &out, int64_t days) {
    CivilDate date = civil_from_days(days);
    if (date.year < 0) put_char(out, '-');
    put_decimal(out, magnitude_of(date.year), 4);
    put_char(out, '-');
    put_decimal(out, date.month, 2);
    put_char(out, '-');
    put_decimal(out, date.day, 2);
}

// HH:MM:SS[.fraction] of nanoseconds since midnight (0 .. one day).
void put_time_of_day_part(StrOut &out, int64_t ns) {
    const int64_t seconds = ns / kNsPerSecond;
    put_decimal(out, static_cast<uint64_t>(seconds / 3600), 2);
    put_char(out, ':');
    put_decimal(out, static_cast<uint64_t>(seconds / 60 % 60), 2);
    put_char(out, ':');
    put_decimal(out, static_cast<uint64_t>(seconds % 60), 2);
    put_fraction(out, static_cast<uint32_t>(ns % kNsPerSecond));
}

// ---- Reading --------------------------------------------------------------------

// A cursor over the text being read.
struct Reader {
    const char *at;
    const char *end;

    bool done() const { return at == end; }
    char peek() const { return at < end ? *at : '\0'; }
};

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

Reader trimmed(StrIn text) {
    Reader r{text.body, text.body + text.len};
    while (r.at < r.end && (*r.at == ' ' || *r.at == '\t')) ++r.at;
    while (r.end > r.at && (r.end[-1] == ' ' || r.end[-1] == '\t')) --r.end;
    return r;
}

// Skips `word` (upper case) if the text starts with it, in any case.
bool skip_word(Reader &r, const char *word) {
    size_t n = strlen(word);
    if (static_cast<size_t>(r.end - r.at) < n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (upper(r.at[i]) != word[i]) return false;
    }
    r.at += n;
    return true;
}

// Skips one of the prefixes (each ending in '#'), the longest first as
// listed by the caller.
void skip_prefix(Reader &r, const char *const *prefixes) {
    for (; *prefixes != nullptr; ++prefixes) {
        if (skip_word(r, *prefixes)) return;
    }
}

// A type name and '#' before a literal (INT#5, DWORD#16#FF): the letters
// before the first '#', when they are letters (a base is digits).
void skip_type_prefix(Reader &r) {
    const char *p = r.at;
    while (p < r.end && ((upper(*p) >= 'A' && upper(*p) <= 'Z') || *p == '_')) ++p;
    if (p > r.at && p < r.end && *p == '#') r.at = p + 1;
}

int digit_value(char c) {
    if (is_digit(c)) return c - '0';
    c = upper(c);
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// Digits in `base` with single underscores between them; the value
// saturates at 2^64 - 1. At least one digit.
bool read_digits(Reader &r, unsigned base, uint64_t *value) {
    uint64_t v = 0;
    bool any = false;
    bool saturated = false;
    while (!r.done()) {
        char c = r.peek();
        if (c == '_') {
            if (!any || r.at + 1 >= r.end || digit_value(r.at[1]) >= static_cast<int>(base)) return false;
            ++r.at;
            continue;
        }
        int d = digit_value(c);
        if (d >= static_cast<int>(base)) break;
        any = true;
        ++r.at;
        if (saturated) continue;
        if (v > (UINT64_MAX - static_cast<uint64_t>(d)) / base) {
            saturated = true;
            v = UINT64_MAX;
        } else {
            v = v * base + static_cast<uint64_t>(d);
        }
    }
    *value = v;
    return any;
}

// A fixed count of decimal digits (the fields of dates and times).
bool read_fixed(Reader &r, int count, int64_t *value) {
    int64_t v = 0;
    for (int i = 0; i < count; ++i) {
        if (!is_digit(r.peek())) return false;
        v = v * 10 + (*r.at++ - '0');
    }
    *value = v;
    return true;
}

// One or two decimal digits.
bool read_field(Reader &r, int64_t *value) {
    if (!is_digit(r.peek())) return false;
    int64_t v = *r.at++ - '0';
    if (is_digit(r.peek())) v = v * 10 + (*r.at++ - '0');
    *value = v;
    return true;
}

// ".digits" as nanoseconds (digits past the ninth are ignored).
bool read_fraction_ns(Reader &r, int64_t *ns) {
    *ns = 0;
    if (r.peek() != '.') return true;
    ++r.at;
    if (!is_digit(r.peek())) return false;
    int64_t scale = kNsPerSecond / 10;
    while (is_digit(r.peek())) {
        *ns += (*r.at++ - '0') * scale;
        scale /= 10;
    }
    return true;
}

constexpr int64_t saturating_add(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

bool read_date(Reader &r, int64_t *days) {
    bool negative = false;
    if (r.peek() == '-') {
        negative = true;
        ++r.at;
    }
    int64_t year = 0, month = 0, day = 0;
    if (!read_fixed(r, 4, &year)) return false;
    if (negative) year = -year;
    if (r.peek() != '-') return false;
    ++r.at;
    if (!read_field(r, &month) || r.peek() != '-') return false;
    ++r.at;
    if (!read_field(r, &day)) return false;
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    const int64_t first = days_from_civil(year, static_cast<unsigned>(month), 1);
    const int64_t next_month = month == 12 ? days_from_civil(year + 1, 1, 1)
                                           : days_from_civil(year, static_cast<unsigned>(month + 1), 1);
    if (day > next_month - first) return false;  // 31 April, 29 February of a common year
    *days = first + day - 1;
    return true;
}

bool read_time_of_day(Reader &r, int64_t *ns) {
    int64_t hours = 0, minutes = 0, seconds = 0, fraction = 0;
    if (!read_field(r, &hours) || r.peek() != ':') return false;
    ++r.at;
    if (!read_field(r, &minutes)) return false;
    if (r.peek() == ':') {
        ++r.at;
        if (!read_field(r, &seconds) || !read_fraction_ns(r, &fraction)) return false;
    }
    if (hours > 23 || minutes > 59 || seconds > 59) return false;
    *ns = ((hours * 60 + minutes) * 60 + seconds) * kNsPerSecond + fraction;
    return true;
}

}  // namespace

// ---- Formatting -----------------------------------------------------------------

void text_of_bool(StrOut &out, IEC_BOOL value) { put(out, value != 0 ? "TRUE" : "FALSE"); }

void text_of_signed(StrOut &out, int64_t value) {
    if (value < 0) put_char(out, '-');
    put_decimal(out, magnitude_of(value));
}

void text_of_unsigned(StrOut &out, uint64_t value) { put_decimal(out, value); }

void text_of_real(StrOut &out, double value, bool single) {
    // As a REAL first, so that a value beyond REAL's range shows as the
    // infinity it is as a REAL.
    const float as_real = single ? detail::narrow_real(value) : 0.0f;
    if (single) value = as_real;
    if (std::isnan(value)) return put(out, "NAN");
    if (std::isinf(value)) return put(out, value < 0 ? "-INF" : "INF");
    char text[64];
    std::to_chars_result written = single ? std::to_chars(text, text + sizeof text, as_real)
                                          : std::to_chars(text, text + sizeof text, value);
    const char *end = written.ptr;
    const char *exponent = static_cast<const char *>(memchr(text, 'e', static_cast<size_t>(end - text)));
    const char *mantissa_end = exponent != nullptr ? exponent : end;
    detail::append(out, text, static_cast<uint32_t>(mantissa_end - text));
    // A REAL literal has a point: 100 is written 100.0, 1e+20 as 1.0E20.
    if (memchr(text, '.', static_cast<size_t>(mantissa_end - text)) == nullptr) put(out, ".0");
    if (exponent != nullptr) {
        put_char(out, 'E');
        const char *p = exponent + 1;
        if (*p == '-') put_char(out, '-');
        if (*p == '+' || *p == '-') ++p;
        while (p + 1 < end && *p == '0') ++p;
        detail::append(out, p, static_cast<uint32_t>(end - p));
    }
}

void text_of_time(StrOut &out, IEC_TIME value) {
    const int64_t ns = time_ns(value);
    put(out, "T#");
    if (ns == 0) return put(out, "0s");
    if (ns < 0) put_char(out, '-');
    uint64_t rest = magnitude_of(ns);
    struct Unit {
        const char *name;
        uint64_t ns;
    };
    static constexpr Unit kUnits[] = {{"d", 86400000000000ull}, {"h", 3600000000000ull}, {"m", 60000000000ull},
                                      {"s", 1000000000ull},      {"ms", 1000000ull},      {"us", 1000ull},
                                      {"ns", 1ull}};
    for (const Unit &unit : kUnits) {
        uint64_t count = rest / unit.ns;
        rest %= unit.ns;
        if (count == 0) continue;
        put_decimal(out, count);
        put(out, unit.name);
    }
}

void text_of_date(StrOut &out, IEC_DATE value) {
    put(out, "D#");
    put_date_part(out, floor_div(time_ns(value), kNsPerDay));
}

void text_of_tod(StrOut &out, IEC_TOD value) {
    put(out, "TOD#");
    put_time_of_day_part(out, floor_mod(time_ns(value), kNsPerDay));
}

void text_of_dt(StrOut &out, IEC_DT value) {
    const int64_t ns = time_ns(value);
    put(out, "DT#");
    put_date_part(out, floor_div(ns, kNsPerDay));
    put_char(out, '-');
    put_time_of_day_part(out, floor_mod(ns, kNsPerDay));
}

// ---- Parsing --------------------------------------------------------------------

bool parse_bool(StrIn text, IEC_BOOL *value) {
    Reader r = trimmed(text);
    skip_word(r, "BOOL#");
    if (skip_word(r, "TRUE") || skip_word(r, "1")) {
        *value = 1;
    } else if (skip_word(r, "FALSE") || skip_word(r, "0")) {
        *value = 0;
    } else {
        return false;
    }
    return r.done();
}

bool parse_integer(StrIn text, bool *negative, uint64_t *magnitude) {
    Reader r = trimmed(text);
    skip_type_prefix(r);
    bool minus = false;
    if (r.peek() == '+' || r.peek() == '-') minus = *r.at++ == '-';
    unsigned base = 10;
    if (skip_word(r, "2#")) {
        base = 2;
    } else if (skip_word(r, "8#")) {
        base = 8;
    } else if (skip_word(r, "16#")) {
        base = 16;
    }
    uint64_t value = 0;
    if (!read_digits(r, base, &value) || !r.done()) return false;
    *negative = minus && value != 0;
    *magnitude = value;
    return true;
}

namespace {

// A REAL literal read into R (float or double) directly, so that a REAL's
// shortest text reads back to the same REAL with one rounding, not two.
template <typename R>
bool read_real(StrIn text, R *value) {
    Reader r = trimmed(text);
    skip_type_prefix(r);
    // What text_of_real writes for the values that have no literal.
    if (skip_word(r, "INF") && r.done()) return *value = std::numeric_limits<R>::infinity(), true;
    r = trimmed(text);
    skip_type_prefix(r);
    if (skip_word(r, "-INF") && r.done()) return *value = -std::numeric_limits<R>::infinity(), true;
    r = trimmed(text);
    skip_type_prefix(r);
    if (skip_word(r, "NAN") && r.done()) return *value = std::numeric_limits<R>::quiet_NaN(), true;
    r = trimmed(text);
    skip_type_prefix(r);
    // The literal without its underscores, for from_chars; a literal longer
    // than a STRING cannot be a sensible number.
    char plain[160];
    size_t n = 0;
    if (r.peek() == '+') ++r.at;
    for (const char *p = r.at; p < r.end; ++p) {
        if (*p == '_') {
            if (p == r.at || p + 1 == r.end || !is_digit(p[-1]) || !is_digit(p[1])) return false;
            continue;
        }
        if (n == sizeof plain) return false;
        plain[n++] = *p;
    }
    // The IEC form: [-]digits[.digits][E[+|-]digits]; from_chars would also
    // take "inf", ".5" and "5.", which are no literals.
    size_t i = 0;
    if (i < n && plain[i] == '-') ++i;
    size_t digits = 0;
    while (i < n && is_digit(plain[i])) ++i, ++digits;
    if (digits == 0) return false;
    if (i < n && plain[i] == '.') {
        ++i;
        digits = 0;
        while (i < n && is_digit(plain[i])) ++i, ++digits;
        if (digits == 0) return false;
    }
    bool negative_exponent = false;
    if (i < n && (plain[i] == 'E' || plain[i] == 'e')) {
        ++i;
        if (i < n && (plain[i] == '+' || plain[i] == '-')) negative_exponent = plain[i++] == '-';
        digits = 0;
        while (i < n && is_digit(plain[i])) ++i, ++digits;
        if (digits == 0) return false;
    }
    if (i != n) return false;
    R result = 0;
    std::from_chars_result read = std::from_chars(plain, plain + n, result);
    if (read.ec == std::errc::result_out_of_range) {
        // Beyond the type's range: the infinity of its sign, or 0 for a tiny one.
        const R magnitude = negative_exponent ? R(0) : std::numeric_limits<R>::infinity();
        result = plain[0] == '-' ? -magnitude : magnitude;
    } else if (read.ec != std::errc() || read.ptr != plain + n) {
        return false;
    }
    *value = result;
    return true;
}

}  // namespace

bool parse_real(StrIn text, double *value) { return read_real(text, value); }

bool parse_real(StrIn text, float *value) { return read_real(text, value); }

bool parse_time(StrIn text, int64_t *ns) {
    Reader r = trimmed(text);
    static const char *const kPrefixes[] = {"TIME#", "LTIME#", "T#", "LT#", nullptr};
    skip_prefix(r, kPrefixes);
    bool negative = false;
    if (r.peek() == '-') {
        negative = true;
        ++r.at;
    }
    struct Unit {
        const char *name;
        int64_t ns;
    };
    // Longer names first, so that "ms" is not read as "m" then "s".
    static constexpr Unit kUnits[] = {{"MS", kNsPerMs}, {"US", 1000}, {"NS", 1},
                                      {"D", kNsPerDay}, {"H", 3600 * kNsPerSecond},
                                      {"M", 60 * kNsPerSecond}, {"S", kNsPerSecond}};
    int64_t total = 0;
    bool any = false;
    while (!r.done()) {
        if (any && r.peek() == '_') ++r.at;
        uint64_t whole = 0;
        if (!read_digits(r, 10, &whole)) return false;
        double fraction = 0;
        if (r.peek() == '.') {
            ++r.at;
            if (!is_digit(r.peek())) return false;
            double scale = 0.1;
            while (is_digit(r.peek())) {
                fraction += (*r.at++ - '0') * scale;
                scale /= 10;
            }
        }
        const Unit *unit = nullptr;
        for (const Unit &u : kUnits) {
            if (skip_word(r, u.name)) {
                unit = &u;
                break;
            }
        }
        if (unit == nullptr) return false;
        int64_t part = 0;
        if (whole > static_cast<uint64_t>(INT64_MAX) ||
            __builtin_mul_overflow(static_cast<int64_t>(whole), unit->ns, &part)) {
            part = INT64_MAX;
        }
        part = saturating_add(part, static_cast<int64_t>(std::llround(fraction * static_cast<double>(unit->ns))));
        total = saturating_add(total, part);
        any = true;
    }
    if (!any) return false;
    // The range is one nanosecond longer below 0 than above.
    if (negative) {
        *ns = total >= -kTimeNsMin ? kTimeNsMin : -total;
    } else {
        *ns = total > kTimeNsMax ? kTimeNsMax : total;
    }
    return true;
}

bool parse_date(StrIn text, int64_t *seconds) {
    Reader r = trimmed(text);
    static const char *const kPrefixes[] = {"DATE#", "D#", nullptr};
    skip_prefix(r, kPrefixes);
    int64_t days = 0;
    if (!read_date(r, &days) || !r.done()) return false;
    *seconds = days * kSecondsPerDay;
    return true;
}

bool parse_tod(StrIn text, int64_t *ns) {
    Reader r = trimmed(text);
    static const char *const kPrefixes[] = {"TIME_OF_DAY#", "TOD#", nullptr};
    skip_prefix(r, kPrefixes);
    return read_time_of_day(r, ns) && r.done();
}

bool parse_dt(StrIn text, int64_t *ns) {
    Reader r = trimmed(text);
    static const char *const kPrefixes[] = {"DATE_AND_TIME#", "DT#", nullptr};
    skip_prefix(r, kPrefixes);
    int64_t days = 0, time_of_day = 0;
    if (!read_date(r, &days) || r.peek() != '-') return false;
    ++r.at;
    if (!read_time_of_day(r, &time_of_day) || !r.done()) return false;
    // Years 0000..9999 reach beyond 64 bits of nanoseconds: saturate (the
    // DT itself saturates at its 32-bit seconds anyway).
    int64_t midnight = 0;
    if (__builtin_mul_overflow(days, kNsPerDay, &midnight)) midnight = days < 0 ? INT64_MIN : INT64_MAX;
    *ns = saturating_add(midnight, time_of_day);
    return true;
}

}  // namespace talvane::st
