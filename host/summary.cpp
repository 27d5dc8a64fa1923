// The summary of a run.
#include "host/summary.h"

#include <cstdio>

#include "host/evaluator.h"
#include "host/modbus_run.h"
#include "host/monitor/attach.h"
#include "host/run_context.h"
#include "host/run_text.h"
#include "host/run_threads.h"
#include "host/streams.h"
#include "host/text.h"
#include "host/values.h"

namespace host {

namespace {

// The cycles the run saw, its stop's last one included. The tick alone says
// this only modulo greatest_tick_count__ when that is set; the estimate
// settles the whole periods: the timed cycles of the statistics (the stop's
// own last cycle is not timed), or, when the library keeps none, the run's
// duration over the period.
uint64_t cycles_run(const RunContext &run) {
    const Exports &ex = run.exports;
    uint64_t estimate = 0;
    // A count that did not grow also falls through to the duration, so the unsigned subtraction
    // below cannot wrap.
    if (ex.get_cycle_stats != nullptr && run.after.stats.cycles > run.before.stats.cycles) {
        // Timed counts of 100 before and 600 after give 501, the last one being the stop's own
        // cycle.
        estimate = run.after.stats.cycles - run.before.stats.cycles + 1;
    } else {
        // Whole periods only: 1050 ms at a period of 100 ms give 10. period_ns must not be 0 here.
        estimate = static_cast<uint64_t>(run.after.at_ns - run.before.at_ns) / run.period_ns;
    }
    return cycles_between(run.before.tick, run.after.tick, *ex.greatest_tick_count, estimate);
}

// Where the 99th percentile of a statistic lies, as far as its histogram
// of doubling buckets tells: "under 128 us" (the upper edge of its bucket).
std::string p99_text(const CycleTimeStats &t) {
    // 1000 samples give 990. Below 100 samples the division gives 0, so all of them are wanted and
    // the answer is the bucket of the slowest one.
    const uint64_t wanted = t.count - t.count / 100;  // the count at or below the percentile
    uint64_t seen = 0;
    for (int i = 0; i < CYCLE_STATS_BUCKETS; ++i) {
        seen += t.histogram[i];
        // The buckets are added up from the fastest; the first at which the running sum reaches
        // the wanted count holds the percentile.
        if (seen >= wanted) {
            // The last bucket is open at the top, so only its lower edge can be told.
            if (i == CYCLE_STATS_BUCKETS - 1) return "at least " + std::to_string(CYCLE_STATS_BUCKET_FLOOR_US(i)) + " us";
            // Bucket i ends at 2^i us: i = 7 gives "under 128 us".
            return "under " + std::to_string(1ull << i) + " us";
        }
    }
    // Reached only when the buckets add up to less than the wanted count.
    return "-";
}

}  // namespace

// Prints from figures already gathered: run.after must be filled in and the output files finished
// before the call. Lines for an option appear only when it was asked for, and several failure
// counts only when they are not 0, so a plain run gets a short summary.
void print_summary(RunContext &run) {
    // Standard output, or standard error once standard output failed.
    FILE *out = summary_stream();
    const Options &o = *run.options;
    const CycleStats &stats = run.after.stats;
    // One snapshot serves all the receiver's figures and the last values further down, so they
    // belong to the same moment.
    const ReceiverSnapshot snapshot = trace_snapshot(&run);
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
    // The first test covers a library that exports no statistics, the second a run in which no
    // cycle was timed and the means would say nothing.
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
    if (o.sync_period_ms != 0) fprintf(out, "  sync events       %llu\n", static_cast<unsigned long long>(sync_source_events(&run)));
    if (run.measure_phase) {
        SyncPhaseFigures f = sync_phase_figures(&run.phase.phase);
        // Without a measured cycle the mean and the worst error are just their initial zeros,
        // which would read as a perfect phase; the reason is printed instead.
        if (f.cycles == 0) {
            fprintf(out, "  sync phase        not measured: %s\n",
                   run.tracing ? "no traced cycle after the calibration" : "it is read from traced cycles (--trace)");
        } else {
            // The phase reached is the wanted one plus the mean signed error, not a mean of
            // phases, which would break where the phase wraps. With a unit of 100 ms and 0 wanted,
            // phases of 99 and 1 ms are errors of -1 and +1 ms: the mean error is 0, whereas the
            // phases would average 50 ms.
            fprintf(out, "  sync phase        %s into the cycle, wanted %s (%d %% of %s), over %llu cycles\n",
                   ms_text(static_cast<double>(f.wanted_ns) + f.mean_error_ns).c_str(),
                   ms_text(static_cast<double>(f.wanted_ns)).c_str(), f.ratio,
                   ms_text(static_cast<double>(f.unit_ns)).c_str(), static_cast<unsigned long long>(f.cycles));
            // A positive mean says that the events fall later in the cycle than wanted; the worst
            // error is a distance and has no sign. The "2 ms" in the text is kPhaseCloseNs and has
            // to change with it.
            fprintf(out, "  sync phase error  mean %+.1f ms, worst %s; %llu of the %llu cycles within 2 ms\n",
                   f.mean_error_ns / 1e6, ms_text(static_cast<double>(f.worst_error_ns)).c_str(),
                   static_cast<unsigned long long>(f.close), static_cast<unsigned long long>(f.cycles));
        }
    }
    modbus_print_summary(run.modbus.get());
    // The index k names the same variable in busy, busy_changes, run.fields and layout.fields, so
    // these must keep one order.
    for (size_t k = 0; k < run.plain.busy.size(); ++k) {
        if (!run.plain.busy[k]) continue;
        const TraceField &field = run.layout.fields[k];
        // The value is read from the snapshot's raw bytes at the field's offset, and only if a
        // sample has arrived. printable escapes control bytes in it, so a string variable cannot
        // disturb the terminal.
        std::string last = snapshot.has_sample ? printable(format_value(field.type, snapshot.sample.data() + field.offset,
                                                                        field_length(field, snapshot.sample.data())))
                                               : "-";
        fprintf(out, "  changed every cycle  %s: %llu more changes, last %s\n",
               run.fields[k].label.c_str(), static_cast<unsigned long long>(run.plain.busy_changes[k]), last.c_str());
    }
    if (!o.workdir.empty()) fprintf(out, "  working directory %s (the retain files are there)\n", o.workdir.c_str());
    if (run.retain_failures != 0)
        fprintf(out, "  retain saves FAILED %u (a restart restores older values)\n", run.retain_failures);
    // The path is printed whether or not the file was written, so that a failure names the file
    // concerned.
    if (!o.vcd.empty()) {
        fprintf(out, "  %s %s\n", run.vcd_written ? "VCD written to   " : "VCD NOT written: ", o.vcd.c_str());
    }
    if (!o.csv.empty()) {
        fprintf(out, "  %s %s\n", run.csv_written ? "CSV written to   " : "CSV NOT written: ", o.csv.c_str());
    }
    run_monitor_summary(&run, out);
    // flush_stdout also records a failed write, which stdout_lost() then reports to later callers;
    // standard error keeps its own error flag, which stderr_lost() reads.
    if (out == stdout) {
        flush_stdout();
    } else {
        fflush(out);
    }
}

}  // namespace host
