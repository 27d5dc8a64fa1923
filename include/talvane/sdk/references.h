// References of compiled Structured Text (REF_TO, REF, ADR, p^, NULL,
// reference arithmetic), over TalvaneRef (talvane/reference.h): a reference
// is the object it was taken of, a byte offset into that object's view and
// the view's size, so every dereference is checked.
//
//   ST                        call
//   REF(x), ADR(x)            ref_cells / ref_values / ref_string_cell /
//                             ref_string_value / ref_records (the object of x)
//   p + n, p - n (bytes)      ref_add(p, n), ref_sub(p, n)
//   p = q, p <> q             ref_eq(p, q): the same object and offset, or both NULL
//   p < q, p <= q, p - q      ref_before(p, q, or_equal, site), ref_diff(p, q, site):
//                             within one object (q > p is q before p)
//   x := p^ (elementary)      ref_load<T>(p, site)
//   p^ := x (elementary)      if (ref_can_store(p, sizeof(T), site)) ref_store<T>(p, x)
//   p^ of a STRING            ref_load_string, ref_can_store_string, ref_store_string
//   p^.m, p^[i].m             ref_record<Record>(p, view size, site)->m
//
// The view. Arithmetic walks bytes of the object's values laid out one
// after the other: an ARRAY[0..9] OF INT is 20 bytes, its element i at
// byte 2 * i, whatever its cells look like in memory (each value followed
// by its flags byte): the view maps each byte to its place, so the table's
// cells stay as they are, each element traceable, forceable and retained
// on its own. A STRING's view is its characters and the bytes after them,
// up to its capacity and one NUL (never past its body).
//
// What a dereference checks, with the fallback it takes (0 read, nothing
// written; the place logs once, talvane_st_fault):
//   - NULL;
//   - bytes outside the object's view (arithmetic past its end or before
//     its start: offsets are unsigned, so before the start is past the end);
//   - an elementary access to structures or blocks (their cells interleave
//     flags bytes, which a byte walk must never write), and a typed access
//     to a record of another size.
//   - a FUNCTION's own variable after its call ended (CallFrame below);
//     programs, blocks and globals are static and always exist.
//
// Forced values. A byte written through a reference is not written when
// the element it belongs to is forced (its cell's FORCE_FLAG, a STRING's
// own flag), so a forced element keeps its value while the program writes
// its neighbours; an assignment whose every byte is forced is skipped with
// its right-hand side, as every assignment is.
//
// STRINGs written by byte. The characters of every STRING are followed by
// NUL bytes up to its body's end (every string operation builds its result
// in a zero-filled value), so a walk finds the end; after a byte written
// through a reference into a STRING, its length becomes the count of
// characters before the first NUL within its capacity.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "talvane/reference.h"
#include "talvane/sdk/fault.h"
#include "talvane/sdk/values.h"

