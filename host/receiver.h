// The debugger thread: receives every trace, gives the buffer back at once,
// then decodes it, writes it to the trace files and keeps the newest values
// and the BOOL timelines for the live view.
#pragma once

#include <cstdint>
#include <vector>

#include "host/trace.h"
#include "host/view.h"
#include "host/writers.h"

namespace host {

struct ReceiverApi {
    int (*get_debug_data)(uint32_t *tick, uint32_t *size, void **buffer);
    int32_t (*free_debug_data)();
};

// What the live view and the summary read.
struct ReceiverSnapshot {
    TickCounter ticks;
    uint64_t empty_traces = 0;  // 0-byte traces (the wake-up at stop)
    uint64_t bad_traces = 0;    // traces that did not hold the registered values
    bool has_sample = false;
    uint64_t sample_tick = 0;
    std::vector<uint8_t> sample;
    std::vector<BoolHistory> histories;  // per layout field (used for BOOLs)
    // Longest time from a trace's arrival to its FreeDebugData, in ns.
    int64_t longest_hold_ns = 0;
};

// Called on the debugger thread for every decoded trace, after the files,
// with the context given to receiver_start; `previous` is the trace before
// (null for the first).
using SampleSink = void (*)(void *context, uint64_t tick, const uint8_t *previous, const uint8_t *sample);

// Starts the thread. `vcd`, `csv` and `sink` may be null. The layout,
// writers and the sink's context must outlive the thread.
bool receiver_start(const ReceiverApi &api, const TraceLayout &layout, uint32_t greatest_tick_count,
                    VcdWriter *vcd, CsvWriter *csv, SampleSink sink = nullptr, void *sink_context = nullptr);
// Waits until the thread has ended: GetDebugData failed, or delivered the
// empty trace with which the stop wakes it.
void receiver_join();
void receiver_snapshot(ReceiverSnapshot *out);

// One trace as the thread handles it after the buffer went back; exposed for
// tests, which feed traces without a runtime.
void receiver_handle(const uint8_t *data, uint32_t size, uint32_t tick);

}  // namespace host
