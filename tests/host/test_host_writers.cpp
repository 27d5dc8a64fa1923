// The trace files: VCD (read back with a strict reader) and CSV.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "bell_names.h"
#include "file_text.h"
#include "host/trace_files.h"
#include "host/writers.h"
#include "vcd_reader.h"

using namespace host;

namespace {

// Shared setup for most tests here: the bell's name table plus one STRING row, a layout of the
// chosen variables, and a packer that turns plain numbers into the raw sample bytes the writers
// take.
struct Fixture {
    NameTable table;
    TraceLayout layout;
    std::vector<size_t> positions;

    // The indexes are used directly as positions in the parsed table, so this relies on the rows
    // standing in index order without gaps. The appended row 58 gives the tests a text variable. A
    // constructor cannot use the fatal ASSERT macros, hence EXPECT.
    explicit Fixture(const std::vector<uint32_t> &indexes) {
        std::string error;
        EXPECT_TRUE(parse_names(bell_names_csv() + "58,RES0.INSTANCE0.TEXT,STRING,16,127\n", &table, &error))
            << error;
        for (uint32_t i : indexes) positions.push_back(i);
        layout = make_layout(table, positions, std::vector<bool>(positions.size(), false));
    }

    // A sample with the given BOOL/SINT bytes, TIMEs in ms and a text.
    std::vector<uint8_t> sample(const std::vector<int> &values, const std::string &text = "") const {
        // Zero filled, so the bytes of a string field after its text are zero and two samples with
        // the same text are byte for byte equal.
        std::vector<uint8_t> s(layout.sample_bytes, 0);
        // values[k] belongs to the k-th field in layout order, not in the order the indexes were
        // given. A string field takes its bytes from `text` and never reads values[k], so a
        // trailing string needs no entry: six fields with TEXT last take five values.
        for (size_t k = 0; k < layout.fields.size(); ++k) {
            const TraceField &f = layout.fields[k];
            if (f.type.kind == ValueKind::time) {
                // Milliseconds split into whole seconds and nanoseconds: 1500 becomes {1,
                // 500000000}.
                TimeSpec t = {values[k] / 1000, (values[k] % 1000) * 1000000};
                memcpy(s.data() + f.offset, &t, 8);
            } else if (f.type.kind == ValueKind::string) {
                // One length byte, then the characters. The field has 127 bytes, so `text` may
                // have at most 126 characters; nothing here checks that.
                s[f.offset] = static_cast<uint8_t>(text.size());
                memcpy(s.data() + f.offset + 1, text.data(), text.size());
            } else {
                // Keeps the low byte only, so a SINT of -2 is passed as 0xFE.
                s[f.offset] = static_cast<uint8_t>(values[k]);
            }
        }
        return s;
    }
};

}  // namespace

