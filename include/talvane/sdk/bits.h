// Bit functions of compiled Structured Text on the bit strings and integers
// of every width, without undefined behaviour.
//
// What it offers, in namespace talvane::st, for T any IEC_* integer or bit
// string type (BYTE WORD DWORD LWORD share the C++ types of USINT UINT UDINT
// ULINT) and N any integer:
//
//   ST                 call
//   SHL(x, n)          shl<T>(x, n)        n >= width: 0
//   SHR(x, n)          shr<T>(x, n)        logical: zeros come in, also for a signed
//                                          T (its bits are shifted as a bit string);
//                                          n >= width: 0
//   ROL(x, n)          rol<T>(x, n)        n taken modulo the width
//   ROR(x, n)          ror<T>(x, n)        n taken modulo the width
//   x.n (read)         bit_get<T>(x, n)    IEC_BOOL 0 or 1; n outside 0..width-1: 0
//   x.n := b (write)   bit_set<T>(x, n, b) x with bit n set to b (any non-zero b is
//                                          TRUE); n outside 0..width-1: x unchanged.
//                                          The forced write applies to the whole
//                                          variable: SET_VAR(cell, bit_set(cell.value, n, b))
//   NOT x              bit_not<T>(x)       for BOOL (IEC_BOOL) use logical_not
//   AND OR XOR         bit_and / bit_or / bit_xor <T>(a, b)
//
// A negative count shifts or rotates by nothing (x is returned unchanged):
// the standard's counts are unsigned, and a negative one has no meaning to
// guess at.
#pragma once

#include <cstdint>
#include <type_traits>

#include "talvane/sdk/values.h"

namespace talvane::st {

namespace detail {

template <typename T>
using Bits = std::make_unsigned_t<T>;

template <typename T>
constexpr unsigned width() {
    return 8u * sizeof(T);
}

// The count as an unsigned 64-bit number; false for a negative one.
template <typename N>
constexpr bool count_of(N n, uint64_t *out) {
    static_assert(std::is_integral_v<N>, "an integer count");
    if constexpr (std::is_signed_v<N>) {
        if (n < 0) return false;
    }
    *out = static_cast<uint64_t>(n);
    return true;
}

template <typename T>
constexpr T from_bits(uint64_t bits) {
    return static_cast<T>(static_cast<Bits<T>>(bits));
}

template <typename T>
constexpr uint64_t to_bits(T x) {
    return static_cast<uint64_t>(static_cast<Bits<T>>(x));
}

template <typename T>
constexpr uint64_t mask() {
    return width<T>() == 64 ? ~uint64_t{0} : (uint64_t{1} << width<T>()) - 1;
}

}  // namespace detail

template <typename T, typename N>
constexpr T shl(T x, N n) {
    static_assert(std::is_integral_v<T>, "a bit string or integer");
    uint64_t count = 0;
    if (!detail::count_of(n, &count)) return x;
    if (count >= detail::width<T>()) return 0;
    return detail::from_bits<T>((detail::to_bits(x) << count) & detail::mask<T>());
}

template <typename T, typename N>
constexpr T shr(T x, N n) {
    static_assert(std::is_integral_v<T>, "a bit string or integer");
    uint64_t count = 0;
    if (!detail::count_of(n, &count)) return x;
    if (count >= detail::width<T>()) return 0;
    return detail::from_bits<T>(detail::to_bits(x) >> count);
}

template <typename T, typename N>
constexpr T rol(T x, N n) {
    static_assert(std::is_integral_v<T>, "a bit string or integer");
    uint64_t count = 0;
    if (!detail::count_of(n, &count)) return x;
    count %= detail::width<T>();
    if (count == 0) return x;
    uint64_t bits = detail::to_bits(x);
    return detail::from_bits<T>(((bits << count) | (bits >> (detail::width<T>() - count))) & detail::mask<T>());
}

// ROR by n is ROL by the width minus n.
template <typename T, typename N>
constexpr T ror(T x, N n) {
    static_assert(std::is_integral_v<T>, "a bit string or integer");
    uint64_t count = 0;
    if (!detail::count_of(n, &count)) return x;
    return rol(x, detail::width<T>() - count % detail::width<T>());
}

template <typename T, typename N>
constexpr IEC_BOOL bit_get(T x, N n) {
    static_assert(std::is_integral_v<T>, "a bit string or integer");
    uint64_t index = 0;
    if (!detail::count_of(n, &index) || index >= detail::width<T>()) return 0;
    return static_cast<IEC_BOOL>((detail::to_bits(x) >> index) & 1u);
}

template <typename T, typename N>
constexpr T bit_set(T x, N n, IEC_BOOL value) {
    static_assert(std::is_integral_v<T>, "a bit string or integer");
    uint64_t index = 0;
    if (!detail::count_of(n, &index) || index >= detail::width<T>()) return x;
    uint64_t bits = detail::to_bits(x) & ~(uint64_t{1} << index);
    if (value != 0) bits |= uint64_t{1} << index;
    return detail::from_bits<T>(bits);
}

template <typename T>
constexpr T bit_not(T x) {
    static_assert(std::is_integral_v<T>, "a bit string or integer");
    return detail::from_bits<T>(~detail::to_bits(x) & detail::mask<T>());
}

template <typename T>
constexpr T bit_and(T a, T b) {
    return detail::from_bits<T>(detail::to_bits(a) & detail::to_bits(b));
}

template <typename T>
constexpr T bit_or(T a, T b) {
    return detail::from_bits<T>(detail::to_bits(a) | detail::to_bits(b));
}

template <typename T>
constexpr T bit_xor(T a, T b) {
    return detail::from_bits<T>(detail::to_bits(a) ^ detail::to_bits(b));
}

// BOOL logic: any non-zero byte is TRUE (a forced BOOL may hold 2); the
// result is always 0 or 1.
constexpr IEC_BOOL logical_not(IEC_BOOL a) { return a == 0 ? 1 : 0; }
constexpr IEC_BOOL logical_and(IEC_BOOL a, IEC_BOOL b) { return (a != 0 && b != 0) ? 1 : 0; }
constexpr IEC_BOOL logical_or(IEC_BOOL a, IEC_BOOL b) { return (a != 0 || b != 0) ? 1 : 0; }
constexpr IEC_BOOL logical_xor(IEC_BOOL a, IEC_BOOL b) { return ((a != 0) != (b != 0)) ? 1 : 0; }

}  // namespace talvane::st
