// CRC-32 of the retain file: the published vectors of the IEEE 802.3 CRC,
// continuation of a sum, and the residue the file check relies on.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "talvane/retain.h"

namespace {

uint32_t crc_of(const std::string &bytes, uint32_t initial = 0) {
    return GenerateCRC32Sum(bytes.data(), static_cast<uint32_t>(bytes.size()), initial);
}

struct Vector {
    std::string bytes;
    uint32_t crc;
};

TEST(Crc32, MatchesPublishedVectors) {
    const std::vector<Vector> vectors = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"abc", 0x352441C2u},
        {"123456789", 0xCBF43926u},  // the check value
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
        {std::string(32, '\0'), 0x190A55ADu},
        {std::string(32, '\xFF'), 0xFF6CAB0Bu},
    };
    for (const Vector &v : vectors) EXPECT_EQ(crc_of(v.bytes), v.crc) << '"' << v.bytes << '"';
}

TEST(Crc32, ContinuesASumAcrossEverySplit) {
    const std::string message = "retain_buffer_file holds the values of RETAIN variables";
    const uint32_t whole = crc_of(message);
    for (size_t split = 0; split <= message.size(); ++split) {
        const uint32_t first = crc_of(message.substr(0, split));
        EXPECT_EQ(crc_of(message.substr(split), first), whole) << "split at " << split;
    }
    // One byte at a time, as the file check reads.
    uint32_t r = 0;
    for (char c : message) r = GenerateCRC32Sum(&c, 1, r);
    EXPECT_EQ(r, whole);
}

TEST(Crc32, BytesFollowedByTheirSumLeaveTheResidue) {
    for (const std::string &data : {std::string(), std::string("123456789"), std::string(226, 'x'),
                                    std::string("\0\0\0\0", 4)}) {
        const uint32_t sum = crc_of(data);
        std::string framed = data;
        for (int i = 0; i < 4; ++i) framed.push_back(static_cast<char>(sum >> (8 * i)));
        EXPECT_EQ(crc_of(framed), 0x2144DF1Cu) << data.size() << " bytes";
    }
}

}  // namespace
