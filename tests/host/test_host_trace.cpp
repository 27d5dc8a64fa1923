// Decoding traces and counting the cycles between them.
#include <gtest/gtest.h>

#include <cstring>

#include "bell_names.h"
#include "host/trace.h"

using namespace host;

namespace {

// Four rows that mix one-byte BOOLs with 127-byte STRINGs, so a wrong string length shows up as a
// wrong BOOL after it. Row 3 has another type code than row 1 but the same IEC type and size.
NameTable string_table() {
    NameTable table;
    std::string error;
    // EXPECT and not ASSERT: a gtest ASSERT returns without a value, which a function returning a
    // NameTable cannot do. After a failed parse the caller still gets the table and runs on.
    EXPECT_TRUE(parse_names("index,path,iec_type,type_code,size\n"
                            "0,P.A,BOOL,15,1\n1,P.S,STRING,16,127\n2,P.B,BOOL,15,1\n3,P.R,STRING,36,127\n",
                            &table, &error))
        << error;
    return table;
}

}  // namespace

TEST(TraceDecoding, QAndEtOfTheFirstTimer) {
    // Entries 6 (OFF_TMR1.Q) and 7 (OFF_TMR1.ET): a 9-byte trace.
    NameTable table = bell_table();
    // The indices are given in descending order on purpose. The second list runs parallel to the
    // first and marks which entries are forced.
    TraceLayout layout = make_layout(table, {7, 6}, {false, false});
    ASSERT_EQ(layout.fields.size(), 2u);
    EXPECT_EQ(table.entries[layout.fields[0].entry].index, 6u);  // ascending index order
    EXPECT_EQ(layout.max_trace_bytes, 9u);
    uint8_t trace[9] = {1};
    TimeSpec et = {2, 340000000};
    // The TIME starts at byte 1, right after the BOOL, so it is not aligned and has to be copied
    // in bytewise. 340000000 ns is the 340ms expected below.
    memcpy(trace + 1, &et, 8);
    std::vector<uint8_t> sample;
    ASSERT_TRUE(decode_trace(layout, trace, 9, &sample));
    // Values are read from the sample at the layout's offsets, never from the trace itself,
    // because strings take fewer bytes in a trace than in the sample.
    EXPECT_EQ(format_value(layout.fields[0].type, sample.data() + layout.fields[0].offset, 1), "TRUE");
    EXPECT_EQ(format_value(layout.fields[1].type, sample.data() + layout.fields[1].offset, 8), "T#2s340ms");
    // The length must match exactly: one byte short and one byte over are both refused.
    EXPECT_FALSE(decode_trace(layout, trace, 8, &sample));
    uint8_t longer[10] = {};
    EXPECT_FALSE(decode_trace(layout, longer, 10, &sample));
}

TEST(TraceDecoding, StringsTravelAsLengthAndCharacters) {
    NameTable table = string_table();
    TraceLayout layout = make_layout(table, {0, 1, 2, 3}, {false, false, false, true});
    EXPECT_TRUE(layout.fields[1].packed_string);
    EXPECT_TRUE(layout.fields[3].packed_string);  // a reference cell's STRING too
    EXPECT_FALSE(layout.fields[0].packed_string);
    const uint8_t trace[] = {1, 2, 'h', 'i', 0, 0};  // A, S='hi', B, R=''
    std::vector<uint8_t> sample;
    ASSERT_TRUE(decode_trace(layout, trace, sizeof trace, &sample));
    // The length byte counts too: 1 + 2 characters = 3.
    EXPECT_EQ(field_length(layout.fields[1], sample.data()), 3u);
    EXPECT_EQ(format_value(layout.fields[1].type, sample.data() + layout.fields[1].offset, 3), "'hi'");
    EXPECT_EQ(sample[layout.fields[2].offset], 0);
    EXPECT_EQ(format_value(layout.fields[3].type, sample.data() + layout.fields[3].offset, 1), "''");
    EXPECT_TRUE(layout.fields[3].forced);
    // Four bytes hold A, the length 2 and only the 'h'.
    EXPECT_FALSE(decode_trace(layout, trace, 4, &sample));  // cut inside the string
}

