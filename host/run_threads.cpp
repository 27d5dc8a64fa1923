// The host's threads of a run.
#include "host/run_threads.h"

#include "host/console.h"
#include "host/evaluator.h"
#include "host/log_reader.h"
#include "host/modbus_run.h"
#include "host/monitor/attach.h"
#include "host/plain_lines.h"
#include "host/run_context.h"
#include "host/sync_source.h"

namespace host {

namespace {

constexpr uint32_t kLogPollMs = 50;

// The SampleSink of the run; the context is the RunContext. Every decoded
// trace, on the debugger thread.
void run_sample(void *context, uint64_t tick, const uint8_t *previous, const uint8_t *sample) {
    RunContext &run = *static_cast<RunContext *>(context);
    // The Modbus image first: its writes go in right after the cycle.
    modbus_sample(run.modbus.get(), tick, sample);
    // Off a terminal the plain lines, which --quiet leaves out, also when the
    // monitor takes every trace. They follow what the command line chose
    // (the keys that change it exist only on a terminal, where no plain
    // lines are written), not what only the Modbus server traces; with the
    // monitor, what the page follows or forces.
    if (!run.terminal && !run.options->quiet) {
        const std::vector<uint8_t> &shown = run.monitor ? run_monitor_visible(&run, &run.plain_marks) : run.plain_shown;
        for (const std::string &line : plain_lines_of_trace(&run.plain, run.layout, run.fields, shown, run.period_ns,
                                                            tick, previous, sample)) {
            console_post(&run.console, line);
        }
    }
    run_monitor_sample(&run, tick, sample);
}

// A LogSink; the context is the RunContext. The monitor gets the records too.
void run_log(void *context, std::vector<LogRecord> &records) {
    RunContext &run = *static_cast<RunContext *>(context);
    for (const LogRecord &record : records) console_post(&run.console, format_log_record(record));
    run_monitor_log(&run, records);
}

}  // namespace

void start_host_threads(RunContext *run) {
    const Options &o = *run->options;
    const Exports &ex = run->exports;
    bool ok = true;
    // The Modbus image is set up before the debugger thread feeds it.
    ok = modbus_begin(run->modbus.get(), run->layout, ex, console_note, &run->console) && ok;
    run->measure_phase = o.sync_period_ms != 0 && ex.plc_get_time != nullptr && ex.current_time != nullptr;
    if (run->measure_phase) {
        run->phase.get_time = ex.plc_get_time;
        sync_phase_init(&run->phase.phase, static_cast<int64_t>(o.sync_period_ms) * 1000000,
                        static_cast<int64_t>(run->period_ns), o.sync_ratio);
        receiver_watch_cycle_time(&run->receiver, ex.current_time, ex.tick, sync_probe_cycle, &run->phase);
    }
    run->plain_shown.assign(run->followed.begin(), run->followed.end());
    if (run->tracing) {
        const bool sampled = (!run->terminal && !o.quiet) || run->monitor || run->modbus;
        ok = receiver_start(&run->receiver, ReceiverApi{ex.get_debug_data, ex.free_debug_data}, run->layout, *ex.greatest_tick_count,
                            run->files.vcd_file ? &run->files.vcd : nullptr,
                            run->files.csv_file ? &run->files.csv : nullptr, sampled ? run_sample : nullptr, run) &&
             ok;
    } else {
        receiver_start(&run->receiver, ReceiverApi{nullptr, nullptr}, run->layout, *ex.greatest_tick_count, nullptr, nullptr);
    }
    ok = log_thread_start(&run->log_thread, &run->log, kLogPollMs, run_log, run) && ok;
    if (o.python) ok = evaluator_start(ex.python_iterator, python_to_console, &run->console) && ok;
    if (ok && o.sync_period_ms != 0) {
        ok = sync_start(&run->sync, ex.align_tick_fn, o.sync_period_ms, o.sync_ratio, o.sync_calibration, &run->thread_error,
                        run->measure_phase ? sync_probe_event : nullptr, &run->phase);
    }
    run->threads_ok = ok;
}

void stop_sync_source(RunContext *run) {
    if (run->measure_phase) sync_phase_close(&run->phase.phase);
    sync_stop(&run->sync);
}

void join_trace_threads(RunContext *run) {
    receiver_join(&run->receiver);
    log_thread_stop(&run->log_thread);
}

ReceiverSnapshot trace_snapshot(RunContext *run) {
    ReceiverSnapshot snapshot;
    receiver_snapshot(&run->receiver, &snapshot);
    return snapshot;
}

uint64_t sync_source_events(RunContext *run) { return sync_events(run->sync); }

}  // namespace host
