// The log: four levels, each a ring of 16 384 bytes of variable-length
// records, written by any thread and read back by the host without a lock.
//
// A record is its body followed by a 20-byte header (seq, size, tick,
// stamp.tv_sec, stamp.tv_nsec; little-endian). Headers come after their bodies
// so that a reader can walk the ring backwards from the write offset: the
// newest header ends at the write offset, and the header of each record's
// predecessor ends where that record's body begins. Both pieces may run past
// the end of the ring and continue at position 0.
//
// Writers meet only in the reservation: a 64-bit compare-exchange on the
// level's cursor (write offset in the low half, message count in the high
// half) moves it past the new record. The copies run afterwards without a
// lock, each writer into the region it reserved. A reader that finds the
// chain of headers broken (a record overwritten or still being written)
// reports the message as unavailable.
//
// Readers and writers touch the same ring bytes and cursor halves at the same
// time by design, so every such access is an atomic one (of 1, 2, 4 or 8
// bytes, each at a position aligned to its size): ring bytes are stored with
// release and loaded with acquire order, so that a reader that loaded any
// byte of a record also sees the reservation made before it, and can tell
// after its copy whether a writer may have overwritten what it copied. A
// reader never returns a record whose bytes a newer record has overwritten,
// before or during the copy: it reports it unavailable. A writer
// stores the header's seq bytes last with release order and a reader loads
// them with acquire order: a reader that sees a record's seq also sees the
// body, size, tick and stamp that came before it.
#include "runtime/log_view.h"

#include <cstddef>
#include <cstring>

#include "platform/export.h"
#include "runtime/cycle_time.h"
#include "runtime/le32.h"
#include "talvane/log.h"
#include "talvane/runtime.h"

