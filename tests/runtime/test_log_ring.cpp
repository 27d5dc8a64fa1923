// The log's rings: where records lie, how they read back, and what every bad
// argument gets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/log_view.h"
#include "support/controlled_clock.h"
#include "talvane/log.h"
#include "talvane/runtime.h"

namespace {

constexpr uint32_t kRing = TALVANE_LOG_RING_BYTES;
constexpr uint32_t kSentinel = 0xDEADBEEFu;
constexpr char kTooBig[] = "Logging error : message too big";

// Body of the k-th message a test writes: printable bytes that differ between
// messages and never look like a small seq (no zero bytes).
std::vector<char> body_of(uint32_t k, uint32_t size) {
    std::vector<char> body(size < kRing ? size : kRing);
    for (uint32_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>('A' + (k * 7 + i * 13 + i / 26) % 26);
    }
    return body;
}

uint32_t ring_le32(uint8_t level, uint32_t pos) {
    const uint8_t *ring = log_ring(level);
    uint32_t value = 0;
    for (uint32_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(ring[(pos + i) % kRing]) << (8 * i);
    return value;
}

// What one GetLogMessage call returned, with every output pre-set to a
// sentinel so that "nothing written" can be seen.
struct Readback {
    uint32_t result;
    std::string bytes;  // the whole buffer after the call
    uint32_t tick = kSentinel, sec = kSentinel, nsec = kSentinel;
};

Readback read_message(uint8_t level, uint32_t msgidx, uint32_t max_size) {
    Readback r;
    std::vector<char> buf(kRing + 16, '\x5a');
    r.result = GetLogMessage(level, msgidx, max_size == 0 ? nullptr : buf.data(), max_size, &r.tick,
                             &r.sec, &r.nsec);
    r.bytes.assign(buf.begin(), buf.end());
    return r;
}

bool untouched(const Readback &r) {
    return r.bytes == std::string(kRing + 16, '\x5a') && r.tick == kSentinel && r.sec == kSentinel &&
           r.nsec == kSentinel;
}

// ---- Geometry ---------------------------------------------------------------

struct Read {
    uint32_t msgidx;
    uint32_t max_size;
    uint32_t result;       // expected return value
};

struct HeaderAt {
    uint32_t msgidx;
    uint32_t pos;  // where its 20-byte header starts
};

struct GeometryCase {
    const char *name;
    std::vector<uint32_t> sizes;  // written in order on an empty level 2
    uint32_t offset;              // write offset afterwards
    uint32_t count;               // message count afterwards
    std::vector<Read> reads;
    std::vector<HeaderAt> headers;
};

void PrintTo(const GeometryCase &c, std::ostream *os) { *os << c.name; }

const GeometryCase kGeometry[] = {
    {"three small messages: records at 0..29, 30..69, 70..119",
     {10, 20, 30}, 120, 3,
     {{1, 64, 20}, {0, 5, 10}, {0, 0, 10}, {2, 30, 30}, {2, 0xFFFFFFFFu, 30},
      {3, 64, 0}, {100, 64, 0}, {0xFFFFFFFFu, 64, 0}},
     {{0, 10}, {1, 50}, {2, 100}}},
    {"largest body fills all but one byte", {16363}, 16383, 1, {{0, kRing, 16363}, {1, 64, 0}}, {{0, 16363}}},
    {"first refused size stores nothing at its level", {16364}, 0, 0, {{0, 64, 0}}, {}},
    {"refused sizes in between leave the chain whole", {10, 0x80000000u, 0xFFFFFFFFu, 20}, 70, 2,
     {{0, 64, 10}, {1, 64, 20}, {2, 64, 0}}, {{0, 10}, {1, 50}}},
    {"body ending exactly at the ring's end puts its header at 0", {16363, 1}, 20, 2,
     {{0, kRing, 0}, {1, 64, 1}}, {{0, 16363}, {1, 0}}},
    {"40 bytes at write offset 16 344", {16284, 20, 40}, 20, 3,
     {{0, kRing, 0}, {1, 64, 20}, {2, 64, 40}}, {{1, 16324}, {2, 0}}},
    {"header at 16 364 ends at the ring's end, next record at 0", {15980, 364, 10}, 30, 3,
     {{0, kRing, 0}, {1, 1000, 364}, {2, 64, 10}}, {{1, 16364}, {2, 10}}},
    {"header split 19 + 1", {15980, 365, 10}, 31, 3,
     {{0, kRing, 0}, {1, 1000, 365}, {2, 64, 10}}, {{1, 16365}, {2, 11}}},
    {"header split 10 + 10", {15980, 374, 10}, 40, 3,
     {{0, kRing, 0}, {1, 1000, 374}, {2, 64, 10}}, {{1, 16374}, {2, 20}}},
    {"header split 1 + 19", {15980, 383, 10}, 49, 3,
     {{0, kRing, 0}, {1, 1000, 383}, {2, 64, 10}}, {{1, 16383}, {2, 29}}},
    // A record whose header survives while newer records wrapped over the
    // start of its body no longer holds the bytes written as it: unavailable.
    {"newest record wraps over the oldest body, whose header survives", {10000, 6000, 100, 300}, 96, 4,
     {{3, 300, 300}, {2, 100, 100}, {1, 6000, 6000}, {0, 10000, 0}},
     {{0, 10000}, {1, 16020}, {2, 16140}, {3, 76}}},
    {"newest header lands on the oldest header: the chain breaks", {8000, 8000, 8344}, 8020, 3,
     {{2, kRing, 8344}, {1, kRing, 8000}, {0, kRing, 0}}, {{1, 16020}, {2, 8000}}},
};

class LogGeometry : public ::testing::TestWithParam<GeometryCase> {
protected:
    ControlledClock clock_{1700000000000};
};

// Tick and time of the k-th write, distinct per write.
uint32_t tick_of(uint32_t k) { return 500 + k; }
int64_t ms_of(uint32_t k) { return 1700000000000 + 1001 * static_cast<int64_t>(k) + 7; }

TEST_P(LogGeometry, RecordsLieWhereTheyShouldAndReadBack) {
    const GeometryCase &c = GetParam();
    constexpr uint8_t kLevel = LOG_INFO;

    std::vector<uint32_t> accepted;  // write number of each stored message, by index
    uint32_t refused = 0;
    for (uint32_t k = 0; k < c.sizes.size(); ++k) {
        __tick = tick_of(k);
        clock_.set_ms(ms_of(k));
        std::vector<char> body = body_of(k, c.sizes[k]);
        int stored = LogMessage(kLevel, body.data(), c.sizes[k]);
        EXPECT_EQ(stored, c.sizes[k] <= 16363 ? 1 : 0) << "write " << k;
        if (stored) accepted.push_back(k); else ++refused;
    }
    EXPECT_EQ(GetLogCount(kLevel), c.count);
    EXPECT_EQ(log_write_offset(kLevel), c.offset);
    ASSERT_EQ(accepted.size(), c.count);

    // Each refused message left one 32-byte record at level 0 instead.
    EXPECT_EQ(GetLogCount(LOG_CRITICAL), refused);
    EXPECT_EQ(log_write_offset(LOG_CRITICAL), 52 * refused);
    for (uint32_t i = 0; i < refused; ++i) {
        Readback r = read_message(LOG_CRITICAL, i, 64);
        ASSERT_EQ(r.result, 32u);
        EXPECT_EQ(r.bytes.substr(0, 32), std::string(kTooBig, sizeof kTooBig));
    }

    for (const HeaderAt &h : c.headers) {
        uint32_t k = accepted[h.msgidx];
        EXPECT_EQ(ring_le32(kLevel, h.pos), h.msgidx) << "seq of message " << h.msgidx;
        EXPECT_EQ(ring_le32(kLevel, h.pos + 4), c.sizes[k]) << "size of message " << h.msgidx;
        EXPECT_EQ(ring_le32(kLevel, h.pos + 8), tick_of(k)) << "tick of message " << h.msgidx;
    }

    for (const Read &rd : c.reads) {
        SCOPED_TRACE("read of message " + std::to_string(rd.msgidx) + ", max_size " +
                     std::to_string(rd.max_size));
        Readback r = read_message(kLevel, rd.msgidx, rd.max_size);
        ASSERT_EQ(r.result, rd.result);
        if (rd.result == 0) {
            EXPECT_TRUE(untouched(r));
            continue;
        }
        uint32_t k = accepted[rd.msgidx];
        EXPECT_EQ(r.tick, tick_of(k));
        EXPECT_EQ(static_cast<int64_t>(r.sec), ms_of(k) / 1000);
        EXPECT_EQ(r.nsec, static_cast<uint32_t>(ms_of(k) % 1000) * 1000000u);

        uint32_t n = rd.max_size < rd.result ? rd.max_size : rd.result;
        std::vector<char> original = body_of(k, c.sizes[k]);
        const std::string expected(original.begin(), original.begin() + n);
        EXPECT_TRUE(r.bytes.compare(0, n, expected) == 0) << "copied bytes differ";
        EXPECT_EQ(r.bytes[n], '\x5a') << "copied past n bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LogGeometry, ::testing::ValuesIn(kGeometry));

// ---- Every position ----------------------------------------------------------

// Bodies and headers are copied with accesses as wide as each position's
// alignment allows, so every start position modulo 8, near the start of the
// ring and across its end, with short and long bodies, must still put every
// byte where it belongs and read back whole.
TEST(LogPositions, EveryAlignmentAndWrapReadsBackWhole) {
    std::vector<uint32_t> starts;
    for (uint32_t at = 20; at <= 28; ++at) starts.push_back(at);
    for (uint32_t at = 16340; at <= 16383; ++at) starts.push_back(at);
    const uint32_t sizes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 15, 16, 17, 23, 24, 25, 40};
    constexpr uint8_t kLevel = LOG_DEBUG;
    for (uint32_t start : starts) {
        for (uint32_t size : sizes) {
            SCOPED_TRACE("record at " + std::to_string(start) + ", body of " + std::to_string(size));
            ResetLogCount();
            std::vector<char> pad = body_of(1, start - 20);
            ASSERT_EQ(LogMessage(kLevel, pad.data(), start - 20), 1);  // puts the next record at `start`
            std::vector<char> body = body_of(2, size);
            ASSERT_EQ(LogMessage(kLevel, body.data(), size), 1);
            ASSERT_EQ(log_write_offset(kLevel), (start + size + 20) % kRing);

            const uint8_t *ring = log_ring(kLevel);
            for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(ring[(start + i) % kRing], static_cast<uint8_t>(body[i]));
            EXPECT_EQ(ring_le32(kLevel, start + size), 1u) << "seq";
            EXPECT_EQ(ring_le32(kLevel, start + size + 4), size) << "size";

            Readback r = read_message(kLevel, 1, 64);
            ASSERT_EQ(r.result, size);
            EXPECT_TRUE(r.bytes.compare(0, size, body.data(), size) == 0) << "the body differs";
            if (size == 0) {
                EXPECT_NE(r.nsec, kSentinel) << "an empty body still reads its stamp";
            }
            // The record before it is still chained and reads back whole,
            // unless the new record wrapped over its first bytes: then it is
            // unavailable.
            Readback before = read_message(kLevel, 0, kRing);
            const bool wrapped = start + size + 20 > kRing;
            if (wrapped) {
                EXPECT_EQ(before.result, 0u);
                EXPECT_TRUE(untouched(before));
            } else {
                ASSERT_EQ(before.result, start - 20);
                EXPECT_TRUE(before.bytes.compare(0, start - 20, pad.data(), start - 20) == 0)
                    << "the earlier body differs";
            }
        }
    }
}

// ---- Reset, levels, empty messages -------------------------------------------

TEST(LogReset, ForgetsEveryLevelAndRestartsAtPositionZero) {
    for (uint8_t level = 0; level < LOG_LEVEL_COUNT; ++level) {
        ASSERT_EQ(LogMessage(level, "first message", 13), 1);
        ASSERT_EQ(LogMessage(level, "second message", 14), 1);
    }
    ResetLogCount();
    for (uint8_t level = 0; level < LOG_LEVEL_COUNT; ++level) {
        SCOPED_TRACE(static_cast<int>(level));
        EXPECT_EQ(GetLogCount(level), 0u);
        EXPECT_EQ(log_write_offset(level), 0u);
        for (uint32_t idx : {0u, 1u, 2u, 0xFFFFFFFFu}) EXPECT_TRUE(untouched(read_message(level, idx, 64)));
    }

    ASSERT_EQ(LogMessage(LOG_WARNING, "abc", 3), 1);
    EXPECT_EQ(GetLogCount(LOG_WARNING), 1u);
    EXPECT_EQ(log_write_offset(LOG_WARNING), 23u);
    EXPECT_EQ(std::memcmp(log_ring(LOG_WARNING), "abc", 3), 0);
    EXPECT_EQ(ring_le32(LOG_WARNING, 3), 0u) << "seq restarts at 0";
    EXPECT_EQ(ring_le32(LOG_WARNING, 7), 3u);
    // The older records' bytes beyond the new one stay in the ring, but only the
    // new message can be read.
    EXPECT_EQ(ring_le32(LOG_WARNING, 47), 1u) << "the old second header is still there";
    Readback r = read_message(LOG_WARNING, 0, 64);
    ASSERT_EQ(r.result, 3u);
    EXPECT_EQ(r.bytes.substr(0, 3), "abc");
    EXPECT_TRUE(untouched(read_message(LOG_WARNING, 1, 64)));
}

TEST(LogLevels, FourAndAboveAreOutsideTheLog) {
    // A message on every real level, so that a level taken modulo 4 would
    // find one.
    for (uint8_t level = 0; level < LOG_LEVEL_COUNT; ++level) ASSERT_EQ(LogMessage(level, "x", 1), 1);
    for (int level : {4, 5, 128, 255}) {
        SCOPED_TRACE(level);
        uint8_t l = static_cast<uint8_t>(level);
        EXPECT_EQ(LogMessage(l, "hello", 5), 0);
        EXPECT_EQ(GetLogCount(l), 0u);
        EXPECT_TRUE(untouched(read_message(l, 0, 64)));
    }
    for (uint8_t level = 0; level < LOG_LEVEL_COUNT; ++level) EXPECT_EQ(GetLogCount(level), 1u);

    // The size check comes first: too big at level 4 still logs its error.
    std::vector<char> big(16364, 'b');
    EXPECT_EQ(LogMessage(4, big.data(), 16364), 0);
    EXPECT_EQ(GetLogCount(LOG_CRITICAL), 2u);
    EXPECT_EQ(read_message(LOG_CRITICAL, 1, 64).result, 32u);
}

TEST(LogEmptyMessage, IsABareHeaderThatReadsAsSizeZero) {
    ControlledClock clock(1700000000123);
    __tick = 77;
    EXPECT_EQ(LogMessage(LOG_DEBUG, nullptr, 0), 1);
    EXPECT_EQ(GetLogCount(LOG_DEBUG), 1u);
    EXPECT_EQ(log_write_offset(LOG_DEBUG), 20u);
    ASSERT_EQ(LogMessage(LOG_DEBUG, "after", 5), 1);

    Readback r = read_message(LOG_DEBUG, 0, 64);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.tick, 77u) << "the tick and time are written even so";
    EXPECT_EQ(r.sec, 1700000000u);
    EXPECT_EQ(r.nsec, 123000000u);
    EXPECT_EQ(r.bytes, std::string(kRing + 16, '\x5a')) << "no body bytes";

    Readback after = read_message(LOG_DEBUG, 1, 64);
    ASSERT_EQ(after.result, 5u);
    EXPECT_EQ(after.bytes.substr(0, 5), "after");
}

// ---- Bad input ----------------------------------------------------------------

TEST(LogBadInput, NullBodyWithASizeIsRefused) {
    EXPECT_EQ(LogMessage(LOG_INFO, nullptr, 5), 0);
    EXPECT_EQ(GetLogCount(LOG_INFO), 0u);
    EXPECT_EQ(GetLogCount(LOG_CRITICAL), 0u);
}

TEST(LogBadInput, NullDestinationsAreSkipped) {
    ASSERT_EQ(LogMessage(LOG_INFO, "0123456789", 10), 1);
    EXPECT_EQ(GetLogMessage(LOG_INFO, 0, nullptr, 100, nullptr, nullptr, nullptr), 10u);
    uint32_t tick = kSentinel;
    EXPECT_EQ(GetLogMessage(LOG_INFO, 0, nullptr, 0, &tick, nullptr, nullptr), 10u);
    EXPECT_NE(tick, kSentinel);
}

// A record reserved but not yet written: its header still holds the ring's
// zero bytes, except for the size, written just before the seq.
TEST(LogInProgress, ARecordStillBeingWrittenHidesTheChainBehindIt) {
    ASSERT_EQ(LogMessage(LOG_INFO, "first", 5), 1);     // 0..4, header 5..24
    ASSERT_EQ(LogMessage(LOG_INFO, "second!", 7), 1);   // 25..31, header 32..51
    uint8_t *header = log_ring(LOG_INFO) + 32;
    std::memset(header, 0, 20);
    header[4] = 7;
    // The broken chain's last header has seq 0, but it does not continue the
    // chain, so it is not message 0.
    EXPECT_TRUE(untouched(read_message(LOG_INFO, 0, 64)));
    EXPECT_TRUE(untouched(read_message(LOG_INFO, 1, 64)));
    header[0] = 1;  // the seq lands: both read back
    EXPECT_EQ(read_message(LOG_INFO, 0, 64).bytes.substr(0, 5), "first");
    EXPECT_EQ(read_message(LOG_INFO, 1, 64).bytes.substr(0, 7), "second!");
}

// A header whose seq matches but whose size no record can have holds stale or
// overwritten bytes; planting one shows that the copy never leaves the ring.
struct StaleSize {
    uint32_t size;
    uint32_t result;
};

void PrintTo(const StaleSize &c, std::ostream *os) { *os << "size " << c.size; }

class LogStaleHeader : public ::testing::TestWithParam<StaleSize> {};

TEST_P(LogStaleHeader, SizeAboveTheLargestBodyReadsAsUnavailable) {
    ASSERT_EQ(LogMessage(LOG_INFO, "0123456789", 10), 1);
    uint8_t *size_field = log_ring(LOG_INFO) + 14;  // header at 10, size at +4
    for (int i = 0; i < 4; ++i) size_field[i] = static_cast<uint8_t>(GetParam().size >> (8 * i));
    Readback r = read_message(LOG_INFO, 0, 0xFFFFFFFFu);
    EXPECT_EQ(r.result, GetParam().result);
    if (GetParam().result == 0) {
        EXPECT_TRUE(untouched(r));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LogStaleHeader,
                         ::testing::Values(StaleSize{16363, 16363}, StaleSize{16364, 0},
                                           StaleSize{0x7FFFFFFFu, 0}, StaleSize{0xFFFFFFFFu, 0}));

}  // namespace