TEST(VcdWriter, DeclaresScopesAndWritesOnlyChanges) {
    // BLINK1 (47), BLINK2 (49), BELL_OUT (53), OFF_TMR1.MODE (8), SLOW_ON (55), TEXT (58)
    Fixture f({53, 47, 49, 8, 55, 58});
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    VcdWriter vcd;
    // The period is in nanoseconds: 20000000 is 20 ms, so tick 10 must appear as #200.
    vcd_begin(&vcd, file, f.table, f.layout, 20000000, "today", "a test");
    // Layout order is table order: MODE, BLINK1, BLINK2, BELL_OUT, SLOW_ON, TEXT.
    vcd_sample(&vcd, 10, f.sample({0, 0, 1, 0, 1000}, "hi there"));
    vcd_sample(&vcd, 11, f.sample({0, 0, 1, 0, 1000}, "hi there"));  // nothing changed: no time stamp
    vcd_sample(&vcd, 12, f.sample({2, 1, 1, 1, 1500}, "hi there"));
    // MODE, BLINK2, BELL_OUT and TEXT change here, while BLINK1 and SLOW_ON keep their values.
    // Tick 16 then repeats the sample, so only vcd_end can move the time on.
    vcd_sample(&vcd, 15, f.sample({0xFE, 1, 0, 0, 1500}, "bye"));
    vcd_sample(&vcd, 16, f.sample({0xFE, 1, 0, 0, 1500}, "bye"));
    vcd_end(&vcd, 16 + 1);  // the run ended with the period of tick 16
    // Tick 16 would be #320, before the #340 already written, so this second call must add
    // nothing.
    vcd_end(&vcd, 16);      // never back in time
    std::string text = contents(file);
    fclose(file);
    // The file ends at the run's end, not at the last change (tick 15).
    EXPECT_EQ(text.substr(text.size() - 5), "#340\n") << text;
    EXPECT_EQ(text.find("#320"), std::string::npos) << "an unchanged trace writes no time";

    VcdFile v = read_vcd(text);
    ASSERT_EQ(v.error, "") << text;
    EXPECT_EQ(v.timescale, "1 ms");
    ASSERT_EQ(v.variables.size(), 6u);
    std::string blink1 = v.id_of("RES0.INSTANCE0.BELL0.BLINK1");
    std::string out = v.id_of("RES0.INSTANCE0.BELL_OUT");
    std::string mode = v.id_of("RES0.INSTANCE0.BELL0.OFF_TMR1.MODE");
    std::string slow = v.id_of("RES0.INSTANCE0.SLOW_ON");
    std::string str = v.id_of("RES0.INSTANCE0.TEXT");
    // An empty identifier means the path was not declared; stopping here keeps the lookups below
    // from working with a missing variable.
    ASSERT_FALSE(blink1.empty() || out.empty() || mode.empty() || slow.empty() || str.empty()) << text;
    EXPECT_EQ(v.variables[blink1].type, "wire");
    EXPECT_EQ(v.variables[blink1].width, 1);
    EXPECT_EQ(v.variables[mode].type, "integer");
    EXPECT_EQ(v.variables[mode].width, 8);
    EXPECT_EQ(v.variables[slow].type, "real");

    // Times are tick x 20 ms.
    ASSERT_EQ(v.changes[blink1].size(), 2u);
    // The first sample counts as a change for every variable, so BLINK1 has its initial 0 at tick
    // 10 and its 1 at tick 12.
    EXPECT_EQ(v.changes[blink1][0].time, 200u);
    EXPECT_EQ(v.changes[blink1][0].value, "0");
    EXPECT_EQ(v.changes[blink1][1].time, 240u);
    EXPECT_EQ(v.changes[blink1][1].value, "1");
    ASSERT_EQ(v.changes[out].size(), 3u);
    // BELL_OUT is 0 at tick 10, 1 at tick 12 and 0 again at tick 15: 15 x 20 = 300.
    EXPECT_EQ(v.changes[out][2].time, 300u);
    EXPECT_EQ(v.changes[mode].back().value, "11111110");  // -2 in full width
    // A TIME is written as a number of milliseconds, here T#1s500ms after the initial 1000.
    EXPECT_EQ(v.changes[slow][1].value, "1500");
    // Whitespace separates tokens in a VCD file, so a space inside a string value has to be
    // escaped.
    EXPECT_EQ(v.changes[str][0].value, "hi\\x20there");
    EXPECT_EQ(v.changes[str][1].value, "bye");
    EXPECT_EQ(text.find("#220"), std::string::npos) << "an unchanged trace writes no time";
}

TEST(VcdWriter, TimescaleFollowsThePeriod) {
    Fixture f({47});
    // The unit is the coarsest of these three that divides the period: 20000000 ns is whole
    // milliseconds, 1500000 ns is 1500 us, and 333333 ns fits only nanoseconds.
    for (auto c : {std::make_pair(uint64_t{20000000}, "1 ms"), std::make_pair(uint64_t{1500000}, "1 us"),
                   std::make_pair(uint64_t{333333}, "1 ns")}) {
        FILE *file = tmpfile();
        VcdWriter vcd;
        vcd_begin(&vcd, file, f.table, f.layout, c.first, "d", "");
        vcd_sample(&vcd, 3, f.sample({1}));
        VcdFile v = read_vcd(contents(file));
        fclose(file);
        ASSERT_EQ(v.error, "");
        EXPECT_EQ(v.timescale, c.second);
        std::string id = v.id_of("RES0.INSTANCE0.BELL0.BLINK1");
        // Nanoseconds per unit, so tick 3 is expected at 60 ms, 4500 us and 999999 ns in turn.
        uint64_t unit = c.second == std::string("1 ms") ? 1000000 : c.second == std::string("1 us") ? 1000 : 1;
        EXPECT_EQ(v.changes[id][0].time, 3 * c.first / unit);
    }
}

