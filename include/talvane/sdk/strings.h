// The string functions of compiled Structured Text, over a view of a string
// (its body and length) and a destination of a given capacity, so that
// strings of any declared length (STRING[n], n up to 65535) use the same
// code; the default STRING (IEC_STRING, 126 characters) has value-returning
// forms on top.
//
// What it offers, in namespace talvane::st (s, s1, s2 IEC_STRING values; L, P
// any integers; positions count from 1, as the standard's do):
//
//   ST                      call                     result
//   LEN(s)                  len(s)                   IEC_INT
//   LEFT(s, L)              left(s, L)               the first L characters
//   RIGHT(s, L)             right(s, L)              the last L characters
//   MID(s, L, P)            mid(s, L, P)             L characters from position P
//   CONCAT(s1, s2, ...)     concat(s1, s2, ...)      any number of operands
//   INSERT(s1, s2, P)       insert(s1, s2, P)        s2 inserted after P characters of s1
//   DELETE(s, L, P)         remove(s, L, P), delete_(s, L, P)
//                                                    L characters from position P removed
//   REPLACE(s1, s2, L, P)   replace(s1, s2, L, P)    L characters of s1 from P replaced by s2
//   FIND(s1, s2)            find(s1, s2)             IEC_INT position of s2's first
//                                                    occurrence in s1, 0 when none
//                                                    (also for an empty s2)
//   s1 = s2, s1 < s2, ...   str_eq / str_ne / str_lt / str_le / str_gt / str_ge (s1, s2),
//                           or compare_strings(s1, s2) <0 / 0 / >0: byte by byte
//                           (unsigned), a prefix before the longer string
//   a STRING literal        string_literal(body, length), string_from(body, length)
//                           (cut to 126 characters)
//
// Every result starts as zero bytes, so a string's characters are always
// followed by NULs up to its body's end: code that walks a string by byte
// reference finds its end there (sdk/references.h, which also gives a
// string written by byte its length back from its first NUL).
//
// Every result is cut to the destination's capacity. Positions and lengths
// out of range are clamped, never an error (the choice this library makes
// where the standard calls them errors): a length below 0 counts as 0 and
// one beyond the rest of the string as the rest; a position below 1 counts
// as 1 and one beyond the end as just after the end (INSERT's P, a count of
// characters, is clamped to 0..LEN(s1)). So MID('ABC', 5, 2) = 'BC',
// MID('ABC', 1, 9) = '', DELETE('ABC', 1, 0) = 'BC'.
//
// The same over views, for any capacity: StrIn (body, length) in,
// StrOut (body, capacity, length written) out, functions str_left,
// str_right, str_mid, str_concat, str_insert, str_delete, str_replace,
// str_find, str_compare, str_assign. A StrOut's body must not overlap the
// inputs; the IEC_STRING forms build their result in a value of their own,
// so SET_VAR(cell, concat(cell.value, x)) is safe.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "talvane/sdk/values.h"

