// The type conversions of compiled Structured Text: every *_TO_* of the
// standard between the elementary types, and TRUNC.
//
// What it offers, in namespace talvane::st. Types are named by their base
// code of the type table (TYPE_BASE_INT, TYPE_BASE_REAL, ... in
// talvane/types.h), because several IEC types share one C++ type (BOOL,
// USINT and BYTE are all uint8_t; TIME, DATE, TOD and DT all TimeSpec) and a
// conversion depends on the IEC type, not on its bytes:
//
//   ST                   call
//   <A>_TO_<B>(x)        convert<TYPE_BASE_<B>, TYPE_BASE_<A>>(x)
//   TRUNC(x), <A>_TRUNC_<B>
//                        trunc<TYPE_BASE_<B>>(x)         x a REAL or LREAL
//   value_t<TYPE_BASE_<A>>                               the C++ type of IEC type A
//
// What each conversion does (the choices the standard leaves open are marked
// *, each for the reason given):
//   integer -> integer     * modulo 2^N (two's complement), as every PLC's
//                            integer types behave on overflow
//   REAL -> integer        rounds to nearest, ties away from zero;
//                          * saturates at the type's range; NaN gives 0 (a
//                            wrapped setpoint would turn a large value into a
//                            small or negative one)
//   TRUNC                  toward zero; * saturates as above, NaN gives 0
//   integer -> REAL        the nearest REAL
//   LREAL -> REAL          the nearest REAL; beyond REAL's range +-infinity
//   BOOL -> any number     0 or 1 (any non-zero byte is TRUE)
//   any number -> BOOL     TRUE when not 0 (* NaN is TRUE: not equal to 0)
//   TIME <-> integer       milliseconds (TIME -> integer truncates toward
//                          zero, then modulo 2^N; * integer -> TIME saturates
//                          at TIME's +-68 years)
//   TIME <-> REAL          milliseconds with their fraction (REAL -> TIME
//                          rounds to the nearest nanosecond; saturates; NaN: 0)
//   DATE, DT <-> integer   seconds since 1970-01-01 00:00 UTC (DT -> integer
//                          drops the fraction of a second; * integer -> DATE
//                          goes back to the day's midnight; both saturate at
//                          the 32-bit seconds of an instant)
//   TOD <-> integer        milliseconds since midnight (* integer -> TOD is
//                          taken modulo a day)
//   REAL <-> DATE, TOD, DT through LINT: the REAL rounded, then as above
//   TOD <-> TIME           the time since midnight (TIME -> TOD modulo a day)
//   DT -> DATE, DT -> TOD, DATE -> DT (its midnight)
//   any -> STRING, STRING -> any: talvane/sdk/text.h (same call, convert<>)
//   BCD: bcd_to_int, int_to_bcd (below)
// Any other pair (TIME <-> DATE, DT; DATE <-> TOD; TOD -> DT) is refused at
// compile time: the standard defines no such conversion.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "talvane/sdk/datetime.h"
#include "talvane/sdk/values.h"
#include "talvane/types.h"

namespace talvane::st {

// The C++ type of each base code, and its value class.
template <TalvaneTypeBase B>
struct TypeOf;
#define TALVANE_ST_TYPE_OF(code, name, size, class_)                        \
    template <>                                                             \
    struct TypeOf<TYPE_BASE_##name> {                                       \
        using type = IEC_##name;                                            \
        static constexpr TalvaneTypeClass type_class = TYPE_CLASS_##class_; \
    };
TALVANE_TYPE_MAP(TALVANE_ST_TYPE_OF)
#undef TALVANE_ST_TYPE_OF

template <TalvaneTypeBase B>
using value_t = typename TypeOf<B>::type;