namespace talvane::st {

// ---- Making references -----------------------------------------------------

// `count` value cells of `value_size` bytes each, the first at `first`:
// a variable (count 1) or an array's elements.
inline TalvaneRef ref_cells(void *first, uint32_t count, uint32_t value_size) {
    return TalvaneRef{static_cast<uint8_t *>(first), 0u, count * value_size, value_size, value_size + 1u, 0u, 0u,
                      TALVANE_REF_CELLS};
}

// `count` plain values of `value_size` bytes (a function's own variables).
inline TalvaneRef ref_values(void *first, uint32_t count, uint32_t value_size) {
    return TalvaneRef{static_cast<uint8_t *>(first), 0u, count * value_size, value_size, value_size, 0u, 0u,
                      TALVANE_REF_VALUES};
}

namespace detail {

// A string record: the default STRING (an 8-bit length and 126 bytes) or
// a long STRING[n] (a 16-bit length and n + 1 bytes).
template <typename S>
constexpr bool is_long_string_record() {
    return !std::is_same<S, IEC_STRING>::value;
}

// A STRING[capacity]'s view: its characters and one NUL, within its body.
inline uint32_t string_view_size(uint32_t capacity, bool long_string) {
    if (long_string) return capacity + 1u;
    return capacity < STRING_BODY_SIZE ? capacity + 1u : static_cast<uint32_t>(STRING_BODY_SIZE);
}

template <typename S>
inline TalvaneRef string_ref(void *object, uint32_t capacity, bool cell) {
    constexpr bool is_long = is_long_string_record<S>();
    const uint8_t layout = is_long ? (cell ? TALVANE_REF_LONG_STRING_CELL : TALVANE_REF_LONG_STRING_VALUE)
                                   : (cell ? TALVANE_REF_STRING_CELL : TALVANE_REF_STRING_VALUE);
    return TalvaneRef{static_cast<uint8_t *>(object), 0u, string_view_size(capacity, is_long), capacity, 0u, 0u, 0u,
                      layout};
}

}  // namespace detail

// A STRING cell (StringCell, or a long string's cell) of `capacity`
// characters, and a function's STRING value.
template <typename Cell>
inline TalvaneRef ref_string_cell(Cell *cell, uint32_t capacity) {
    return detail::string_ref<decltype(cell->value)>(cell, capacity, true);
}

template <typename S>
inline TalvaneRef ref_string_value(S *value, uint32_t capacity) {
    return detail::string_ref<S>(value, capacity, false);
}

// `count` records (structures, block instances) of `record_size` bytes in
// memory, each `view_size` bytes in the view (SIZEOF of the type).
inline TalvaneRef ref_records(void *first, uint32_t count, uint32_t view_size, uint32_t record_size) {
    return TalvaneRef{static_cast<uint8_t *>(first), 0u, count * view_size, view_size, record_size, 0u, 0u,
                      TALVANE_REF_RECORDS};
}

// ---- The calls that own objects ----------------------------------------------
//
// A FUNCTION that takes a reference to one of its own variables opens a
// CallFrame for its call; the references it takes carry the frame. The
// frames of the calls in progress are a stack (calls nest, and there is no
// recursion), each with a serial number of its own: a reference's frame is
// alive while the stack holds its serial at its depth. A reference kept
// after its call ended (returned, stored in a global, passed on by a later
// call) is then refused at its dereference like NULL, instead of reaching
// the stack memory another call now uses. Only the cycle thread runs
// compiled code: the stack needs no lock.

namespace detail {

constexpr uint32_t kMaxFrames = 1024;  // calls deeper than this take no references of their own

struct FrameStack {
    uint32_t depth;
    uint32_t serial;
    uint32_t ids[kMaxFrames];
};

inline FrameStack frame_stack{};

inline bool frame_alive(const TalvaneRef &r) {
    if (r.frame == 0) return true;  // a program's, a block's, a global
    const FrameStack &f = frame_stack;
    return r.depth < f.depth && r.depth < kMaxFrames && f.ids[r.depth] == r.frame;
}

}  // namespace detail

class CallFrame {
public:
    CallFrame() {
        detail::FrameStack &f = detail::frame_stack;
        depth_ = f.depth;
        id_ = ++f.serial;
        if (id_ == 0) id_ = ++f.serial;  // 0 names no frame
        if (depth_ < detail::kMaxFrames) f.ids[depth_] = id_;
        ++f.depth;
    }
    ~CallFrame() {
        detail::FrameStack &f = detail::frame_stack;
        --f.depth;
        if (depth_ < detail::kMaxFrames) f.ids[depth_] = 0;
    }
    CallFrame(const CallFrame &) = delete;
    CallFrame &operator=(const CallFrame &) = delete;

