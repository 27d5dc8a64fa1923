// The references of compiled ST (talvane/sdk/references.h) over the layouts
// the compiler gives them: cells with their flags bytes between the values,
// plain values, default and long strings, records; and the dereferences
// that must fall back (NULL, outside the object, the wrong record).
#include <gtest/gtest.h>

#include <cstring>

#include "talvane/sdk.h"

namespace {

using namespace talvane::st;

#pragma pack(push, 1)
// A long STRING[200] and its cell, as the compiler declares them.
struct Long200 {
    uint16_t len;
    char body[201];
};
struct Long200Cell {
    Long200 value;
    uint8_t flags;
};
struct Pair {
    IntCell a;
    IntCell b;
};
#pragma pack(pop)

// Checks meant to fail on their address pass nullptr instead of this site.
TalvaneStSite site = TALVANE_ST_SITE("TEST", 1, "bad dereference");

TEST(StReferences, AViewOverCellsSkipsTheFlagsBytesAndForcedElements) {
    ByteCell cells[6] = {};
    for (uint8_t i = 0; i < 6; ++i) cells[i].value = static_cast<uint8_t>(i + 1);
    // The offset counts value bytes and not memory bytes, so 1 selects cells[1]. The four values
    // 2, 3, 4, 5 then form 0x05040302, lowest byte first.
    const TalvaneRef r = ref_add(ref_cells(&cells[0], 6, 1), 1);
    EXPECT_EQ(ref_load<IEC_DWORD>(r, &site), 0x05040302u) << "four elements read as one DWORD";
    cells[2].flags = FORCE_FLAG;
    ASSERT_TRUE(ref_can_store(r, 4, &site));
    // The low byte goes first: DD to cells[1], CC to the forced cells[2] where it is dropped, BB
    // to cells[3], AA to cells[4].
    ref_store<IEC_DWORD>(r, 0xAABBCCDDu);
    EXPECT_EQ(+cells[1].value, 0xDD);
    EXPECT_EQ(+cells[2].value, 3) << "forced: kept";
    EXPECT_EQ(+cells[3].value, 0xBB);
    EXPECT_EQ(+cells[4].value, 0xAA);
    EXPECT_EQ(+cells[2].flags, FORCE_FLAG) << "no flags byte is written";
    for (ByteCell &c : cells) c.flags = FORCE_FLAG;
    EXPECT_FALSE(ref_can_store(r, 4, &site)) << "every byte forced: the assignment is skipped";
}

TEST(StReferences, WiderElementsMapByteByByte) {
    IntCell ints[3] = {{0x1111, 0}, {0x2222, 0}, {0x3333, 0}};
    const TalvaneRef r = ref_cells(&ints[0], 3, 2);
    EXPECT_EQ(ref_load<IEC_INT>(ref_add(r, 4), &site), 0x3333);
    // Offset 1 takes the high byte of 0x1111 and the low byte of 0x2222, which gives 0x2211 with
    // the first byte lowest.
    EXPECT_EQ(ref_load<IEC_WORD>(ref_add(r, 1), &site), 0x2211) << "straddling two elements";
    IEC_INT plain[3] = {7, 8, 9};
    // Plain values have no flags byte between them, yet the offset counts the same way: 2 bytes in
    // is plain[1].
    EXPECT_EQ(ref_load<IEC_INT>(ref_add(ref_values(plain, 3, 2), 2), &site), 8);
}

TEST(StReferences, OutsideTheObjectAndNullFallBack) {
    const TalvaneRef nothing = ref_null();
    IntCell one = {5, 0};
    const TalvaneRef r = ref_cells(&one, 1, 2);
    // The view holds 2 bytes. Both the start and the end of an access must lie inside: offset 1
    // with 2 bytes starts inside but ends at 3.
    struct Case {
        const char *what;
        TalvaneRef ref;
        uint32_t bytes;
    } cases[] = {
        {"NULL", nothing, 2},
        {"past the end", ref_add(r, 2), 2},
        {"one byte over the end", ref_add(r, 1), 2},
        {"before the start", ref_sub(r, 1), 1},
        {"a record read as a value", ref_records(&one, 1, 2, 3), 2},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ref_load<IEC_INT>(c.ref, nullptr), 0) << c.what;
        EXPECT_FALSE(ref_can_store(c.ref, c.bytes, nullptr)) << c.what;
    }
    EXPECT_EQ(+one.value, 5);
    EXPECT_TRUE(ref_eq(ref_null(), ref_add(ref_null(), 4))) << "NULL stays NULL";
    EXPECT_FALSE(ref_eq(r, ref_null()));
    // A reference may move outside the object and come back. Its position is kept, since only
    // loads and stores are refused there.
    EXPECT_TRUE(ref_eq(ref_sub(ref_add(r, 3), 3), r));
}