namespace detail {

template <TalvaneTypeBase B>
constexpr TalvaneTypeClass class_of = TypeOf<B>::type_class;

template <TalvaneTypeBase B>
constexpr bool is_integer_type = class_of<B> == TYPE_CLASS_SIGNED || class_of<B> == TYPE_CLASS_UNSIGNED;

// An integer value of any width as its 64 bits, sign-extended: narrowing it
// to any integer type is then the modulo-2^N conversion.
template <typename I>
constexpr uint64_t integer_bits(I value) {
    if constexpr (std::is_signed_v<I>) {
        return static_cast<uint64_t>(static_cast<int64_t>(value));
    } else {
        return static_cast<uint64_t>(value);
    }
}

template <typename I>
constexpr I from_integer_bits(uint64_t bits) {
    return static_cast<I>(bits);  // modulo 2^N
}

// An integer value as a signed 64-bit number, saturated (for ULINT values
// above LINT's range).
template <typename I>
constexpr int64_t saturated_int64(I value) {
    if constexpr (std::is_unsigned_v<I> && sizeof(I) == 8) {
        return value > static_cast<I>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(value);
    } else {
        return static_cast<int64_t>(value);
    }
}

constexpr double power_of_two(size_t exponent) {
    double p = 1.0;
    for (size_t i = 0; i < exponent; ++i) p *= 2.0;
    return p;
}

// An integer already rounded (or truncated) in a double, into I: saturated
// at I's range, NaN giving 0. The bounds are powers of two, exact in a
// double, so no comparison rounds.
template <typename I>
inline I saturate_real(double r) {
    if (std::isnan(r)) return 0;
    constexpr double upper = power_of_two(std::is_signed_v<I> ? 8 * sizeof(I) - 1 : 8 * sizeof(I));
    if (r >= upper) return std::numeric_limits<I>::max();
    if constexpr (std::is_signed_v<I>) {
        if (r < -upper) return std::numeric_limits<I>::min();
    } else {
        if (r <= -1.0) return 0;
    }
    return static_cast<I>(r);
}

// Round to nearest, ties away from zero (std::round).
template <typename I, typename R>
inline I round_real(R r) {
    return saturate_real<I>(std::round(static_cast<double>(r)));
}

template <typename I, typename R>
inline I truncate_real(R r) {
    return saturate_real<I>(std::trunc(static_cast<double>(r)));
}

// double -> float without the undefined conversion of a value beyond
// float's range: the IEEE rounding, with its overflow to infinity spelt out.
// Halfway between FLT_MAX and 2^128 rounds (to even) to infinity.
inline float narrow_real(double d) {
    constexpr double overflow = 0x1.ffffffp127;
    if (d >= overflow) return std::numeric_limits<float>::infinity();
    if (d <= -overflow) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);  // NaN stays NaN
}

// Seconds since 1970 of an instant type, saturated at 32 bits.
inline IEC_DT instant_from_seconds(int64_t seconds) {
    if (seconds > INT32_MAX) seconds = INT32_MAX;
    if (seconds < INT32_MIN) seconds = INT32_MIN;
    return IEC_DT{static_cast<int32_t>(seconds), 0};
}

// An integer of milliseconds as a TIME, saturated.
inline IEC_TIME time_from_ms(int64_t ms) {
    constexpr int64_t limit = INT64_MAX / kNsPerMs;
    if (ms > limit) return time_from_ns(kTimeNsMax);
    if (ms < -limit) return time_from_ns(kTimeNsMin);
    return time_from_ns(ms * kNsPerMs);
}

// The 64-bit integer that a date or time type converts to an integer as.
template <TalvaneTypeBase From>
constexpr int64_t date_integer(IEC_TIME value) {
    if constexpr (From == TYPE_BASE_TIME || From == TYPE_BASE_TOD) {
        return time_ns(value) / kNsPerMs;  // milliseconds, toward zero
    } else {
        return value.tv_sec;  // DATE, DT: seconds since 1970
    }
}

