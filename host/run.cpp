// The run and vars commands.
//
// A run, in order: find and load the library and bind its exports; read the
// names file and resolve every name and forced value; start Python; open the
// trace files. Every error so far is one line on standard error, and nothing
// has been started. Then startPLC, the registration of the traced and forced
// variables between suspendDebug(0) and resumeDebug(), the host threads
// (debugger, log reader, evaluator, sync source), and the live view on the
// main thread until the time is up or a stop signal comes. The stop runs
// backwards: the sync source ends first (no align_tick after the timer is
// gone), then stopPLC runs the last cycle and wakes the debugger and the
// evaluator, whose loops end; the log reader reads a last time; the files
// are closed and the summary printed. Only then is Python waited for, since
// a text may never end, and every step of the stop has a deadline after
// which the host leaves with status 1.
#include "host/run.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "host/evaluator.h"
#include "host/exports.h"
#include "host/log_reader.h"
#include "host/names.h"
#include "host/receiver.h"
#include "host/sync_source.h"
#include "host/text.h"
#include "host/trace.h"
#include "host/values.h"
#include "host/view.h"
#include "host/writers.h"
#include "platform/platform.h"

#if TALVANE_MONITOR
#include <filesystem>

#include "host/monitor/access.h"
#include "host/monitor/monitor.h"
#endif