namespace {

constexpr uint32_t kRingSize = TALVANE_LOG_RING_BYTES;
constexpr uint32_t kRingMask = kRingSize - 1;
constexpr uint32_t kHeaderSize = TALVANE_LOG_HEADER_BYTES;
// A record (body and header) is at most one byte less than the ring.
constexpr uint32_t kMaxBody = kRingSize - 1 - kHeaderSize;
static_assert(kMaxBody == TALVANE_LOG_MESSAGE_MAX && kMaxBody == 16363, "largest body");
static_assert((kRingSize & kRingMask) == 0, "the ring's size is a power of two: positions wrap by mask");

// Logged at level 0 in place of a message that is too big; its NUL is part of
// the body, and at 32 bytes the record itself can never be refused.
constexpr char kTooBigText[] = "Logging error : message too big";
static_assert(sizeof kTooBigText == 32, "31 characters and the NUL");

// Header field offsets within the 20 bytes.
constexpr uint32_t kSeqAt = 0;
constexpr uint32_t kSizeAt = 4;
constexpr uint32_t kTickAt = 8;
constexpr uint32_t kSecAt = 12;
constexpr uint32_t kNsecAt = 16;

// Per level: write offset (low half, 0..16 383) and message count (high half,
// wrapping modulo 2^32). Both halves zero is an empty level.
// Every writer of the level changes its cursor, so the four cursors have a
// cache line to themselves: anything beside them (__tick, timetmp, which
// every writer reads) would be fetched anew from the last writer's core at
// each message.
struct alignas(64) CursorLine {
    int64_t word[LOG_LEVEL_COUNT];
};
CursorLine log_cursors;
int64_t (&LogCursor)[LOG_LEVEL_COUNT] = log_cursors.word;
// Ring i belongs to level i. Never cleared: ResetLogCount forgets the cursors.
alignas(64) uint8_t LogBuff[LOG_LEVEL_COUNT][kRingSize];

// The cursor word is read by halves (a host reads each half on its own, as a
// 32-bit target would); this type allows that view of the same storage.
typedef uint32_t __attribute__((__may_alias__)) CursorHalf;

constexpr int kOffsetHalf = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 0 : 1;
constexpr int kCountHalf = 1 - kOffsetHalf;

uint32_t load_half(uint8_t level, int half) {
    const CursorHalf *halves = reinterpret_cast<const CursorHalf *>(&LogCursor[level]);
    return __atomic_load_n(&halves[half], __ATOMIC_RELAXED);
}


// Atomic stores (release) and loads (acquire) of 1, 2, 4 and 8 bytes at a
// ring position aligned to their size; on x86 both are plain moves.
template <typename Word>
void store_at(uint8_t *ring, uint32_t pos, const uint8_t *src) {
    typedef Word __attribute__((__may_alias__)) Aliased;
    Word word;
    memcpy(&word, src, sizeof word);
    __atomic_store_n(reinterpret_cast<Aliased *>(ring + pos), word, __ATOMIC_RELEASE);
}

template <typename Word>
void load_at(const uint8_t *ring, uint32_t pos, uint8_t *dst) {
    typedef Word __attribute__((__may_alias__)) Aliased;
    Word word = __atomic_load_n(reinterpret_cast<const Aliased *>(ring + pos), __ATOMIC_ACQUIRE);
    memcpy(dst, &word, sizeof word);
}

// Copies n bytes into ring[pos, pos + n), which lies within the ring: each
// access as wide as the position's alignment allows (a byte, a half, a word
// up to the first 8-aligned position, then 8-byte words, then the rest the
// same way down), so that a short record costs a handful of stores.
void put_piece(uint8_t *ring, uint32_t pos, const uint8_t *src, uint32_t n) {
    if ((pos & 1u) != 0 && n >= 1) { store_at<uint8_t>(ring, pos, src); pos += 1; src += 1; n -= 1; }
    if ((pos & 2u) != 0 && n >= 2) { store_at<uint16_t>(ring, pos, src); pos += 2; src += 2; n -= 2; }
    if ((pos & 4u) != 0 && n >= 4) { store_at<uint32_t>(ring, pos, src); pos += 4; src += 4; n -= 4; }
    if ((pos & 7u) == 0) {
        for (; n >= 8; pos += 8, src += 8, n -= 8) store_at<uint64_t>(ring, pos, src);
    }
    // Either the rest is below 8 bytes from an 8-aligned position, or a short
    // piece never reached one: in both cases the descending steps fit.
    for (; n > 0 && (pos & 1u) != 0; ++pos, ++src, --n) store_at<uint8_t>(ring, pos, src);
    for (; n >= 4 && (pos & 3u) == 0; pos += 4, src += 4, n -= 4) store_at<uint32_t>(ring, pos, src);
    for (; n >= 2 && (pos & 1u) == 0; pos += 2, src += 2, n -= 2) store_at<uint16_t>(ring, pos, src);
    for (; n > 0; ++pos, ++src, --n) store_at<uint8_t>(ring, pos, src);
}

// Copies ring[pos, pos + n), which lies within the ring, out to dst, with
// the same access widths as put_piece.
void get_piece(const uint8_t *ring, uint32_t pos, uint8_t *dst, uint32_t n) {
    if ((pos & 1u) != 0 && n >= 1) { load_at<uint8_t>(ring, pos, dst); pos += 1; dst += 1; n -= 1; }
    if ((pos & 2u) != 0 && n >= 2) { load_at<uint16_t>(ring, pos, dst); pos += 2; dst += 2; n -= 2; }
    if ((pos & 4u) != 0 && n >= 4) { load_at<uint32_t>(ring, pos, dst); pos += 4; dst += 4; n -= 4; }
    if ((pos & 7u) == 0) {
        for (; n >= 8; pos += 8, dst += 8, n -= 8) load_at<uint64_t>(ring, pos, dst);
    }
    for (; n > 0 && (pos & 1u) != 0; ++pos, ++dst, --n) load_at<uint8_t>(ring, pos, dst);
    for (; n >= 4 && (pos & 3u) == 0; pos += 4, dst += 4, n -= 4) load_at<uint32_t>(ring, pos, dst);
    for (; n >= 2 && (pos & 1u) == 0; pos += 2, dst += 2, n -= 2) load_at<uint16_t>(ring, pos, dst);
    for (; n > 0; ++pos, ++dst, --n) load_at<uint8_t>(ring, pos, dst);
}

// n (at most the ring's size) bytes from pos on: the bytes that do not fit
// before the end of the ring continue at position 0. A piece that ends exactly
// at the end of the ring leaves the second piece empty.
inline void ring_put(uint8_t *ring, uint32_t pos, const uint8_t *src, uint32_t n) {
    if (n <= kRingSize - pos) {
        put_piece(ring, pos, src, n);
        return;
    }
    uint32_t first = kRingSize - pos;
    put_piece(ring, pos, src, first);
    put_piece(ring, 0, src + first, n - first);
}

inline void ring_get(const uint8_t *ring, uint32_t pos, uint8_t *dst, uint32_t n) {
    if (n <= kRingSize - pos) {
        get_piece(ring, pos, dst, n);
        return;
    }
    uint32_t first = kRingSize - pos;
    get_piece(ring, pos, dst, first);
    get_piece(ring, 0, dst + first, n - first);
}

// The seq of the header at h: one 4-byte access when h is 4-aligned (it then
// never crosses the end of the ring), otherwise four byte accesses. Writer
// and reader choose the same way, so that each release store of a seq byte
// or word is met by an acquire load of the very same byte or word.
void put_seq(uint8_t *ring, uint32_t h, const uint8_t *seq) {
    if ((h & 3u) == 0) {
        typedef uint32_t __attribute__((__may_alias__)) Aliased;
        uint32_t word;
        memcpy(&word, seq, sizeof word);
        __atomic_store_n(reinterpret_cast<Aliased *>(ring + h), word, __ATOMIC_RELEASE);
        return;
    }
    for (uint32_t i = 0; i < 4; ++i) __atomic_store_n(&ring[(h + i) & kRingMask], seq[i], __ATOMIC_RELEASE);
}

void get_seq(const uint8_t *ring, uint32_t h, uint8_t *seq) {
    if ((h & 3u) == 0) {
        typedef uint32_t __attribute__((__may_alias__)) Aliased;
        uint32_t word = __atomic_load_n(reinterpret_cast<const Aliased *>(ring + h), __ATOMIC_ACQUIRE);
        memcpy(seq, &word, sizeof word);
        return;
    }
    for (uint32_t i = 0; i < 4; ++i) seq[i] = __atomic_load_n(&ring[(h + i) & kRingMask], __ATOMIC_ACQUIRE);
}

// The header at h. Its seq goes in last, with release order, so that a
// reader that loads the seq with acquire order sees everything before it.
void put_header(uint8_t *ring, uint32_t h, const uint8_t (&header)[kHeaderSize]) {
    ring_put(ring, (h + kSizeAt) & kRingMask, header + kSizeAt, kHeaderSize - kSizeAt);
    put_seq(ring, h + kSeqAt, header + kSeqAt);
}

void get_header(const uint8_t *ring, uint32_t p, uint8_t (&header)[kHeaderSize]) {
    get_seq(ring, p + kSeqAt, header + kSeqAt);
    ring_get(ring, (p + kSizeAt) & kRingMask, header + kSizeAt, kHeaderSize - kSizeAt);
}

// A record found by the chain of headers.
struct Found {
    uint32_t p;       // where its header starts
    uint32_t offset;  // the write offset and count the walk started from
    uint32_t count;
    uint64_t span;    // bytes from its body's start to that write offset
};

// Finds message msgidx of the level by the chain of headers from the write
// offset back: true, with the header, when the chain holds down to it and
// the record lies within one lap of the write offset (the bytes from its
// body's start to the offset fit in the ring, so no newer record has
// overwritten any of them).
bool find_record(uint8_t level, uint32_t msgidx, Found *found, uint8_t (&header)[kHeaderSize]) {
    // The halves are read one at a time; a pair from two different writes
    // breaks the chain at the first header and reads as unavailable.
    uint32_t offset = load_half(level, kOffsetHalf) & kRingMask;
    uint32_t count = load_half(level, kCountHalf);
    if (offset == 0 && count == 0) return false;

    const uint8_t *ring = LogBuff[level];
    uint32_t expected = count;
    uint32_t p = offset;
    uint32_t previous_size = 0;
    uint64_t span = 0;  // bytes from the header at p to the write offset
    uint32_t seq;
    bool chained;
    // Every header passed has a seq one below the one before, so the walk
    // reads at most count - msgidx headers (one when msgidx is at or beyond
    // the count), and stops once it has gone round the ring.
    for (;;) {
        p = (p - kHeaderSize - previous_size) & kRingMask;
        span += kHeaderSize + previous_size;
        get_header(ring, p, header);
        seq = get_le32(header + kSeqAt);
        chained = seq == expected - 1u;
        if (!chained) break;  // the chain is broken here
        if (seq <= msgidx) break;
        previous_size = get_le32(header + kSizeAt);
        expected = seq;
        if (span > kRingSize) return false;  // lapped: older records are gone
    }
    // Only a header that continues the chain is the message asked for. Where
    // the chain broke, the bytes are a record still being written or stale
    // ones, and their seq says nothing: in a ring that is still all zero, a
    // header not yet written reads as seq 0 and would pass for message 0.
    if (!chained || seq != msgidx) return false;

    // The log never writes a body above 16 363 bytes, so a matching header
    // that claims one holds stale or overwritten bytes: the message is
    // unavailable, and nothing is written, as for a broken chain. This also
    // keeps the copy within one pass over the ring.
    const uint32_t size = get_le32(header + kSizeAt);
    if (size > kMaxBody) return false;
    // A record whose header survives while newer records wrapped over the
    // start of its body holds bytes never written as it.
    if (span + size > kRingSize) return false;
    *found = {p, offset, count, span + size};
    return true;
}

// After a copy of the record `found`: whether no writer can have reserved
// any of its bytes meanwhile. A copy that loaded any byte of a newer record
// also sees that record's reservation (the ring's release stores and acquire
// loads; the reservation comes before the store, the cursor is read after
// the load). No reservation since, or one that ends short of the record's
// first byte, leaves it whole; after more, the chain is walked again from
// the new write offset and must still lead to the record within a lap.
bool still_whole(uint8_t level, uint32_t msgidx, const Found &found, uint32_t size) {
    const uint32_t count = load_half(level, kCountHalf);
    const uint32_t offset = load_half(level, kOffsetHalf) & kRingMask;
    const bool settled = load_half(level, kCountHalf) == count;  // offset and count of one write
    if (settled && count == found.count && offset == found.offset) return true;
    if (settled && count == found.count + 1u) {
        // One record reserved since: fewer bytes than the ring, so the
        // offset tells exactly how far it reaches.
        const uint64_t reserved = (offset - found.offset) & kRingMask;
        if (reserved + found.span <= kRingSize) return true;
    }
    Found again;
    uint8_t header[kHeaderSize];
    return find_record(level, msgidx, &again, header) && again.p == found.p && get_le32(header + kSizeAt) == size;
}

}  // namespace