namespace talvane::st {

// A string's characters: body[0 .. len-1].
struct StrIn {
    const char *body;
    uint32_t len;
};

// Where a string result goes: at most `capacity` characters into `body`;
// `len` receives the number written.
struct StrOut {
    char *body;
    uint32_t capacity;
    uint32_t len;
};

// The characters of a STRING value. A length byte outside 0..126 (a forced
// or restored value) reads as the nearest of the two.
inline StrIn str_in(const IEC_STRING &s) {
    int len = s.len;
    if (len < 0) len = 0;
    if (len > STRING_BODY_SIZE) len = STRING_BODY_SIZE;
    return StrIn{s.body, static_cast<uint32_t>(len)};
}

namespace detail {

// An integer count or position as a 64-bit signed number (a ULINT beyond
// LINT's range is as good as infinite here).
template <typename N>
constexpr int64_t count_value(N n) {
    static_assert(std::is_integral_v<N>, "an integer length or position");
    if constexpr (std::is_unsigned_v<N> && sizeof(N) == 8) {
        return n > static_cast<N>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(n);
    } else {
        return static_cast<int64_t>(n);
    }
}

constexpr uint32_t clamp_count(int64_t n, uint32_t limit) {
    if (n < 0) return 0;
    return n > static_cast<int64_t>(limit) ? limit : static_cast<uint32_t>(n);
}

// Index (0-based) of the 1-based position p in a string of len characters:
// 0 .. len.
constexpr uint32_t clamp_position(int64_t p, uint32_t len) {
    if (p < 1) return 0;
    return p - 1 > static_cast<int64_t>(len) ? len : static_cast<uint32_t>(p - 1);
}

// A plain loop rather than memcpy: GCC's bounds warnings take a memcpy from
// the end of a STRING (a zero-length copy, never made) for a read past it,
// and generated code must compile warning-free with any constant arguments.
inline void append(StrOut &out, const char *body, uint32_t len) {
    uint32_t room = out.capacity - out.len;
    uint32_t n = len < room ? len : room;
    char *to = out.body + out.len;
    for (uint32_t i = 0; i < n; ++i) to[i] = body[i];
    out.len += n;
}

}  // namespace detail

inline void str_assign(StrOut &out, StrIn s) {
    out.len = 0;
    detail::append(out, s.body, s.len);
}

inline void str_concat(StrOut &out, StrIn a, StrIn b) {
    out.len = 0;
    detail::append(out, a.body, a.len);
    detail::append(out, b.body, b.len);
}

inline void str_left(StrOut &out, StrIn s, int64_t count) {
    out.len = 0;
    detail::append(out, s.body, detail::clamp_count(count, s.len));
}

inline void str_right(StrOut &out, StrIn s, int64_t count) {
    uint32_t n = detail::clamp_count(count, s.len);
    out.len = 0;
    detail::append(out, s.body + (s.len - n), n);
}

inline void str_mid(StrOut &out, StrIn s, int64_t count, int64_t position) {
    uint32_t start = detail::clamp_position(position, s.len);
    out.len = 0;
    detail::append(out, s.body + start, detail::clamp_count(count, s.len - start));
}

inline void str_insert(StrOut &out, StrIn s1, StrIn s2, int64_t position) {
    uint32_t at = detail::clamp_count(position, s1.len);
    out.len = 0;
    detail::append(out, s1.body, at);
    detail::append(out, s2.body, s2.len);
    detail::append(out, s1.body + at, s1.len - at);
}

inline void str_delete(StrOut &out, StrIn s, int64_t count, int64_t position) {
    uint32_t start = detail::clamp_position(position, s.len);
    uint32_t n = detail::clamp_count(count, s.len - start);
    out.len = 0;
    detail::append(out, s.body, start);
    detail::append(out, s.body + start + n, s.len - start - n);
}

inline void str_replace(StrOut &out, StrIn s1, StrIn s2, int64_t count, int64_t position) {
    uint32_t start = detail::clamp_position(position, s1.len);
    uint32_t n = detail::clamp_count(count, s1.len - start);
    out.len = 0;
    detail::append(out, s1.body, start);
    detail::append(out, s2.body, s2.len);
    detail::append(out, s1.body + start + n, s1.len - start - n);
}

// 1-based position of the first occurrence of s2 in s1; 0 when there is
// none or s2 is empty.
inline uint32_t str_find(StrIn s1, StrIn s2) {
    if (s2.len == 0 || s2.len > s1.len) return 0;
    for (uint32_t i = 0; i + s2.len <= s1.len; ++i) {
        if (memcmp(s1.body + i, s2.body, s2.len) == 0) return i + 1;
    }
    return 0;
}

// <0, 0, >0 as a sorts before, with or after b.
inline int str_compare(StrIn a, StrIn b) {
    uint32_t n = a.len < b.len ? a.len : b.len;
    int c = n > 0 ? memcmp(a.body, b.body, n) : 0;  // memcmp compares as unsigned char
    if (c != 0) return c < 0 ? -1 : 1;
    if (a.len == b.len) return 0;
    return a.len < b.len ? -1 : 1;
}

// ---- The default STRING (IEC_STRING) ----------------------------------------

namespace detail {

// Runs `fill` on a StrOut over a fresh STRING value and returns the value.
template <typename Fill>
inline IEC_STRING build_string(Fill fill) {
    IEC_STRING result = empty_string();
    StrOut out{result.body, STRING_BODY_SIZE, 0};
    fill(out);
    result.len = static_cast<int8_t>(out.len);
    return result;
}

}  // namespace detail

inline IEC_STRING string_from(const char *body, uint32_t len) {
    return detail::build_string([&](StrOut &out) { str_assign(out, StrIn{body, len}); });
}

// A literal of generated code: its bytes and their count.
inline IEC_STRING string_literal(const char *body, uint32_t len) { return string_from(body, len); }

inline IEC_INT len(const IEC_STRING &s) { return static_cast<IEC_INT>(str_in(s).len); }

template <typename N>
inline IEC_STRING left(const IEC_STRING &s, N count) {
    return detail::build_string([&](StrOut &out) { str_left(out, str_in(s), detail::count_value(count)); });
}

template <typename N>
inline IEC_STRING right(const IEC_STRING &s, N count) {
    return detail::build_string([&](StrOut &out) { str_right(out, str_in(s), detail::count_value(count)); });
}

template <typename N, typename P>
inline IEC_STRING mid(const IEC_STRING &s, N count, P position) {
    return detail::build_string([&](StrOut &out) {
        str_mid(out, str_in(s), detail::count_value(count), detail::count_value(position));
    });
}

inline IEC_STRING concat(const IEC_STRING &a) { return a; }

template <typename... More>
inline IEC_STRING concat(const IEC_STRING &a, const IEC_STRING &b, const More &...more) {
    IEC_STRING two = detail::build_string([&](StrOut &out) { str_concat(out, str_in(a), str_in(b)); });
    if constexpr (sizeof...(More) == 0) {
        return two;
    } else {
        return concat(two, more...);
    }
}

template <typename P>
inline IEC_STRING insert(const IEC_STRING &s1, const IEC_STRING &s2, P position) {
    return detail::build_string(
        [&](StrOut &out) { str_insert(out, str_in(s1), str_in(s2), detail::count_value(position)); });
}

// DELETE (a C++ keyword, hence the name).
template <typename N, typename P>
inline IEC_STRING remove(const IEC_STRING &s, N count, P position) {
    return detail::build_string([&](StrOut &out) {
        str_delete(out, str_in(s), detail::count_value(count), detail::count_value(position));
    });
}

template <typename N, typename P>
inline IEC_STRING delete_(const IEC_STRING &s, N count, P position) {
    return remove(s, count, position);
}

template <typename N, typename P>
inline IEC_STRING replace(const IEC_STRING &s1, const IEC_STRING &s2, N count, P position) {
    return detail::build_string([&](StrOut &out) {
        str_replace(out, str_in(s1), str_in(s2), detail::count_value(count), detail::count_value(position));
    });
}

inline IEC_INT find(const IEC_STRING &s1, const IEC_STRING &s2) {
    return static_cast<IEC_INT>(str_find(str_in(s1), str_in(s2)));
}

// <0, 0, >0 as a sorts before, with or after b.
inline int compare_strings(const IEC_STRING &a, const IEC_STRING &b) { return str_compare(str_in(a), str_in(b)); }

inline IEC_BOOL str_eq(const IEC_STRING &a, const IEC_STRING &b) { return str_compare(str_in(a), str_in(b)) == 0; }
inline IEC_BOOL str_ne(const IEC_STRING &a, const IEC_STRING &b) { return str_compare(str_in(a), str_in(b)) != 0; }
inline IEC_BOOL str_lt(const IEC_STRING &a, const IEC_STRING &b) { return str_compare(str_in(a), str_in(b)) < 0; }
inline IEC_BOOL str_le(const IEC_STRING &a, const IEC_STRING &b) { return str_compare(str_in(a), str_in(b)) <= 0; }
inline IEC_BOOL str_gt(const IEC_STRING &a, const IEC_STRING &b) { return str_compare(str_in(a), str_in(b)) > 0; }
inline IEC_BOOL str_ge(const IEC_STRING &a, const IEC_STRING &b) { return str_compare(str_in(a), str_in(b)) >= 0; }

}  // namespace talvane::st