// Path components that read as keywords of the format ($end, $scope) are
// written escaped, so the header stays valid and names them all.
TEST(VcdWriter, KeywordsInPathsAreEscaped) {
    NameTable table;
    std::string error;
    ASSERT_TRUE(parse_names("index,path,iec_type,type_code,size\n"
                            "0,RES0.$end.X,BOOL,15,1\n"
                            "1,RES0.$scope.$end,BOOL,15,1\n"
                            "2,RES0.A$end,BOOL,15,1\n",
                            &table, &error))
        << error;
    TraceLayout layout = make_layout(table, {0, 1, 2}, {false, false, false});
    FILE *file = tmpfile();
    VcdWriter vcd;
    vcd_begin(&vcd, file, table, layout, 20000000, "d", "");
    vcd_sample(&vcd, 1, std::vector<uint8_t>(layout.sample_bytes, 1));
    std::string text = contents(file);
    fclose(file);
    VcdFile v = read_vcd(text);
    ASSERT_EQ(v.error, "") << text;
    EXPECT_NE(v.id_of("RES0.\\$end.X"), "") << text;
    EXPECT_NE(v.id_of("RES0.\\$scope.\\$end"), "") << text;
    // A dollar sign inside a component does not make it a keyword, so this path stays unescaped.
    EXPECT_NE(v.id_of("RES0.A$end"), "") << text;
}

TEST(VcdWriter, IdentifiersArePrintableAndDistinct) {
    EXPECT_EQ(vcd_identifier(0), "!");
    EXPECT_EQ(vcd_identifier(93), "~");
    // There are 94 printable characters from '!' to '~'. Number 94 is the first to need two, low
    // digit first: '!' is 0 and '"' is 1, and 0 + 1 x 94 = 94.
    EXPECT_EQ(vcd_identifier(94), "!\"");
    std::set<std::string> seen;
    // At most 94 + 94 x 94 = 8930 identifiers have one or two characters, so 20000 also covers
    // some longer ones.
    for (size_t n = 0; n < 20000; ++n) {
        std::string id = vcd_identifier(n);
        for (char c : id) ASSERT_TRUE(c >= '!' && c <= '~');
        ASSERT_TRUE(seen.insert(id).second) << n;
    }
}

TEST(CsvWriter, OneRowPerTrace) {
    Fixture f({47, 53, 55, 58});
    FILE *file = tmpfile();
    CsvWriter csv;
    csv_begin(&csv, file, f.table, f.layout);
    // Two layers of quoting: the text first gets its single quotes as an IEC literal, then the
    // comma and double quotes make the whole field quoted, with each inner double quote doubled.
    csv_sample(&csv, 7, f.sample({1, 0, 1500}, "a,\"b\""));
    csv_sample(&csv, 9, f.sample({0, 1, 0}, ""));
    std::string text = contents(file);
    fclose(file);
    EXPECT_EQ(text,
              "tick,RES0.INSTANCE0.BELL0.BLINK1,RES0.INSTANCE0.BELL_OUT,RES0.INSTANCE0.SLOW_ON,RES0.INSTANCE0.TEXT\n"
              "7,TRUE,FALSE,T#1s500ms,\"'a,\"\"b\"\"'\"\n"
              "9,FALSE,TRUE,T#0s,''\n");
}

TEST(CsvWriter, QuotesOnlyWhatNeedsIt) {
    EXPECT_EQ(csv_field("plain"), "plain");
    EXPECT_EQ(csv_field("a,b"), "\"a,b\"");
    EXPECT_EQ(csv_field("say \"x\""), "\"say \"\"x\"\"\"");
    EXPECT_EQ(csv_field("two\nlines"), "\"two\nlines\"");
}

