// The run command: the steps of one run on one RunContext (run_context.h),
// read top to bottom in run_command. Each step's parts live in rooms of
// their own, named for their concern: registration (the variables and
// their forcing), trace_files, run_threads (the debugger, log reader,
// evaluator and sync source threads), live_view and live_keys, summary,
// stop_watch (the stop's deadlines), monitor/attach (--http), modbus_run.
//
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
#include <cstdio>

#include "host/evaluator.h"
#include "host/initial_values.h"
#include "host/live_keys.h"
#include "host/live_view.h"
#include "host/modbus_run.h"
#include "host/registration.h"
#include "host/run_context.h"
#include "host/run_text.h"
#include "host/run_threads.h"
#include "host/streams.h"
#include "host/summary.h"
#include "host/text.h"
#include "host/workdir.h"
#include "platform/host_services.h"
#include "platform/platform.h"

namespace host {

namespace {

constexpr uint32_t kRefreshMs = 250;
constexpr uint32_t kKeySliceMs = 25;

// ---- set_up ------------------------------------------------------------------

// Undoes what set_up did when the run ends before startPLC succeeded: closes
// the trace files, whatever they hold, and ends Python. Then reports
// `message` and returns `code`.
int abandon_set_up(RunContext *run, int code, const std::string &message) {
    run_monitor_stop(run);
    modbus_end(run->modbus.get());
    abandon_trace_files(&run->files);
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

// The library, its exports, and what the options ask of this host.
int load_library(RunContext *run) {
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
    if (o.has_http && !run_monitor_check(o, &error)) return fail(kExitUsage, error);
    return 0;
}

// The names file and the variables the run registers.
int choose_variables(RunContext *run) {
    const Options &o = *run->options;
    std::string error;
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
    if (!named && !run->keys_wanted) {
        choose_no_fields(run);
        return 0;
    }
    return choose_fields(run, o.has_http || run->keys_wanted);
}

// Python and its startup text. 0, or the exit code after the error line
// (Python ended again).
int start_python(RunContext *run) {
    const Options &o = *run->options;
    std::string error;
    if (!python_start(&error)) return fail(kExitFailure, error);
    run->python_started = true;
    if (o.python_startup.empty()) return 0;
    std::string text;
    std::vector<std::string> printed;
    if (!read_text_file(o.python_startup, &text, &error)) {
        return abandon_set_up(run, kExitFailure, "--python-startup: " + error);
    }
    bool ran = python_run_file(o.python_startup, text, &printed, &error);
    for (const std::string &line : printed) printf("python: %s\n", printable(line).c_str());
    fflush(stdout);
    if (!ran) return abandon_set_up(run, kExitFailure, "--python-startup " + o.python_startup + ": " + error);
    return 0;
}

// Read by the library when it starts; passed on only when the system
// grants it (see privileges.h). A refusal is no error: the run goes on
// without, as the library's own would.
void ask_privileges(RunContext *run) {
    const Options &o = *run->options;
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
}

// Everything that can fail before anything is started. 0, or the exit code
// after one line on standard error.
int set_up(RunContext *run) {
    const Options &o = *run->options;
    int code = load_library(run);
    if (code == 0) code = choose_variables(run);
    if (code != 0) return code;
    // The cycle period as __init will leave it (a tick of 0 becomes 1 ms).
    run->period_ns = *run->exports.common_ticktime != 0 ? *run->exports.common_ticktime : 1000000;
    // Both trace files into one would leave only the one closed last.
    if (!o.vcd.empty() && !o.csv.empty() && plat_same_file(o.vcd.c_str(), o.csv.c_str())) {
        return fail(kExitUsage, "--vcd and --csv name the same file " + o.vcd);
    }
    if (o.python && (code = start_python(run)) != 0) return code;
    TraceFiles &files = run->files;
    files.vcd_path = o.vcd;
    files.csv_path = o.csv;
    if (o.has_http && (files.vcd_path.empty() || files.csv_path.empty()) && !make_monitor_scratch(&files)) {
        return abandon_set_up(run, kExitFailure, "--http: cannot make a folder for the trace files; give --vcd and --csv");
    }
    std::string error;
    if (!open_trace_files(&files, run->table, run->file_layout, run->period_ns, base_name(run->library_path), &error)) {
        return abandon_set_up(run, kExitFailure, error);
    }
    ask_privileges(run);
    if (o.has_http && !run_monitor_start(run, &error)) return abandon_set_up(run, kExitFailure, error);
    code = modbus_set_up(o, run->table, run->period_ns, &run->modbus, &error);
    if (code != 0) return abandon_set_up(run, code, error);
    return 0;
}

// ---- start -------------------------------------------------------------------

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
    console_init(&run->console);
    plat_stop_requests_install();
    log_reader_init(&run->log, ex.get_log_count, ex.get_log_message, run->options->log_level);

    run->before = read_counters(ex);
    static char program_name[] = "talvane";
    char *start_argv[] = {program_name, nullptr};
    if (watched_start(&run->watch, ex, 1, start_argv) != 0) return abandon_set_up(run, kExitFailure, "startPLC failed");
    run->started_ns = plat_monotonic_ns();
    warn_on_retain_marks(*run);

    if (run->tracing) register_fields(run);
    start_set_once(run);
    start_host_threads(run);
    run->view.keys = run->keys_wanted && run->tracing && plat_console_keys_begin();
    run_monitor_running(run);
    return 0;
}

// ---- run_until_stop ------------------------------------------------------------

// How long the main thread waits before it looks again: with keys, the wait
// is cut into slices so that a key is answered at once; a one-cycle write
// is released within about half a cycle of its end.
uint32_t next_wait_ms(const RunContext &run, int64_t left_ms) {
    uint32_t slice = run.view.keys ? kKeySliceMs : kRefreshMs;
    if (set_once_waiting(run.set_once)) {
        slice = std::min<uint32_t>(slice, std::max<uint32_t>(1, static_cast<uint32_t>(run.period_ns / 2000000)));
    }
    return left_ms < slice ? static_cast<uint32_t>(left_ms) : slice;
}

// The keys typed since the last look. True when they changed what the view
// shows; `quit` when one asked to stop.
bool take_keys(RunContext *run, bool *quit) {
    size_t before = run->view.first_row;
    bool prompting = run->view.key_state.prompting;
    std::string typed = run->view.key_state.typed, message = run->view.key_message;
    *quit = handle_keys(run);
    return before != run->view.first_row || prompting != run->view.key_state.prompting || typed != run->view.key_state.typed ||
           message != run->view.key_message;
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
        if (plat_stop_requested_wait(next_wait_ms(*run, (deadline - now + 999999) / 1000000))) {
            const char *reason = plat_stop_request_reason();
            run->stop_reason = reason != nullptr ? reason : "stop signal";
            break;
        }
        release_due_sets(run);
        run_monitor_flush(run);
        bool keyed = false, quit = false;
        if (run->view.keys && (keyed = take_keys(run, &quit), quit)) {
            run->stop_reason = "q pressed";
            break;
        }
        int64_t after = plat_monotonic_ns();
        if (!keyed && run->view.keys && after - drawn_ns < static_cast<int64_t>(kRefreshMs) * 1000000) continue;
        drawn_ns = after;
        refresh_view(run);
    }
    run->ran_ns = plat_monotonic_ns() - run->started_ns;
}

// ---- stop ----------------------------------------------------------------------

// The VCD file ends at the run's end: the end of the period of the last
// cycle that ran (the stop's own), however long before that the last change
// was. The debugger thread has ended: the writer is the main thread's now.
void end_vcd(RunContext *run) {
    if (run->files.vcd_file == nullptr) return;
    const TickCounter ticks = trace_snapshot(run).ticks;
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
    if (run->view.keys) plat_console_keys_end();
    run->view.keys = false;
    stop_deadline(&run->watch, kStopDeadlineMs, "the stop");
    stop_sync_source(run);
    run_monitor_stop(run);
    modbus_end(run->modbus.get());
    ex.stop_plc();
    int64_t stopped_ns = plat_monotonic_ns();
    // A retain file that could not be written fails the run: the values a
    // restart restores are older than the run. Each failure printed its line.
    if (ex.get_retain_failures != nullptr) run->retain_failures = ex.get_retain_failures();
    if (run->retain_failures != 0) run->exit_code = kExitFailure;
    join_trace_threads(run);
    run->after = read_counters(ex);
    run->after.at_ns = stopped_ns;
    refresh_view(run);
    end_vcd(run);
    // The record of the run is complete now: the files and the summary go
    // out before Python is waited for, which may never end. The summary
    // names only a file that was written completely.
    close_trace_files(&run->files, &run->vcd_written, &run->csv_written);
    if (!run->vcd_written || !run->csv_written) run->exit_code = kExitFailure;
}

// Waits for Python's end and finalises it, each under a deadline; returns
// the run's exit code. Leaves the process at once when Python cannot be
// finalised without waiting for good.
int finish_python(RunContext *run) {
    if (!run->python_started) {
        stop_deadline_clear(&run->watch);
        return run->exit_code;
    }
    // A text may still be running, and the evaluator ends only when it
    // returns to PythonIterator: a second, then an interrupt, two more.
    stop_deadline(&run->watch, kPythonDeadlineMs, "Python");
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
    stop_deadline(&run->watch, kFinalizeDeadlineMs, "Python's finalisation");
    python_finish();
    run->python_started = false;
    stop_deadline_clear(&run->watch);
    return run->exit_code;
}

}  // namespace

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
