// Arithmetic of compiled Structured Text on every numeric type, without
// undefined behaviour: integers wrap in their own width (two's complement),
// as the language's integer types do on every PLC.
//
// What it offers, in namespace talvane::st, for T any IEC_* integer or REAL
// type (call with the operands' common type spelt out, the checker having
// widened both operands to it):
//
//   ST                     call
//   a + b, ADD(a, b)       add<T>(a, b)
//   a - b, SUB(a, b)       sub<T>(a, b)
//   a * b, MUL(a, b)       mul<T>(a, b)
//   a / b, DIV(a, b)       div<T>(a, b, &site)     integers: 0 when b = 0 (and the site
//                                                 logs once); truncates toward zero;
//                                                 MIN / -1 wraps to MIN. REAL: IEEE
//   a MOD b, MOD(a, b)     mod<T>(a, b, &site)     integers only: 0 when b = 0 (the site
//                                                 logs once); the sign of a; MIN MOD -1 = 0
//   -a                     neg<T>(a)               MIN wraps to MIN
//   ABS(a)                 abs<T>(a)               ABS(MIN) wraps to MIN
//   a ** n, EXPT(a, n)     expt_int<T>(a, n)       integer base and exponent (any integer
//                                                 type): wraps; n < 0 gives 0 unless |a| = 1
//                                                 (0 ** n < 0 gives 0); 0 ** 0 = 1. A REAL
//                                                 base: talvane/sdk/math_functions.h
//
// The unsigned bit strings (BYTE, WORD, DWORD, LWORD) share the C++ types of
// USINT, UINT, UDINT and ULINT, and the same arithmetic. Arithmetic is done in
// an unsigned type at least as wide as unsigned int (so that no operand is
// promoted to a signed int that could overflow) and converted back modulo
// 2^N, which GCC, Clang and MinGW define (and C++20 requires).
#pragma once

#include <cstdint>
#include <type_traits>

#include "talvane/sdk/fault.h"

namespace talvane::st {

namespace detail {

// The unsigned type in which T's arithmetic wraps: never narrower than
// unsigned int, so that the usual promotions cannot make it signed.
template <typename T>
using Wide = std::conditional_t<(sizeof(T) < sizeof(unsigned)), unsigned, std::make_unsigned_t<T>>;

template <typename T>
constexpr Wide<T> widen(T value) {
    return static_cast<Wide<T>>(static_cast<std::make_unsigned_t<T>>(value));
}

// Back to T modulo 2^N.
template <typename T>
constexpr T narrow(Wide<T> value) {
    return static_cast<T>(static_cast<std::make_unsigned_t<T>>(value));
}

template <typename T>
constexpr void require_number() {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>, "a numeric IEC_* type");
}

}  // namespace detail

template <typename T>
constexpr T add(T a, T b) {
    detail::require_number<T>();
    if constexpr (std::is_floating_point_v<T>) {
        return a + b;
    } else {
        return detail::narrow<T>(detail::widen(a) + detail::widen(b));
    }
}

template <typename T>
constexpr T sub(T a, T b) {
    detail::require_number<T>();
    if constexpr (std::is_floating_point_v<T>) {
        return a - b;
    } else {
        return detail::narrow<T>(detail::widen(a) - detail::widen(b));
    }
}

template <typename T>
constexpr T mul(T a, T b) {
    detail::require_number<T>();
    if constexpr (std::is_floating_point_v<T>) {
        return a * b;
    } else {
        return detail::narrow<T>(detail::widen(a) * detail::widen(b));
    }
}

template <typename T>
constexpr T neg(T a) {
    detail::require_number<T>();
    if constexpr (std::is_floating_point_v<T>) {
        return -a;
    } else {
        return detail::narrow<T>(detail::Wide<T>(0) - detail::widen(a));
    }
}

template <typename T>
constexpr T abs(T a) {
    detail::require_number<T>();
    if constexpr (std::is_floating_point_v<T>) {
        return a < 0 ? -a : a;  // NaN stays NaN, -0.0 stays -0.0 (equal to 0)
    } else if constexpr (std::is_signed_v<T>) {
        return a < 0 ? neg(a) : a;
    } else {
        return a;
    }
}

// Division: see the table above. A REAL division by zero gives the IEEE
// infinity or NaN and logs nothing: it is a value the program can test.
template <typename T>
inline T div(T a, T b, TalvaneStSite *site) {
    detail::require_number<T>();
    if constexpr (std::is_floating_point_v<T>) {
        (void)site;
        return a / b;
    } else {
        if (b == 0) {
            talvane_st_fault(site);
            return 0;
        }
        if constexpr (std::is_signed_v<T>) {
            if (b == -1) return neg(a);  // MIN / -1 overflows in C++
        }
        return static_cast<T>(a / b);
    }
}

template <typename T>
inline T mod(T a, T b, TalvaneStSite *site) {
    static_assert(std::is_integral_v<T>, "MOD takes integers");
    if (b == 0) {
        talvane_st_fault(site);
        return 0;
    }
    if constexpr (std::is_signed_v<T>) {
        if (b == -1) return 0;  // MIN % -1 overflows in C++
    }
    return static_cast<T>(a % b);
}

// Integer power by squaring, wrapping like mul.
template <typename T, typename E>
constexpr T expt_int(T base, E exponent) {
    static_assert(std::is_integral_v<T> && std::is_integral_v<E>, "integer base and exponent");
    if constexpr (std::is_signed_v<E>) {
        if (exponent < 0) {
            if (base == 1) return 1;
            if constexpr (std::is_signed_v<T>) {
                if (base == -1) return (exponent % 2 == 0) ? T(1) : T(-1);
            }
            return 0;  // |1 / base ** n| < 1 truncates to 0, and 0 ** -n has no value
        }
    }
    using U = std::make_unsigned_t<E>;
    U n = static_cast<U>(exponent);
    detail::Wide<T> result = 1;
    detail::Wide<T> square = detail::widen(base);
    while (n != 0) {
        if ((n & 1u) != 0) result = static_cast<detail::Wide<T>>(result * square);
        square = static_cast<detail::Wide<T>>(square * square);
        n = static_cast<U>(n >> 1);
    }
    return detail::narrow<T>(result);
}

}  // namespace talvane::st
