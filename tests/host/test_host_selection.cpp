// What the live view's trace keys change: the variables the view follows
// among the registered ones, never the registration, and never what the
// trace files hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bell_names.h"
#include "file_text.h"
#include "host/selection.h"
#include "host/writers.h"

using namespace host;

namespace {

// The bell's table, a text, a variable that cannot be traced and a block
// of such variables only.
NameTable table_with_extras() {
    NameTable table;
    std::string error;
    EXPECT_TRUE(parse_names(bell_names_csv() + "58,RES0.INSTANCE0.TEXT,STRING,16,127\n"
                                               "59,RES0.INSTANCE0.HIDDEN,BOOL,60,0\n"
                                               "60,RES0.INSTANCE0.VAULT.KEY,BOOL,60,0\n",
                            &table, &error))
        << error;
    return table;
}

std::vector<size_t> every_traceable(const NameTable &table) {
    std::vector<size_t> all;
    for (size_t p = 0; p < table.entries.size(); ++p) {
        if (traceable(table.entries[p])) all.push_back(p);
    }
    return all;
}

// The table positions of a list of names (variables or blocks).
std::vector<size_t> positions_of(const NameTable &table, const std::vector<std::string> &names) {
    std::vector<size_t> out;
    for (const std::string &name : names) {
        std::vector<size_t> positions;
        std::vector<std::string> candidates;
        std::string block;
        EXPECT_EQ(find_selection(table, name, &positions, &block, &candidates), Lookup::found) << name;
        for (size_t p : positions) {
            if (traceable(table.entries[p])) out.push_back(p);
        }
    }
    return out;
}

TraceLayout layout_of(const NameTable &table, const std::vector<size_t> &entries) {
    return make_layout(table, entries, std::vector<bool>(entries.size(), false));
}

}  // namespace

TEST(TraceSelection, NamesAsTraceTakesThem) {
    NameTable table = table_with_extras();
    struct Case {
        const char *name;
        size_t count;       // variables meant, when accepted
        const char *error;  // a part of the error, or null
    };
    const Case cases[] = {
        {"BELL_OUT", 1, nullptr},
        {"res0.instance0.bell_out", 1, nullptr},
        {"OFF_TMR1", 10, nullptr},
        {"TEXT", 1, nullptr},
        {"BEL_OUT", 0, "unknown variable \"BEL_OUT\" (did you mean"},
        {"Q", 0, "ambiguous"},
        {"HIDDEN", 0, "variable RES0.INSTANCE0.HIDDEN cannot be traced or forced (type code 60)"},
        {"VAULT", 0, "the block RES0.INSTANCE0.VAULT holds no variable that can be traced"},
    };
    for (const Case &c : cases) {
        std::vector<size_t> positions;
        std::string error;
        bool ok = trace_selection(table, c.name, &positions, &error);
        if (c.error == nullptr) {
            EXPECT_TRUE(ok) << c.name << ": " << error;
            EXPECT_EQ(positions.size(), c.count) << c.name;
        } else {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
        }
    }
}