template <TalvaneTypeBase To>
inline IEC_TIME date_from_integer(int64_t value) {
    if constexpr (To == TYPE_BASE_TIME) {
        return time_from_ms(value);
    } else if constexpr (To == TYPE_BASE_TOD) {
        return tod_from_ns(floor_mod(value, kNsPerDay / kNsPerMs) * kNsPerMs);
    } else if constexpr (To == TYPE_BASE_DATE) {
        // The day, saturated at the first and the last midnight that 32-bit
        // seconds hold (days compared, so that no product overflows).
        constexpr int64_t first_day = -(-int64_t{INT32_MIN} / kSecondsPerDay);
        constexpr int64_t last_day = int64_t{INT32_MAX} / kSecondsPerDay;
        int64_t day = floor_div(value, kSecondsPerDay);
        if (day < first_day) day = first_day;
        if (day > last_day) day = last_day;
        return IEC_DATE{static_cast<int32_t>(day * kSecondsPerDay), 0};
    } else {
        return instant_from_seconds(value);
    }
}

template <TalvaneTypeBase B>
constexpr bool is_date_class = class_of<B> == TYPE_CLASS_TIME || class_of<B> == TYPE_CLASS_DATE;

// How a conversion takes its argument. Generated code passes the values of
// cells inside packed records, where a WORD or a TIME may sit at an odd
// address: a reference bound to it would be misaligned (undefined
// behaviour), so elementary values come by value. A STRING is byte-aligned
// and large: it comes by reference.
template <TalvaneTypeBase B>
using argument_t = std::conditional_t<B == TYPE_BASE_STRING, const value_t<B> &, value_t<B>>;

}  // namespace detail

// The conversions to and from STRING (talvane/sdk/text.h).
template <TalvaneTypeBase To, TalvaneTypeBase From>
value_t<To> convert_text(detail::argument_t<From> value);

template <TalvaneTypeBase To, TalvaneTypeBase From>
inline value_t<To> convert(detail::argument_t<From> value) {
    using detail::class_of;
    constexpr TalvaneTypeClass to = class_of<To>;
    constexpr TalvaneTypeClass from = class_of<From>;
    using ToType = value_t<To>;
    if constexpr (To == TYPE_BASE_STRING || From == TYPE_BASE_STRING) {
        return convert_text<To, From>(value);
    } else if constexpr (To == From) {
        return value;
    } else if constexpr (from == TYPE_CLASS_BOOL) {
        // BOOL -> anything numeric or of time: as the integer 0 or 1.
        return convert<To, TYPE_BASE_USINT>(static_cast<IEC_USINT>(value != 0 ? 1 : 0));
    } else if constexpr (to == TYPE_CLASS_BOOL) {
        if constexpr (detail::is_date_class<From>) {
            return static_cast<IEC_BOOL>(time_ns(value) != 0 ? 1 : 0);
        } else {
            return static_cast<IEC_BOOL>(value != 0 ? 1 : 0);  // NaN != 0
        }
    } else if constexpr (detail::is_integer_type<To> && detail::is_integer_type<From>) {
        return detail::from_integer_bits<ToType>(detail::integer_bits(value));
    } else if constexpr (to == TYPE_CLASS_REAL && detail::is_integer_type<From>) {
        return static_cast<ToType>(value);
    } else if constexpr (detail::is_integer_type<To> && from == TYPE_CLASS_REAL) {
        return detail::round_real<ToType>(value);
    } else if constexpr (to == TYPE_CLASS_REAL && from == TYPE_CLASS_REAL) {
        if constexpr (To == TYPE_BASE_REAL) {
            return detail::narrow_real(value);
        } else {
            return static_cast<ToType>(value);
        }
    } else if constexpr (detail::is_integer_type<To> && detail::is_date_class<From>) {
        return detail::from_integer_bits<ToType>(static_cast<uint64_t>(detail::date_integer<From>(value)));
    } else if constexpr (detail::is_date_class<To> && detail::is_integer_type<From>) {
        return detail::date_from_integer<To>(detail::saturated_int64(value));
    } else if constexpr (To == TYPE_BASE_TIME && from == TYPE_CLASS_REAL) {
        const double ns = static_cast<double>(value) * static_cast<double>(kNsPerMs);
        if (std::isnan(ns)) return IEC_TIME{0, 0};
        if (ns >= static_cast<double>(kTimeNsMax)) return time_from_ns(kTimeNsMax);
        if (ns <= static_cast<double>(kTimeNsMin)) return time_from_ns(kTimeNsMin);
        return time_from_ns(static_cast<int64_t>(std::round(ns)));
    } else if constexpr (to == TYPE_CLASS_REAL && From == TYPE_BASE_TIME) {
        return static_cast<ToType>(static_cast<double>(time_ns(value)) / static_cast<double>(kNsPerMs));
    } else if constexpr (detail::is_date_class<To> && from == TYPE_CLASS_REAL) {
        return convert<To, TYPE_BASE_LINT>(convert<TYPE_BASE_LINT, From>(value));
    } else if constexpr (to == TYPE_CLASS_REAL && detail::is_date_class<From>) {
        return static_cast<ToType>(detail::date_integer<From>(value));
    } else if constexpr (To == TYPE_BASE_TIME && From == TYPE_BASE_TOD) {
        return time_from_ns(floor_mod(time_ns(value), kNsPerDay));
    } else if constexpr (To == TYPE_BASE_TOD && From == TYPE_BASE_TIME) {
        return tod_from_ns(time_ns(value));
    } else if constexpr (To == TYPE_BASE_DATE && From == TYPE_BASE_DT) {
        return dt_to_date(value);
    } else if constexpr (To == TYPE_BASE_TOD && From == TYPE_BASE_DT) {
        return dt_to_tod(value);
    } else if constexpr (To == TYPE_BASE_DT && From == TYPE_BASE_DATE) {
        return dt_to_date(value);
    } else {
        static_assert(To != To, "the standard defines no such conversion");
    }
}

