// The numeric functions of compiled Structured Text on REAL and LREAL (and
// EXPT with an integer exponent), and the selection functions on any type.
//
// What it offers, in namespace talvane::st (R is IEC_REAL or IEC_LREAL; the
// result has the operand's type, computed in it):
//
//   ST                  call              out of the domain
//   SQRT(x)             sqrt(x)           x < 0: NaN
//   LN(x)               ln(x)             x = 0: -infinity; x < 0: NaN
//   LOG(x)              log(x), log10(x)  as LN (base 10)
//   EXP(x)              exp(x)            overflow: +infinity
//   SIN COS TAN         sin cos tan (x)
//   ASIN ACOS (x)       asin acos (x)     |x| > 1: NaN
//   ATAN(x)             atan(x)
//   EXPT(x, y), x ** y  expt(x, y)        y a REAL or LREAL: pow (0 ** -1 = +infinity,
//                                         (-8) ** (1/3) = NaN); y an integer: pow, exact
//                                         for integer powers, so 2.0 ** 3 = 8.0, 2.0 ** -1 = 0.5.
//                                         Both operands integers: expt_int (sdk/integer.h),
//                                         wrapping
//   ABS(x)              abs(x)            (sdk/integer.h, any numeric type)
//   SEL(g, a, b)        sel(g, a, b)      a when g is FALSE, b when TRUE
//   MAX(a, b, ...)      max(a, b, ...)    a comparison with NaN is false: the earlier
//                                         operand is kept
//   MIN(a, b, ...)      min(a, b, ...)
//   LIMIT(mn, x, mx)    limit(mn, x, mx)  max(mn, min(x, mx))
//   MUX(k, a, b, ...)   mux(k, a, b, ...) k outside 0..count-1: the nearest end's
//                                         operand (clamped, like the string positions)
//
// None of these reports a run-time error: the REAL results out of the domain
// are the IEEE values, which a program can test, as the standard's REAL
// arithmetic has them. Which MUX operand an out-of-range selector gives is
// this library's choice (the standard calls it an error): the nearest end,
// so a selector below 0 gives the first operand, beyond the end the last.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "talvane/sdk/integer.h"
#include "talvane/sdk/values.h"

namespace talvane::st {

namespace detail {

template <typename R>
constexpr void require_real() {
    static_assert(std::is_floating_point_v<R>, "a REAL or LREAL operand");
}

}  // namespace detail

// The one-operand functions, each <cmath>'s in the operand's own type (its
// float overload for a REAL).
#define TALVANE_ST_REAL_FUNCTION(name)  \
    template <typename R>               \
    inline R name(R x) {                \
        detail::require_real<R>();      \
        return std::name(x);            \
    }
TALVANE_ST_REAL_FUNCTION(sqrt)
TALVANE_ST_REAL_FUNCTION(log10)
TALVANE_ST_REAL_FUNCTION(exp)
TALVANE_ST_REAL_FUNCTION(sin)
TALVANE_ST_REAL_FUNCTION(cos)
TALVANE_ST_REAL_FUNCTION(tan)
TALVANE_ST_REAL_FUNCTION(asin)
TALVANE_ST_REAL_FUNCTION(acos)
TALVANE_ST_REAL_FUNCTION(atan)
#undef TALVANE_ST_REAL_FUNCTION

// LN: the natural logarithm (std::log).
template <typename R>
inline R ln(R x) {
    detail::require_real<R>();
    return std::log(x);
}

// EXPT: a REAL base with a REAL or integer exponent, or an integer base
// with an integer exponent (then expt_int of sdk/integer.h: wrapping).
template <typename B, typename E>
inline B expt(B base, E exponent) {
    static_assert(std::is_arithmetic_v<B> && std::is_arithmetic_v<E>, "numeric operands");
    if constexpr (std::is_integral_v<B>) {
        static_assert(std::is_integral_v<E>, "an integer base takes an integer exponent");
        return expt_int<B>(base, exponent);
    } else {
        // In the base's own type (std::pow's float overload for a REAL), so
        // that no wider result is narrowed; pow is exact for integer powers
        // whose result is representable.
        return std::pow(base, static_cast<B>(exponent));
    }
}

// LOG under its standard name (base 10, as log10).
template <typename R>
inline R log(R x) {
    return log10(x);
}

template <typename T>
constexpr T sel(IEC_BOOL g, T a, T b) {
    return g != 0 ? b : a;
}

template <typename T>
constexpr T max(T a) {
    return a;
}

template <typename T, typename... More>
constexpr T max(T a, T b, More... more) {
    T larger = b > a ? b : a;
    if constexpr (sizeof...(More) == 0) {
        return larger;
    } else {
        return max<T>(larger, more...);
    }
}

template <typename T>
constexpr T min(T a) {
    return a;
}

template <typename T, typename... More>
constexpr T min(T a, T b, More... more) {
    T smaller = b < a ? b : a;
    if constexpr (sizeof...(More) == 0) {
        return smaller;
    } else {
        return min<T>(smaller, more...);
    }
}

template <typename T>
constexpr T limit(T mn, T x, T mx) {
    return max<T>(mn, min<T>(x, mx));
}

// MUX: the operand that k selects (0 the first), clamped to the operands.
template <typename K, typename T, typename... More>
constexpr T mux(K k, T first, More... more) {
    static_assert(std::is_integral_v<K>, "an integer selector");
    const T operands[] = {first, static_cast<T>(more)...};
    constexpr int64_t count = 1 + static_cast<int64_t>(sizeof...(More));
    int64_t index = 0;
    if constexpr (std::is_unsigned_v<K> && sizeof(K) == 8) {
        index = k > static_cast<K>(count - 1) ? count - 1 : static_cast<int64_t>(k);
    } else {
        index = static_cast<int64_t>(k);
    }
    if (index < 0) index = 0;
    if (index > count - 1) index = count - 1;
    return operands[index];
}

}  // namespace talvane::st