    // A reference to one of this call's own variables.
    TalvaneRef own(TalvaneRef r) const {
        r.frame = depth_ < detail::kMaxFrames ? id_ : 0xFFFFFFFFu;  // too deep: never alive
        r.depth = static_cast<uint16_t>(depth_ < detail::kMaxFrames ? depth_ : 0u);
        return r;
    }

private:
    uint32_t depth_ = 0;
    uint32_t id_ = 0;
};

// ---- Arithmetic and comparison ---------------------------------------------

// p + n and p - n move by n bytes of the view; the offset wraps, so a
// reference moved before its object's start points past its end, and both
// are refused at the dereference. NULL stays NULL.
template <typename N>
inline TalvaneRef ref_add(TalvaneRef r, N n) {
    if (r.object != nullptr) r.offset = static_cast<uint32_t>(r.offset + static_cast<uint64_t>(n));
    return r;
}

template <typename N>
inline TalvaneRef ref_sub(TalvaneRef r, N n) {
    if (r.object != nullptr) r.offset = static_cast<uint32_t>(r.offset - static_cast<uint64_t>(n));
    return r;
}

inline bool ref_eq(const TalvaneRef &a, const TalvaneRef &b) {
    if (a.object == nullptr || b.object == nullptr) return a.object == b.object;
    return a.object == b.object && a.offset == b.offset;
}

// p - q: the bytes from q to p, both into one object; 0 (and the fault)
// otherwise.
inline IEC_DINT ref_diff(const TalvaneRef &p, const TalvaneRef &q, TalvaneStSite *site) {
    if (p.object == nullptr || p.object != q.object) {
        talvane_st_fault(site);
        return 0;
    }
    return static_cast<IEC_DINT>(static_cast<int64_t>(p.offset) - static_cast<int64_t>(q.offset));
}

// p < q (p <= q with or_equal): both into one object, p before q (or at
// it); FALSE (and the fault) for references into different objects, which
// have no order.
inline bool ref_before(const TalvaneRef &p, const TalvaneRef &q, bool or_equal, TalvaneStSite *site) {
    if (p.object == nullptr || p.object != q.object) {
        talvane_st_fault(site);
        return false;
    }
    return or_equal ? p.offset <= q.offset : p.offset < q.offset;
}

inline TalvaneRef ref_null() { return TalvaneRef{}; }

// ---- Where a view's bytes are -----------------------------------------------

namespace detail {

inline bool is_long_string_layout(uint8_t layout) {
    return layout == TALVANE_REF_LONG_STRING_CELL || layout == TALVANE_REF_LONG_STRING_VALUE;
}

inline bool is_string_layout(uint8_t layout) {
    return layout == TALVANE_REF_STRING_CELL || layout == TALVANE_REF_STRING_VALUE || is_long_string_layout(layout);
}

// Bytes before a string's characters: its length.
inline uint32_t string_header(uint8_t layout) { return is_long_string_layout(layout) ? 2u : 1u; }

// Byte k of the view (k below its size).
inline uint8_t *view_byte(const TalvaneRef &r, uint32_t k) {
    if (is_string_layout(r.layout)) return r.object + string_header(r.layout) + k;
    return r.object + (k / r.element) * r.stride + k % r.element;
}

// The flags byte that guards byte k, or null when nothing guards it.
inline uint8_t *view_flags(const TalvaneRef &r, uint32_t k) {
    if (r.layout == TALVANE_REF_CELLS) return r.object + (k / r.element) * r.stride + r.element;
    if (r.layout == TALVANE_REF_STRING_CELL) return r.object + STRING_VALUE_SIZE;
    if (r.layout == TALVANE_REF_LONG_STRING_CELL) return r.object + 2u + r.element + 1u;
    return nullptr;
}

inline bool guarded_forced(const uint8_t *flags) {
    return flags != nullptr && (__atomic_load_n(flags, __ATOMIC_SEQ_CST) & FORCE_FLAG) != 0;
}

// Whether `n` bytes at the reference are within its view, or the fault.
inline bool in_view(const TalvaneRef &r, uint32_t n, TalvaneStSite *site) {
    if (r.object == nullptr || !frame_alive(r)) {
        talvane_st_fault(site);
        return false;
    }
    if (r.layout == TALVANE_REF_RECORDS || static_cast<uint64_t>(r.offset) + n > r.size) {
        talvane_st_fault(site);
        return false;
    }
    return true;
}

// Whether n bytes at the reference are exactly one element of cells or
// values: one copy then moves them.
inline bool whole_element(const TalvaneRef &r, uint32_t n) {
    return (r.layout == TALVANE_REF_CELLS || r.layout == TALVANE_REF_VALUES) && r.element == n &&
           r.offset % n == 0;
}

// A string's length after bytes were written into it by reference: the
// characters before the first NUL within its capacity.
inline void string_length_from_nul(const TalvaneRef &r) {
    const bool is_long = is_long_string_layout(r.layout);
    uint32_t capacity = r.element;
    if (!is_long && capacity > STRING_BODY_SIZE) capacity = STRING_BODY_SIZE;
    const uint8_t *body = r.object + string_header(r.layout);
    const void *nul = memchr(body, 0, capacity);
    const uint32_t len = nul != nullptr ? static_cast<uint32_t>(static_cast<const uint8_t *>(nul) - body) : capacity;
    if (is_long) {
        const uint16_t len16 = static_cast<uint16_t>(len);
        memcpy(r.object, &len16, sizeof len16);
    } else {
        r.object[0] = static_cast<uint8_t>(len);
    }
}

}  // namespace detail

// ---- Elementary values -----------------------------------------------------

// The value of type T at the reference; 0 (and the place's fault) when the
// bytes are not the program's.
template <typename T>
inline T ref_load(const TalvaneRef &r, TalvaneStSite *site) {
    T out{};
    if (!detail::in_view(r, sizeof(T), site)) return out;
    if (detail::whole_element(r, sizeof(T))) {  // the common case: one element of the type read
        memcpy(&out, detail::view_byte(r, r.offset), sizeof(T));
        return out;
    }
    unsigned char bytes[sizeof(T)];
    for (uint32_t i = 0; i < sizeof(T); ++i) bytes[i] = *detail::view_byte(r, r.offset + i);
    memcpy(&out, bytes, sizeof(T));
    return out;
}

// Whether an assignment of `n` bytes at the reference takes place: false,
// with the fault, when the bytes are not the program's; false, silently,
// when every element they belong to is forced (the right-hand side is then
// not evaluated).
inline bool ref_can_store(const TalvaneRef &r, uint32_t n, TalvaneStSite *site) {
    if (!detail::in_view(r, n, site)) return false;
    for (uint32_t i = 0; i < n; ++i) {
        if (!detail::guarded_forced(detail::view_flags(r, r.offset + i))) return true;
    }
    return false;
}

// Writes v at the reference (ref_can_store said yes): each byte unless its
// element is forced. A STRING written into takes its length from its NUL.
template <typename T>
inline void ref_store(const TalvaneRef &r, T v) {
    if (detail::whole_element(r, sizeof(T))) {  // one element of the type, not forced (ref_can_store)
        memcpy(detail::view_byte(r, r.offset), &v, sizeof(T));
        return;
    }
    unsigned char bytes[sizeof(T)];
    memcpy(bytes, &v, sizeof(T));
    for (uint32_t i = 0; i < sizeof(T); ++i) {
        const uint32_t k = r.offset + i;
        if (detail::guarded_forced(detail::view_flags(r, k))) continue;
        *detail::view_byte(r, k) = bytes[i];
    }
    if (detail::is_string_layout(r.layout)) detail::string_length_from_nul(r);
}

// ---- STRINGs by their type ---------------------------------------------------

namespace detail {

inline bool is_whole_string(const TalvaneRef &r, uint32_t capacity, bool long_string, TalvaneStSite *site) {
    if (!is_string_layout(r.layout) || is_long_string_layout(r.layout) != long_string || r.offset != 0 ||
        r.element != capacity || !frame_alive(r)) {
        talvane_st_fault(site);
        return false;
    }
    return true;
}

}  // namespace detail

// p^ of a REF_TO STRING[capacity] (S: its value record): the string it
// designates, or '' (and the fault) when it designates no STRING of that
// capacity.
template <typename S>
inline S ref_load_string(const TalvaneRef &r, uint32_t capacity, TalvaneStSite *site) {
    S out{};
    if (!detail::is_whole_string(r, capacity, detail::is_long_string_record<S>(), site)) return out;
    memcpy(static_cast<void *>(&out), r.object, sizeof out);
    return out;
}

template <typename S>
inline bool ref_can_store_string(const TalvaneRef &r, uint32_t capacity, TalvaneStSite *site) {
    if (!detail::is_whole_string(r, capacity, detail::is_long_string_record<S>(), site)) return false;
    return !detail::guarded_forced(detail::view_flags(r, 0));
}

// The value, cut to the capacity, with NUL bytes after its characters.
template <typename S>
inline void ref_store_string(const TalvaneRef &r, const S &v) {
    S copy{};
    const uint32_t body = static_cast<uint32_t>(sizeof copy.body);
    const int64_t given = v.len;  // signed for the default STRING, 16 bits unsigned for a long one
    uint32_t len = given < 0 ? 0u : static_cast<uint32_t>(given);
    if (len > r.element) len = r.element;
    if (len > body) len = body;
    copy.len = static_cast<decltype(copy.len)>(len);
    for (uint32_t i = 0; i < len; ++i) copy.body[i] = v.body[i];
    memcpy(r.object, static_cast<const void *>(&copy), sizeof copy);
}

// ---- Structures and blocks -------------------------------------------------

// The record p^ designates (a structure or block instance whose view is
// `view_size` bytes); when it designates none of this type, a zeroed record
// of the type's own (so that reads give 0 and writes go nowhere) and the
// fault. Only the cycle thread runs compiled code, so one spare record per
// type is enough.
template <typename Record>
inline Record *ref_record(const TalvaneRef &r, uint32_t view_size, TalvaneStSite *site) {
    if (r.object != nullptr && detail::frame_alive(r) && r.layout == TALVANE_REF_RECORDS && r.element == view_size &&
        r.stride == sizeof(Record) && view_size != 0 && r.offset % view_size == 0 &&
        static_cast<uint64_t>(r.offset) + view_size <= r.size) {
        return reinterpret_cast<Record *>(r.object + (r.offset / view_size) * r.stride);
    }
    talvane_st_fault(site);
    static Record spare;
    memset(static_cast<void *>(&spare), 0, sizeof spare);
    return &spare;
}

}  // namespace talvane::st