TEST(StReferences, AFunctionsOwnVariableIsRefusedOnceItsCallIsOver) {
    IntCell local = {3, 0};
    TalvaneRef kept = ref_null();
    {
        CallFrame call;
        // own() ties the reference to this call, so the copy in `kept` stops working when `call`
        // is destroyed.
        kept = call.own(ref_cells(&local, 1, 2));
        EXPECT_EQ(ref_load<IEC_INT>(kept, nullptr), 3) << "during the call";
        {
            CallFrame inner;  // a call it makes sees it too
            EXPECT_EQ(ref_load<IEC_INT>(kept, nullptr), 3);
        }
    }
    // `local` is still alive in C++ and holds 3, so the 0 can only come from the check on the
    // ended call.
    EXPECT_EQ(ref_load<IEC_INT>(kept, nullptr), 0) << "after the call";
    // Comparing the depth alone would let `kept` work again here.
    CallFrame again;  // a new call at the same depth is another call
    EXPECT_FALSE(ref_can_store(kept, 2, nullptr));
    EXPECT_EQ(+local.value, 3);
}

TEST(StReferences, ARecordIsReachedByItsOwnTypeOnly) {
    Pair pairs[2] = {};
    // Offsets advance 4 per record, the value bytes of two INTs, while the records lie
    // sizeof(Pair) apart in memory. Offset 4 is therefore pairs[1], and 8 is past the end.
    const TalvaneRef r = ref_records(&pairs[0], 2, 4, sizeof(Pair));
    ref_record<Pair>(ref_add(r, 4), 4, &site)->b.value = 9;
    EXPECT_EQ(+pairs[1].b.value, 9);
    // A refused lookup still returns a pointer that can be dereferenced, because callers use the
    // result without a test, as the line writing b.value does.
    Pair *spare = ref_record<Pair>(ref_add(r, 2), 4, nullptr);
    EXPECT_NE(spare, &pairs[0]) << "not at a record's start";
    EXPECT_EQ(+spare->a.value, 0);
    EXPECT_NE(ref_record<Pair>(ref_add(r, 8), 4, nullptr), &pairs[1]) << "past the last record";
}

TEST(StReferences, BytesWrittenIntoALongStringSetItsLengthFromTheNul) {
    Long200Cell s = {};
    TalvaneRef r = ref_string_cell(&s, 200);
    EXPECT_EQ(+r.size, 201u) << "200 characters and a NUL";
    for (int i = 0; i < 150; ++i) {
        ASSERT_TRUE(ref_can_store(r, 1, &site));
        ref_store<IEC_BYTE>(r, static_cast<IEC_BYTE>('a' + i % 26));
        r = ref_add(r, 1);
    }
    EXPECT_EQ(+s.value.len, 150) << "a 16-bit length";
    // After the loop r stands at offset 150, so this puts a NUL at offset 50. The length drops to
    // 50 although letters remain behind it.
    ref_store<IEC_BYTE>(ref_add(r, -100), 0);
    EXPECT_EQ(+s.value.len, 50);
    // One flags byte covers the whole string, so forcing it refuses a store to any of its bytes.
    s.flags = FORCE_FLAG;
    EXPECT_FALSE(ref_can_store(r, 1, &site));
    s.flags = 0;
    const Long200 whole = ref_load_string<Long200>(ref_string_cell(&s, 200), 200, &site);
    EXPECT_EQ(+whole.len, 50);
    EXPECT_TRUE(ref_load_string<IEC_STRING>(ref_string_cell(&s, 200), 200, nullptr).len == 0)
        << "a long string is no default STRING";
}

TEST(StReferences, ADefaultStringsViewEndsAtItsBody) {
    StringCell s = {};
    EXPECT_EQ(+ref_string_cell(&s, 126).size, 126u) << "no room for a NUL after 126 characters";
    EXPECT_EQ(+ref_string_cell(&s, 8).size, 9u);
    IEC_STRING v = empty_string();
    TalvaneRef r = ref_string_value(&v, 126);
    // No NUL is ever written, so the length cannot come from one and stops at the capacity.
    for (int i = 0; i < 126; ++i) ref_store<IEC_BYTE>(ref_add(r, i), 'x');
    EXPECT_EQ(+v.len, 126) << "full: no NUL within the capacity";
    EXPECT_FALSE(ref_can_store(ref_add(r, 126), 1, nullptr));
}

}  // namespace