// One run's keys in order: each changes the followed set as it says, or
// says why it did not. The registered layout stays the whole table.
TEST(TraceSelection, KeysChangeOnlyWhatTheViewFollows) {
    NameTable table = table_with_extras();
    TraceLayout layout = layout_of(table, every_traceable(table));
    const size_t registered = layout.fields.size();
    std::vector<bool> followed = fields_among(layout, positions_of(table, {"BELL_OUT", "RING_REQUEST"}));
    std::vector<bool> forced = fields_among(layout, positions_of(table, {"RING_REQUEST"}));
    struct Step {
        bool follow;  // t, else u
        const char *name;
        bool done;
        const char *message;                // a part of the answer
        std::vector<std::string> followed;  // the names followed afterwards
    };
    const std::vector<Step> steps = {
        {true, "BLINK2", true, "tracing RES0.INSTANCE0.BELL0.BLINK2", {"BELL_OUT", "RING_REQUEST", "BLINK2"}},
        {true, " blink2 ", false, "RES0.INSTANCE0.BELL0.BLINK2 is already traced", {"BELL_OUT", "RING_REQUEST", "BLINK2"}},
        {true, "BLINK3", false, "trace: unknown variable \"BLINK3\" (did you mean", {"BELL_OUT", "RING_REQUEST", "BLINK2"}},
        {true, "HIDDEN", false, "trace: variable RES0.INSTANCE0.HIDDEN cannot be traced", {"BELL_OUT", "RING_REQUEST", "BLINK2"}},
        {true, "OFF_TMR1", true, "tracing 10 variables of the block RES0.INSTANCE0.BELL0.OFF_TMR1",
         {"BELL_OUT", "RING_REQUEST", "BLINK2", "OFF_TMR1"}},
        {false, "OFF_TMR1.Q", true, "untraced RES0.INSTANCE0.BELL0.OFF_TMR1.Q",
         {"BELL_OUT", "RING_REQUEST", "BLINK2", "OFF_TMR1.EN", "OFF_TMR1.ENO", "OFF_TMR1.IN", "OFF_TMR1.PT",
          "OFF_TMR1.ET", "OFF_TMR1.MODE", "OFF_TMR1.LAST_IN", "OFF_TMR1.NOW", "OFF_TMR1.START"}},
        {true, "OFF_TMR1", true, "tracing 1 variable of the block RES0.INSTANCE0.BELL0.OFF_TMR1 (9 already were)",
         {"BELL_OUT", "RING_REQUEST", "BLINK2", "OFF_TMR1"}},
        {true, "OFF_TMR1", false, "every variable of the block RES0.INSTANCE0.BELL0.OFF_TMR1 is already traced",
         {"BELL_OUT", "RING_REQUEST", "BLINK2", "OFF_TMR1"}},
        {false, "OFF_TMR1", true, "untraced 10 variables of the block RES0.INSTANCE0.BELL0.OFF_TMR1",
         {"BELL_OUT", "RING_REQUEST", "BLINK2"}},
        {false, "OFF_TMR1", false, "untrace: no variable of the block RES0.INSTANCE0.BELL0.OFF_TMR1 is traced",
         {"BELL_OUT", "RING_REQUEST", "BLINK2"}},
        // A forced variable leaves the followed set but stays in the view.
        {false, "RING_REQUEST", true, "untraced RES0.INSTANCE0.RING_REQUEST; it stays in the view while forced",
         {"BELL_OUT", "BLINK2"}},
        {false, "RING_REQUEST", false, "untrace: RES0.INSTANCE0.RING_REQUEST is not traced (it is in the view because it is forced",
         {"BELL_OUT", "BLINK2"}},
        {false, "Q", false, "untrace: ambiguous", {"BELL_OUT", "BLINK2"}},
        {false, "BLINK2", true, "untraced RES0.INSTANCE0.BELL0.BLINK2", {"BELL_OUT"}},
        {false, "BELL_OUT", true, "untraced RES0.INSTANCE0.BELL_OUT", {}},
        {true, "BELL0", true, "tracing 52 variables of the block RES0.INSTANCE0.BELL0", {"BELL0"}},
    };
    for (const Step &step : steps) {
        ViewChange change = step.follow ? view_follow(table, layout, &followed, step.name)
                                        : view_unfollow(table, layout, &followed, forced, step.name);
        const std::string what = std::string(step.follow ? "t " : "u ") + step.name;
        EXPECT_EQ(change.done, step.done) << what << ": " << change.message;
        EXPECT_NE(change.message.find(step.message), std::string::npos) << what << ": " << change.message;
        EXPECT_EQ(followed, fields_among(layout, positions_of(table, step.followed))) << what;
        ASSERT_EQ(layout.fields.size(), registered);
    }
}

// A run that registered only a part of the table cannot follow the rest.
TEST(TraceSelection, OnlyRegisteredVariablesCanBeFollowed) {
    NameTable table = table_with_extras();
    TraceLayout layout = layout_of(table, positions_of(table, {"BELL_OUT", "BLINK2"}));
    std::vector<bool> followed = fields_among(layout, positions_of(table, {"BELL_OUT"}));
    ViewChange change = view_follow(table, layout, &followed, "BLINK1");
    EXPECT_FALSE(change.done);
    EXPECT_EQ(change.message, "trace: RES0.INSTANCE0.BELL0.BLINK1 is not registered in this run");
    change = view_follow(table, layout, &followed, "BLINK2");
    EXPECT_TRUE(change.done) << change.message;
    EXPECT_EQ(followed, (std::vector<bool>{true, true}));
}

