// The web monitor as a run sees it (talvane run --http): the calls that the
// run's rooms make, one per moment of the run. A host built without the
// monitor has them too (monitor_none.cpp): it refuses --http in one line,
// and the rest are never reached, since no run has a monitor then.
//
// The monitor traces every variable; the terminal view and the plain lines
// show only those the page follows or forces, and the page owns the forcing
// (its own registration of the variables, its own one-cycle writes).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/cli.h"
#include "host/log_reader.h"
#include "host/monitor/hub.h"

namespace host {

struct RunContext;  // run_context.h
struct TraceFiles;  // trace_files.h

// A run's monitor, owned by the run from run_monitor_start on; its end
// stops the server if run_monitor_stop has not.
struct RunMonitor;
struct RunMonitorEnd {
    void operator()(RunMonitor *monitor) const;
};

// The page's marks as one thread last read them (hub.h).
using MarksCache = monitor::VisibleFields;

// set_up, before anything else is done: whether --http can be served here
// (the address). False with the error line.
bool run_monitor_check(const Options &options, std::string *error);
// The page downloads the trace files as far as they are written; without
// --vcd or --csv they go to a private folder of the system's temporary
// folder. False when it cannot be made.
bool make_monitor_scratch(TraceFiles *files);
// Removes that folder, if there is one.
void remove_monitor_scratch(TraceFiles *files);
// The end of set_up: starts the server (a port in use is an error before
// anything runs), marks what the command line chose and prints the address
// to open. False with the error line.
bool run_monitor_start(RunContext *run, std::string *error);
// The end of start: writing requests are taken from now on.
void run_monitor_running(RunContext *run);
// A field forced for one cycle from the registration's `tick` (--set).
void run_monitor_set_once(RunContext *run, size_t field, uint32_t tick);
// Per layout field, whether the page follows or forces it, read again only
// when the page changed its marks.
const std::vector<uint8_t> &run_monitor_visible(RunContext *run, MarksCache *cache);
bool run_monitor_forced(RunContext *run, size_t field);
// Debugger thread: one decoded trace, after the trace files got it.
void run_monitor_sample(RunContext *run, uint64_t tick, const uint8_t *sample);
// Main thread, between the view's frames: flushes the trace files now and
// then and offers the page's downloads what is complete in them (the
// debugger thread only writes them). Nothing without a monitor.
void run_monitor_flush(RunContext *run);
// Log reader thread: a batch of new records.
void run_monitor_log(RunContext *run, const std::vector<LogRecord> &records);
// Before stopPLC (or when set_up gives up): ends the server and every
// connection. Nothing without a monitor.
void run_monitor_stop(RunContext *run);
// The summary's line.
void run_monitor_summary(RunContext *run, FILE *out);

}  // namespace host
