// Decoding traces and counting the cycles between them.
#include <gtest/gtest.h>

#include <cstring>

#include "bell_names.h"
#include "host/trace.h"

using namespace host;

namespace {

NameTable bell_table() {
    NameTable table;
    std::string error;
    EXPECT_TRUE(parse_names(bell_names_csv(), &table, &error)) << error;
    return table;
}

NameTable string_table() {
    NameTable table;
    std::string error;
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
    TraceLayout layout = make_layout(table, {7, 6}, {false, false});
    ASSERT_EQ(layout.fields.size(), 2u);
    EXPECT_EQ(table.entries[layout.fields[0].entry].index, 6u);  // ascending index order
    EXPECT_EQ(layout.max_trace_bytes, 9u);
    uint8_t trace[9] = {1};
    TimeSpec et = {2, 340000000};
    memcpy(trace + 1, &et, 8);
    std::vector<uint8_t> sample;
    ASSERT_TRUE(decode_trace(layout, trace, 9, &sample));
    EXPECT_EQ(format_value(layout.fields[0].type, sample.data() + layout.fields[0].offset, 1), "TRUE");
    EXPECT_EQ(format_value(layout.fields[1].type, sample.data() + layout.fields[1].offset, 8), "T#2s340ms");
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
    EXPECT_EQ(field_length(layout.fields[1], sample.data()), 3u);
    EXPECT_EQ(format_value(layout.fields[1].type, sample.data() + layout.fields[1].offset, 3), "'hi'");
    EXPECT_EQ(sample[layout.fields[2].offset], 0);
    EXPECT_EQ(format_value(layout.fields[3].type, sample.data() + layout.fields[3].offset, 1), "''");
    EXPECT_TRUE(layout.fields[3].forced);
    EXPECT_FALSE(decode_trace(layout, trace, 4, &sample));  // cut inside the string
}

TEST(TraceDecoding, AStringNeverTakesMoreThanItsValue) {
    NameTable table = string_table();
    TraceLayout layout = make_layout(table, {1}, {false});
    std::vector<uint8_t> trace(127, 'x');
    trace[0] = 200;  // a length byte beyond 126 (only forcing can leave one)
    std::vector<uint8_t> sample;
    EXPECT_TRUE(decode_trace(layout, trace.data(), trace.size(), &sample));
    EXPECT_EQ(field_length(layout.fields[0], sample.data()), 127u);
}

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
    EXPECT_EQ(c.last, (uint64_t{1} << 32) + 1);

    // greatest_tick_count__ = 10: the ticks run 1..9, 0, 1...
    tick_counter_init(&c, 10);
    for (uint32_t t : {8u, 9u, 0u, 1u}) tick_counter_add(&c, t);
    EXPECT_EQ(c.missed, 0u);
    EXPECT_EQ(c.last, 11u);
    tick_counter_init(&c, 10);
    for (uint32_t t : {8u, 1u}) tick_counter_add(&c, t);
    EXPECT_EQ(c.missed, 2u);  // 9 and 0
}