TEST(TraceDecoding, AStringNeverTakesMoreThanItsValue) {
    NameTable table = string_table();
    TraceLayout layout = make_layout(table, {1}, {false});
    // One length byte and 126 characters, the most a 127-byte STRING can carry. The claimed 200 is
    // cut to that, so the trace is exactly used up and the field length is 1 + 126 = 127.
    std::vector<uint8_t> trace(127, 'x');
    trace[0] = 200;  // a length byte beyond 126 (only forcing can leave one)
    std::vector<uint8_t> sample;
    EXPECT_TRUE(decode_trace(layout, trace.data(), trace.size(), &sample));
    EXPECT_EQ(field_length(layout.fields[0], sample.data()), 127u);
}

TEST(TraceDecoding, ALongStringTravelsAsItsLengthAndCharacters) {
    // STRING[300] (code 65836, 303 bytes) between two BOOLs; its names-file
    // row says STRING, its code and size say how long.
    NameTable table;
    std::string error;
    ASSERT_TRUE(parse_names("index,path,iec_type,type_code,size\n0,P.A,BOOL,15,1\n1,P.L,STRING,65836,303\n"
                            "2,P.B,BOOL,15,1\n",
                            &table, &error))
        << error;
    // The size must agree with the type code: 127 bytes do not fit the code of a 303-byte string.
    EXPECT_FALSE(parse_names("index,path,iec_type,type_code,size\n0,P.L,STRING,65836,127\n", &table, &error));
    // The refused parse was given the same table, so the good rows are read into it again before a
    // layout is built on it.
    ASSERT_TRUE(parse_names("index,path,iec_type,type_code,size\n0,P.A,BOOL,15,1\n1,P.L,STRING,65836,303\n"
                            "2,P.B,BOOL,15,1\n",
                            &table, &error));
    EXPECT_TRUE(traceable(table.entries[1]));
    TraceLayout layout = make_layout(table, {0, 1, 2}, {false, false, false});
    EXPECT_TRUE(layout.fields[1].packed_string);
    // An upper bound taken from the full sizes, 1 + 303 + 1. The longest trace built below has 304
    // bytes, as the NUL that ends the value does not travel.
    EXPECT_EQ(layout.max_trace_bytes, 305u);
    // A long string has a two-byte length, low byte first: 44 + 1 * 256 = 300.
    std::vector<uint8_t> trace = {1, 44, 1};  // A, then L: 300 characters
    trace.insert(trace.end(), 300, 'q');
    trace.push_back(1);  // B
    std::vector<uint8_t> sample;
    ASSERT_TRUE(decode_trace(layout, trace.data(), trace.size(), &sample));
    EXPECT_EQ(field_length(layout.fields[1], sample.data()), 302u);
    EXPECT_EQ(format_value(layout.fields[1].type, sample.data() + layout.fields[1].offset, 302),
              "'" + std::string(300, 'q') + "'");
    EXPECT_EQ(sample[layout.fields[2].offset], 1);
    EXPECT_FALSE(decode_trace(layout, trace.data(), 2, &sample)) << "cut inside the length field";
    EXPECT_FALSE(decode_trace(layout, trace.data(), 200, &sample)) << "cut inside the characters";
    // Decoded into the sample that held 300 characters before, so the new length alone must decide
    // what is shown.
    const std::vector<uint8_t> short_one = {0, 3, 0, 'a', 'b', 'c', 0};
    ASSERT_TRUE(decode_trace(layout, short_one.data(), short_one.size(), &sample));
    EXPECT_EQ(format_value(layout.fields[1].type, sample.data() + layout.fields[1].offset,
                           field_length(layout.fields[1], sample.data())),
              "'abc'");
}

