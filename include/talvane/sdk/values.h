// The value model as generated code uses it: the value types of the
// elementary types, the forced-write rule, the retain mark of init functions,
// and the TIME arithmetic. Part of the application SDK (talvane/sdk.h), which
// application code includes.
#pragma once

#include <cstdint>

#include "talvane/sdk/export.h"
#include "talvane/types.h"

// The value type of each elementary type: the type of its cell's value.
using IEC_BOOL = uint8_t;
using IEC_SINT = int8_t;
using IEC_INT = int16_t;
using IEC_DINT = int32_t;
using IEC_LINT = int64_t;
using IEC_USINT = uint8_t;
using IEC_UINT = uint16_t;
using IEC_UDINT = uint32_t;
using IEC_ULINT = uint64_t;
using IEC_BYTE = uint8_t;
using IEC_WORD = uint16_t;
using IEC_DWORD = uint32_t;
using IEC_LWORD = uint64_t;
using IEC_REAL = float;
using IEC_LREAL = double;
using IEC_TIME = TimeSpec;
using IEC_DATE = TimeSpec;
using IEC_TOD = TimeSpec;
using IEC_DT = TimeSpec;
using IEC_STRING = StringValue;

// A cell's flags byte as one whole byte. Host threads set and clear bits in
// it (forcing, tracing) while the cycle thread's code reads it; the byte is
// read atomically (a plain byte load on every target this runs on).
template <typename Cell>
inline uint8_t cell_flags(const Cell &cell) {
    return __atomic_load_n(&cell.flags, __ATOMIC_RELAXED);
}

// The flag test before each assignment. Sequentially consistent, so that a
// host forcing the cell meanwhile either is seen here or sees the run in
// flight and writes its value again once the run is over (runtime/
// run_sequence.h). On x86 this is the same plain byte load as a relaxed one.
template <typename Cell>
inline bool is_forced(const Cell &cell) {
    return (__atomic_load_n(&cell.flags, __ATOMIC_SEQ_CST) & FORCE_FLAG) != 0;
}

// The forced write: an assignment to a cell whose FORCE_FLAG is set is
// skipped as a whole, its right-hand side included (the expression is not
// evaluated). A macro, because a function would evaluate its argument.
// The expression is variadic so that one holding a top-level comma (a
// template's arguments: convert<TYPE_BASE_INT, TYPE_BASE_REAL>(x)) needs no
// extra parentheses.
#define SET_VAR(cell, ...)                                  \
    do {                                                    \
        if (!is_forced(cell)) (cell).value = (__VA_ARGS__); \
    } while (0)

// The init: write the initial value whatever the flags say, and when
// retain is TRUE add RETAIN_FLAG. No flag is ever cleared.
template <typename Cell, typename Value>
inline void init_var(Cell &cell, const Value &value, IEC_BOOL retain) {
    cell.value = value;
    if (retain) cell.flags = static_cast<uint8_t>(cell.flags | RETAIN_FLAG);
}

inline constexpr IEC_TIME time_literal(int32_t seconds, int32_t nanoseconds) {
    return IEC_TIME{seconds, nanoseconds};
}

inline constexpr IEC_STRING empty_string() { return IEC_STRING{}; }

// Normalisation: two steps, each applied at most once. Both comparisons
// against +-1e9 are strict, so exactly 1e9 nanoseconds stays in tv_nsec.
// The arithmetic wraps in 32 bits like the generated code it models.
inline IEC_TIME time_normalise(IEC_TIME t) {
    auto wrap_add = [](int32_t a, int32_t b) {
        return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    };
    if (t.tv_nsec < -1000000000 || (t.tv_sec > 0 && t.tv_nsec < 0)) {
        t.tv_sec = wrap_add(t.tv_sec, -1);
        t.tv_nsec = wrap_add(t.tv_nsec, 1000000000);
    }
    if (t.tv_nsec > 1000000000 || (t.tv_sec < 0 && t.tv_nsec > 0)) {
        t.tv_sec = wrap_add(t.tv_sec, 1);
        t.tv_nsec = wrap_add(t.tv_nsec, -1000000000);
    }
    return t;
}

inline IEC_TIME time_add(IEC_TIME a, IEC_TIME b) {
    return time_normalise(
        {static_cast<int32_t>(static_cast<uint32_t>(a.tv_sec) + static_cast<uint32_t>(b.tv_sec)),
         static_cast<int32_t>(static_cast<uint32_t>(a.tv_nsec) + static_cast<uint32_t>(b.tv_nsec))});
}

inline IEC_TIME time_sub(IEC_TIME a, IEC_TIME b) {
    return time_normalise(
        {static_cast<int32_t>(static_cast<uint32_t>(a.tv_sec) - static_cast<uint32_t>(b.tv_sec)),
         static_cast<int32_t>(static_cast<uint32_t>(a.tv_nsec) - static_cast<uint32_t>(b.tv_nsec))});
}

// a <= b: seconds decide first, nanoseconds break a tie; compared as stored.
inline bool time_le(IEC_TIME a, IEC_TIME b) {
    if (a.tv_sec != b.tv_sec) return a.tv_sec < b.tv_sec;
    return a.tv_nsec <= b.tv_nsec;
}

// Standard function: TRUE when the `count` TIME operands are non-decreasing.
IEC_BOOL LE_TIME(IEC_BOOL EN, IEC_BOOL *ENO, IEC_UINT count, ...);