namespace host {

namespace {

constexpr uint32_t kRefreshMs = 250;
constexpr uint32_t kLogPollMs = 50;

int fail(int code, const std::string &message) {
    fprintf(stderr, "talvane: %s\n", message.c_str());
    return code;
}

std::string base_name(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool resolve_library(const std::string &given, std::string *path, std::string *error) {
    if (!given.empty()) {
        // A bare file name means the file in the current directory, not one
        // found along the loader's search path: the names file is looked
        // for beside the library, so both must come from one place.
        *path = given.find('/') == std::string::npos ? "./" + given : given;
        return true;
    }
    char directory[4096];
    if (!plat_program_directory(directory, sizeof directory)) {
        *error = "cannot find the program's own directory; give --library PATH";
        return false;
    }
    std::string dir = directory;
    for (const std::string &candidate : {dir + "/libtalvane.so", dir + "/../lib/libtalvane.so"}) {
        if (plat_file_readable(candidate.c_str())) {
            *path = candidate;
            return true;
        }
    }
    *error = "cannot find libtalvane.so beside the program (" + dir + ") or in " + dir +
             "/../lib; give --library PATH";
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
Console console;

void console_post(const std::string &line) {
    plat_lock_enter(&console.lock);
    console.pending.push_back(line);
    plat_lock_leave(&console.lock);
}

std::vector<std::string> console_take() {
    std::vector<std::string> lines;
    plat_lock_enter(&console.lock);
    lines.swap(console.pending);
    plat_lock_leave(&console.lock);
    return lines;
}

// With --http the monitor traces every variable; the terminal view and the
// plain lines show only those the user follows or forces.
bool http_run = false;

bool field_shown(size_t field) {
#if TALVANE_MONITOR
    if (http_run) return monitor::monitor_shown(field) || monitor::monitor_forced(field);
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

void log_sink(std::vector<LogRecord> &records) {
    for (const LogRecord &record : records) console_post(format_log_record(record));
#if TALVANE_MONITOR
    if (http_run) monitor::monitor_log(records);
#endif
}

void python_printed(const std::string &line) { console_post("python: " + printable(line)); }

// ---- The stop's deadline ---------------------------------------------------

// Once the stop has begun, nothing may keep the host from exiting: a
// supervisor sends one SIGTERM and expects the process to end. A detached
// thread watches the deadline of the stop's current step and leaves with
// exit status 1 when it passes. The files and the summary are out before the
// steps that can hang for good (Python), so leaving then loses nothing of the
// run's record.
constexpr uint32_t kStopDeadlineMs = 10000;    // stopPLC, the joins, the files, the summary
constexpr uint32_t kPythonDeadlineMs = 5000;   // the evaluator's end (it gives up itself after 3 s)
constexpr uint32_t kFinalizeDeadlineMs = 2000; // the interpreter's finalisation (atexit handlers)

struct StopWatch {
    std::atomic<int64_t> deadline_ns{INT64_MAX};
    std::atomic<const char *> step{""};
    TalvaneHandle thread = nullptr;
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
    if (stop_watch.thread == nullptr) {
        stop_watch.thread = plat_thread_start(stop_watch_loop);
        if (stop_watch.thread != nullptr) plat_thread_close(stop_watch.thread);  // detached; ends with the process
    }
}

void stop_deadline_clear() { stop_watch.deadline_ns.store(INT64_MAX); }

// ---- The live view ---------------------------------------------------------

struct Run {
    const Options *options = nullptr;
    std::string library_path;
    Exports exports;
    NameTable table;
    TraceLayout layout;
    std::vector<std::string> labels;  // per layout field
    uint64_t period_ns = 1000000;
    int64_t started_ns = 0;
    LogReader log;
    bool terminal = false;
    size_t lines_drawn = 0;
};

// The run whose traces become plain lines (standard output not a terminal).
const Run *plain_run = nullptr;

// Off a terminal, one line per trace in which a shown value changed, with the
// changed values (every value for the first trace), so that a pipe or a log
// file sees every change in order; sampling at the view's refresh would miss
// short pulses and alias periodic ones.
void plain_changes(uint64_t tick, const uint8_t *previous, const uint8_t *sample) {
    const Run &run = *plain_run;
    std::string values;
    for (size_t k = 0; k < run.layout.fields.size(); ++k) {
        const TraceField &field = run.layout.fields[k];
        if (!field_shown(k)) continue;
        if (previous != nullptr && !field_changed(field, previous, sample)) continue;
        values += "  " + run.labels[k] + "=" +
                  printable(format_value(field.type, sample + field.offset, field_length(field, sample)));
    }
    if (values.empty()) return;
    char head[64];
    snprintf(head, sizeof head, "%9.3f s  tick %llu", static_cast<double>(tick) * static_cast<double>(run.period_ns) / 1e9,
             static_cast<unsigned long long>(tick));
    console_post(head + values);
}

// Every decoded trace, on the debugger thread.
void run_sample(uint64_t tick, const uint8_t *previous, const uint8_t *sample) {
    if (!plain_run->terminal) plain_changes(tick, previous, sample);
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

ViewFrame make_frame(const Run &run, const ReceiverSnapshot &snapshot) {
    ViewFrame frame;
    frame.title = "talvane  " + printable(base_name(run.library_path)) + "  cycle " + period_text(run.period_ns);
    uint32_t tick = __atomic_load_n(run.exports.tick, __ATOMIC_RELAXED);
    frame.status = "tick " + std::to_string(tick);
    if (!run.layout.fields.empty()) {
        frame.status += "  traces " + std::to_string(snapshot.ticks.traces) + "  missed " +
                        std::to_string(snapshot.ticks.missed);
    }
    frame.status += "  log " + std::to_string(run.log.seen.load(std::memory_order_relaxed));
    if (run.options->python) frame.status += "  python " + std::to_string(evaluator_requests());
    if (run.options->sync_period_ms != 0) frame.status += "  sync " + std::to_string(sync_events());
    for (size_t k = 0; k < run.layout.fields.size(); ++k) {
        const TraceField &field = run.layout.fields[k];
        if (!field_shown(k)) continue;
        ViewRow row;
        row.label = run.labels[k];
        row.forced = field_forced(field, k);
        row.is_bool = field.type.kind == ValueKind::boolean;
        row.value = snapshot.has_sample
                        ? printable(format_value(field.type, snapshot.sample.data() + field.offset,
                                                 field_length(field, snapshot.sample.data())))
                        : "-";
        if (row.is_bool) row.history = snapshot.histories[k];
        frame.rows.push_back(row);
    }
    return frame;
}

void refresh_view(Run *run) {
    ReceiverSnapshot snapshot;
    receiver_snapshot(&snapshot);
    ViewFrame frame = make_frame(*run, snapshot);
    std::vector<std::string> pending = console_take();
    std::string out;
    if (run->terminal) {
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
        fflush(stdout);
    }
}

// After the summary: what texts printed since the last frame, as plain lines.
void print_pending_lines() {
    std::vector<std::string> pending = console_take();
    for (const std::string &line : pending) printf("%s\n", line.c_str());
    fflush(stdout);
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

struct Chosen {
    std::vector<size_t> entries;
    std::vector<bool> forced;
    std::vector<std::vector<uint8_t>> values;  // per entry (forced ones)
    size_t selected = 0;  // entries[0..selected) were asked for; the rest only the monitor traces
};

int choose_variables(const Options &o, const NameTable &table, Chosen *chosen) {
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
        if (!resolve(table, force.name, &position, &error)) return fail(kExitUsage, error);
        std::vector<uint8_t> value;
        if (!parse_value(table.entries[position], force.value, &value, &error)) return fail(kExitUsage, error);
        size_t k = add(position);
        if (chosen->forced[k]) return fail(kExitUsage, table.entries[position].path + " is forced twice");
        chosen->forced[k] = true;
        chosen->values[k] = value;
    }
    for (const std::string &name : o.traces) {
        size_t position = 0;
        if (!resolve(table, name, &position, &error)) return fail(kExitUsage, error);
        add(position);
    }
    if (o.trace_all) {
        for (size_t position = 0; position < table.entries.size(); ++position) {
            if (traceable(table.entries[position])) add(position);
        }
    }
    chosen->selected = chosen->entries.size();
    if (o.has_http) {
        // The page shows the live value of every variable.
        for (size_t position = 0; position < table.entries.size(); ++position) {
            if (traceable(table.entries[position])) add(position);
        }
    }
    return 0;
}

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
    localtime_r(&now, &local);
    char text[64];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace

int vars_command(const Options &options) {
    std::string library, error;
    if (!resolve_library(options.library, &library, &error)) return fail(kExitFailure, error);
    NameTable table;
    if (!load_names_file(names_file_for_library(library), &table, &error)) return fail(kExitFailure, error);
    printf("%5s  %-8s  %s\n", "index", "type", "path");
    for (const VarEntry &entry : table.entries) {
        printf("%5u  %-8s  %s\n", entry.index, entry.iec_type.c_str(), entry.path.c_str());
    }
    return 0;
}

int run_command(const Options &o) {
    Run run;
    run.options = &o;
    std::string error;
    if (!resolve_library(o.library, &run.library_path, &error)) return fail(kExitFailure, error);

    char reason[1024];
    PlatLibrary *library = plat_library_open(run.library_path.c_str(), reason, sizeof reason);
    if (library == nullptr) return fail(kExitFailure, "cannot load library " + run.library_path + ": " + reason);
    std::string missing;
    if (!bind_exports(library, o.python, o.sync_period_ms != 0, &run.exports, &missing)) {
        return fail(kExitFailure, "library " + run.library_path + " lacks the export " + missing);
    }
    const Exports &ex = run.exports;

#if !TALVANE_MONITOR
    if (o.has_http) return fail(kExitUsage, "this talvane was built without the web monitor (--http)");
#else
    bool http_loopback = true;
    if (o.has_http && !monitor::check_address(o.http_address, &http_loopback, &error)) {
        return fail(kExitUsage, error);
    }
#endif

    Chosen chosen;
    if (o.trace_all || !o.traces.empty() || !o.forces.empty() || o.has_http) {
        if (!load_names_file(names_file_for_library(run.library_path), &run.table, &error)) {
            return fail(kExitFailure, error);
        }
        int code = choose_variables(o, run.table, &chosen);
        if (code != 0) return code;
    }
    run.layout = make_layout(run.table, chosen.entries, chosen.forced);
    for (const TraceField &field : run.layout.fields) run.labels.push_back(printable(short_name(run.table, field.entry)));

    // The cycle period as __init will leave it (a tick of 0 becomes 1 ms).
    run.period_ns = *ex.common_ticktime != 0 ? *ex.common_ticktime : 1000000;

    if (o.python && !python_start(&error)) return fail(kExitFailure, error);
    FILE *vcd_file = nullptr, *csv_file = nullptr;
    std::string vcd_path = o.vcd, csv_path = o.csv;
#if TALVANE_MONITOR
    // The page downloads the trace files as far as they are written; without
    // --vcd and --csv they go to a private folder removed at the end.
    std::filesystem::path scratch;
    if (o.has_http && (vcd_path.empty() || csv_path.empty())) {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (!ec) {
            scratch = base / ("talvane-" + monitor::make_token().substr(0, 12));
            if (std::filesystem::create_directory(scratch, ec) && !ec) {
                std::filesystem::permissions(scratch, std::filesystem::perms::owner_all, ec);
            } else {
                scratch.clear();
            }
        }
        if (scratch.empty()) {
            if (o.python) python_finish();
            return fail(kExitFailure, "--http: cannot make a folder for the trace files; give --vcd and --csv");
        }
        if (vcd_path.empty()) vcd_path = (scratch / "trace.vcd").string();
        if (csv_path.empty()) csv_path = (scratch / "trace.csv").string();
    }
    auto remove_scratch = [&scratch]() {
        std::error_code ignored;
        if (!scratch.empty()) std::filesystem::remove_all(scratch, ignored);
    };
#else
    auto remove_scratch = []() {};
#endif
    if ((!vcd_path.empty() && !open_output(vcd_path, &vcd_file, &error)) ||
        (!csv_path.empty() && !open_output(csv_path, &csv_file, &error))) {
        if (vcd_file != nullptr) fclose(vcd_file);
        if (o.python) python_finish();
        remove_scratch();
        return fail(kExitFailure, error);
    }
    VcdWriter vcd;
    CsvWriter csv;
    if (vcd_file != nullptr) {
        vcd_begin(&vcd, vcd_file, run.table, run.layout, run.period_ns, now_text(),
                  "talvane trace of " + base_name(run.library_path) + ", cycle " + period_text(run.period_ns));
    }
    if (csv_file != nullptr) csv_begin(&csv, csv_file, run.table, run.layout);

    // Read by the library when it starts.
    if (o.rt_priority != 0) plat_set_environment("TALVANE_CYCLE_PRIORITY", std::to_string(o.rt_priority).c_str());
    if (o.lock_memory) plat_set_environment("TALVANE_LOCK_MEMORY", "1");
    static std::string plc_id;  // must outlive the run: the library keeps the pointer
    if (o.has_plc_id) {
        plc_id = o.plc_id;
        *ex.plc_id = &plc_id[0];
    }

#if TALVANE_MONITOR
    if (o.has_http) {
        monitor::MonitorConfig mc;
        mc.address = o.http_address;
        mc.port = o.http_port;
        mc.token = o.http_token;
        mc.table = &run.table;
        mc.layout = &run.layout;
        mc.period_ns = run.period_ns;
        mc.library = base_name(run.library_path);
        mc.vcd_path = vcd_path;
        mc.csv_path = csv_path;
        mc.vcd_file = vcd_file;
        mc.csv_file = csv_file;
        mc.debug.suspend_debug = ex.suspend_debug;
        mc.debug.resume_debug = ex.resume_debug;
        mc.debug.reset_debug_variables = ex.reset_debug_variables;
        mc.debug.register_debug_variable = ex.register_debug_variable;
        mc.debug.log_message = ex.log_message;
        mc.debug.get_cycle_stats = ex.get_cycle_stats;
        mc.debug.tick = ex.tick;
        mc.debug.greatest_tick_count = *ex.greatest_tick_count;
        std::string url;
        if (!monitor::monitor_start(mc, &url, &error)) {
            if (vcd_file != nullptr) fclose(vcd_file);
            if (csv_file != nullptr) fclose(csv_file);
            if (o.python) python_finish();
            remove_scratch();
            return fail(kExitFailure, error);
        }
        http_run = true;
        for (size_t k = 0; k < run.layout.fields.size(); ++k) {
            size_t c = 0;
            while (chosen.entries[c] != run.layout.fields[k].entry) ++c;
            monitor::monitor_mark(k, c < chosen.selected, chosen.forced[c] ? &chosen.values[c] : nullptr);
        }
        printf("talvane: monitor at %s\n", url.c_str());
        if (!http_loopback) {
            printf("talvane: the monitor listens beyond this machine; every request needs its token%s\n",
                   o.http_token.empty() ? " (generated, in the address above)" : "");
        }
        fflush(stdout);
    }
#endif

    plat_lock_init(&console.lock);
    plat_stop_requests_install();
    run.terminal = plat_console_is_terminal(1);
    log_reader_init(&run.log, ex.get_log_count, ex.get_log_message, o.log_level);

    uint32_t tick_before = *ex.tick;
    CycleStats stats_before;
    memset(&stats_before, 0, sizeof stats_before);
    if (ex.get_cycle_stats != nullptr) ex.get_cycle_stats(&stats_before);
    int64_t start_called_ns = plat_monotonic_ns();
    static char program_name[] = "talvane";
    char *start_argv[] = {program_name, nullptr};
    if (ex.start_plc(1, start_argv) != 0) {
#if TALVANE_MONITOR
        if (http_run) monitor::monitor_stop();
#endif
        if (vcd_file != nullptr) fclose(vcd_file);
        if (csv_file != nullptr) fclose(csv_file);
        if (o.python) python_finish();
        remove_scratch();
        return fail(kExitFailure, "startPLC failed");
    }
    run.started_ns = plat_monotonic_ns();

    // Forcing comes after the start: the start's initialisation writes every
    // variable's initial value, forced or not. The first cycle is a whole
    // period away, so it already sees the forced values.
    bool tracing = !run.layout.fields.empty();
    if (tracing) {
        ex.suspend_debug(0);
        ex.reset_debug_variables();
        for (const TraceField &field : run.layout.fields) {
            size_t k = 0;
            while (chosen.entries[k] != field.entry) ++k;
            void *force = chosen.forced[k] ? chosen.values[k].data() : nullptr;
            ex.register_debug_variable(run.table.entries[field.entry].index, force);
        }
        ex.resume_debug();
    }
    ReceiverApi api = {ex.get_debug_data, ex.free_debug_data};
    bool threads_ok = true;
    if (tracing) {
        plain_run = &run;
        threads_ok = receiver_start(api, run.layout, *ex.greatest_tick_count, vcd_file ? &vcd : nullptr,
                                    csv_file ? &csv : nullptr, run.terminal && !http_run ? nullptr : run_sample);
    } else {
        receiver_start(ReceiverApi{nullptr, nullptr}, run.layout, *ex.greatest_tick_count, nullptr, nullptr);
    }
    threads_ok = log_thread_start(&run.log, kLogPollMs, log_sink) && threads_ok;
    if (o.python) threads_ok = evaluator_start(ex.python_iterator, python_printed) && threads_ok;
    std::string sync_error;
    if (threads_ok && o.sync_period_ms != 0) {
        threads_ok = sync_start(ex.align_tick_fn, o.sync_period_ms, o.sync_ratio, o.sync_calibration, &sync_error);
    }

#if TALVANE_MONITOR
    if (http_run) monitor::monitor_set_running(true);
#endif

    int exit_code = 0;
    const char *stop_reason = "";
    if (!threads_ok) {
        fprintf(stderr, "talvane: %s\n", sync_error.empty() ? "cannot start the host's threads" : sync_error.c_str());
        exit_code = kExitFailure;
        stop_reason = "a thread did not start";
    } else {
        if (!run.terminal) {
            printf("talvane: running %s (cycle %s)%s\n", base_name(run.library_path).c_str(),
                   period_text(run.period_ns).c_str(), o.has_seconds ? "" : "; Ctrl-C stops");
            fflush(stdout);
        }
        int64_t deadline = o.has_seconds ? run.started_ns + static_cast<int64_t>(o.seconds * 1e9) : INT64_MAX;
        for (;;) {
            int64_t now = plat_monotonic_ns();
            if (now >= deadline) {
                stop_reason = "time is up";
                break;
            }
            int64_t left_ms = (deadline - now + 999999) / 1000000;
            uint32_t wait = left_ms < kRefreshMs ? static_cast<uint32_t>(left_ms) : kRefreshMs;
            if (plat_stop_requested_wait(wait)) {
                stop_reason = "stop signal";
                break;
            }
            refresh_view(&run);
        }
    }

    int64_t ran_ns = plat_monotonic_ns() - run.started_ns;
    stop_deadline(kStopDeadlineMs, "the stop");
    sync_stop();
#if TALVANE_MONITOR
    // No request may reach the debug section once the stop has begun.
    if (http_run) monitor::monitor_stop();
#endif
    ex.stop_plc();
    int64_t stopped_ns = plat_monotonic_ns();
    receiver_join();
    log_thread_stop();
    uint32_t tick_after = *ex.tick;
    CycleStats stats;
    memset(&stats, 0, sizeof stats);
    if (ex.get_cycle_stats != nullptr) ex.get_cycle_stats(&stats);
    refresh_view(&run);

    // The record of the run is complete now: the files and the summary go
    // out before Python is waited for, which may never end.
    if (!close_output(vcd_file, vcd_path, &error) || !close_output(csv_file, csv_path, &error)) {
        fprintf(stderr, "talvane: %s\n", error.c_str());
        exit_code = kExitFailure;
    }
    remove_scratch();

    ReceiverSnapshot snapshot;
    receiver_snapshot(&snapshot);
    // The cycles the stop's last one included. The tick alone says this only
    // modulo greatest_tick_count__ when that is set; the estimate settles the
    // whole periods: the timed cycles of the statistics (the stop's own last
    // cycle is not timed), or, when the library keeps none, the run's
    // duration over the period.
    uint64_t estimate = 0;
    if (ex.get_cycle_stats != nullptr && stats.cycles > stats_before.cycles) {
        estimate = stats.cycles - stats_before.cycles + 1;
    } else {
        estimate = static_cast<uint64_t>(stopped_ns - start_called_ns) / run.period_ns;
    }
    uint64_t cycles = cycles_between(tick_before, tick_after, *ex.greatest_tick_count, estimate);
    printf("\ntalvane: stopped (%s) after %s\n", stop_reason, seconds_text(ran_ns).c_str());
    printf("  cycles run        %llu\n", static_cast<unsigned long long>(cycles));
    printf("  traces received   %llu\n", static_cast<unsigned long long>(snapshot.ticks.traces));
    printf("  traces missed     %llu\n", static_cast<unsigned long long>(snapshot.ticks.missed));
    printf("  log records seen  %llu\n", static_cast<unsigned long long>(run.log.seen.load()));
    if (run.log.lost != 0) printf("  log records lost  %llu\n", static_cast<unsigned long long>(run.log.lost));
    if (snapshot.bad_traces != 0) {
        printf("  traces unreadable %llu\n", static_cast<unsigned long long>(snapshot.bad_traces));
    }
    if (tracing) {
        printf("  trace held at most %.1f us\n", static_cast<double>(snapshot.longest_hold_ns) / 1e3);
    }
    if (ex.get_cycle_stats != nullptr && stats.cycles != 0) {
        printf("  cycle wake-up     mean %.1f us, max %.1f us late\n", static_cast<double>(stats.latency.mean_ns) / 1e3,
               static_cast<double>(stats.latency.max_ns) / 1e3);
        printf("  cycle execution   mean %.1f us, max %.1f us\n", static_cast<double>(stats.execution.mean_ns) / 1e3,
               static_cast<double>(stats.execution.max_ns) / 1e3);
        printf("  cycle overruns    %llu\n", static_cast<unsigned long long>(stats.overruns));
    }
    if (o.python) printf("  python requests   %llu\n", static_cast<unsigned long long>(evaluator_requests()));
    if (o.sync_period_ms != 0) printf("  sync events       %llu\n", static_cast<unsigned long long>(sync_events()));
    if (!o.vcd.empty()) printf("  VCD written to    %s\n", o.vcd.c_str());
    if (!o.csv.empty()) printf("  CSV written to    %s\n", o.csv.c_str());
#if TALVANE_MONITOR
    if (http_run) {
        monitor::MonitorFigures mf = monitor::monitor_figures();
        printf("  monitor clients   %llu (updates %llu, coalesced %llu, dropped %llu, samples lost %llu)\n",
               static_cast<unsigned long long>(mf.connections), static_cast<unsigned long long>(mf.messages),
               static_cast<unsigned long long>(mf.coalesced), static_cast<unsigned long long>(mf.dropped),
               static_cast<unsigned long long>(mf.lost));
    }
#endif
    fflush(stdout);

    if (!o.python) {
        stop_deadline_clear();
        return exit_code;
    }

    // A text may still be running, and the evaluator ends only when it
    // returns to PythonIterator: a second, then an interrupt, two more.
    stop_deadline(kPythonDeadlineMs, "Python");
    bool python_ended = evaluator_wait(1000, false) || evaluator_wait(2000, true);
    print_pending_lines();
    if (!python_ended) {
        fprintf(stderr, "talvane: a Python text is still running; leaving without waiting for it\n");
        exit_code = kExitFailure;
    }
    if (!python_ended || !python_can_finish()) {
        // The finalisation would wait for whatever still runs in Python (a
        // text, or a thread one started, daemon or not); the run is over and
        // its output is out, so leave without it.
        fflush(stdout);
        fflush(stderr);
        _Exit(exit_code);
    }
    // Nothing runs in Python any more: finalise, so that the texts' atexit
    // handlers run and the files they left open are flushed, within a limit.
    stop_deadline(kFinalizeDeadlineMs, "Python's finalisation");
    python_finish();
    stop_deadline_clear();
    return exit_code;
}

}  // namespace host