namespace {

// The bytes a variable holds in the trace of `tick`: values that move with
// the tick differently per variable, and a text whose length changes.
std::vector<uint8_t> value_at(const NameTable &table, size_t position, uint64_t tick) {
    const VarEntry &entry = table.entries[position];
    ValueType type = value_type_of(entry);
    uint64_t seed = tick * 7 + position * 13;
    if (type.kind == ValueKind::string) {
        std::string text = std::string(tick % 5, static_cast<char>('a' + position % 26)) + (tick % 2 ? " x" : "");
        std::vector<uint8_t> bytes = {static_cast<uint8_t>(text.size())};
        bytes.insert(bytes.end(), text.begin(), text.end());
        return bytes;
    }
    if (type.kind == ValueKind::time) {
        TimeSpec t = {static_cast<int32_t>(seed / 50), static_cast<int32_t>((seed % 50) * 20000000)};
        std::vector<uint8_t> bytes(sizeof t);
        memcpy(bytes.data(), &t, sizeof t);
        return bytes;
    }
    std::vector<uint8_t> bytes(type.size, 0);
    bytes[0] = static_cast<uint8_t>(type.kind == ValueKind::boolean ? (seed / 3) % 2 : seed);
    return bytes;
}

// The trace a runtime makes for `layout`: each registered value in index
// order, a STRING as its length and characters.
std::vector<uint8_t> trace_at(const NameTable &table, const TraceLayout &layout, uint64_t tick) {
    std::vector<uint8_t> trace;
    for (const TraceField &field : layout.fields) {
        std::vector<uint8_t> value = value_at(table, field.entry, tick);
        trace.insert(trace.end(), value.begin(), value.end());
    }
    return trace;
}

struct Files {
    std::string vcd, csv;
};

// The trace files written from the traces of `registered`, holding the
// fields of `written` (whose offsets are those of registered's samples).
Files write_files(const NameTable &table, const TraceLayout &registered, const TraceLayout &written) {
    FILE *vcd_file = tmpfile();
    FILE *csv_file = tmpfile();
    EXPECT_TRUE(vcd_file != nullptr && csv_file != nullptr);
    VcdWriter vcd;
    CsvWriter csv;
    vcd_begin(&vcd, vcd_file, table, written, 20000000, "today", "a test");
    csv_begin(&csv, csv_file, table, written);
    std::vector<uint8_t> sample;
    for (uint64_t tick : {1, 2, 3, 5, 6, 9, 10, 11, 12, 20, 21, 22, 23, 24, 40}) {
        std::vector<uint8_t> trace = trace_at(table, registered, tick);
        EXPECT_TRUE(decode_trace(registered, trace.data(), trace.size(), &sample)) << tick;
        vcd_sample(&vcd, tick, sample);
        csv_sample(&csv, tick, sample);
    }
    Files files{contents(vcd_file), contents(csv_file)};
    fclose(vcd_file);
    fclose(csv_file);
    return files;
}

}  // namespace

// With every variable registered, the trace files hold byte for byte what a
// run that registered only the command line's variables writes.
TEST(TraceSelection, TraceFilesHoldTheCommandLinesSetWhateverIsRegistered) {
    NameTable table = table_with_extras();
    const std::vector<std::vector<std::string>> command_lines = {
        {"BELL_OUT"},
        {"TEXT", "BLINK2", "OFF_TMR1.ET", "FAST_ON", "OFF_TMR1.MODE"},
        {"BELL0"},
    };
    TraceLayout everything = layout_of(table, every_traceable(table));
    for (const std::vector<std::string> &names : command_lines) {
        std::vector<size_t> chosen = positions_of(table, names);
        TraceLayout alone = layout_of(table, chosen);
        Files expected = write_files(table, alone, alone);
        Files written = write_files(table, everything, layout_subset(everything, chosen));
        EXPECT_EQ(written.vcd, expected.vcd) << names[0];
        EXPECT_EQ(written.csv, expected.csv) << names[0];
        // And they hold those variables only: the header and every row.
        std::string header = expected.csv.substr(0, expected.csv.find('\n'));
        EXPECT_EQ(static_cast<size_t>(std::count(header.begin(), header.end(), ',')), chosen.size()) << header;
    }
}

// One table position's field: found by its place in the layout's ascending
// order, as the whole-table map finds it, and -1 for a position not there.
TEST(TraceSelection, TheFieldOfOneEntryAgreesWithTheWholeMap) {
    NameTable table = bell_table();
    TraceLayout layout = make_layout(table, {53, 0, 47, 12, 57}, std::vector<bool>(5, false));
    const std::vector<long> map = fields_of_entries(table, layout);
    for (size_t position = 0; position < table.entries.size(); ++position) {
        EXPECT_EQ(field_of_entry(layout, position), map[position]) << position;
    }
    EXPECT_EQ(field_of_entry(layout, 0), 0);
    EXPECT_EQ(field_of_entry(layout, 57), 4);
    EXPECT_EQ(field_of_entry(layout, 58), -1) << "beyond the table";
    EXPECT_EQ(field_of_entry(TraceLayout(), 0), -1) << "an empty layout";
}
