// The host's threads of a run and what they hand on: the debugger thread
// (receiver.h) with its sink for the Modbus image, the plain lines and the
// monitor; the log reader with its sink for the console and the monitor;
// the evaluator; the sync source. Started at the end of the start, ended in
// the stop's order (run.cpp).
#pragma once

#include "host/receiver.h"

namespace host {

struct RunContext;  // run_context.h

// Starts them all. Sets threads_ok, and thread_error when the sync source
// says why it failed.
void start_host_threads(RunContext *run);
// First of the stop: no align_tick after the timer is gone.
void stop_sync_source(RunContext *run);
// After stopPLC, which woke the debugger thread: waits for it to end, then
// ends the log reader after its last, final read.
void join_trace_threads(RunContext *run);

// The debugger thread's newest state, for the view and the summary.
ReceiverSnapshot trace_snapshot(RunContext *run);
// How many align_tick calls the sync source made.
uint64_t sync_source_events(RunContext *run);

}  // namespace host
