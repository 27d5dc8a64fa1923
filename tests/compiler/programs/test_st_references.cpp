// References in compiled ST (references.st): REF, ADR, SIZEOF, p^ and
// arithmetic in bytes over arrays, structures and strings, each checked
// after one execution, with the dereferences that must fail safely and the
// forced elements that a write through a reference must leave alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/st_fault.h"
#include "stprogs.h"
#include "talvane/host.h"
#include "talvane/sdk.h"

namespace {

// A negative length counts as zero, since cast straight to size_t it would ask for an enormous
// string. The body is copied by count, so a NUL inside the counted length stays visible to the
// comparison.
std::string text(const StringValue &s) { return std::string(s.body, static_cast<size_t>(s.len < 0 ? 0 : s.len)); }

struct Refs {
    REFS p{};
    Refs() {
        // Zeroing comes first because it would wipe whatever REFS_init__ stores; it also leaves
        // each flags byte clear, so no element starts out forced.
        std::memset(&p, 0, sizeof p);
        REFS_init__(&p, 0);
    }
    void run() { REFS_body__(&p); }
};

// Sets the flag and the value together, as a host forcing a variable would. The flag is OR-ed in
// so other bits of the cell's flags survive.
template <typename Cell, typename V>
void force(Cell &c, V value) {
    c.flags = static_cast<uint8_t>(c.flags | FORCE_FLAG);
    c.value = value;
}

TEST(StReferences, ReadAndWriteThroughReferencesOfEveryKind) {
    Refs r;
    r.run();
    // The unary plus here and below promotes small cells to int, so a failure prints a number
    // rather than a character.
    EXPECT_EQ(+r.p.b.value, 6);
    EXPECT_EQ(+r.p.a.value, 7) << "p^ := 7 writes a";
    // The low byte is 2 and the high byte 3, so the WORD covers bytes[1] and bytes[2] in
    // little-endian order.
    EXPECT_EQ(+r.p.w_read.value, 0x0302) << "two bytes of the array read as one WORD";
    EXPECT_EQ(+r.p.d_read.value, 0x08070605u);
    // d_read still shows the old 5, 6, 7, 8, so that read precedes the write of 0xAABBCCDD, whose
    // lowest byte 0xDD lands in bytes[4].
    const uint8_t after[8] = {1, 2, 3, 4, 0xDD, 0xCC, 0xBB, 0xAA};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(+r.p.bytes[i].value, after[i]) << "bytes[" << i << "]";
    EXPECT_EQ(+r.p.via_index.value, 30);
    // The ST index 4 is the C index 3, because the array counts from 1 in ST.
    EXPECT_EQ(+r.p.ints[3].value, 44) << "pa^[4] := 44";
    EXPECT_EQ(+r.p.bits.value, 0x3F800000u) << "a REAL's bit pattern through a REF_TO DWORD";
    EXPECT_EQ(+r.p.pnt.X.value, 3);
    EXPECT_EQ(+r.p.px.value, 5);
    EXPECT_EQ(+r.p.pnt_copy.X.value, 3);
    EXPECT_EQ(+r.p.pnt_copy.Y.value, 4);
    EXPECT_EQ(+r.p.pts[1].X.value, 11);
    EXPECT_EQ(+r.p.pts[2].X.value, 12) << "p + SIZEOF(element) is the next structure";
    // The total is 792 and includes the four overwritten bytes, so the program must sum after its
    // DWORD write.
    EXPECT_EQ(+r.p.sum.value, 1u + 2 + 3 + 4 + 0xDD + 0xCC + 0xBB + 0xAA);
    EXPECT_EQ(text(r.p.up.value), "HELLO, WORLD") << "a function's own result written by byte";
    EXPECT_EQ(+r.p.counted.value, 42) << "a block's input reference, the block called through a reference";
    EXPECT_EQ(+r.p.seen.value, 42);
    EXPECT_EQ(+r.p.link.n.value, 9) << "a reference held in a structure";
    const TalvaneRef none = r.p.p_default.value;
    EXPECT_TRUE(none.object == nullptr) << ":= NULL";
}

TEST(StReferences, ComparisonAndSizes) {
    Refs r;
    r.run();
    EXPECT_EQ(+r.p.is_null.value, 1);
    EXPECT_EQ(+r.p.same.value, 1) << "REF(a) twice is the same reference";
    EXPECT_EQ(+r.p.differ.value, 1);
    // The walk includes its stop address: a span of 7 bytes gives 8 steps.
    EXPECT_EQ(+r.p.walked.value, 8) << "WHILE walk <= stop";
    EXPECT_EQ(+r.p.span.value, 7) << "stop - ADR(bytes)";
    EXPECT_EQ(+r.p.before.value, 1);
    EXPECT_EQ(+r.p.unordered.value, 0) << "references into two objects have no order";
    EXPECT_EQ(+r.p.sz_bytes.value, 8);
    EXPECT_EQ(+r.p.sz_ints.value, 8);
    EXPECT_EQ(+r.p.sz_pt.value, 4) << "a structure's values, without flags bytes";
    EXPECT_EQ(+r.p.sz_ref.value, sizeof(void *)) << "an address is as wide as the target's";
    EXPECT_EQ(+r.p.sz_text.value, 11);
}

TEST(StReferences, BytesWrittenIntoAStringSetItsLengthFromTheNul) {
    Refs r;
    r.run();
    EXPECT_EQ(+r.p.s_len.value, 4) << "'abc' and a 'd' written over its NUL";
    EXPECT_EQ(+r.p.cut_len.value, 1) << "a NUL written after the first character";
    EXPECT_EQ(text(r.p.whole.value), "a") << "a REF_TO STRING read whole";
}

TEST(StReferences, ALongStringByByteAndWhole) {
    Refs r;
    r.run();
    // The length is taken before the '!' arrives: six characters plus 'g' make 7, while the final
    // text has 8.
    EXPECT_EQ(+r.p.ls_len.value, 7) << "'ABCdef' and a 'g' over its NUL";
    EXPECT_EQ(std::string(r.p.lcopy.value.body, r.p.lcopy.value.len), "ABCdefg!");
    // The explicit count of 9 brings the closing NUL into the comparison; a string built from the
    // bare literal would end before it.
    EXPECT_EQ(std::string(r.p.ls.value.body, 9), std::string("ABCdefg!\0", 9));
}

TEST(StReferences, AStringWrittenWholeThroughAReferenceIsCutAndEndsInNuls) {
    Refs r;
    r.run();
    EXPECT_EQ(text(r.p.s.value), "long enoug") << "cut to STRING[10]";
    // Checks the whole tail of the body from the tenth byte on, and stops at the first stale byte
    // instead of reporting each one.
    for (int i = 10; i < STRING_BODY_SIZE; ++i) ASSERT_EQ(r.p.s.value.body[i], 0) << "byte " << i;
    EXPECT_EQ(text(r.p.other.value), "untouched") << "a STRING[20] is no STRING[10]";
}

TEST(StReferences, NullAndPastTheEndReadZeroWriteNothingAndLogOncePerPlace) {
    // Other tests run the same program and hit the same faults, and a place logs once, so the
    // record is restarted before the baseline is taken.
    st_fault_new_start();
    const uint32_t before = GetLogCount(LOG_CRITICAL);
    Refs r;
    r.run();
    EXPECT_EQ(+r.p.null_read.value, 0);
    EXPECT_EQ(+r.p.past_end.value, 0);
    EXPECT_EQ(+r.p.past_points.value, 0);
    EXPECT_EQ(+r.p.leak_read.value, 0) << "a function's variable after its call";
    EXPECT_EQ(+r.p.poked.value, 0) << "the later call's variables are not written";
    EXPECT_EQ(+r.p.local_sum.value, 5) << "a call's own variable, used by a call it makes";
    // The count adds up as 1 + 1 + 1 + 1 + 1 + 2 + 1 = 8, so a new failing dereference in the ST
    // program changes this number.
    EXPECT_EQ(GetLogCount(LOG_CRITICAL) - before, 8u)
        << "NULL read, NULL write, past the bytes, past the structures, a string of another capacity, two after "
           "the call, two objects ordered";
    r.run();
    EXPECT_EQ(GetLogCount(LOG_CRITICAL) - before, 8u) << "once per place";
}

TEST(StReferences, AForcedElementKeepsItsValueWhileAReferenceWritesItsNeighbours) {
    Refs r;
    // Forcing has to follow the construction of Refs, whose memset would clear the flag, and
    // precede the run that is to respect it.
    force(r.p.bytes[5], IEC_BYTE{0x55});
    force(r.p.a, IEC_INT{1});
    r.run();
    // bytes[5] is the second lowest byte of the DWORD, so 0x55 takes the place of 0x06 in
    // 0x08070605.
    EXPECT_EQ(+r.p.d_read.value, 0x08075505u) << "reads see the forced value";
    EXPECT_EQ(+r.p.bytes[4].value, 0xDD);
    EXPECT_EQ(+r.p.bytes[5].value, 0x55) << "forced: the DWORD's byte is not written";
    EXPECT_EQ(+r.p.bytes[6].value, 0xBB);
    EXPECT_EQ(+r.p.bytes[7].value, 0xAA);
    EXPECT_EQ(+r.p.a.value, 1) << "p^ := 7 on a forced variable";
    // Unforced, b ends as 6; here it is 2, so it was computed from the forced 1.
    EXPECT_EQ(+r.p.b.value, 2);
}

TEST(StReferences, AForcedStringIsNotWrittenByByte) {
    Refs r;
    // The first run leaves other text in s, and the second then repeats the writes against the
    // forced value.
    r.run();
    force(r.p.s, talvane::st::string_from("xyz", 3));
    r.run();
    EXPECT_EQ(text(r.p.s.value), "xyz");
}

}  // namespace
