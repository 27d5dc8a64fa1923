// The conversions between STRING and the other elementary types of compiled
// Structured Text, with the standard's literal forms.
//
// Called as every conversion is (talvane/sdk/convert.h):
//   <A>_TO_STRING(x)    convert<TYPE_BASE_STRING, TYPE_BASE_<A>>(x)
//   STRING_TO_<B>(s)    convert<TYPE_BASE_<B>, TYPE_BASE_STRING>(s)
//
// To STRING, the literal a program would write (each a valid literal of the
// type, so STRING_TO_<A>(<A>_TO_STRING(x)) = x):
//   BOOL                TRUE, FALSE
//   integers, bit strings  decimal: -5, 255 (* decimal for the bit strings too:
//                          a valid literal of theirs, and what a reader expects)
//   REAL, LREAL         the shortest decimal that reads back as the same value,
//                       always with a point: 1.0, -0.5, 0.1, 1.5E-7, 1.0E20;
//                       * INF, -INF and NAN, which have no literal
//   TIME                T#1h2m3s4ms, T#-1s500ms, T#0s (units d h m s ms us ns,
//                       each only when not 0)
//   DATE                D#2024-01-31
//   TOD                 TOD#12:34:56, TOD#12:34:56.5 (a fraction only when not 0)
//   DT                  DT#2024-01-31-12:34:56
//
// From STRING, any literal of the type, with spaces around it ignored:
//   BOOL                TRUE / FALSE (any case), 1 / 0, with or without BOOL#
//   integers, bit strings  [TYPE#][+|-][2#|8#|16#]digits with single _
//                          between digits, or a REAL literal, rounded;
//                          * saturated at the type's range (the value the
//                          text names, as near as the type holds it)
//   REAL, LREAL         [REAL#|LREAL#][+|-]digits[.digits][E[+|-]digits]
//                       (and any integer literal; INF, -INF, NAN); beyond the
//                       range: +-infinity, or 0 for a tiny value
//   TIME                [T#|TIME#][-]1d2h3m4s5ms6us7ns, any subset, each with an
//                       optional fraction (T#1.5s), _ between parts; saturated
//   DATE                [D#|DATE#]YYYY-MM-DD
//   TOD                 [TOD#|TIME_OF_DAY#]HH:MM[:SS[.fraction]]
//   DT                  [DT#|DATE_AND_TIME#]YYYY-MM-DD-HH:MM[:SS[.fraction]]
// * A text that is no such literal converts to 0 (FALSE, T#0s, D#1970-01-01,
// TOD#00:00:00, DT#1970-01-01-00:00:00): the cycle goes on with the type's
// initial value rather than with a guess.
//
// The formatting and parsing functions below are the pieces, for other
// string capacities: text_of_* write into a StrOut, parse_* read a StrIn.
// They allocate nothing, take no lock, and read no locale.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

#include "talvane/sdk/convert.h"
#include "talvane/sdk/strings.h"
#include "talvane/sdk/values.h"

namespace talvane::st {

// ---- Formatting ---------------------------------------------------------------
void text_of_bool(StrOut &out, IEC_BOOL value);
void text_of_signed(StrOut &out, int64_t value);
void text_of_unsigned(StrOut &out, uint64_t value);
// `single`: the shortest text that reads back as the same REAL (float),
// otherwise as the same LREAL.
void text_of_real(StrOut &out, double value, bool single);
void text_of_time(StrOut &out, IEC_TIME value);
void text_of_date(StrOut &out, IEC_DATE value);
void text_of_tod(StrOut &out, IEC_TOD value);
void text_of_dt(StrOut &out, IEC_DT value);

// ---- Parsing: false when the text is no literal of the kind -------------------
bool parse_bool(StrIn text, IEC_BOOL *value);
// The magnitude saturates at 2^64 - 1.
bool parse_integer(StrIn text, bool *negative, uint64_t *magnitude);
// INF, -INF and NAN too (what text_of_real writes for them). The float form
// reads a REAL with a single rounding.
bool parse_real(StrIn text, double *value);
bool parse_real(StrIn text, float *value);
// Nanoseconds, saturated at a TIME's range.
bool parse_time(StrIn text, int64_t *ns);
// Seconds since 1970-01-01 of the date's midnight.
bool parse_date(StrIn text, int64_t *seconds);
// Nanoseconds since midnight.
bool parse_tod(StrIn text, int64_t *ns);
// Nanoseconds since 1970-01-01 00:00 UTC.
bool parse_dt(StrIn text, int64_t *ns);

namespace detail {

template <typename I>
inline I integer_from_text(StrIn text) {
    bool negative = false;
    uint64_t magnitude = 0;
    if (!parse_integer(text, &negative, &magnitude)) {
        double real = 0;
        if (!parse_real(text, &real)) return 0;
        return round_real<I>(real);
    }
    if (!negative) {
        return magnitude > static_cast<uint64_t>(std::numeric_limits<I>::max()) ? std::numeric_limits<I>::max()
                                                                                 : static_cast<I>(magnitude);
    }
    if constexpr (std::is_unsigned_v<I>) {
        return 0;
    } else {
        // |min| = max + 1
        const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<I>::max()) + 1;
        if (magnitude >= limit) return std::numeric_limits<I>::min();
        return static_cast<I>(-static_cast<int64_t>(magnitude));
    }
}

}  // namespace detail