// ---- The same conversions named by the C++ types of their operands ------------
// For an emitter that knows the C++ value type of each side rather than the
// IEC type (N, I, R: any integer, an integer, a REAL type; the IEC type of an
// integer operand is taken from its signedness and width, which gives the
// same results for the bit strings):
//   real_to_int<I>(r)        REAL_TO_<int>: rounded, ties away, saturated, NaN 0
//   real_trunc<I>(r)         TRUNC
//   real_to_real<R>(x)       LREAL_TO_REAL (beyond REAL's range: +-infinity) and
//                            REAL_TO_LREAL
//   time_to_ms<N>(t)         TIME_TO_<num>: milliseconds (a REAL keeps the fraction)
//   time_from_ms(n)          <num>_TO_TIME
//   tod_to_ms<N>(tod)        TOD_TO_<num>
//   tod_from_ms(n)           <num>_TO_TOD
//   date_to_seconds<N>(d)    DATE_TO_<num>, DT_TO_<num>
//   date_from_seconds(n)     <num>_TO_DATE
//   dt_from_seconds(n)       <num>_TO_DT
namespace detail {

// The base code of a numeric C++ type.
template <typename N>
constexpr TalvaneTypeBase base_of() {
    static_assert(std::is_arithmetic_v<N>, "a numeric type");
    if constexpr (std::is_floating_point_v<N>) {
        return sizeof(N) == 4 ? TYPE_BASE_REAL : TYPE_BASE_LREAL;
    } else if constexpr (std::is_signed_v<N>) {
        return sizeof(N) == 1 ? TYPE_BASE_SINT : sizeof(N) == 2 ? TYPE_BASE_INT : sizeof(N) == 4 ? TYPE_BASE_DINT
                                                                                               : TYPE_BASE_LINT;
    } else {
        return sizeof(N) == 1 ? TYPE_BASE_USINT : sizeof(N) == 2 ? TYPE_BASE_UINT : sizeof(N) == 4 ? TYPE_BASE_UDINT
                                                                                                 : TYPE_BASE_ULINT;
    }
}

}  // namespace detail

