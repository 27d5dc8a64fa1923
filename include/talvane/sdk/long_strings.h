// The string functions of compiled Structured Text for strings longer than
// the default STRING: STRING[n] with n from 127 to 65535.
//
// A long string's value is a record that the compiler generates for each n
// (StringN__ in the application's header), laid out as the variable table's
// long string codes say (talvane/types.h): a 16-bit length, the n
// characters, and one NUL byte after them,
//
//   typedef struct String250__ { uint16_t len; char body[251]; } String250__;
//
// and its cell that value followed by the flags byte. Every result built
// here starts as all zero bytes, so the characters are always followed by a
// NUL (code that walks a string by byte reference finds its end).
//
// What it offers, in namespace talvane::st, over any string value S (an
// IEC_STRING or a long string record) and a result type R:
//
//   ST                      call
//   a conversion            string_as<R>(s): s cut to R's capacity
//   a STRING literal        long_literal<R>(body, length)
//   LEN(s), FIND(s1, s2)    len(s), find(s1, s2)
//   LEFT RIGHT MID          long_left<R>(s, L), long_right<R>(s, L), long_mid<R>(s, L, P)
//   CONCAT INSERT           long_concat<R>(s1, s2, ...), long_insert<R>(s1, s2, P)
//   DELETE REPLACE          long_delete<R>(s, L, P), long_replace<R>(s1, s2, L, P)
//   s1 = s2, s1 < s2, ...   str_eq, str_ne, str_lt, str_le, str_gt, str_ge (s1, s2)
//
// with the rules of sdk/strings.h: every result cut to R's capacity,
// positions and lengths clamped. The compiler gives a string function the
// type of its longest string operand, so R is never shorter than what the
// operands may hold unless an assignment cuts it.
#pragma once

#include <cstdint>
#include <type_traits>

#include "talvane/sdk/strings.h"
#include "talvane/sdk/values.h"

namespace talvane::st {

namespace detail {

// A long string record: a 16-bit length and a character array.
template <typename S, typename = void>
struct is_long_string : std::false_type {};
template <typename S>
struct is_long_string<S, std::enable_if_t<std::is_same_v<decltype(S::len), uint16_t> &&
                                          std::is_array_v<decltype(S::body)>>> : std::true_type {};
template <typename S>
constexpr bool is_long_string_v = is_long_string<S>::value;

template <typename S>
constexpr bool is_string_v = std::is_same_v<S, IEC_STRING> || is_long_string_v<S>;

// Characters a value of R holds at most.
template <typename R>
constexpr uint32_t capacity_of() {
    if constexpr (std::is_same_v<R, IEC_STRING>) {
        return STRING_BODY_SIZE;
    } else {
        return static_cast<uint32_t>(std::extent_v<decltype(R::body)>) - 1u;
    }
}

// Runs `fill` on a StrOut over a fresh, all-zero value of R and returns it.
template <typename R, typename Fill>
inline R build_as(Fill fill) {
    static_assert(is_string_v<R>, "a string result");
    R result{};
    StrOut out{result.body, capacity_of<R>(), 0};
    fill(out);
    if constexpr (std::is_same_v<R, IEC_STRING>) {
        result.len = static_cast<int8_t>(out.len);
    } else {
        result.len = static_cast<uint16_t>(out.len);
    }
    return result;
}

}  // namespace detail

// The characters of a long string. A length above the capacity (a forced or
// restored value) reads as the capacity.
template <typename S, std::enable_if_t<detail::is_long_string_v<S>, int> = 0>
inline StrIn str_in(const S &s) {
    uint32_t len = s.len;
    if (len > detail::capacity_of<S>()) len = detail::capacity_of<S>();
    return StrIn{s.body, len};
}

template <typename R, typename S>
inline R string_as(const S &s) {
    return detail::build_as<R>([&](StrOut &out) { str_assign(out, str_in(s)); });
}

template <typename R>
inline R long_literal(const char *body, uint32_t len) {
    return detail::build_as<R>([&](StrOut &out) { str_assign(out, StrIn{body, len}); });
}

template <typename S, std::enable_if_t<detail::is_long_string_v<S>, int> = 0>
inline IEC_INT len(const S &s) {
    // LEN is an INT: a length above 32767 wraps, as the integer results of
    // every other operation do.
    return static_cast<IEC_INT>(static_cast<uint16_t>(str_in(s).len));
}

template <typename A, typename B,
          std::enable_if_t<detail::is_long_string_v<A> || detail::is_long_string_v<B>, int> = 0>
inline IEC_INT find(const A &s1, const B &s2) {
    return static_cast<IEC_INT>(static_cast<uint16_t>(str_find(str_in(s1), str_in(s2))));
}

template <typename R, typename S, typename N>
inline R long_left(const S &s, N count) {
    return detail::build_as<R>([&](StrOut &out) { str_left(out, str_in(s), detail::count_value(count)); });
}

template <typename R, typename S, typename N>
inline R long_right(const S &s, N count) {
    return detail::build_as<R>([&](StrOut &out) { str_right(out, str_in(s), detail::count_value(count)); });
}

template <typename R, typename S, typename N, typename P>
inline R long_mid(const S &s, N count, P position) {
    return detail::build_as<R>([&](StrOut &out) {
        str_mid(out, str_in(s), detail::count_value(count), detail::count_value(position));
    });
}

// CONCAT of any number of operands, appended one after the other into one
// result: no intermediate value.
template <typename R, typename... S>
inline R long_concat(const S &...s) {
    return detail::build_as<R>([&](StrOut &out) {
        out.len = 0;
        (detail::append(out, str_in(s).body, str_in(s).len), ...);
    });
}

template <typename R, typename S1, typename S2, typename P>
inline R long_insert(const S1 &s1, const S2 &s2, P position) {
    return detail::build_as<R>(
        [&](StrOut &out) { str_insert(out, str_in(s1), str_in(s2), detail::count_value(position)); });
}

template <typename R, typename S, typename N, typename P>
inline R long_delete(const S &s, N count, P position) {
    return detail::build_as<R>([&](StrOut &out) {
        str_delete(out, str_in(s), detail::count_value(count), detail::count_value(position));
    });
}

template <typename R, typename S1, typename S2, typename N, typename P>
inline R long_replace(const S1 &s1, const S2 &s2, N count, P position) {
    return detail::build_as<R>([&](StrOut &out) {
        str_replace(out, str_in(s1), str_in(s2), detail::count_value(count), detail::count_value(position));
    });
}

// Comparisons where either operand is a long string (two IEC_STRINGs take
// the forms of sdk/strings.h).
#define TALVANE_LONG_STRING_COMPARE(name, op)                                                          \
    template <typename A, typename B,                                                                \
              std::enable_if_t<detail::is_long_string_v<A> || detail::is_long_string_v<B>, int> = 0> \
    inline IEC_BOOL name(const A &a, const B &b) {                                                   \
        return str_compare(str_in(a), str_in(b)) op 0;                                               \
    }
TALVANE_LONG_STRING_COMPARE(str_eq, ==)
TALVANE_LONG_STRING_COMPARE(str_ne, !=)
TALVANE_LONG_STRING_COMPARE(str_lt, <)
TALVANE_LONG_STRING_COMPARE(str_le, <=)
TALVANE_LONG_STRING_COMPARE(str_gt, >)
TALVANE_LONG_STRING_COMPARE(str_ge, >=)
#undef TALVANE_LONG_STRING_COMPARE

}  // namespace talvane::st
