// The sync source: a thread that stands for an external sync signal. At
// every event of a periodic timer it calls align_tick: with -1 for the first
// `calibration` events, which measure the sync period, then with the wanted
// phase in percent, which ends the calibration and from then on keeps the
// cycle timer aligned to the events.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "host/timer_thread.h"

namespace host {

using AlignTickFn = void (*)(int32_t align_ratio);

// The align_ratio of the n-th event (counting from 0).
int32_t sync_ratio_for_event(uint64_t event, uint32_t calibration, int32_t ratio);

// Called on the sync source's thread at every event, just before its
// align_tick call, with the event's number and the align_ratio it passes.
using SyncEventSink = void (*)(void *context, uint64_t event, int32_t align_ratio);

// One sync source; its thread gets it as its context.
struct SyncSource {
    AlignTickFn align = nullptr;
    int32_t ratio = 0;
    uint32_t calibration = 0;
    TimerThread runner;
    std::atomic<uint64_t> events{0};  // align_tick calls made (the view reads them while the thread counts)
    SyncEventSink sink = nullptr;
    void *sink_context = nullptr;
};

// Starts the thread. `sync` and the sink's context must outlive it.
bool sync_start(SyncSource *sync, AlignTickFn align, uint32_t period_ms, int32_t ratio, uint32_t calibration,
                std::string *error, SyncEventSink sink = nullptr, void *sink_context = nullptr);
// Ends the thread; no align_tick call follows. Nothing when not started.
void sync_stop(SyncSource *sync);
uint64_t sync_events(const SyncSource &sync);

}  // namespace host
