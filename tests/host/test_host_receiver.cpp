// The debugger thread against a scripted GetDebugData / FreeDebugData: every
// trace is freed before the next is asked for, decoded, counted with its
// gaps, and handed to the trace files and the live view.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "bell_names.h"
#include "file_text.h"
#include "host/receiver.h"

using namespace host;

namespace {

struct ScriptedTrace {
    uint32_t tick;
    std::vector<uint8_t> bytes;
};

struct DebugScript {
    std::vector<ScriptedTrace> traces;
    size_t next = 0;
    bool held = false;      // GetDebugData returned, FreeDebugData not yet called
    int violations = 0;     // GetDebugData while a trace was still held
    int frees = 0;
    std::vector<uint8_t> buffer;
};
DebugScript script;

int scripted_get(uint32_t *tick, uint32_t *size, void **buffer) {
    if (script.held) ++script.violations;
    if (script.next >= script.traces.size()) {
        *tick = 0;
        return 1;  // the runtime stopped
    }
    const ScriptedTrace &t = script.traces[script.next++];
    script.buffer = t.bytes;
    *tick = t.tick;
    *size = static_cast<uint32_t>(t.bytes.size());
    *buffer = script.buffer.data();
    script.held = true;
    return 0;
}

int32_t scripted_free() {
    int32_t previous = script.held ? 1 : 0;
    script.held = false;
    ++script.frees;
    // The cycle may refill the buffer as soon as it is free: the thread must
    // have copied what it needs.
    std::fill(script.buffer.begin(), script.buffer.end(), 0xEE);
    return previous;
}

// What the sample sink saw: per call the tick and whether a previous trace
// came, collected in the vector given as the sink's context.
using Sunk = std::vector<std::pair<uint64_t, bool>>;
void sink(void *context, uint64_t tick, const uint8_t *previous, const uint8_t *sample) {
    (void)sample;
    static_cast<Sunk *>(context)->emplace_back(tick, previous != nullptr);
}

}  // namespace

TEST(Receiver, FreesEachTraceAtOnceAndCountsGaps) {
    NameTable table;
    std::string error;
    ASSERT_TRUE(parse_names(bell_names_csv(), &table, &error)) << error;
    // BLINK2 (49) traced, RING_REQUEST (52) forced.
    TraceLayout layout = make_layout(table, {52, 49}, {true, false});
    script = DebugScript();
    // The last trace is the empty one with which the stop wakes the thread.
    script.traces = {{10, {1, 1}}, {11, {0, 1}}, {14, {1, 1}}, {15, {1, 1, 1}}, {16, {}}, {17, {1, 1}}};
    FILE *file = tmpfile();
    CsvWriter csv;
    csv_begin(&csv, file, table, layout);
    Sunk sunk;
    Receiver receiver;
    ASSERT_TRUE(receiver_start(&receiver, ReceiverApi{scripted_get, scripted_free}, layout, 0, nullptr, &csv, sink,
                               &sunk));
    receiver_join(&receiver);
    EXPECT_EQ(sunk, (Sunk{{10, false}, {11, true}, {14, true}}));

    EXPECT_EQ(script.violations, 0);
    EXPECT_EQ(script.frees, 5);
    EXPECT_EQ(script.next, 5u) << "no GetDebugData after the stop's empty trace";
    ReceiverSnapshot s;
    receiver_snapshot(&receiver, &s);
    EXPECT_EQ(s.ticks.traces, 3u);
    EXPECT_EQ(s.ticks.missed, 2u);  // ticks 12 and 13
    EXPECT_EQ(s.empty_traces, 1u);
    EXPECT_EQ(s.bad_traces, 1u);   // three bytes for two BOOLs
    EXPECT_EQ(s.sample_tick, 14u);
    // BLINK2's timeline: TRUE, FALSE, then FALSE repeated for the two missed
    // cycles, then TRUE.
    const BoolHistory &h = s.histories[0];
    ASSERT_EQ(h.count, 5u);
    EXPECT_EQ(render_timeline(h, 5), "\u2588\u2581\u2581\u2581\u2588");
    EXPECT_EQ(contents(file), "tick,RES0.INSTANCE0.BELL0.BLINK2,RES0.INSTANCE0.RING_REQUEST\n"
                              "10,TRUE,TRUE\n11,FALSE,TRUE\n14,TRUE,TRUE\n");
    fclose(file);
}