// Each step of more than one adds the ticks skipped: 8 between 7 and 9, then 10 and 11 between 9
// and 12. The second argument of 0 means that the tick has no greatest count and wraps at 32 bits.
TEST(TickCounting, GapsAreMissedTraces) {
    TickCounter c;
    tick_counter_init(&c, 0);
    for (uint32_t t : {5u, 6u, 7u, 9u, 12u}) tick_counter_add(&c, t);
    EXPECT_EQ(c.traces, 5u);
    EXPECT_EQ(c.missed, 3u);
    EXPECT_EQ(c.first, 5u);
    EXPECT_EQ(c.last, 12u);
}

TEST(TickCounting, WrapsOfTheCounter) {
    TickCounter c;
    tick_counter_init(&c, 0);
    for (uint32_t t : {0xFFFFFFFEu, 0xFFFFFFFFu, 0u, 1u}) tick_counter_add(&c, t);
    EXPECT_EQ(c.missed, 0u);
    // The counter widens ticks to 64 bits, so last keeps growing across the wrap instead of
    // falling back to 1.
    EXPECT_EQ(c.last, (uint64_t{1} << 32) + 1);

    // greatest_tick_count__ = 10: the ticks run 1..9, 0, 1...
    tick_counter_init(&c, 10);
    // After 9 the ticks 0 and 1 count on as 10 and 11.
    for (uint32_t t : {8u, 9u, 0u, 1u}) tick_counter_add(&c, t);
    EXPECT_EQ(c.missed, 0u);
    EXPECT_EQ(c.last, 11u);
    tick_counter_init(&c, 10);
    for (uint32_t t : {8u, 1u}) tick_counter_add(&c, t);
    EXPECT_EQ(c.missed, 2u);  // 9 and 0
}

TEST(CyclesRun, FromTwoTicksAndAnEstimate) {
    struct Case {
        const char *what;
        // Ticks read at the start and the end, and the count G at which they wrap, with 0 for
        // none.
        uint32_t before, after, greatest;
        // The estimate only picks how many whole periods of G went by; the ticks fix the
        // remainder.
        uint64_t estimate, cycles;
    };
    const Case cases[] = {
        // No greatest tick count: the tick says it all; the estimate is unused.
        {"plain difference", 5, 105, 0, 0, 100},
        {"across the 32-bit wrap", 0xFFFFFFF0u, 0x10u, 0, 7, 0x20},
        // G = 1000 does not divide 2^32: the plain 32-bit difference modulo G
        // would give 316 here.
        {"wrap of G, estimate exact", 990, 10, 1000, 20, 20},
        {"wrap of G, estimate a little off", 990, 10, 1000, 23, 20},
        {"whole periods from the estimate", 990, 10, 1000, 2017, 2020},
        {"nothing ran", 7, 7, 1000, 0, 0},
        {"exactly G cycles", 7, 7, 1000, 1001, 1000},
        {"estimate below the remainder", 990, 10, 1000, 0, 20},
        // A small G, as the common multiple of a few task periods gives.
        {"G = 5, nearest with remainder 2", 0, 2, 5, 13, 12},
        {"G = 5, nearer the upper", 0, 2, 5, 15, 17},
        {"G = 4, a tie takes the lower", 0, 0, 4, 6, 4},
        {"G = 1: the estimate", 0, 0, 1, 57, 57},
        {"a tick before the start beyond G", 12, 3, 10, 11, 11},
    };
    // With a G, the answer is the count nearest the estimate that leaves the remainder (after -
    // before) modulo G. From 990 to 10 with G = 1000 the remainder is 20, so the candidates are
    // 20, 1020, 2020 and so on, and an estimate of 2017 picks 2020. The answer never goes below
    // the remainder, even for an estimate of 0.
    for (const Case &c : cases) {
        EXPECT_EQ(cycles_between(c.before, c.after, c.greatest, c.estimate), c.cycles) << c.what;
    }
}