uint32_t log_write_offset(uint8_t level) {
    return level < LOG_LEVEL_COUNT ? load_half(level, kOffsetHalf) : 0;
}

uint8_t *log_ring(uint8_t level) { return level < LOG_LEVEL_COUNT ? LogBuff[level] : nullptr; }

void log_set_cursor(uint8_t level, uint32_t offset, uint32_t count) {
    if (level >= LOG_LEVEL_COUNT) return;
    CursorHalf halves[2];
    halves[kOffsetHalf] = offset & kRingMask;
    halves[kCountHalf] = count;
    int64_t word;
    memcpy(&word, halves, sizeof word);
    __atomic_store_n(&LogCursor[level], word, __ATOMIC_RELAXED);
}

extern "C" {

TALVANE_EXPORT int LogMessage(uint8_t level, const char *buf, uint32_t size) {
    if (size > kMaxBody) {
        LogMessage(LOG_CRITICAL, kTooBigText, sizeof kTooBigText);
        return 0;
    }
    if (level >= LOG_LEVEL_COUNT) return 0;
    // A body to copy but nothing to copy it from: refused like any bad
    // message, rather than read through a null pointer.
    if (buf == nullptr && size != 0) return 0;

    // Tick and time are taken once, before the reservation.
    uint8_t header[kHeaderSize];
    put_le32(header + kSizeAt, size);
    put_le32(header + kTickAt, current_tick());
    TimeSpec stamp;
    PLC_GetTime(&stamp);
    put_le32(header + kSecAt, static_cast<uint32_t>(stamp.tv_sec));
    put_le32(header + kNsecAt, static_cast<uint32_t>(stamp.tv_nsec));

    // Reserve: move the cursor past the record. A writer that loses the
    // compare-exchange tries again from the word the compare-exchange found,
    // which is a reading of the cursor as good as a fresh one (and saves
    // fetching the contended line once more).
    int64_t *cursor = &LogCursor[level];
    uint64_t seen = static_cast<uint64_t>(__atomic_load_n(cursor, __ATOMIC_RELAXED));
    for (;;) {
        uint32_t offset = static_cast<uint32_t>(seen);
        uint32_t count = static_cast<uint32_t>(seen >> 32);
        uint64_t next = static_cast<uint64_t>(count + 1u) << 32 | ((offset + size + kHeaderSize) & kRingMask);
        uint64_t found = static_cast<uint64_t>(
            AtomicCompareExchange64(cursor, static_cast<int64_t>(seen), static_cast<int64_t>(next)));
        if (found == seen) break;
        seen = found;
    }
    put_le32(header + kSeqAt, static_cast<uint32_t>(seen >> 32));

    uint8_t *ring = LogBuff[level];
    uint32_t offset = static_cast<uint32_t>(seen) & kRingMask;
    if (size != 0) ring_put(ring, offset, reinterpret_cast<const uint8_t *>(buf), size);
    put_header(ring, (offset + size) & kRingMask, header);
    return 1;
}

TALVANE_EXPORT uint32_t GetLogCount(uint8_t level) {
    return level < LOG_LEVEL_COUNT ? load_half(level, kCountHalf) : 0;
}

TALVANE_EXPORT uint32_t GetLogMessage(uint8_t level, uint32_t msgidx, char *buf, uint32_t max_size,
                                      uint32_t *tick, uint32_t *tv_sec, uint32_t *tv_nsec) {
    if (level >= LOG_LEVEL_COUNT) return 0;
    Found found;
    uint8_t header[kHeaderSize];
    if (!find_record(level, msgidx, &found, header)) return 0;

    const uint32_t size = get_le32(header + kSizeAt);
    // Null result pointers are skipped rather than written through.
    if (tick != nullptr) *tick = get_le32(header + kTickAt);
    if (tv_sec != nullptr) *tv_sec = get_le32(header + kSecAt);
    if (tv_nsec != nullptr) *tv_nsec = get_le32(header + kNsecAt);

    uint32_t n = max_size < size ? max_size : size;
    if (buf == nullptr) n = 0;  // nowhere to copy to; the size is still reported
    if (n != 0) {
        ring_get(LogBuff[level], (found.p - size) & kRingMask, reinterpret_cast<uint8_t *>(buf), n);
        // A writer may have reserved the bytes just copied and begun to
        // overwrite them: then the record is reported unavailable.
        if (!still_whole(level, msgidx, found, size)) return 0;
    }
    return size;
}

TALVANE_EXPORT void ResetLogCount(void) {
    // Plain stores, without the lock: a writer that read the cursor before the
    // reset fails its compare-exchange and retries against the zeroed cursor.
    for (int level = 0; level < LOG_LEVEL_COUNT; ++level) {
        __atomic_store_n(&LogCursor[level], 0, __ATOMIC_RELAXED);
    }
}

}  // extern "C"
