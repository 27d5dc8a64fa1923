// The run and vars commands.
//
// A run is five steps on one RunContext, read top to bottom in run_command:
// - set_up: find and load the library and bind its exports; read the names
//   file and resolve every name and forced value; start Python; open the
//   trace files. Every error here is one line on standard error, and nothing
//   has been started.
// - start: startPLC, the registration of the traced and forced variables
//   (of every variable when the view takes keys, or with --http: the set
//   stays fixed for the run, see selection.h) between suspendDebug(0) and
//   resumeDebug(), the host threads (debugger, log reader, evaluator, sync
//   source).
// - run_until_stop: the live view on the main thread until the time is up or
//   a stop signal comes.
// - stop: backwards. The sync source ends first (no align_tick after the
//   timer is gone), then stopPLC runs the last cycle and wakes the debugger
//   and the evaluator, whose loops end; the log reader reads a last time;
//   the files are closed.
// With --http the web monitor is started at the end of set_up (a port in
// use is an error before anything runs), takes writing requests once the
// variables are registered, and ends before stopPLC, so that no request
// reaches the debug section during the stop.
// - print_summary, then finish_python: Python is waited for only once the
//   record of the run is out, since a text may never end. Every step of the
//   stop has a deadline after which the host leaves with status 1.
#include "host/run.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "host/evaluator.h"
#include "host/exports.h"
#include "host/initial_values.h"
#include "host/keys.h"
#include "host/log_reader.h"
#include "host/modbus/vars_columns.h"
#include "host/modbus_run.h"
#include "host/names.h"
#include "host/privileges.h"
#include "host/receiver.h"
#include "host/selection.h"
#include "host/set_once.h"
#include "host/streams.h"
#include "host/sync_phase.h"
#include "host/sync_source.h"
#include "host/text.h"
#include "host/trace.h"
#include "host/values.h"
#include "host/view.h"
#include "host/writers.h"
#include "platform/host_services.h"
#include "platform/platform.h"

#if TALVANE_MONITOR
#include <filesystem>

#include "host/monitor/access.h"
#include "host/monitor/monitor.h"
#endif

