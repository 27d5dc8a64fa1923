// Bit functions of compiled ST per width: shifts, rotations and bit access,
// with counts at and beyond the width and negative ones.
#include <gtest/gtest.h>

#include <cstdint>

#include "talvane/sdk.h"

namespace {

using namespace talvane::st;

// Checks shifts, rotations, single-bit access and BOOL logic on ST operands by tables of labelled
// rows. The calls run while an array is being built; a loop then compares each result and prints
// the row's label on a mismatch, without stopping the later rows. Results are widened to uint64_t,
// so a negative signed result would be sign-extended; rows that expect one cast it to the unsigned
// type of its own width first.
struct Case {
    const char *what;
    uint64_t got, expected;
};

TEST(StBits, ShiftsAndRotationsPerWidth) {
    // A shift by the width or more empties the value, while a rotation takes its count modulo the
    // width: ROL BYTE by 9 acts as by 1, so 1000 0001 becomes 0000 0011. A negative count changes
    // nothing; it does not shift the other way.
    const Case cases[] = {
        {"SHL BYTE", shl<IEC_BYTE>(0x81, 1), 0x02},
        {"SHL BYTE by 8", shl<IEC_BYTE>(0xFF, 8), 0},
        {"SHL BYTE by 200", shl<IEC_BYTE>(0xFF, 200), 0},
        {"SHR WORD", shr<IEC_WORD>(0x8001, 15), 1},
        {"SHR is logical on a signed INT", static_cast<uint16_t>(shr<IEC_INT>(-1, 12)), 0x000F},
        {"SHL DWORD by 31", shl<IEC_DWORD>(1, 31), 0x80000000u},
        {"SHL LWORD by 63", shl<IEC_LWORD>(1, 63), 1ull << 63},
        {"SHL LWORD by 64", shl<IEC_LWORD>(1, 64), 0},
        {"SHR LWORD by 64", shr<IEC_LWORD>(~0ull, 64), 0},
        {"ROL BYTE", rol<IEC_BYTE>(0x81, 1), 0x03},
        {"ROR BYTE", ror<IEC_BYTE>(0x81, 1), 0xC0},
        {"ROL BYTE by 9 = by 1", rol<IEC_BYTE>(0x81, 9), 0x03},
        {"ROL WORD by 16", rol<IEC_WORD>(0x1234, 16), 0x1234},
        {"ROR DWORD by 4", ror<IEC_DWORD>(0x12345678u, 4), 0x81234567u},
        {"ROL LWORD by 4", rol<IEC_LWORD>(0xF000000000000001ull, 4), 0x000000000000001Full},
        {"ROR SINT keeps the width", static_cast<uint8_t>(ror<IEC_SINT>(1, 1)), 0x80},
        {"negative count: unchanged", shl<IEC_BYTE>(0x81, -1), 0x81},
        {"negative rotation: unchanged", ror<IEC_WORD>(0x1234, IEC_SINT{-3}), 0x1234},
        {"NOT BYTE", bit_not<IEC_BYTE>(0x0F), 0xF0},
        {"NOT WORD", bit_not<IEC_WORD>(0), 0xFFFF},
        {"XOR DWORD", bit_xor<IEC_DWORD>(0xFF00FF00u, 0x0FF00FF0u), 0xF0F0F0F0u},
    };
    for (const Case &c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(StBits, BitAccessReadsAndWritesOneBit) {
    // A bit number outside the type reads as 0 and writes nothing. The value written is tested for
    // non-zero, not shifted into place: writing 2 to bit 3 gives 0x08, where 2 << 3 would give
    // 0x10.
    const Case cases[] = {
        {"WORD.15 read", bit_get<IEC_WORD>(0x8000, 15), 1},
        {"WORD.0 read", bit_get<IEC_WORD>(0x8000, 0), 0},
        {"INT.15 of -1", bit_get<IEC_INT>(-1, 15), 1},
        {"LWORD.63", bit_get<IEC_LWORD>(1ull << 63, 63), 1},
        {"bit 16 of a WORD reads 0", bit_get<IEC_WORD>(0xFFFF, 16), 0},
        {"bit -1 reads 0", bit_get<IEC_WORD>(0xFFFF, -1), 0},
        {"set BYTE.7", bit_set<IEC_BYTE>(0x01, 7, 1), 0x81},
        {"clear BYTE.0", bit_set<IEC_BYTE>(0x81, 0, 0), 0x80},
        {"a BOOL byte of 2 sets", bit_set<IEC_BYTE>(0, 3, 2), 0x08},
        {"set SINT.7 makes it negative", static_cast<uint8_t>(bit_set<IEC_SINT>(0, 7, 1)), 0x80},
        {"set LWORD.63", bit_set<IEC_LWORD>(0, 63, 1), 1ull << 63},
        {"bit 8 of a BYTE: unchanged", bit_set<IEC_BYTE>(0x55, 8, 1), 0x55},
        {"bit -2: unchanged", bit_set<IEC_BYTE>(0x55, -2, 0), 0x55},
    };
    for (const Case &c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    // BOOL logic reads any non-zero byte as TRUE and gives 0 or 1.
    EXPECT_EQ(logical_and(2, 1), 1);
    // Both operands count as TRUE, hence 0; a bitwise 2 ^ 1 would give 3.
    EXPECT_EQ(logical_xor(2, 1), 0);
    EXPECT_EQ(logical_not(2), 0);
    EXPECT_EQ(logical_or(0, 0), 0);
}

}  // namespace