// The run flushes the files for the monitor's downloads while the debugger
// thread writes them: what it may offer is what the writers said was
// complete, which ends at a whole trace, and after the flush the file holds
// at least that much.
TEST(TraceFiles, AFlushOffersWhatTheWritersSayIsComplete) {
    Fixture f({47, 53, 58});
    TraceFiles files;
    files.vcd_file = tmpfile();
    files.csv_file = tmpfile();
    ASSERT_NE(files.vcd_file, nullptr);
    ASSERT_NE(files.csv_file, nullptr);
    vcd_begin(&files.vcd, files.vcd_file, f.table, f.layout, 20000000, "today", "");
    csv_begin(&files.csv, files.csv_file, f.table, f.layout);
    uint64_t vcd_bytes = 0, csv_bytes = 0;
    for (uint64_t tick = 1; tick <= 3; ++tick) {
        // BLINK1 alternates and the text grows by one 'x' per tick, so each VCD sample has a
        // change to write and both files grow in every round.
        vcd_sample(&files.vcd, tick, f.sample({static_cast<int>(tick % 2), 0}, std::string(tick, 'x')));
        csv_sample(&files.csv, tick, f.sample({static_cast<int>(tick % 2), 0}, std::string(tick, 'x')));
        flush_trace_files(&files, &vcd_bytes, &csv_bytes);
        const std::string vcd = contents(files.vcd_file);
        const std::string csv = contents(files.csv_file);
        // Reading the file back moved its position. The next sample must be appended, and C
        // requires a repositioning between reading and writing the same stream.
        fseek(files.vcd_file, 0, SEEK_END);
        fseek(files.csv_file, 0, SEEK_END);
        EXPECT_EQ(vcd_bytes, vcd.size()) << "tick " << tick;
        EXPECT_EQ(csv_bytes, csv.size()) << "tick " << tick;
        EXPECT_EQ(csv.back(), '\n');
    }
    // A count is kept when there is no file to flush.
    FILE *vcd_file = files.vcd_file;
    files.vcd_file = nullptr;
    // A value no flush produced, so finding it again shows the count was left alone and not set to
    // zero.
    vcd_bytes = 12345;
    flush_trace_files(&files, &vcd_bytes, &csv_bytes);
    EXPECT_EQ(vcd_bytes, 12345u);
    fclose(vcd_file);
    fclose(files.csv_file);
}

TEST(TraceFiles, ALongStringIsWrittenWhole) {
    // A STRING[200] (its own type code, 203 bytes) in both trace files.
    NameTable table;
    std::string error;
    ASSERT_TRUE(parse_names("index,path,iec_type,type_code,size\n0,RES0.P.LONG,STRING,65736,203\n", &table, &error))
        << error;
    const TraceLayout layout = make_layout(table, {0}, {false});
    // Longer than the 126 characters of a plain STRING, yet short enough for its length to fit in
    // one byte.
    const std::string body(180, 'k');
    std::vector<uint8_t> sample(layout.sample_bytes, 0);
    // The text starts at byte 2 because this type has a two-byte length. Only the low byte is set;
    // the high byte stays zero from the fill.
    sample[0] = static_cast<uint8_t>(body.size());
    memcpy(sample.data() + 2, body.data(), body.size());

    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    CsvWriter csv;
    csv_begin(&csv, file, table, layout);
    csv_sample(&csv, 3, sample);
    EXPECT_EQ(contents(file), "tick,RES0.P.LONG\n3,'" + body + "'\n");
    fclose(file);

    file = tmpfile();
    ASSERT_NE(file, nullptr);
    VcdWriter vcd;
    vcd_begin(&vcd, file, table, layout, 20000000, "today", "a test");
    vcd_sample(&vcd, 3, sample);
    vcd_end(&vcd, 4);
    const std::string text = contents(file);
    fclose(file);
    VcdFile v = read_vcd(text);
    ASSERT_EQ(v.error, "") << text;
    const std::string id = v.id_of("RES0.P.LONG");
    ASSERT_FALSE(id.empty()) << text;
    // The one sample gives the one change; vcd_end moves the time on without repeating the value.
    ASSERT_EQ(v.changes[id].size(), 1u);
    EXPECT_EQ(v.changes[id][0].value, body);
}
