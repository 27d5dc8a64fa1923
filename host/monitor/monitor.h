// The web monitor: `talvane run --http [ADDR:]PORT` serves a live page of
// the run (variables, forcing, waveforms, the log, cycle statistics, the
// trace files) from the host itself.
//
// Threads: the server runs on a thread of its own. The debugger thread and
// the log reader only hand their data to the hub (a copy under a short
// lock); nothing they do waits on a browser. Writing requests (force,
// release) call the library's debug section from the server's thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/exports.h"
#include "host/log_reader.h"
#include "host/monitor/hub.h"
#include "host/names.h"
#include "host/trace.h"

namespace host {
namespace monitor {

struct MonitorConfig {
    std::string address = "127.0.0.1";
    unsigned port = 0;        // 0: a free one
    std::string token;        // empty: a generated one
    const NameTable *table = nullptr;
    const TraceLayout *layout = nullptr;  // every traceable entry
    uint64_t period_ns = 0;
    std::string library;      // shown on the page
    std::string vcd_path;     // the trace files the page downloads ("" when none)
    std::string csv_path;
    // The library's calls the monitor makes: the debug section for writing
    // requests, LogMessage (may be null: no log notes), GetCycleStats (may
    // be null), __tick and greatest_tick_count__. Outlives the monitor.
    const Exports *exports = nullptr;
};

// One monitor: its server thread, its hub and its figures.
struct Server;

// Whether `address` is an address the monitor can bind (an IPv4 or IPv6
// literal, or localhost), and whether it is a loopback one.
bool check_address(const std::string &address, bool *loopback, std::string *error);

// Binds and starts serving. `url` is the address to open, with the token.
// Before the run starts, so that a port in use is an error before anything
// runs; writing requests are refused until monitor_set_running(true). Null
// with `error` when it cannot; else the caller's until monitor_free.
Server *monitor_start(const MonitorConfig &config, std::string *url, std::string *error);
// The run's state: writing requests are taken only while it runs.
void monitor_set_running(Server *server, bool running);
// Sets a field's initial marks (before the run starts).
void monitor_mark(Server *server, size_t field, bool shown, const std::vector<uint8_t> *forced_value);
// A field forced (marked and registered) for one cycle only, when __tick
// read `tick`: the server releases it once that cycle has run (--set).
void monitor_set_once(Server *server, size_t field, uint32_t tick);
// Debugger thread: one decoded trace, after the trace files got it.
void monitor_sample(Server *server, uint64_t tick, const uint8_t *sample);
// The run flushed the trace files: the page's downloads may offer this many
// bytes of each, which end at a whole trace (writers.h).
void monitor_files_complete(Server *server, uint64_t vcd_bytes, uint64_t csv_bytes);
// Log reader thread.
void monitor_log(Server *server, const std::vector<LogRecord> &records);
// Whether a field is followed (the terminal view shows only those) or forced.
bool monitor_shown(Server *server, size_t field);
bool monitor_forced(Server *server, size_t field);
// Per field, whether it is followed or forced, in a cache of the caller's
// own (one per thread) that is read again only when the page changed the
// marks: what a caller pays per trace does not grow with the fields or the
// forced values while the marks stay as they are.
const std::vector<uint8_t> &monitor_visible(Server *server, VisibleFields *cache);
// Ends the server and closes every connection; nothing the second time.
void monitor_stop(Server *server);
// Stops it if need be and frees it.
void monitor_free(Server *server);

// Figures of the run's clients, for the summary.
struct MonitorFigures {
    uint64_t connections = 0;  // WebSocket clients served
    uint64_t messages = 0;     // updates sent
    uint64_t coalesced = 0;    // ticks a client skipped while its last update was on its way
    uint64_t dropped = 0;      // clients dropped as stalled
    uint64_t lost = 0;         // samples clients lost to the ring
};
MonitorFigures monitor_figures(Server *server);

}  // namespace monitor
}  // namespace host