template <typename I, typename R>
inline I real_to_int(R value) {
    static_assert(std::is_integral_v<I> && std::is_floating_point_v<R>, "REAL to integer");
    return detail::round_real<I>(value);
}

template <typename I, typename R>
inline I real_trunc(R value) {
    static_assert(std::is_integral_v<I> && std::is_floating_point_v<R>, "TRUNC of a REAL into an integer");
    return detail::truncate_real<I>(value);
}

template <typename R, typename X>
inline R real_to_real(X value) {
    return convert<detail::base_of<R>(), detail::base_of<X>()>(value);
}

template <typename N>
inline N time_to_ms(IEC_TIME t) {
    return convert<detail::base_of<N>(), TYPE_BASE_TIME>(t);
}

template <typename N>
inline IEC_TIME time_from_ms(N n) {
    return convert<TYPE_BASE_TIME, detail::base_of<N>()>(n);
}

template <typename N>
inline N tod_to_ms(IEC_TOD t) {
    return convert<detail::base_of<N>(), TYPE_BASE_TOD>(t);
}

template <typename N>
inline IEC_TOD tod_from_ms(N n) {
    return convert<TYPE_BASE_TOD, detail::base_of<N>()>(n);
}

// DATE and DT both count whole seconds since 1970.
template <typename N>
inline N date_to_seconds(IEC_DT d) {
    return convert<detail::base_of<N>(), TYPE_BASE_DT>(d);
}

template <typename N>
inline IEC_DATE date_from_seconds(N n) {
    return convert<TYPE_BASE_DATE, detail::base_of<N>()>(n);
}

template <typename N>
inline IEC_DT dt_from_seconds(N n) {
    return convert<TYPE_BASE_DT, detail::base_of<N>()>(n);
}

// ---- BCD: <BIT>_BCD_TO_<INT> and <INT>_TO_BCD_<BIT> ---------------------------
//   bcd_to_int<I>(bits)      each nibble a decimal digit, the lowest the units;
//                            * a nibble above 9 makes the whole value invalid: 0
//   int_to_bcd<B>(n)         n's decimal digits in B's nibbles; * a negative n
//                            gives 0, one with more digits than B holds the
//                            largest BCD (all nines), the nearest it can show
template <typename I, typename B>
constexpr I bcd_to_int(B bits) {
    static_assert(std::is_integral_v<I> && std::is_unsigned_v<B>, "a bit string to an integer");
    uint64_t rest = static_cast<uint64_t>(bits);
    uint64_t value = 0, scale = 1;
    for (unsigned i = 0; i < 2 * sizeof(B); ++i) {
        const uint64_t digit = rest & 0xFu;
        if (digit > 9) return 0;
        value += digit * scale;
        scale *= 10;
        rest >>= 4;
    }
    return detail::from_integer_bits<I>(value);
}

template <typename B, typename N>
constexpr B int_to_bcd(N n) {
    static_assert(std::is_unsigned_v<B> && std::is_integral_v<N>, "an integer to a bit string");
    if constexpr (std::is_signed_v<N>) {
        if (n < 0) return 0;
    }
    uint64_t rest = static_cast<uint64_t>(n);
    uint64_t bits = 0, nines = 0;
    for (unsigned i = 0; i < 2 * sizeof(B); ++i) {
        bits |= (rest % 10) << (4 * i);
        nines |= uint64_t{9} << (4 * i);
        rest /= 10;
    }
    return static_cast<B>(rest != 0 ? nines : bits);
}

// TRUNC: a REAL or LREAL toward zero, into an integer type.
template <TalvaneTypeBase To, typename R>
inline value_t<To> trunc(R value) {
    static_assert(std::is_floating_point_v<R>, "TRUNC takes a REAL or LREAL");
    static_assert(detail::is_integer_type<To>, "TRUNC gives an integer");
    return detail::truncate_real<value_t<To>>(value);
}

}  // namespace talvane::st

// The STRING conversions' definitions.
#include "talvane/sdk/text.h"
