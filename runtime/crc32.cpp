// CRC-32 of the retain file.
//
//   width 32, polynomial 0x04C11DB7 (0xEDB88320 reflected), input and output
//   reflected, init 0xFFFFFFFF, xorout 0xFFFFFFFF: the CRC-32 of IEEE 802.3.
//   Check value: the CRC of the nine bytes "123456789" is 0xCBF43926.
//
// Processed one byte at a time through a 256-entry table. Since the register
// is inverted on entry and on exit, a sum can be continued: passing the sum
// of some bytes as `initial` gives the sum of those bytes followed by the new
// ones. Appending a sum, least significant byte first, to the bytes it covers
// gives a sequence whose own sum is the residue 0x2144DF1C, whatever the
// bytes; the retain file check relies on this instead of reading the stored
// sum apart.
#include <array>
#include <cstdint>

#include "platform/export.h"
#include "talvane/retain.h"

namespace {

constexpr uint32_t kReflectedPolynomial = 0xEDB88320u;

// Entry n: the register after shifting n through eight single-bit steps.
constexpr std::array<uint32_t, 256> make_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t r = n;
        for (int bit = 0; bit < 8; ++bit) r = (r & 1u) != 0 ? (r >> 1) ^ kReflectedPolynomial : r >> 1;
        table[n] = r;
    }
    return table;
}

constexpr std::array<uint32_t, 256> crc32_table = make_table();

static_assert(crc32_table[1] == 0x77073096u && crc32_table[255] == 0x2D02EF8Du,
              "the table of the reflected IEEE polynomial");

}  // namespace

extern "C" {

TALVANE_EXPORT uint32_t GenerateCRC32Sum(const void *buffer, uint32_t length, uint32_t initial) {
    // No bytes to read: the sum of nothing continued from `initial`.
    if (buffer == nullptr) return initial;
    const auto *bytes = static_cast<const uint8_t *>(buffer);
    uint32_t r = ~initial;
    for (uint32_t i = 0; i < length; ++i) r = (r >> 8) ^ crc32_table[(r ^ bytes[i]) & 0xFFu];
    return ~r;
}

}  // extern "C"
