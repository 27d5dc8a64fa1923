// The plain lines that a run writes off a terminal: one line per trace with
// the shown values that changed, wrapped under the first value, and a value
// that changes in every trace left out once it has done so for a while.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bell_names.h"
#include "host/plain_lines.h"
#include "host/run_context.h"

using namespace host;

namespace {

// Checks the text written for each trace by feeding hand-made samples through one helper and
// comparing the returned lines. The fixture parses the bell's name table, lays out the chosen
// positions and labels the fields. Its PlainLines object carries the per-field change counts from
// one trace to the next, so traces must be fed in tick order, each with the sample before it. A
// null previous sample stands for the first trace, which writes every shown value.
struct Fixture {
    NameTable table;
    TraceLayout layout;
    std::vector<RunField> fields;
    PlainLines plain;

    // Every field a one-byte value (BOOL or SINT of the bell's table).
    explicit Fixture(const std::vector<size_t> &positions, const std::string &label_stem = "V") {
        std::string error;
        EXPECT_TRUE(parse_names(bell_names_csv(), &table, &error)) << error;
        layout = make_layout(table, positions, std::vector<bool>(positions.size(), false));
        for (size_t k = 0; k < layout.fields.size(); ++k) {
            RunField field;
            field.entry = layout.fields[k].entry;
            // Numbered in layout order, which make_layout decides; the tests pass ascending
            // positions, so V0 is the first one given.
            field.label = label_stem + std::to_string(k);
            fields.push_back(field);
        }
    }
    std::vector<std::string> trace(const std::vector<uint8_t> &shown, uint64_t tick, const std::vector<uint8_t> *previous,
                                   const std::vector<uint8_t> &sample) {
        // The period is 20000000 ns, so tick 3 is printed as 0.060 s. The samples go in as bare
        // pointers and need one byte per field.
        return plain_lines_of_trace(&plain, layout, fields, shown, 20000000, tick,
                                    previous != nullptr ? previous->data() : nullptr, sample.data());
    }
};

}  // namespace

TEST(PlainLines, OnlyShownValuesThatChangedAreWritten) {
    Fixture f({47, 49, 53});  // three BOOLs
    const std::vector<uint8_t> shown = {1, 0, 1};
    // From a to b only V1 flips, and from b to c only V0.
    const std::vector<uint8_t> a = {0, 0, 0}, b = {0, 1, 0}, c = {1, 1, 0};
    EXPECT_EQ(f.trace(shown, 1, nullptr, a), (std::vector<std::string>{"    0.020 s  tick 1  V0=FALSE  V2=FALSE"}));
    EXPECT_TRUE(f.trace(shown, 2, &a, b).empty()) << "only a field not shown changed";
    EXPECT_EQ(f.trace(shown, 3, &b, c), (std::vector<std::string>{"    0.060 s  tick 3  V0=TRUE"}));
}

TEST(PlainLines, LongLinesWrapUnderTheFirstValue) {
    std::vector<size_t> bools = {47, 48, 49, 50, 51, 52, 53};
    Fixture f(bools, "A_RATHER_LONG_LABEL_");
    const std::vector<uint8_t> shown(bools.size(), 1);
    // Seven values of 27 characters cannot fit on one line, so wrapping is certain.
    std::vector<std::string> lines = f.trace(shown, 1, nullptr, std::vector<uint8_t>(bools.size(), 0));
    ASSERT_GE(lines.size(), 2u);
    const size_t indent = std::string("    0.020 s  tick 1  ").size();
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), kPlainLineWidth) << lines[i];
        if (i > 0) {
            EXPECT_EQ(lines[i].find_first_not_of(' '), indent) << lines[i];
        }
    }
}

TEST(PlainLines, AValueThatChangesEveryTraceIsLeftOutAndCounted) {
    Fixture f({47, 49});
    const std::vector<uint8_t> shown = {1, 1};
    std::vector<uint8_t> previous = {0, 0};
    f.trace(shown, 0, nullptr, previous);
    size_t noted_at = 0;
    for (uint64_t tick = 1; tick <= kBusyTraces + 4; ++tick) {
        // V0 alternates 1, 0, 1 from a starting 0, so it changes in every trace, while V1 never
        // does.
        std::vector<uint8_t> sample = {static_cast<uint8_t>(tick % 2), 0};
        std::vector<std::string> lines = f.trace(shown, tick, &previous, sample);
        if (tick < kBusyTraces) {
            ASSERT_EQ(lines.size(), 1u) << tick;
        }
        if (tick == kBusyTraces) {
            // The trace that reaches the limit still writes the value, then adds the note.
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_NE(lines[1].find("(V0 changes every cycle"), std::string::npos) << lines[1];
            noted_at = tick;
        }
        if (tick > kBusyTraces) {
            EXPECT_TRUE(lines.empty()) << tick;
        }
        previous = sample;
    }
    EXPECT_EQ(noted_at, kBusyTraces);
    EXPECT_TRUE(f.plain.busy[0]);
    EXPECT_FALSE(f.plain.busy[1]);
    // Only the four traces after the note are counted here.
    EXPECT_EQ(f.plain.busy_changes[0], 4u);
}
