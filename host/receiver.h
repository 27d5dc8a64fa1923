// The debugger thread: receives every trace, gives the buffer back at once,
// then decodes it, writes it to the trace files and keeps the newest values
// and the BOOL timelines for the live view.
#pragma once

#include <cstdint>
#include <vector>

#include "host/trace.h"
#include "host/view.h"
#include "host/writers.h"
#include "platform/platform.h"
#include "talvane/types.h"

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

// Called on the debugger thread after a trace's buffer went back, with the
// trace's tick and its cycle's __CURRENT_TIME.
using CycleTimeSink = void (*)(void *context, uint32_t tick, const TimeSpec &cycle_start);
// The debugger thread's state; the thread gets it as its context.
struct Receiver {
    ReceiverApi api = {nullptr, nullptr};
    const TraceLayout *layout = nullptr;
    VcdWriter *vcd = nullptr;
    CsvWriter *csv = nullptr;
    SampleSink sink = nullptr;
    void *sink_context = nullptr;
    TalvaneHandle thread = nullptr;
    std::vector<uint8_t> copy;      // the trace's bytes, owned by the thread
    std::vector<uint8_t> decoded;   // owned by the thread
    std::vector<uint8_t> previous;  // the trace before, owned by the thread
    bool has_previous = false;
    const void *current_time = nullptr;  // __CURRENT_TIME, when watched
    const uint32_t *tick = nullptr;      // __tick
    CycleTimeSink time_sink = nullptr;
    void *time_context = nullptr;
    TalvaneLock lock;  // guards `shared`
    ReceiverSnapshot shared;
};

// Before receiver_start: read the cycle's time at each trace's arrival, from
// the library's __CURRENT_TIME and __tick (as the runtime publishes them:
// each one atomic word). A trace whose cycle has been followed by another
// by the time it is read gives no time.
void receiver_watch_cycle_time(Receiver *receiver, const void *current_time, const uint32_t *tick,
                               CycleTimeSink sink, void *context);

// Starts the thread. `vcd`, `csv` and `sink` may be null. The receiver, the
// layout, the writers and the sink's context must outlive the thread. With
// no GetDebugData in `api` no thread starts (tests feed receiver_handle).
bool receiver_start(Receiver *receiver, const ReceiverApi &api, const TraceLayout &layout,
                    uint32_t greatest_tick_count, VcdWriter *vcd, CsvWriter *csv, SampleSink sink = nullptr,
                    void *sink_context = nullptr);
// Waits until the thread has ended: GetDebugData failed, or delivered the
// empty trace with which the stop wakes it.
void receiver_join(Receiver *receiver);
void receiver_snapshot(Receiver *receiver, ReceiverSnapshot *out);

// One trace as the thread handles it after the buffer went back; exposed for
// tests, which feed traces without a runtime.
void receiver_handle(Receiver *receiver, const uint8_t *data, uint32_t size, uint32_t tick);

}  // namespace host
