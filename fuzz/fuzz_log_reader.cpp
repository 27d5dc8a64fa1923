// The log reader over arbitrary ring contents: any bytes in a level's ring
// and any cursor (through the log's test view), then GetLogMessage with any
// level, index and max_size. ASan sees every read outside the ring and every
// write outside the caller's buffer, which is allocated at exactly max_size
// bytes. Beyond that, a message is returned only when the chain of headers
// holds from the cursor down to it, with the bytes, size, tick and time its
// header and body hold: the harness walks the chain itself and compares. A
// record that lies further back than one lap of the ring (newer records
// have written over some of its bytes) may also read as unavailable.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/log_view.h"
#include "talvane/log.h"

namespace {

constexpr uint32_t kRing = TALVANE_LOG_RING_BYTES;
constexpr uint32_t kHeader = TALVANE_LOG_HEADER_BYTES;
constexpr uint32_t kMaxBody = kRing - 1 - kHeader;

uint32_t ring_le32(const uint8_t *ring, uint32_t at) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(ring[(at + i) % kRing]) << (8 * i);
    return v;
}

// What the reader must return for one request, from the ring's bytes.
struct Expected {
    uint32_t result = 0;
    bool found = false;
    uint32_t header = 0;   // position of the message's header
    bool lapped = false;   // its bytes reach back more than one ring from the cursor
};

Expected expected_for(const uint8_t *ring, uint32_t offset, uint32_t count, uint32_t index) {
    Expected e;
    if (offset == 0 && count == 0) return e;
    uint32_t p = offset, previous = 0, want = count;
    uint64_t span = 0;  // bytes from the header at p to the cursor
    for (;;) {
        p = (p + 2 * kRing - kHeader - previous) % kRing;
        span += kHeader + previous;
        if (span > kRing) e.lapped = true;
        const uint32_t seq = ring_le32(ring, p);
        if (seq != want - 1u) return e;  // the chain breaks before the message
        if (seq <= index) {
            if (seq != index) return e;
            break;
        }
        previous = ring_le32(ring, p + 4);
        want = seq;
    }
    const uint32_t size = ring_le32(ring, p + 4);
    if (size > kMaxBody) return e;  // only stale bytes claim such a body
    e.found = true;
    e.result = size;
    e.header = p;
    if (span + size > kRing) e.lapped = true;
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    const uint8_t level = in.ConsumeIntegralInRange<uint8_t>(0, 3);
    const uint32_t offset = in.ConsumeIntegralInRange<uint32_t>(0, kRing - 1);
    const uint32_t count = in.ConsumeIntegral<uint32_t>();
    // Where the reader will look (just below the cursor) matters most, so the
    // chosen bytes go there first and the rest of the ring follows.
    uint8_t *ring = log_ring(level);
    memset(ring, in.ConsumeIntegral<uint8_t>(), kRing);
    const uint32_t start = (offset + kRing - in.ConsumeIntegralInRange<uint32_t>(0, 4096)) % kRing;
    const uint32_t requests = in.ConsumeIntegralInRange<uint32_t>(1, 8);
    std::vector<uint32_t> indexes, sizes;
    std::vector<uint8_t> read_level;
    for (uint32_t r = 0; r < requests; ++r) {
        read_level.push_back(in.ConsumeIntegral<uint8_t>());  // any level, also 4 and above
        indexes.push_back(in.ConsumeBool() ? count - in.ConsumeIntegralInRange<uint32_t>(0, 64)
                                           : in.ConsumeIntegral<uint32_t>());
        sizes.push_back(in.ConsumeIntegralInRange<uint32_t>(0, kRing + 64));
    }
    std::vector<uint8_t> bytes = in.ConsumeRemainingBytes<uint8_t>();
    for (size_t i = 0; i < bytes.size() && i < kRing; ++i) ring[(start + i) % kRing] = bytes[i];
    log_set_cursor(level, offset, count);

    for (uint32_t r = 0; r < requests; ++r) {
        const uint8_t asked = read_level[r] % 8 == level ? level : read_level[r];
        const uint32_t max_size = sizes[r];
        std::unique_ptr<char[]> buffer(new char[max_size == 0 ? 1 : max_size]);
        memset(buffer.get(), 0xA5, max_size == 0 ? 1 : max_size);
        uint32_t tick = 0xDEAD, sec = 0xDEAD, nsec = 0xDEAD;
        const uint32_t got = GetLogMessage(asked, indexes[r], max_size == 0 ? nullptr : buffer.get(), max_size,
                                           &tick, &sec, &nsec);
        Expected e;
        if (asked == level) e = expected_for(ring, offset, count, indexes[r]);
        if (e.found && e.lapped && got == 0 && tick == 0xDEAD && sec == 0xDEAD && nsec == 0xDEAD) continue;
        if (got != e.result) abort();
        if (!e.found) {
            if (tick != 0xDEAD || sec != 0xDEAD || nsec != 0xDEAD) abort();  // nothing written
            continue;
        }
        if (tick != ring_le32(ring, e.header + 8) || sec != ring_le32(ring, e.header + 12) ||
            nsec != ring_le32(ring, e.header + 16)) {
            abort();
        }
        const uint32_t n = max_size < e.result ? max_size : e.result;
        const uint32_t body = (e.header + kRing - e.result) % kRing;
        for (uint32_t i = 0; i < n; ++i) {
            if (static_cast<uint8_t>(buffer[i]) != ring[(body + i) % kRing]) abort();
        }
    }
    log_set_cursor(level, 0, 0);
    return 0;
}
