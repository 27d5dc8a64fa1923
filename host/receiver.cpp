// The debugger thread.
//
// The buffer that GetDebugData hands over belongs to the host only until
// FreeDebugData: while it is held the cycle makes no new trace. So the thread
// copies the bytes into its own buffer and frees at once, within
// microseconds; decoding and file writing come after, with the next trace a
// whole cycle away.
#include "host/receiver.h"

#include <cstring>

#include "platform/platform.h"

namespace host {

namespace {

void receive_loop(void *context) {
    Receiver &receiver = *static_cast<Receiver *>(context);
    for (;;) {
        uint32_t tick = 0, size = 0;
        void *buffer = nullptr;
        if (receiver.api.get_debug_data(&tick, &size, &buffer) != 0) return;
        if (size == 0) {
            // With entries registered every trace holds values, so an empty
            // one is the wake-up of the stop: no trace follows. Leaving now,
            // rather than at the next GetDebugData's failure, keeps this
            // thread out of the semaphore that stopPLC is about to close.
            receiver.api.free_debug_data();
            receiver_handle(&receiver, nullptr, 0, tick);
            return;
        }
        int64_t arrived = plat_monotonic_ns();
        // The cycle that made this trace stamped __CURRENT_TIME before it
        // ran; the next stamp comes a period later, just before __tick
        // moves on. So a stamp read while __tick still holds the trace's
        // tick is this cycle's, but for the instant between the next
        // cycle's stamp and its tick.
        bool timed = false;
        TimeSpec cycle_start = {0, 0};
        if (receiver.time_sink != nullptr) {
            uint64_t raw = __atomic_load_n(static_cast<const uint64_t *>(receiver.current_time), __ATOMIC_ACQUIRE);
            timed = __atomic_load_n(receiver.tick, __ATOMIC_ACQUIRE) == tick;
            memcpy(&cycle_start, &raw, sizeof cycle_start);
        }
        // A trace never exceeds the registered values' full sizes; anything
        // longer is malformed and only its first bytes are looked at.
        uint32_t kept = size;
        if (kept > receiver.copy.size()) kept = static_cast<uint32_t>(receiver.copy.size());
        if (kept > 0 && buffer != nullptr) memcpy(receiver.copy.data(), buffer, kept);
        receiver.api.free_debug_data();
        int64_t held = plat_monotonic_ns() - arrived;
        if (timed) receiver.time_sink(receiver.time_context, tick, cycle_start);
        receiver_handle(&receiver, receiver.copy.data(), size, tick);
        plat_lock_enter(&receiver.lock);
        if (held > receiver.shared.longest_hold_ns) receiver.shared.longest_hold_ns = held;
        plat_lock_leave(&receiver.lock);
    }
}

}  // namespace

void receiver_handle(Receiver *r, const uint8_t *data, uint32_t size, uint32_t tick) {
    Receiver &receiver = *r;
    const TraceLayout &layout = *receiver.layout;
    if (size == 0) {
        // The stop wakes the thread with an empty trace; registered values
        // make every real trace non-empty.
        plat_lock_enter(&receiver.lock);
        receiver.shared.empty_traces += 1;
        plat_lock_leave(&receiver.lock);
        return;
    }
    bool good = size <= receiver.copy.size() && decode_trace(layout, data, size, &receiver.decoded);
    plat_lock_enter(&receiver.lock);
    if (!good) {
        receiver.shared.bad_traces += 1;
        plat_lock_leave(&receiver.lock);
        return;
    }
    uint64_t before = receiver.shared.ticks.started ? receiver.shared.ticks.last : 0;
    uint64_t widened = tick_counter_add(&receiver.shared.ticks, tick);
    uint64_t repeat = receiver.shared.ticks.traces > 1 && widened > before ? widened - before : 1;
    for (size_t k = 0; k < layout.fields.size(); ++k) {
        const TraceField &field = layout.fields[k];
        if (field.type.kind != ValueKind::boolean) continue;
        // A missed trace repeats the previous value; this one then follows.
        if (repeat > 1 && receiver.shared.has_sample) {
            history_push(&receiver.shared.histories[k], receiver.shared.sample[field.offset] != 0, repeat - 1);
        }
        history_push(&receiver.shared.histories[k], receiver.decoded[field.offset] != 0, 1);
    }
    receiver.shared.sample = receiver.decoded;
    receiver.shared.sample_tick = widened;
    receiver.shared.has_sample = true;
    plat_lock_leave(&receiver.lock);

    // The writers belong to this thread alone while it runs.
    if (receiver.vcd != nullptr) vcd_sample(receiver.vcd, widened, receiver.decoded);
    if (receiver.csv != nullptr) csv_sample(receiver.csv, widened, receiver.decoded);
    if (receiver.sink != nullptr) {
        receiver.sink(receiver.sink_context, widened, receiver.has_previous ? receiver.previous.data() : nullptr, receiver.decoded.data());
    }
    receiver.previous = receiver.decoded;
    receiver.has_previous = true;
}

void receiver_watch_cycle_time(Receiver *receiver, const void *current_time, const uint32_t *tick,
                               CycleTimeSink sink, void *context) {
    static_assert(sizeof(TimeSpec) == sizeof(uint64_t), "a stamp is one 64-bit word");
    receiver->current_time = current_time;
    receiver->tick = tick;
    receiver->time_sink = current_time != nullptr && tick != nullptr ? sink : nullptr;
    receiver->time_context = context;
}

bool receiver_start(Receiver *receiver, const ReceiverApi &api, const TraceLayout &layout,
                    uint32_t greatest_tick_count, VcdWriter *vcd, CsvWriter *csv, SampleSink sink,
                    void *sink_context) {
    receiver->api = api;
    receiver->sink = sink;
    receiver->sink_context = sink_context;
    receiver->has_previous = false;
    receiver->layout = &layout;
    receiver->vcd = vcd;
    receiver->csv = csv;
    receiver->copy.assign(layout.max_trace_bytes + 1, 0);
    receiver->decoded.assign(layout.sample_bytes, 0);
    plat_lock_init(&receiver->lock);
    receiver->shared = ReceiverSnapshot();
    tick_counter_init(&receiver->shared.ticks, greatest_tick_count);
    receiver->shared.histories.assign(layout.fields.size(), BoolHistory());
    if (api.get_debug_data == nullptr) return true;  // tests feed traces themselves
    receiver->thread = plat_thread_start_with(receive_loop, receiver);
    return receiver->thread != nullptr;
}

void receiver_join(Receiver *receiver) {
    if (receiver->thread == nullptr) return;
    plat_thread_join(receiver->thread);
    plat_thread_close(receiver->thread);
    receiver->thread = nullptr;
}

void receiver_snapshot(Receiver *receiver, ReceiverSnapshot *out) {
    plat_lock_enter(&receiver->lock);
    *out = receiver->shared;
    plat_lock_leave(&receiver->lock);
}

}  // namespace host