template <TalvaneTypeBase To, TalvaneTypeBase From>
inline value_t<To> convert_text(detail::argument_t<From> value) {
    constexpr TalvaneTypeClass from = detail::class_of<From>;
    constexpr TalvaneTypeClass to = detail::class_of<To>;
    if constexpr (To == TYPE_BASE_STRING && From == TYPE_BASE_STRING) {
        return value;
    } else if constexpr (To == TYPE_BASE_STRING) {
        return detail::build_string([&](StrOut &out) {
            if constexpr (from == TYPE_CLASS_BOOL) {
                text_of_bool(out, value);
            } else if constexpr (from == TYPE_CLASS_SIGNED) {
                text_of_signed(out, value);
            } else if constexpr (from == TYPE_CLASS_UNSIGNED) {
                text_of_unsigned(out, value);
            } else if constexpr (from == TYPE_CLASS_REAL) {
                text_of_real(out, value, From == TYPE_BASE_REAL);
            } else if constexpr (From == TYPE_BASE_TIME) {
                text_of_time(out, value);
            } else if constexpr (From == TYPE_BASE_DATE) {
                text_of_date(out, value);
            } else if constexpr (From == TYPE_BASE_TOD) {
                text_of_tod(out, value);
            } else {
                text_of_dt(out, value);
            }
        });
    } else {
        const StrIn text = str_in(value);
        if constexpr (to == TYPE_CLASS_BOOL) {
            IEC_BOOL result = 0;
            return parse_bool(text, &result) ? result : IEC_BOOL{0};
        } else if constexpr (detail::is_integer_type<To>) {
            return detail::integer_from_text<value_t<To>>(text);
        } else if constexpr (to == TYPE_CLASS_REAL) {
            value_t<To> result = 0;
            if (!parse_real(text, &result)) {
                bool negative = false;
                uint64_t magnitude = 0;
                if (!parse_integer(text, &negative, &magnitude)) return 0;
                result = static_cast<value_t<To>>(magnitude);  // the nearest REAL
                if (negative) result = -result;
            }
            return result;
        } else if constexpr (To == TYPE_BASE_TIME) {
            int64_t ns = 0;
            return parse_time(text, &ns) ? time_from_ns(ns) : IEC_TIME{0, 0};
        } else if constexpr (To == TYPE_BASE_DATE) {
            int64_t seconds = 0;
            return parse_date(text, &seconds) ? detail::date_from_integer<TYPE_BASE_DATE>(seconds) : IEC_DATE{0, 0};
        } else if constexpr (To == TYPE_BASE_TOD) {
            int64_t ns = 0;
            return parse_tod(text, &ns) ? tod_from_ns(ns) : IEC_TOD{0, 0};
        } else {
            int64_t ns = 0;
            return parse_dt(text, &ns) ? time_from_ns(ns) : IEC_DT{0, 0};
        }
    }
}

// ---- The same named by the C++ type (see convert.h's named forms) ---------------
//   string_from_int(n)   string_from_bool(b)   string_from_real(r)
//   string_from_time(t)  string_from_date(d)   string_from_tod(t)  string_from_dt(dt)
//   string_to_int<I>(s)  string_to_bool<IEC_BOOL>(s)  string_to_real<R>(s)
//   string_to_time<IEC_TIME>(s)  string_to_date<IEC_DATE>(s)
//   string_to_tod<IEC_TOD>(s)    string_to_dt<IEC_DT>(s)
template <typename N>
inline IEC_STRING string_from_int(N n) {
    static_assert(std::is_integral_v<N>, "an integer or bit string");
    return convert<TYPE_BASE_STRING, detail::base_of<N>()>(n);
}

inline IEC_STRING string_from_bool(IEC_BOOL b) { return convert<TYPE_BASE_STRING, TYPE_BASE_BOOL>(b); }

template <typename R>
inline IEC_STRING string_from_real(R r) {
    static_assert(std::is_floating_point_v<R>, "a REAL or LREAL");
    return convert<TYPE_BASE_STRING, detail::base_of<R>()>(r);
}

inline IEC_STRING string_from_time(IEC_TIME t) { return convert<TYPE_BASE_STRING, TYPE_BASE_TIME>(t); }
inline IEC_STRING string_from_date(IEC_DATE d) { return convert<TYPE_BASE_STRING, TYPE_BASE_DATE>(d); }
inline IEC_STRING string_from_tod(IEC_TOD t) { return convert<TYPE_BASE_STRING, TYPE_BASE_TOD>(t); }
inline IEC_STRING string_from_dt(IEC_DT t) { return convert<TYPE_BASE_STRING, TYPE_BASE_DT>(t); }

template <typename I>
inline I string_to_int(const IEC_STRING &s) {
    static_assert(std::is_integral_v<I>, "an integer or bit string");
    return convert<detail::base_of<I>(), TYPE_BASE_STRING>(s);
}

template <typename B = IEC_BOOL>
inline B string_to_bool(const IEC_STRING &s) {
    return convert<TYPE_BASE_BOOL, TYPE_BASE_STRING>(s);
}

template <typename R>
inline R string_to_real(const IEC_STRING &s) {
    static_assert(std::is_floating_point_v<R>, "a REAL or LREAL");
    return convert<detail::base_of<R>(), TYPE_BASE_STRING>(s);
}

template <typename T = IEC_TIME>
inline T string_to_time(const IEC_STRING &s) {
    return convert<TYPE_BASE_TIME, TYPE_BASE_STRING>(s);
}

template <typename T = IEC_DATE>
inline T string_to_date(const IEC_STRING &s) {
    return convert<TYPE_BASE_DATE, TYPE_BASE_STRING>(s);
}

template <typename T = IEC_TOD>
inline T string_to_tod(const IEC_STRING &s) {
    return convert<TYPE_BASE_TOD, TYPE_BASE_STRING>(s);
}

template <typename T = IEC_DT>
inline T string_to_dt(const IEC_STRING &s) {
    return convert<TYPE_BASE_DT, TYPE_BASE_STRING>(s);
}

}  // namespace talvane::st
