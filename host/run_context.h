// The state that the steps of one run share (run.cpp), and the types of it
// that more than one room reads. Each step reads what the steps before it
// filled in; each room's header says which of it is its own.
//
// Threads: the main thread owns everything here but what a member says is
// another thread's (the plain lines are the debugger thread's until it is
// joined) or is written under a lock of its own (the console, the log
// reader's count).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/cli.h"
#include "host/console.h"
#include "host/exports.h"
#include "host/live_view.h"
#include "host/log_reader.h"
#include "host/modbus_run.h"
#include "host/monitor/attach.h"
#include "host/names.h"
#include "host/plain_lines.h"
#include "host/privileges.h"
#include "host/receiver.h"
#include "host/set_once.h"
#include "host/stop_watch.h"
#include "host/sync_phase.h"
#include "host/sync_source.h"
#include "host/trace.h"
#include "host/trace_files.h"
#include "talvane/stats.h"

namespace host {

// One registered variable, per layout field (the same position as in
// TraceLayout::fields, so the two never need a map between them): what the
// command line made of it and how it is registered now.
struct RunField {
    size_t entry = 0;            // position in the name table
    uint32_t index = 0;          // the library's index, as RegisterDebugVariable takes it
    bool selected = false;       // asked for on the command line (else traced only for the page, the keys or Modbus)
    bool forced = false;         // registered with `value` (--force, --set, the keys; released by them)
    std::vector<uint8_t> value;  // the forced value's bytes, when forced
    bool set_once = false;       // given with --set: released once its cycle has run
    std::string label;           // its short name, as the view and the plain lines show it
};

// What the library's counters said at a moment of the run.
struct Counters {
    uint32_t tick = 0;
    CycleStats stats = {};
    int64_t at_ns = 0;  // monotonic
};

struct RunContext {
    const Options *options = nullptr;
    StopWatch watch;           // destroyed last of the threads' owners: see stop_watch.h
    // set_up
    std::string library_path;
    Exports exports;
    NameTable table;
    TraceLayout layout;             // every registered variable, ascending table index
    std::vector<RunField> fields;   // per layout field
    std::vector<long> field_at;     // per table position: its layout field, or -1
    bool terminal = false;          // standard output is a terminal
    bool keys_wanted = false;       // the view will take keys: everything is registered
    std::vector<bool> followed;     // per layout field: the view shows it (the keys change it)
    TraceLayout file_layout;        // what the trace files hold (selection.h)
    uint64_t period_ns = 1000000;
    bool python_started = false;
    TraceFiles files;
    Privilege priority;       // --rt-priority
    Privilege memory_lock;    // --lock-memory
    std::unique_ptr<RunMonitor, RunMonitorEnd> monitor;  // with --http (monitor/attach.h)
    ModbusRunPtr modbus;      // with --modbus (modbus_run.h)
    // start: the console and the host's threads (run_threads.h), each
    // thread given its own object here as its context
    Console console;
    LogReader log;
    LogThread log_thread;
    Receiver receiver;        // the debugger thread
    SyncSource sync;          // with --sync-period
    bool tracing = false;
    Counters before;          // just before startPLC
    int64_t started_ns = 0;   // startPLC returned
    bool threads_ok = false;
    std::string thread_error;
    // the sync phase, with --sync-period, when the library shows its clock
    bool measure_phase = false;
    SyncPhaseProbe phase;
    // the plain lines (the debugger thread's, until it is joined), and
    // which fields they follow (fixed before the thread starts)
    PlainLines plain;
    std::vector<uint8_t> plain_shown;
    MarksCache plain_marks;   // with the monitor: the page's marks, as the debugger thread last read them
    // --set and the s key without the monitor: layout fields forced for
    // one cycle, released by the main thread (with the monitor, its own).
    SetOnce set_once;
    LiveView view;            // the terminal's view and its keys (main thread)
    // run_until_stop
    const char *stop_reason = "";
    int64_t ran_ns = 0;
    // stop
    Counters after;            // just after stopPLC
    bool vcd_written = false;  // closed after every byte reached it
    bool csv_written = false;
    uint32_t retain_failures = 0;  // saves that failed (GetRetainFailures), the stop's last one included
    int exit_code = 0;

    RunContext() = default;
    RunContext(const RunContext &) = delete;
    RunContext &operator=(const RunContext &) = delete;
};

}  // namespace host