namespace host {

namespace {

constexpr uint32_t kRefreshMs = 250;
constexpr uint32_t kKeySliceMs = 25;
constexpr uint32_t kLogPollMs = 50;

int fail(int code, const std::string &message) {
    fprintf(stderr, "talvane: %s\n", message.c_str());
    return code;
}

std::string base_name(const std::string &path) {
    size_t slash = path.find_last_of(plat_path_separators());
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool resolve_library(const std::string &given, std::string *path, std::string *error) {
    if (!given.empty()) {
        // A bare file name means the file in the current directory, not one
        // found along the loader's search path: the names file is looked
        // for beside the library, so both must come from one place.
        *path = given.find_first_of(plat_path_separators()) == std::string::npos
                    ? std::string(".") + plat_path_separator() + given
                    : given;
        return true;
    }
    char directory[4096];
    if (!plat_program_directory(directory, sizeof directory)) {
        *error = "cannot find the program's own directory; give --library PATH";
        return false;
    }
    const std::string dir = directory;
    const std::string sep(1, plat_path_separator());
    const std::string file = std::string(plat_library_prefix()) + "talvane" + plat_library_suffix();
    for (const std::string &candidate : {dir + sep + file, dir + sep + ".." + sep + "lib" + sep + file}) {
        if (plat_file_readable(candidate.c_str())) {
            *path = candidate;
            return true;
        }
    }
    *error = "cannot find " + file + " beside the program (" + dir + ") or in " + dir + sep + ".." +
             sep + "lib; give --library PATH";
    return false;
}

// ---- Output from the host's threads ----------------------------------------

// Log records and what Python texts print come from other threads; the main
// thread alone writes to standard output, so that lines never cut through
// the live view.
struct Console {
    TalvaneLock lock;
    std::vector<std::string> pending;
};

void console_post(Console *console, const std::string &line) {
    plat_lock_enter(&console->lock);
    console->pending.push_back(line);
    plat_lock_leave(&console->lock);
}

std::vector<std::string> console_take(Console *console) {
    std::vector<std::string> lines;
    plat_lock_enter(&console->lock);
    lines.swap(console->pending);
    plat_lock_leave(&console->lock);
    return lines;
}

// With --http the monitor traces every variable; the terminal view and the
// plain lines show only those the user follows or forces. (Module state,
// like the monitor itself: a process has one run.)
bool http_run = false;

bool field_shown(size_t field) {
#if TALVANE_MONITOR
    if (http_run) {
        // Asked per field of every trace (the debugger thread's plain lines)
        // and of every frame (the main thread's view): each thread keeps
        // its own copy of the marks, read again only when the page changed
        // them.
        thread_local monitor::VisibleFields visible;
        const std::vector<uint8_t> &mask = monitor::monitor_visible(&visible);
        return field < mask.size() && mask[field] != 0;
    }
#endif
    (void)field;
    return true;
}

bool field_forced(const TraceField &field, size_t k) {
#if TALVANE_MONITOR
    if (http_run) return monitor::monitor_forced(k);
#endif
    (void)k;
    return field.forced;
}

// A LogSink; the context is the Console. The monitor gets the records too.
void log_to_console(void *context, std::vector<LogRecord> &records) {
    for (const LogRecord &record : records) console_post(static_cast<Console *>(context), format_log_record(record));
#if TALVANE_MONITOR
    if (http_run) monitor::monitor_log(records);
#endif
}

// A ModbusNoteSink; the context is the Console.
void console_note(void *context, const std::string &line) { console_post(static_cast<Console *>(context), line); }

// A PrintedSink; the context is the Console.
void python_to_console(void *context, const std::string &line) {
    console_post(static_cast<Console *>(context), "python: " + printable(line));
}

// ---- The stop's deadline ---------------------------------------------------

// Once the stop has begun, nothing may keep the host from exiting: a
// supervisor sends one SIGTERM and expects the process to end. A detached
// thread watches the deadline of the stop's current step and leaves with
// exit status 1 when it passes. The files and the summary are out before the
// steps that can hang for good (Python), so leaving then loses nothing of the
// run's record. (The watch is module state: a platform thread takes no
// argument, and a process has one stop.)
constexpr uint32_t kStopDeadlineMs = 10000;    // stopPLC, the joins, the files, the summary
constexpr uint32_t kPythonDeadlineMs = 5000;   // the evaluator's end (it gives up itself after 3 s)
constexpr uint32_t kFinalizeDeadlineMs = 2000; // the interpreter's finalisation (atexit handlers)

struct StopWatch {
    std::atomic<int64_t> deadline_ns{INT64_MAX};
    std::atomic<const char *> step{""};
    std::atomic<bool> watching{false};  // the watching thread was started (the start's watch may ask too)
};
StopWatch stop_watch;

void stop_watch_loop() {
    for (;;) {
        if (plat_monotonic_ns() >= stop_watch.deadline_ns.load()) {
            fprintf(stderr, "talvane: %s did not end in time; leaving without waiting\n", stop_watch.step.load());
            fflush(stderr);
            fflush(stdout);
            _Exit(kExitFailure);
        }
        plat_sleep_ms(20);
    }
}

// Gives the step that begins now `ms` to end. The first call starts the
// watching thread; should it fail to start, the stop goes on unwatched.
void stop_deadline(uint32_t ms, const char *step) {
    stop_watch.step.store(step);
    stop_watch.deadline_ns.store(plat_monotonic_ns() + static_cast<int64_t>(ms) * 1000000);
    if (!stop_watch.watching.exchange(true)) {
        TalvaneHandle thread = plat_thread_start(stop_watch_loop);
        if (thread != nullptr) plat_thread_close(thread);  // detached; ends with the process
    }
}

void stop_deadline_clear() { stop_watch.deadline_ns.store(INT64_MAX); }

// startPLC runs on the main thread, which looks for stop requests only once
// it has returned; a start that hangs (on a file, a device, a slow disk)
// would keep a stop request from ever ending the program. So while the start
// runs, a thread of its own waits for a stop request and gives the start the
// stop's deadline when one comes.
std::atomic<bool> starting{false};

void start_watch_loop() {
    while (starting.load()) {
        if (plat_stop_requested_wait(50)) {
            if (starting.load()) stop_deadline(kStopDeadlineMs, "startPLC");
            return;
        }
    }
}

// startPLC under the start's watch. The watch is not waited for: it ends by
// itself within one poll, and the first cycle is only a period away.
int watched_start(const Exports &ex, int argc, char **argv) {
    starting.store(true);
    TalvaneHandle watch = plat_thread_start(start_watch_loop);
    if (watch != nullptr) plat_thread_close(watch);  // detached
    int result = ex.start_plc(argc, argv);
    starting.store(false);
    return result;
}

// ---- The run's shared state ------------------------------------------------

// The variables chosen on the command line, in the order of first mention.
struct Chosen {
    std::vector<size_t> entries;
    std::vector<bool> forced;
    std::vector<std::vector<uint8_t>> values;  // per entry (forced ones)
    std::vector<size_t> set_once;              // table positions given with --set: released after a cycle
    size_t selected = 0;  // entries[0..selected) were asked for; the rest only the monitor traces
};

// The trace files and their writers. A file is null when not asked for.
struct TraceFiles {
    std::string vcd_path;  // --vcd, or with --http a file of the scratch folder
    std::string csv_path;
    std::string scratch;   // with --http and no --vcd or --csv: a private folder, removed at the end
    FILE *vcd_file = nullptr;
    FILE *csv_file = nullptr;
    VcdWriter vcd;
    CsvWriter csv;
};

// What the library's counters said at a moment of the run.
struct Counters {
    uint32_t tick = 0;
    CycleStats stats = {};
    int64_t at_ns = 0;  // monotonic
};

// The state of the plain lines. A value that changed in each of the last
// kBusyTraces traces (a timer's elapsed time, the cycle's time, a counter)
// would fill every line: from then on it is left out of the lines and
// summarised at the end instead, with its number of changes.
constexpr uint32_t kBusyTraces = 8;
struct PlainLines {
    std::vector<uint32_t> run_of_changes;  // per layout field: traces in a row that changed it
    std::vector<bool> busy;                // per layout field: left out of the lines
    std::vector<uint64_t> busy_changes;    // per layout field: changes since it became busy
};

// Everything the steps of one run share. Each step reads what the steps
// before it filled in.
struct RunContext {
    const Options *options = nullptr;
    // set_up
    std::string library_path;
    Exports exports;
    NameTable table;
    Chosen chosen;
    TraceLayout layout;
    std::vector<std::string> labels;  // per layout field
    bool terminal = false;            // standard output is a terminal
    bool keys_wanted = false;         // the view will take keys: everything is registered
    std::vector<bool> followed;       // per layout field: the view shows it (the keys change it)
    TraceLayout file_layout;          // what the trace files hold (selection.h)
    uint64_t period_ns = 1000000;
    bool python_started = false;
    TraceFiles files;
    Privilege priority;       // --rt-priority
    Privilege memory_lock;    // --lock-memory
    // start
    Console console;
    LogReader log;
    bool tracing = false;
    Counters before;          // just before startPLC
    int64_t started_ns = 0;   // startPLC returned
    bool threads_ok = false;
    std::string thread_error;
    // the sync phase, with --sync-period, when the library shows its clock
    bool measure_phase = false;
    SyncPhase phase;
    // the plain lines (the debugger thread's, until it is joined)
    PlainLines plain;
    // the keys of the live view (main thread)
    bool keys = false;
    KeyState key_state;
    size_t first_row = 0;
    std::string key_message;           // what the last command did
    std::vector<bool> shown_forced;    // per layout field, as the keys left it
    // --set and the s key without the monitor: table positions forced for
    // one cycle, released by the main thread (with the monitor, its own).
    SetOnce set_once;
    // the timelines' scale and scroll (the arrow keys, - and +), and the
    // most cycles a timeline held at the last frame
    TimelineWindow window;
    size_t history_held = 0;
    // run_until_stop
    size_t lines_drawn = 0;
    const char *stop_reason = "";
    int64_t ran_ns = 0;
    // stop
    Counters after;           // just after stopPLC
    bool vcd_written = false;  // closed after every byte reached it
    bool csv_written = false;
    uint32_t retain_failures = 0;  // saves that failed (GetRetainFailures), the stop's last one included
    int exit_code = 0;
};

// ---- The live view ---------------------------------------------------------

// Whether the view shows layout field k: with --http what the page follows
// or forces; else what the command line or the keys follow, and whatever is
// forced.
bool view_shows(const RunContext &run, size_t k) {
    if (http_run) return field_shown(k);
    return (k < run.followed.size() && run.followed[k]) || (k < run.shown_forced.size() && run.shown_forced[k]);
}

// A SampleSink for standard output off a terminal; the context is the
// RunContext. One line per trace in which a shown value changed, with the
// changed values (every value for the first trace), so that a pipe or a log
// file sees every change in order; sampling at the view's refresh would miss
// short pulses and alias periodic ones.
void plain_changes(void *context, uint64_t tick, const uint8_t *previous, const uint8_t *sample) {
    RunContext &run = *static_cast<RunContext *>(context);
    PlainLines &plain = run.plain;
    size_t count = run.layout.fields.size();
    if (plain.busy.size() != count) {
        plain.run_of_changes.assign(count, 0);
        plain.busy.assign(count, false);
        plain.busy_changes.assign(count, 0);
    }
    std::vector<std::string> values;
    std::vector<std::string> newly_busy;
    for (size_t k = 0; k < count; ++k) {
        const TraceField &field = run.layout.fields[k];
        // What the command line chose (set before this thread started; the
        // keys that change it exist only on a terminal, where no plain lines
        // are written), not what only the Modbus server traces.
        if (http_run ? !field_shown(k) : !(k < run.followed.size() && run.followed[k])) continue;
        bool changed = previous == nullptr || field_changed(field, previous, sample);
        if (previous != nullptr) plain.run_of_changes[k] = changed ? plain.run_of_changes[k] + 1 : 0;
        if (plain.busy[k]) {
            if (changed) ++plain.busy_changes[k];
            continue;
        }
        if (!changed) continue;
        values.push_back(run.labels[k] + "=" +
                         printable(format_value(field.type, sample + field.offset, field_length(field, sample))));
        if (plain.run_of_changes[k] >= kBusyTraces) {
            plain.busy[k] = true;
            newly_busy.push_back(run.labels[k]);
        }
    }
    if (values.empty()) return;
    char head[64];
    snprintf(head, sizeof head, "%9.3f s  tick %llu", static_cast<double>(tick) * static_cast<double>(run.period_ns) / 1e9,
             static_cast<unsigned long long>(tick));
    // Long lines are wrapped, each continuation indented under the first value.
    const size_t kWidth = 100;
    std::string line = head;
    size_t indent = line.size() + 2;
    size_t used = line.size();
    bool first_on_line = true;
    for (const std::string &value : values) {
        if (!first_on_line && used + 2 + display_width(value) > kWidth) {
            console_post(&run.console, line);
            line = std::string(indent - 2, ' ');
            used = line.size();
        }
        line += "  " + value;
        used += 2 + display_width(value);
        first_on_line = false;
    }
    console_post(&run.console, line);
    for (const std::string &label : newly_busy) {
        console_post(&run.console, std::string(indent, ' ') + "(" + label +
                                       " changes every cycle: left out from here, summarised at the end)");
    }
}

// ---- The sync phase ----------------------------------------------------------

// An instant of the cycle's clock in nanoseconds. Its 32-bit seconds are
// read as unsigned: they wrap on 2038-01-19 03:14:08 UTC, and read so the
// instants stay in order across the wrap (until 2106), which the phase's
// differences need; the clock never reads before 1970.
int64_t time_ns(const TimeSpec &t) {
    return static_cast<int64_t>(static_cast<uint32_t>(t.tv_sec)) * 1000000000 + t.tv_nsec;
}

// A SyncEventSink; the context is the RunContext. The event's time is read
// on the cycle's own clock, PLC_GetTime, as align_tick reads it.
void phase_event(void *context, uint64_t event, int32_t align_ratio) {
    RunContext &run = *static_cast<RunContext *>(context);
    (void)event;
    TimeSpec now = {0, 0};
    run.exports.plc_get_time(&now);
    sync_phase_event(&run.phase, time_ns(now), align_ratio >= 0);
}

// A CycleTimeSink; the context is the RunContext.
void phase_cycle(void *context, uint32_t tick, const TimeSpec &cycle_start) {
    (void)tick;
    sync_phase_cycle(&static_cast<RunContext *>(context)->phase, time_ns(cycle_start));
}

std::string ms_text(double ns) {
    char text[32];
    snprintf(text, sizeof text, "%.1f ms", ns / 1e6);
    return text;
}

// The SampleSink of the run; the context is the RunContext. Every decoded
// trace, on the debugger thread.
void run_sample(void *context, uint64_t tick, const uint8_t *previous, const uint8_t *sample) {
    RunContext &run = *static_cast<RunContext *>(context);
    // The Modbus image first: its writes go in right after the cycle.
    modbus_sample(tick, sample);
    // Off a terminal the plain lines, which --quiet leaves out, also when the
    // monitor takes every trace.
    if (!run.terminal && !run.options->quiet) plain_changes(context, tick, previous, sample);
#if TALVANE_MONITOR
    if (http_run) monitor::monitor_sample(tick, sample);
#endif
}

std::string seconds_text(int64_t ns) {
    char text[32];
    snprintf(text, sizeof text, "%.2f s", static_cast<double>(ns) / 1e9);
    return text;
}

std::string period_text(uint64_t ns) {
    char text[32];
    if (ns % 1000000 == 0) {
        snprintf(text, sizeof text, "%llu ms", static_cast<unsigned long long>(ns / 1000000));
    } else {
        snprintf(text, sizeof text, "%.3f ms", static_cast<double>(ns) / 1e6);
    }
    return text;
}

// A value as the live view shows it: as everywhere else, but a TIME of a
// year or more, which holds a moment of the wall clock (the cycle's time
// that timers keep in NOW), as its local time of day after "@", so that it
// fits beside the timelines: @14:42:50.942.
std::string view_value(const TraceField &field, const uint8_t *sample) {
    const uint8_t *bytes = sample + field.offset;
    if (field.type.kind == ValueKind::time) {
        TimeSpec t = decode_time(bytes);
        const int64_t kYear = 365LL * 24 * 3600;
        struct tm local = {};
        if (t.tv_sec >= kYear && t.tv_nsec >= 0 && plat_local_time(t.tv_sec, &local)) {
            char text[32];
            snprintf(text, sizeof text, "@%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                     static_cast<int>(t.tv_nsec / 1000000));
            return text;
        }
    }
    return printable(format_value(field.type, bytes, field_length(field, sample)));
}

ViewFrame make_frame(const RunContext &run, const ReceiverSnapshot &snapshot) {
    ViewFrame frame;
    frame.period_ns = run.period_ns;
    frame.title = "talvane  " + printable(base_name(run.library_path)) + "  cycle " + period_text(run.period_ns);
    uint32_t tick = __atomic_load_n(run.exports.tick, __ATOMIC_RELAXED);
    frame.status = "tick " + std::to_string(tick);
    if (!run.layout.fields.empty()) {
        frame.status += "  traces " + std::to_string(snapshot.ticks.traces) + "  missed " +
                        std::to_string(snapshot.ticks.missed);
    }
    frame.status += "  log " + std::to_string(run.log.seen.load(std::memory_order_relaxed));
    if (run.options->python) frame.status += "  python " + std::to_string(evaluator_requests());
    if (run.options->sync_period_ms != 0) {
        frame.status += "  sync " + std::to_string(sync_events());
        if (run.measure_phase) {
            SyncPhaseFigures f = sync_phase_figures(const_cast<SyncPhase *>(&run.phase));
            char text[64];
            snprintf(text, sizeof text, "  phase %.1f/%.1f ms", static_cast<double>(f.last_phase_ns) / 1e6,
                     static_cast<double>(f.wanted_ns) / 1e6);
            frame.status += f.cycles == 0 ? "  phase -" : text;
        }
    }
    for (size_t k = 0; k < run.layout.fields.size(); ++k) {
        const TraceField &field = run.layout.fields[k];
        if (!view_shows(run, k)) continue;
        ViewRow row;
        row.label = run.labels[k];
        row.forced = http_run ? field_forced(field, k)
                   : k < run.shown_forced.size() ? run.shown_forced[k] : field.forced;
        row.is_bool = field.type.kind == ValueKind::boolean;
        row.value = snapshot.has_sample ? view_value(field, snapshot.sample.data()) : "-";
        if (row.is_bool) row.history = snapshot.histories[k];
        frame.rows.push_back(row);
    }
    return frame;
}

void refresh_view(RunContext *run) {
    ReceiverSnapshot snapshot;
    receiver_snapshot(&snapshot);
    ViewFrame frame = make_frame(*run, snapshot);
    frame.window = run->window;
    run->history_held = 0;
    for (const ViewRow &row : frame.rows) {
        if (row.is_bool) run->history_held = std::max(run->history_held, row.history.count);
    }
    if (run->keys) {
        frame.first_row = run->first_row;
        frame.footer = run->key_state.prompting || run->key_message.empty()
                           ? printable(keys_line(run->key_state))
                           : printable(run->key_message) + "   " + keys_line(run->key_state);
    }
    std::vector<std::string> pending = console_take(&run->console);
    if (stdout_lost()) return;  // the run goes on without its view
    std::string out;
    if (run->terminal && !run->options->quiet) {
        int columns = 80, rows = 24;
        plat_console_size(1, &columns, &rows);
        std::vector<std::string> lines = render_frame(frame, columns, rows);
        // Back to the top of the previous frame; log lines go above the new one.
        if (run->lines_drawn > 0) out += "\x1b[" + std::to_string(run->lines_drawn) + "F";
        for (const std::string &line : pending) out += "\x1b[2K" + line + "\n";
        for (const std::string &line : lines) out += "\x1b[2K" + line + "\n";
        out += "\x1b[J";
        run->lines_drawn = lines.size();
    } else {
        for (const std::string &line : pending) out += line + "\n";
    }
    if (!out.empty()) {
        fwrite(out.data(), 1, out.size(), stdout);
        flush_stdout();
    }
}

// After the summary: what texts printed since the last frame, as plain lines.
void print_pending_lines(Console *console) {
    std::vector<std::string> pending = console_take(console);
    if (stdout_lost()) return;
    for (const std::string &line : pending) printf("%s\n", line.c_str());
    flush_stdout();
}

// ---- Variables ---------------------------------------------------------------

bool resolve(const NameTable &table, const std::string &name, size_t *position, std::string *error) {
    std::vector<size_t> candidates;
    Lookup found = find_variable(table, name, position, &candidates);
    if (found != Lookup::found) {
        *error = lookup_error(table, name, found, candidates);
        return false;
    }
    if (!traceable(table.entries[*position])) {
        *error = "variable " + table.entries[*position].path + " cannot be traced or forced (type code " +
                 std::to_string(table.entries[*position].type_code) + ")";
        return false;
    }
    return true;
}

// The one variable a --force names. A block is refused with the count of
// its variables, since a value has one type.
bool resolve_forced(const NameTable &table, const std::string &name, size_t *position, std::string *error,
                    const char *option = "--force") {
    if (resolve(table, name, position, error)) return true;
    std::vector<size_t> positions;
    std::vector<std::string> candidates;
    std::string block;
    if (find_selection(table, name, &positions, &block, &candidates) == Lookup::found && !block.empty()) {
        *error = std::string(option) + " takes one variable, and " + quoted(name) + " is the block " + block + " of " +
                 std::to_string(positions.size()) + " variables (talvane vars " + name + " lists them)";
    }
    return false;
}

// `register_all`: every traceable variable is registered after those the
// command line chose (see selection.h).
int choose_variables(const Options &o, const NameTable &table, bool register_all, Chosen *chosen) {
    std::vector<int> slot(table.entries.size(), -1);
    auto add = [&](size_t position) {
        if (slot[position] < 0) {
            slot[position] = static_cast<int>(chosen->entries.size());
            chosen->entries.push_back(position);
            chosen->forced.push_back(false);
            chosen->values.emplace_back();
        }
        return static_cast<size_t>(slot[position]);
    };
    std::string error;
    for (const ForceOption &force : o.forces) {
        size_t position = 0;
        if (!resolve_forced(table, force.name, &position, &error)) return fail(kExitUsage, error);
        std::vector<uint8_t> value;
        if (!parse_value(table.entries[position], force.value, &value, &error)) return fail(kExitUsage, error);
        size_t k = add(position);
        if (chosen->forced[k]) return fail(kExitUsage, table.entries[position].path + " is forced twice");
        chosen->forced[k] = true;
        chosen->values[k] = value;
    }
    for (const ForceOption &set : o.sets) {
        size_t position = 0;
        if (!resolve_forced(table, set.name, &position, &error, "--set")) return fail(kExitUsage, error);
        std::vector<uint8_t> value;
        if (!parse_value(table.entries[position], set.value, &value, &error)) return fail(kExitUsage, error);
        size_t k = add(position);
        if (chosen->forced[k]) {
            const bool set_before = std::find(chosen->set_once.begin(), chosen->set_once.end(), position) !=
                                    chosen->set_once.end();
            return fail(kExitUsage, table.entries[position].path + (set_before ? " is set twice" : " is forced and set"));
        }
        chosen->forced[k] = true;
        chosen->values[k] = value;
        chosen->set_once.push_back(position);
    }
    for (const std::string &name : o.traces) {
        std::vector<size_t> positions;
        if (!trace_selection(table, name, &positions, &error)) return fail(kExitUsage, error);
        for (size_t position : positions) add(position);
    }
    if (o.trace_all) {
        for (size_t position = 0; position < table.entries.size(); ++position) {
            if (traceable(table.entries[position])) add(position);
        }
    }
    chosen->selected = chosen->entries.size();
    // The Modbus server's image comes from the traces: every located
    // variable is registered, and shown or written to the trace files only
    // when asked for.
    if (o.has_modbus) {
        for (size_t position = 0; position < table.entries.size(); ++position) {
            if (table.entries[position].located && traceable(table.entries[position])) add(position);
        }
    }
    if (register_all) {
        // The page, or the view's keys, may show any variable. Each cycle
        // then copies every traceable value into its trace: for the bell's
        // 58 variables 226 bytes, about 0.1 us of a 20 ms cycle
        // (bench_debug's BM_PublishDebugTrace/58), and the debugger thread
        // copies and decodes as much. The keys ask for it only on a
        // terminal that takes them, so piped, quiet and Windows runs keep
        // the smaller traces of the command line's set.
        for (size_t position = 0; position < table.entries.size(); ++position) {
            if (traceable(table.entries[position])) add(position);
        }
    }
    return 0;
}

// ---- Trace files -----------------------------------------------------------

bool open_output(const std::string &path, FILE **file, std::string *error) {
    *file = fopen(path.c_str(), "w");
    if (*file == nullptr) {
        *error = "cannot write " + path + ": " + strerror(errno);
        return false;
    }
    return true;
}

bool close_output(FILE *file, const std::string &path, std::string *error) {
    if (file == nullptr) return true;
    bool failed = ferror(file) != 0;
    if (fclose(file) != 0) failed = true;
    if (failed) *error = "writing " + path + " failed";
    return !failed;
}

std::string now_text() {
    time_t now = time(nullptr);
    struct tm local = {};
    plat_local_time(now, &local);
    char text[64];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

bool read_text_file(const std::string &path, std::string *text, std::string *error) {
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = "cannot read " + path + ": " + strerror(errno);
        return false;
    }
    char buffer[8192];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, n);
    bool failed = ferror(file) != 0;
    fclose(file);
    if (failed) *error = "cannot read " + path;
    return !failed;
}

// ---- The working directory -------------------------------------------------

std::string system_error_text(int code) {
    char text[256];
    plat_error_text(code, text, sizeof text);
    return text;
}

// `path` taken from the directory the program was started in.
std::string from_start_directory(const std::string &start, const std::string &path) {
    if (path.empty() || plat_path_is_absolute(path.c_str())) return path;
    return start + plat_path_separator() + path;
}

// With --workdir: every path of the command line is made absolute from the
// directory the user typed it in, then the program moves to DIR, where the
// library's own relative files (the retain files) go. 0, or the exit code
// after one line on standard error.
int enter_workdir(Options *o) {
    if (o->workdir.empty()) return 0;
    char start[4096];
    if (!plat_current_directory(start, sizeof start)) return fail(kExitFailure, "--workdir: cannot read the current directory");
    std::string here = start;
    if (!o->library.empty()) {
        // A bare file name means the file in the current directory.
        o->library = from_start_directory(here, o->library);
    }
    o->vcd = from_start_directory(here, o->vcd);
    o->csv = from_start_directory(here, o->csv);
    o->python_startup = from_start_directory(here, o->python_startup);
    int error = 0;
    if (!plat_change_directory(o->workdir.c_str(), &error)) {
        return fail(kExitFailure, "--workdir: cannot work in " + o->workdir + ": " + system_error_text(error));
    }
    return 0;
}

// ---- The web monitor ----------------------------------------------------------

void remove_scratch(TraceFiles *files) {
#if TALVANE_MONITOR
    std::error_code ignored;
    if (!files->scratch.empty()) std::filesystem::remove_all(files->scratch, ignored);
#endif
    files->scratch.clear();
}

#if TALVANE_MONITOR
// The page downloads the trace files as far as they are written; without
// --vcd or --csv they go to a private folder of the system's temporary
// folder. False when it cannot be made.
bool make_scratch(TraceFiles *files) {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) return false;
    std::filesystem::path folder = base / ("talvane-" + monitor::make_token().substr(0, 12));
    if (!std::filesystem::create_directory(folder, ec) || ec) return false;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    files->scratch = folder.string();
    if (files->vcd_path.empty()) files->vcd_path = (folder / "trace.vcd").string();
    if (files->csv_path.empty()) files->csv_path = (folder / "trace.csv").string();
    return true;
}

// Starts the server and prints the address to open. False with `error`.
bool start_monitor(RunContext *run, std::string *error) {
    const Options &o = *run->options;
    const Exports &ex = run->exports;
    monitor::MonitorConfig mc;
    mc.address = o.http_address;
    mc.port = o.http_port;
    mc.token = o.http_token;
    mc.table = &run->table;
    mc.layout = &run->layout;
    mc.period_ns = run->period_ns;
    mc.library = base_name(run->library_path);
    mc.vcd_path = run->files.vcd_path;
    mc.csv_path = run->files.csv_path;
    mc.vcd_file = run->files.vcd_file;
    mc.csv_file = run->files.csv_file;
    mc.debug.suspend_debug = ex.suspend_debug;
    mc.debug.resume_debug = ex.resume_debug;
    mc.debug.reset_debug_variables = ex.reset_debug_variables;
    mc.debug.register_debug_variable = ex.register_debug_variable;
    mc.debug.log_message = ex.log_message;
    mc.debug.get_cycle_stats = ex.get_cycle_stats;
    mc.debug.tick = ex.tick;
    mc.debug.greatest_tick_count = *ex.greatest_tick_count;
    std::string url;
    if (!monitor::monitor_start(mc, &url, error)) return false;
    http_run = true;
    const Chosen &chosen = run->chosen;
    for (size_t k = 0; k < run->layout.fields.size(); ++k) {
        size_t c = 0;
        while (chosen.entries[c] != run->layout.fields[k].entry) ++c;
        monitor::monitor_mark(k, c < chosen.selected, chosen.forced[c] ? &chosen.values[c] : nullptr);
    }
    printf("talvane: monitor at %s\n", url.c_str());
    bool loopback = true;
    std::string ignored;
    monitor::check_address(o.http_address, &loopback, &ignored);
    if (!loopback) {
        printf("talvane: the monitor listens beyond this machine; every request needs its token%s\n",
               o.http_token.empty() ? " (generated, in the address above)" : "");
    }
    fflush(stdout);
    return true;
}
#endif

void stop_monitor() {
#if TALVANE_MONITOR
    if (http_run) monitor::monitor_stop();
#endif
}

// ---- The steps of a run ----------------------------------------------------

// Undoes what set_up did when the run ends before startPLC succeeded: closes
// the trace files, whatever they hold, and ends Python. Then reports
// `message` and returns `code`.
int abandon_set_up(RunContext *run, int code, const std::string &message) {
    stop_monitor();
    modbus_end();
    if (run->files.vcd_file != nullptr) fclose(run->files.vcd_file);
    if (run->files.csv_file != nullptr) fclose(run->files.csv_file);
    run->files.vcd_file = run->files.csv_file = nullptr;
    remove_scratch(&run->files);
    if (run->python_started) python_finish();
    run->python_started = false;
    return fail(code, message);
}

// Reads the names file beside the library and checks it against the
// library's table before anything is registered: forcing uses its sizes,
// tracing its indexes. False with the error line.
bool load_checked_names(RunContext *run, std::string *error) {
    const std::string names_path = names_file_for_library(run->library_path);
    if (!load_names_file(names_path, &run->table, error)) return false;
    const Exports &ex = run->exports;
    if (ex.variable_count == nullptr) {
        *error = "library " + run->library_path +
                 " lacks the export talvane_variable_count, which the names file is checked against";
        return false;
    }
    if (!check_names_against_library(run->table, ex.variable_count(), ex.variable_type, error)) {
        *error = "names file " + names_path + " does not match library " + run->library_path + ": " + *error;
        return false;
    }
    return true;
}

// Everything that can fail before anything is started. 0, or the exit code
// after one line on standard error.
int set_up(RunContext *run) {
    const Options &o = *run->options;
    std::string error;
    if (!resolve_library(o.library, &run->library_path, &error)) return fail(kExitFailure, error);

    char reason[1024];
    PlatLibrary *library = plat_library_open(run->library_path.c_str(), reason, sizeof reason);
    if (library == nullptr) return fail(kExitFailure, "cannot load library " + run->library_path + ": " + reason);
    std::string missing;
    if (!bind_exports(library, o.python, o.sync_period_ms != 0, &run->exports, &missing)) {
        return fail(kExitFailure, "library " + run->library_path + " lacks the export " + missing);
    }

    if (o.has_modbus && !modbus_built(&error)) return fail(kExitUsage, error);
#if !TALVANE_MONITOR
    if (o.has_http) return fail(kExitUsage, "this talvane was built without the web monitor (--http)");
#else
    bool loopback = true;
    if (o.has_http && !monitor::check_address(o.http_address, &loopback, &error)) return fail(kExitUsage, error);
#endif
    // Keys only where the view is drawn and the forcing is the host's own
    // (with the monitor, the page owns the registration of variables).
    run->terminal = plat_console_is_terminal(1);
    run->keys_wanted = run->terminal && !o.quiet && !o.has_http && plat_console_keys_available();

    const bool named = o.trace_all || !o.traces.empty() || !o.forces.empty() || !o.sets.empty() || o.has_http ||
                       o.has_modbus;
    if (named && !load_checked_names(run, &error)) return fail(kExitFailure, error);
    if (!named && run->keys_wanted && !load_checked_names(run, &error)) {
        // Nothing was chosen, so the names file is needed only for the
        // keys' traces: without it (or with one of another build) the run
        // goes on as it would off a terminal, without keys.
        run->table = NameTable();
        run->keys_wanted = false;
    }
    if (named || run->keys_wanted) {
        int code = choose_variables(o, run->table, o.has_http || run->keys_wanted, &run->chosen);
        if (code != 0) return code;
    }
    run->layout = make_layout(run->table, run->chosen.entries, run->chosen.forced);
    // The view follows what the command line chose; the trace files hold
    // that too (with --http, every variable, as the page's downloads do).
    const std::vector<size_t> selected(run->chosen.entries.begin(),
                                       run->chosen.entries.begin() + static_cast<long>(run->chosen.selected));
    run->followed = fields_among(run->layout, selected);
    run->file_layout = o.has_http ? run->layout : layout_subset(run->layout, selected);
    if (!run->layout.fields.empty()) {
        const std::vector<std::string> names = short_names(run->table);
        for (const TraceField &field : run->layout.fields) run->labels.push_back(printable(names[field.entry]));
    }
    run->tracing = !run->layout.fields.empty();

    // The cycle period as __init will leave it (a tick of 0 becomes 1 ms).
    run->period_ns = *run->exports.common_ticktime != 0 ? *run->exports.common_ticktime : 1000000;

    // Both trace files into one would leave only the one closed last.
    if (!o.vcd.empty() && !o.csv.empty() && plat_same_file(o.vcd.c_str(), o.csv.c_str())) {
        return fail(kExitUsage, "--vcd and --csv name the same file " + o.vcd);
    }
    if (o.python) {
        if (!python_start(&error)) return fail(kExitFailure, error);
        run->python_started = true;
        if (!o.python_startup.empty()) {
            std::string text;
            std::vector<std::string> printed;
            if (!read_text_file(o.python_startup, &text, &error)) {
                return abandon_set_up(run, kExitFailure, "--python-startup: " + error);
            }
            bool ran = python_run_file(o.python_startup, text, &printed, &error);
            for (const std::string &line : printed) printf("python: %s\n", printable(line).c_str());
            fflush(stdout);
            if (!ran) return abandon_set_up(run, kExitFailure, "--python-startup " + o.python_startup + ": " + error);
        }
    }
    TraceFiles &files = run->files;
    files.vcd_path = o.vcd;
    files.csv_path = o.csv;
#if TALVANE_MONITOR
    if (o.has_http && (files.vcd_path.empty() || files.csv_path.empty()) && !make_scratch(&files)) {
        return abandon_set_up(run, kExitFailure, "--http: cannot make a folder for the trace files; give --vcd and --csv");
    }
#endif
    if ((!files.vcd_path.empty() && !open_output(files.vcd_path, &files.vcd_file, &error)) ||
        (!files.csv_path.empty() && !open_output(files.csv_path, &files.csv_file, &error))) {
        return abandon_set_up(run, kExitFailure, error);
    }
    if (files.vcd_file != nullptr) {
        vcd_begin(&files.vcd, files.vcd_file, run->table, run->file_layout, run->period_ns, now_text(),
                  "talvane trace of " + base_name(run->library_path) + ", cycle " + period_text(run->period_ns));
    }
    if (files.csv_file != nullptr) csv_begin(&files.csv, files.csv_file, run->table, run->file_layout);

    // Read by the library when it starts; passed on only when the system
    // grants it (see privileges.h). A refusal is no error: the run goes on
    // without, as the library's own would.
    if (o.rt_priority != 0) {
        run->priority = probe_realtime_priority(o.rt_priority);
        if (run->priority.granted) {
            plat_set_environment("TALVANE_CYCLE_PRIORITY", std::to_string(o.rt_priority).c_str());
        } else {
            fprintf(stderr, "talvane: %s\n", run->priority.refusal.c_str());
        }
    }
    if (o.lock_memory) {
        run->memory_lock = lock_process_memory();
        if (run->memory_lock.granted) {
            plat_set_environment("TALVANE_LOCK_MEMORY", "1");
        } else {
            fprintf(stderr, "talvane: %s\n", run->memory_lock.refusal.c_str());
        }
    }
    static std::string plc_id;  // must outlive the run: the library keeps the pointer
    if (o.has_plc_id) {
        plc_id = o.plc_id;
        *run->exports.plc_id = &plc_id[0];
    }
#if TALVANE_MONITOR
    if (o.has_http && !start_monitor(run, &error)) return abandon_set_up(run, kExitFailure, error);
#endif
    const int modbus_code = modbus_set_up(o, run->table, run->period_ns, &error);
    if (modbus_code != 0) return abandon_set_up(run, modbus_code, error);
    return 0;
}

// Registers the traced and forced variables. Forcing comes after the start:
// the start's initialisation writes every variable's initial value, forced
// or not. The first cycle is a whole period away, so it already sees the
// forced values.
void register_variables(RunContext *run) {
    const Exports &ex = run->exports;
    std::vector<size_t> chosen_at(run->table.entries.size(), 0);
    for (size_t k = 0; k < run->chosen.entries.size(); ++k) chosen_at[run->chosen.entries[k]] = k;
    ex.suspend_debug(0);
    ex.reset_debug_variables();
    for (const TraceField &field : run->layout.fields) {
        const size_t k = chosen_at[field.entry];
        void *force = run->chosen.forced[k] ? run->chosen.values[k].data() : nullptr;
        ex.register_debug_variable(run->table.entries[field.entry].index, force);
    }
    ex.resume_debug();
}

uint32_t current_tick(const Exports &ex) { return __atomic_load_n(ex.tick, __ATOMIC_ACQUIRE); }

// The --set variables were registered forced with the others; from the tick
// of their registration on, each waits for its cycle (with the monitor, in
// the monitor, which owns the registration then).
void start_set_once(RunContext *run) {
    run->set_once.greatest_tick_count = *run->exports.greatest_tick_count;
    if (run->chosen.set_once.empty()) return;
    const uint32_t tick = current_tick(run->exports);
    for (size_t position : run->chosen.set_once) {
#if TALVANE_MONITOR
        if (http_run) {
            for (size_t f = 0; f < run->layout.fields.size(); ++f) {
                if (run->layout.fields[f].entry == position) monitor::monitor_set_once(f, tick);
            }
            continue;
        }
#endif
        set_once_add(&run->set_once, position, tick);
    }
}

// Releases what --set and the s key wrote, once its cycle has run: the same
// registered set again, with the remaining forced values.
void release_due_sets(RunContext *run) {
    if (!set_once_waiting(run->set_once)) return;
    const std::vector<size_t> due = set_once_due(&run->set_once, current_tick(run->exports));
    if (due.empty()) return;
    for (size_t position : due) {
        for (size_t k = 0; k < run->chosen.entries.size(); ++k) {
            if (run->chosen.entries[k] == position) run->chosen.forced[k] = false;
        }
        for (size_t f = 0; f < run->layout.fields.size(); ++f) {
            if (run->layout.fields[f].entry == position && f < run->shown_forced.size()) run->shown_forced[f] = false;
        }
    }
    register_variables(run);
}

// The debugger, log reader, evaluator and sync source threads. Sets
// threads_ok, and thread_error when the sync source says why it failed.
void start_host_threads(RunContext *run) {
    const Options &o = *run->options;
    const Exports &ex = run->exports;
    bool ok = true;
    // The Modbus image is set up before the debugger thread feeds it.
    ok = modbus_begin(run->layout, ex, console_note, &run->console) && ok;
    run->measure_phase = o.sync_period_ms != 0 && ex.plc_get_time != nullptr && ex.current_time != nullptr;
    if (run->measure_phase) {
        sync_phase_init(&run->phase, static_cast<int64_t>(o.sync_period_ms) * 1000000,
                        static_cast<int64_t>(run->period_ns), o.sync_ratio);
        receiver_watch_cycle_time(ex.current_time, ex.tick, phase_cycle, run);
    }
    if (run->tracing) {
        ok = receiver_start(ReceiverApi{ex.get_debug_data, ex.free_debug_data}, run->layout,
                            *ex.greatest_tick_count, run->files.vcd_file ? &run->files.vcd : nullptr,
                            run->files.csv_file ? &run->files.csv : nullptr,
                            (run->terminal || run->options->quiet) && !http_run && !modbus_active() ? nullptr
                                                                                                    : run_sample,
                            run) &&
             ok;
    } else {
        receiver_start(ReceiverApi{nullptr, nullptr}, run->layout, *ex.greatest_tick_count, nullptr, nullptr);
    }
    ok = log_thread_start(&run->log, kLogPollMs, log_to_console, &run->console) && ok;
    if (o.python) ok = evaluator_start(ex.python_iterator, python_to_console, &run->console) && ok;
    if (ok && o.sync_period_ms != 0) {
        ok = sync_start(ex.align_tick_fn, o.sync_period_ms, o.sync_ratio, o.sync_calibration, &run->thread_error,
                        run->measure_phase ? phase_event : nullptr, run);
    }
    run->threads_ok = ok;
}

Counters read_counters(const Exports &ex) {
    Counters counters;
    counters.tick = *ex.tick;
    if (ex.get_cycle_stats != nullptr) ex.get_cycle_stats(&counters.stats);
    counters.at_ns = plat_monotonic_ns();
    return counters;
}

// The names file's retain marks against the flags the start's init set. A
// mismatch changes nothing that the library does (only what the view and the
// monitor show as retained), so it is a warning, not a refusal: the run has
// started already, since the marks exist only after the init.
void warn_on_retain_marks(const RunContext &run) {
    std::vector<uint8_t> flags;
    std::string error;
    if (!walked_flags(run.exports.for_each_variable, run.exports.unpack_var, &flags)) return;
    if (!check_retain_marks(run.table, flags, &error)) {
        fprintf(stderr, "talvane: warning: the retain marks of names file %s do not match library %s: %s\n",
                names_file_for_library(run.library_path).c_str(), run.library_path.c_str(), error.c_str());
    }
}

// startPLC, the variables, the host threads. 0, or the exit code when
// startPLC failed (nothing is left running then).
int start(RunContext *run) {
    const Exports &ex = run->exports;
    plat_lock_init(&run->console.lock);
    plat_stop_requests_install();
    log_reader_init(&run->log, ex.get_log_count, ex.get_log_message, run->options->log_level);

    run->before = read_counters(ex);
    static char program_name[] = "talvane";
    char *start_argv[] = {program_name, nullptr};
    if (watched_start(ex, 1, start_argv) != 0) return abandon_set_up(run, kExitFailure, "startPLC failed");
    run->started_ns = plat_monotonic_ns();
    warn_on_retain_marks(*run);

    if (run->tracing) register_variables(run);
    start_set_once(run);
    start_host_threads(run);
    for (const TraceField &field : run->layout.fields) run->shown_forced.push_back(field.forced);
    run->keys = run->keys_wanted && run->tracing && plat_console_keys_begin();
#if TALVANE_MONITOR
    if (http_run) monitor::monitor_set_running(true);
#endif
    return 0;
}

// A force or release typed in the live view. With keys every traceable
// variable is registered, and only registered ones can be forced: the set of
// registered variables, and so the layout of every trace and of the trace
// files, stays as the start made it. The variables are registered again,
// the same set with the new forced values, all at once, between suspendDebug
// and resumeDebug. A variable forced here is shown while it is forced.
// `once` (the s key): forced for one cycle, then released (set_once.h).
void key_force(RunContext *run, const std::string &text, bool release, bool once = false) {
    const std::string what = release ? "release" : once ? "set" : "force";
    size_t eq = text.find('=');
    std::string name = release ? trim(text) : trim(text.substr(0, eq));
    if (!release && (eq == std::string::npos || eq == 0)) {
        run->key_message = what + ": \"" + text + "\" is not NAME=VALUE";
        return;
    }
    size_t position = 0;
    std::string error;
    if (!resolve_forced(run->table, name, &position, &error, once ? "set" : "force")) {
        run->key_message = what + ": " + error;
        return;
    }
    size_t k = 0;
    while (k < run->chosen.entries.size() && run->chosen.entries[k] != position) ++k;
    if (k == run->chosen.entries.size()) {
        run->key_message = run->table.entries[position].path + " is not registered in this run";
        return;
    }
    std::vector<uint8_t> value;
    if (!release && !parse_value(run->table.entries[position], trim(text.substr(eq + 1)), &value, &error)) {
        run->key_message = what + ": " + error;
        return;
    }
    // What the user does now decides: a pending one-cycle write is forgotten.
    set_once_cancel(&run->set_once, position);
    run->chosen.forced[k] = !release;
    if (!release) run->chosen.values[k] = value;
    register_variables(run);
    if (once) set_once_add(&run->set_once, position, current_tick(run->exports));
    for (size_t f = 0; f < run->layout.fields.size(); ++f) {
        if (run->layout.fields[f].entry == position) run->shown_forced[f] = !release;
    }
    run->key_message = (release ? "released " : once ? "set for one cycle: " : "forced ") +
                       run->table.entries[position].path;
}

// Reads and carries out the keys typed since the last call. True when one
// asks to stop.
bool handle_keys(RunContext *run) {
    char bytes[64];
    uint32_t n = plat_console_keys_read(bytes, sizeof bytes);
    if (n == 0) return false;
    int columns = 80, rows = 24;
    plat_console_size(1, &columns, &rows);
    // About the timelines' width (the labels, values and marks take the
    // rest): the arrow keys move by half of it.
    const size_t timeline_columns = columns > 60 ? static_cast<size_t>(columns) - 40 : 20;
    for (const KeyEvent &event : keys_feed(&run->key_state, std::string(bytes, n))) {
        // The rows shown change with the trace keys: the page is measured
        // for each command.
        ViewFrame probe;
        for (size_t k = 0; k < run->layout.fields.size(); ++k) {
            if (view_shows(*run, k)) probe.rows.emplace_back();
        }
        probe.footer = "keys";
        size_t page = std::max<size_t>(1, rows_shown(probe, rows));
        size_t count = probe.rows.size();
        size_t last_first = count > page ? count - page : 0;
        run->first_row = std::min(run->first_row, last_first);
        switch (event.command) {
            case KeyCommand::scroll_up: run->first_row = run->first_row > 0 ? run->first_row - 1 : 0; break;
            case KeyCommand::scroll_down: run->first_row = std::min(run->first_row + 1, last_first); break;
            case KeyCommand::page_up: run->first_row = run->first_row > page ? run->first_row - page : 0; break;
            case KeyCommand::page_down: run->first_row = std::min(run->first_row + page, last_first); break;
            case KeyCommand::force: key_force(run, event.text, false); break;
            case KeyCommand::release: key_force(run, event.text, true); break;
            case KeyCommand::set: key_force(run, event.text, false, true); break;
            case KeyCommand::trace:
                run->key_message = view_follow(run->table, run->layout, &run->followed, event.text).message;
                break;
            case KeyCommand::untrace:
                run->key_message =
                    view_unfollow(run->table, run->layout, &run->followed, run->shown_forced, event.text).message;
                break;
            case KeyCommand::history_back:
                run->window = timeline_back(run->window, timeline_columns, run->history_held);
                break;
            case KeyCommand::history_forward: run->window = timeline_forward(run->window, timeline_columns); break;
            case KeyCommand::history_now: run->window.back = 0; break;
            case KeyCommand::zoom_out:
            case KeyCommand::zoom_in:
                run->window = timeline_zoom(run->window, event.command == KeyCommand::zoom_out);
                break;
            case KeyCommand::quit: return true;
        }
    }
    return false;
}

// The live view until the time is up or a stop request comes; at once when
// a host thread did not start.
void run_until_stop(RunContext *run) {
    const Options &o = *run->options;
    if (!run->threads_ok) {
        fprintf(stderr, "talvane: %s\n",
                run->thread_error.empty() ? "cannot start the host's threads" : run->thread_error.c_str());
        run->exit_code = kExitFailure;
        run->stop_reason = "a thread did not start";
        run->ran_ns = plat_monotonic_ns() - run->started_ns;
        return;
    }
    if (!run->terminal) {
        printf("talvane: running %s (cycle %s)%s\n", base_name(run->library_path).c_str(),
               period_text(run->period_ns).c_str(), o.has_seconds ? "" : "; Ctrl-C stops");
        flush_stdout();
    }
    int64_t deadline = o.has_seconds ? run->started_ns + static_cast<int64_t>(o.seconds * 1e9) : INT64_MAX;
    int64_t drawn_ns = 0;
    for (;;) {
        int64_t now = plat_monotonic_ns();
        if (now >= deadline) {
            run->stop_reason = "time is up";
            break;
        }
        int64_t left_ms = (deadline - now + 999999) / 1000000;
        // With keys, the wait is cut into slices so that a key is answered
        // at once; the view is redrawn at its refresh or after a key.
        uint32_t slice = run->keys ? kKeySliceMs : kRefreshMs;
        // A one-cycle write is released within about half a cycle of its end.
        if (set_once_waiting(run->set_once)) {
            slice = std::min<uint32_t>(slice, std::max<uint32_t>(1, static_cast<uint32_t>(run->period_ns / 2000000)));
        }
        uint32_t wait = left_ms < slice ? static_cast<uint32_t>(left_ms) : slice;
        if (plat_stop_requested_wait(wait)) {
            const char *reason = plat_stop_request_reason();
            run->stop_reason = reason != nullptr ? reason : "stop signal";
            break;
        }
        release_due_sets(run);
        bool keyed = false;
        if (run->keys) {
            size_t before = run->first_row;
            bool prompting = run->key_state.prompting;
            std::string typed = run->key_state.typed, message = run->key_message;
            if (handle_keys(run)) {
                run->stop_reason = "q pressed";
                break;
            }
            keyed = before != run->first_row || prompting != run->key_state.prompting ||
                    typed != run->key_state.typed || message != run->key_message;
        }
        int64_t after = plat_monotonic_ns();
        if (!keyed && run->keys && after - drawn_ns < static_cast<int64_t>(kRefreshMs) * 1000000) continue;
        drawn_ns = after;
        refresh_view(run);
    }
    run->ran_ns = plat_monotonic_ns() - run->started_ns;
}

// The VCD file ends at the run's end: the end of the period of the last
// cycle that ran (the stop's own), however long before that the last change
// was. The debugger thread has ended: the writer is the main thread's now.
void end_vcd(RunContext *run) {
    if (run->files.vcd_file == nullptr) return;
    ReceiverSnapshot snapshot;
    receiver_snapshot(&snapshot);
    const TickCounter &ticks = snapshot.ticks;
    if (!ticks.started) return;
    // Cycles after the last trace (none, unless the last traces were lost).
    uint64_t after_last = cycles_between(ticks.last_raw, run->after.tick, *run->exports.greatest_tick_count, 0);
    vcd_end(&run->files.vcd, ticks.last + after_last + 1);
}

// The stop, backwards from the start, under the stop's deadline; then the
// last frame and the trace files' close. Python is left for finish_python.
void stop(RunContext *run) {
    const Exports &ex = run->exports;
    // The terminal as it was before anything of the stop can hang or leave.
    if (run->keys) plat_console_keys_end();
    run->keys = false;
    stop_deadline(kStopDeadlineMs, "the stop");
    if (run->measure_phase) sync_phase_close(&run->phase);
    sync_stop();
    stop_monitor();
    modbus_end();
    ex.stop_plc();
    int64_t stopped_ns = plat_monotonic_ns();
    // A retain file that could not be written fails the run: the values a
    // restart restores are older than the run. Each failure printed its line.
    if (ex.get_retain_failures != nullptr) run->retain_failures = ex.get_retain_failures();
    if (run->retain_failures != 0) run->exit_code = kExitFailure;
    receiver_join();
    log_thread_stop();
    run->after = read_counters(ex);
    run->after.at_ns = stopped_ns;
    refresh_view(run);
    end_vcd(run);

    // The record of the run is complete now: the files and the summary go
    // out before Python is waited for, which may never end.
    std::string error;
    // Each file is closed whatever became of the other; the summary names
    // only a file that was written completely.
    TraceFiles &files = run->files;
    run->vcd_written = close_output(files.vcd_file, files.vcd_path, &error);
    if (!run->vcd_written) fprintf(stderr, "talvane: %s\n", error.c_str());
    run->csv_written = close_output(files.csv_file, files.csv_path, &error);
    if (!run->csv_written) fprintf(stderr, "talvane: %s\n", error.c_str());
    if (!run->vcd_written || !run->csv_written) run->exit_code = kExitFailure;
    files.vcd_file = files.csv_file = nullptr;
    remove_scratch(&files);
}

// The cycles the run saw, its stop's last one included. The tick alone says
// this only modulo greatest_tick_count__ when that is set; the estimate
// settles the whole periods: the timed cycles of the statistics (the stop's
// own last cycle is not timed), or, when the library keeps none, the run's
// duration over the period.
uint64_t cycles_run(const RunContext &run) {
    const Exports &ex = run.exports;
    uint64_t estimate = 0;
    if (ex.get_cycle_stats != nullptr && run.after.stats.cycles > run.before.stats.cycles) {
        estimate = run.after.stats.cycles - run.before.stats.cycles + 1;
    } else {
        estimate = static_cast<uint64_t>(run.after.at_ns - run.before.at_ns) / run.period_ns;
    }
    return cycles_between(run.before.tick, run.after.tick, *ex.greatest_tick_count, estimate);
}

// Where the 99th percentile of a statistic lies, as far as its histogram
// of doubling buckets tells: "under 128 us" (the upper edge of its bucket).
std::string p99_text(const CycleTimeStats &t) {
    const uint64_t wanted = t.count - t.count / 100;  // the count at or below the percentile
    uint64_t seen = 0;
    for (int i = 0; i < CYCLE_STATS_BUCKETS; ++i) {
        seen += t.histogram[i];
        if (seen >= wanted) {
            if (i == CYCLE_STATS_BUCKETS - 1) return "at least " + std::to_string(CYCLE_STATS_BUCKET_FLOOR_US(i)) + " us";
            return "under " + std::to_string(1ull << i) + " us";
        }
    }
    return "-";
}

void print_summary(const RunContext &run) {
    // Standard output, or standard error once standard output failed.
    FILE *out = summary_stream();
    const Options &o = *run.options;
    const CycleStats &stats = run.after.stats;
    ReceiverSnapshot snapshot;
    receiver_snapshot(&snapshot);
    fprintf(out, "\ntalvane: stopped (%s) after %s\n", run.stop_reason, seconds_text(run.ran_ns).c_str());
    fprintf(out, "  cycles run        %llu\n", static_cast<unsigned long long>(cycles_run(run)));
    fprintf(out, "  traces received   %llu\n", static_cast<unsigned long long>(snapshot.ticks.traces));
    fprintf(out, "  traces missed     %llu\n", static_cast<unsigned long long>(snapshot.ticks.missed));
    fprintf(out, "  log records seen  %llu\n", static_cast<unsigned long long>(run.log.seen.load()));
    if (run.log.lost != 0) fprintf(out, "  log records lost  %llu\n", static_cast<unsigned long long>(run.log.lost));
    if (snapshot.bad_traces != 0) {
        fprintf(out, "  traces unreadable %llu\n", static_cast<unsigned long long>(snapshot.bad_traces));
    }
    if (run.tracing) {
        fprintf(out, "  trace held at most %.1f us\n", static_cast<double>(snapshot.longest_hold_ns) / 1e3);
    }
    if (run.exports.get_cycle_stats != nullptr && stats.cycles != 0) {
        fprintf(out, "  cycle wake-up     mean %.1f us, max %.1f us late\n", static_cast<double>(stats.latency.mean_ns) / 1e3,
               static_cast<double>(stats.latency.max_ns) / 1e3);
        fprintf(out, "  cycle wake-up p99 %s\n", p99_text(stats.latency).c_str());
        fprintf(out, "  cycle execution   mean %.1f us, max %.1f us\n", static_cast<double>(stats.execution.mean_ns) / 1e3,
               static_cast<double>(stats.execution.max_ns) / 1e3);
        fprintf(out, "  cycle overruns    %llu\n", static_cast<unsigned long long>(stats.overruns));
    }
    if (run.priority.asked) {
        fprintf(out, "  real-time priority %d for the cycle thread (--rt-priority): %s\n", o.rt_priority,
               run.priority.granted ? "granted" : "refused, it ran at the default priority");
    }
    if (run.memory_lock.asked) {
        fprintf(out, "  memory lock       (--lock-memory): %s\n",
               run.memory_lock.granted ? "granted" : "refused, the memory stayed unlocked");
    }
    if (o.python) fprintf(out, "  python requests   %llu\n", static_cast<unsigned long long>(evaluator_requests()));
    if (o.sync_period_ms != 0) fprintf(out, "  sync events       %llu\n", static_cast<unsigned long long>(sync_events()));
    if (run.measure_phase) {
        SyncPhaseFigures f = sync_phase_figures(const_cast<SyncPhase *>(&run.phase));
        if (f.cycles == 0) {
            fprintf(out, "  sync phase        not measured: %s\n",
                   run.tracing ? "no traced cycle after the calibration" : "it is read from traced cycles (--trace)");
        } else {
            fprintf(out, "  sync phase        %s into the cycle, wanted %s (%d %% of %s), over %llu cycles\n",
                   ms_text(static_cast<double>(f.wanted_ns) + f.mean_error_ns).c_str(),
                   ms_text(static_cast<double>(f.wanted_ns)).c_str(), f.ratio,
                   ms_text(static_cast<double>(f.unit_ns)).c_str(), static_cast<unsigned long long>(f.cycles));
            fprintf(out, "  sync phase error  mean %+.1f ms, worst %s; %llu of the %llu cycles within 2 ms\n",
                   f.mean_error_ns / 1e6, ms_text(static_cast<double>(f.worst_error_ns)).c_str(),
                   static_cast<unsigned long long>(f.close), static_cast<unsigned long long>(f.cycles));
        }
    }
    modbus_print_summary();
    for (size_t k = 0; k < run.plain.busy.size(); ++k) {
        if (!run.plain.busy[k]) continue;
        const TraceField &field = run.layout.fields[k];
        std::string last = snapshot.has_sample ? printable(format_value(field.type, snapshot.sample.data() + field.offset,
                                                                        field_length(field, snapshot.sample.data())))
                                               : "-";
        fprintf(out, "  changed every cycle  %s: %llu more changes, last %s\n",
               run.labels[k].c_str(), static_cast<unsigned long long>(run.plain.busy_changes[k]), last.c_str());
    }
    if (!o.workdir.empty()) fprintf(out, "  working directory %s (the retain files are there)\n", o.workdir.c_str());
    if (run.retain_failures != 0)
        fprintf(out, "  retain saves FAILED %u (a restart restores older values)\n", run.retain_failures);
    if (!o.vcd.empty()) {
        fprintf(out, "  %s %s\n", run.vcd_written ? "VCD written to   " : "VCD NOT written: ", o.vcd.c_str());
    }
    if (!o.csv.empty()) {
        fprintf(out, "  %s %s\n", run.csv_written ? "CSV written to   " : "CSV NOT written: ", o.csv.c_str());
    }
#if TALVANE_MONITOR
    if (http_run) {
        monitor::MonitorFigures mf = monitor::monitor_figures();
        fprintf(out, "  monitor clients   %llu (updates %llu, coalesced %llu, dropped %llu, samples lost %llu)\n",
               static_cast<unsigned long long>(mf.connections), static_cast<unsigned long long>(mf.messages),
               static_cast<unsigned long long>(mf.coalesced), static_cast<unsigned long long>(mf.dropped),
               static_cast<unsigned long long>(mf.lost));
    }
#endif
    if (out == stdout) {
        flush_stdout();
    } else {
        fflush(out);
    }
}

// Waits for Python's end and finalises it, each under a deadline; returns
// the run's exit code. Leaves the process at once when Python cannot be
// finalised without waiting for good.
int finish_python(RunContext *run) {
    if (!run->python_started) {
        stop_deadline_clear();
        return run->exit_code;
    }
    // A text may still be running, and the evaluator ends only when it
    // returns to PythonIterator: a second, then an interrupt, two more.
    stop_deadline(kPythonDeadlineMs, "Python");
    bool python_ended = evaluator_wait(1000, false) || evaluator_wait(2000, true);
    print_pending_lines(&run->console);
    if (!python_ended) {
        fprintf(stderr, "talvane: a Python text is still running; leaving without waiting for it\n");
        run->exit_code = kExitFailure;
    }
    if (!python_ended || !python_can_finish()) {
        // The finalisation would wait for whatever still runs in Python (a
        // text, or a thread one started, daemon or not); the run is over and
        // its output is out, so leave without it.
        fflush(stdout);
        fflush(stderr);
        _Exit(run->exit_code);
    }
    // Nothing runs in Python any more: finalise, so that the texts' atexit
    // handlers run and the files they left open are flushed, within a limit.
    stop_deadline(kFinalizeDeadlineMs, "Python's finalisation");
    python_finish();
    run->python_started = false;
    stop_deadline_clear();
    return run->exit_code;
}

}  // namespace

int vars_command(const Options &options) {
    std::string library_path, error;
    if (!resolve_library(options.library, &library_path, &error)) return fail(kExitFailure, error);
    // The library first: a path that names no library is reported as such,
    // not as a missing names file.
    char reason[1024];
    PlatLibrary *library = plat_library_open(library_path.c_str(), reason, sizeof reason);
    if (library == nullptr) return fail(kExitFailure, "cannot load library " + library_path + ": " + reason);
    NameTable table;
    if (!load_names_file(names_file_for_library(library_path), &table, &error)) return fail(kExitFailure, error);

    std::vector<size_t> shown;
    if (options.vars_filter.empty()) {
        for (size_t i = 0; i < table.entries.size(); ++i) shown.push_back(i);
    } else {
        std::vector<std::string> candidates;
        std::string block;
        Lookup found = find_selection(table, options.vars_filter, &shown, &block, &candidates);
        if (found != Lookup::found) return fail(kExitUsage, selection_error(table, options.vars_filter, found, candidates));
    }

    std::vector<std::string> initial = initial_values(library, table);
    // The init that initial_values ran set RETAIN_FLAG where the library
    // retains: the names file's marks must say the same.
    std::vector<uint8_t> flags;
    if (walked_flags(library, &flags) && !check_retain_marks(table, flags, &error)) {
        fprintf(stderr, "talvane: warning: the retain marks of names file %s do not match library %s: %s\n",
                names_file_for_library(library_path).c_str(), library_path.c_str(), error.c_str());
    }
    // A table with retained variables gets a column for the mark, before the
    // path, which stays last; the listing of a table without is unchanged.
    const bool any_retained = std::any_of(table.entries.begin(), table.entries.end(),
                                          [](const VarEntry &e) { return e.retained; });
    const char *retain_header = any_retained ? "retain  " : "";
    size_t initial_width = 7;
    for (size_t i : shown) initial_width = std::max(initial_width, std::min<size_t>(display_width(initial[i]), 32));
    // A table with located variables gets their locations and Modbus
    // addresses (talvane run --modbus), before the path as well.
    const std::vector<std::string> places = modbus::located_columns(table, shown);
    printf("%5s  %-8s  %-*s  %s%s%s\n", "index", "type", static_cast<int>(initial_width), "initial", retain_header,
           places.empty() ? "" : places[0].c_str(), "path");
    for (size_t n = 0; n < shown.size(); ++n) {
        const VarEntry &entry = table.entries[shown[n]];
        std::string value = initial[shown[n]];
        if (display_width(value) < initial_width) value += std::string(initial_width - display_width(value), ' ');
        const char *mark = !any_retained ? "" : entry.retained ? "R       " : "        ";
        printf("%5u  %-8s  %s  %s%s%s\n", entry.index, entry.iec_type.c_str(), value.c_str(), mark,
               places.empty() ? "" : places[n + 1].c_str(), entry.path.c_str());
    }
    return 0;
}

int run_command(const Options &given) {
    Options options = given;
    int code = enter_workdir(&options);
    if (code != 0) return code;
    // Every host thread that points into `run` has ended when this returns
    // (a stop that cannot wait for one leaves the process with _Exit).
    RunContext run;
    run.options = &options;
    code = set_up(&run);
    if (code != 0) return code;
    code = start(&run);
    if (code != 0) return code;
    run_until_stop(&run);
    stop(&run);
    print_summary(run);
    // A run that kept its record but could not show all of it says so.
    if (run.exit_code == 0 && (stdout_lost() || stderr_lost())) run.exit_code = kExitOutputLost;
    return finish_python(&run);
}

}  // namespace host
