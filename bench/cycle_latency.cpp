// cycle_latency: how punctually the real runtime's cycle thread wakes up.
//
// Starts the runtime with the bell application at a chosen period, keeps the
// raw sample of every timed cycle, stops after the chosen number of cycles
// and prints the distribution of the wake-up latency (the instant the cycle
// thread resumed minus the expiry the timer was programmed for, as cyclictest
// measures it), the execution time, overruns and the drift over the run.
// Optionally a host thread traces every variable while the runtime runs, and
// the cycle thread writes one log message per cycle.
//
//   cycle_latency [--period-us N] [--cycles N] [--warmup N] [--priority N]
//                 [--lock-memory] [--trace-all] [--log-per-cycle] [--samples FILE]
//
// --priority and --lock-memory go through the runtime's own settings
// (TALVANE_CYCLE_PRIORITY, TALVANE_LOCK_MEMORY). --samples writes each
// measured cycle's latency in nanoseconds, one per line, for
// bench/compare-latency.
//
// The first --warmup cycles (default 1) run but are left out of the figures
// and reported on their own ("warmup ... latency_max_us"), so that the first
// cycle's lateness can be read apart: the runtime starts the cycle thread,
// brings its stack in and only then arms the timer, so the first cycle should
// be as punctual as the others. cyclictest likewise starts measuring only
// once its thread is set up.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host_services.h"
#include "platform/platform.h"
#include "platform/seam.h"
#include "runtime/app_interface.h"
#include "runtime/cycle_stats.h"
#include "talvane/talvane.h"

namespace {

struct Options {
    int64_t period_us = 20000;
    int64_t cycles = 1000;  // measured cycles
    int64_t warmup = 1;     // cycles run before them
    int priority = 0;  // 0: default scheduling
    bool lock_memory = false;
    bool trace_all = false;
    bool log_per_cycle = false;
    const char *samples_path = nullptr;
};

void usage() {
    fprintf(stderr,
            "usage: cycle_latency [--period-us N] [--cycles N] [--warmup N] [--priority 1..99]\n"
            "                     [--lock-memory] [--trace-all] [--log-per-cycle] [--samples FILE]\n");
}

bool parse_int(const char *text, int64_t low, int64_t high, int64_t *out) {
    if (text == nullptr || *text == '\0') return false;
    errno = 0;
    char *end = nullptr;
    long long value = strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high) return false;
    *out = value;
    return true;
}

bool parse_options(int argc, char **argv, Options *o) {
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        int64_t n = 0;
        if (strcmp(arg, "--period-us") == 0 && parse_int(value, 1000, 2147483647000LL, &n)) {
            o->period_us = n;
            ++i;
        } else if (strcmp(arg, "--cycles") == 0 && parse_int(value, 2, 100000000, &n)) {
            o->cycles = n;
            ++i;
        } else if (strcmp(arg, "--warmup") == 0 && parse_int(value, 0, 1000000, &n)) {
            o->warmup = n;
            ++i;
        } else if (strcmp(arg, "--priority") == 0 && parse_int(value, 1, 99, &n)) {
            o->priority = static_cast<int>(n);
            ++i;
        } else if (strcmp(arg, "--samples") == 0 && value != nullptr) {
            o->samples_path = value;
            ++i;
        } else if (strcmp(arg, "--lock-memory") == 0) {
            o->lock_memory = true;
        } else if (strcmp(arg, "--trace-all") == 0) {
            o->trace_all = true;
        } else if (strcmp(arg, "--log-per-cycle") == 0) {
            o->log_per_cycle = true;
        } else {
            fprintf(stderr, "cycle_latency: bad or incomplete option '%s'\n", arg);
            return false;
        }
    }
    if (o->period_us % 1000 != 0) {
        fprintf(stderr, "cycle_latency: the cycle timer's period is whole milliseconds (--period-us %" PRId64 ")\n",
                o->period_us);
        return false;
    }
    return true;
}

// ---- What the cycle thread does besides the cycle --------------------------

// Filled by the cycle thread through the statistics' sample hook; sized
// before the start, so the cycle thread never allocates.
std::vector<CycleSample> samples;
size_t wanted = 0;
std::atomic<size_t> taken{0};
TalvaneHandle done_sem = nullptr;
bool log_each_cycle = false;

void on_sample(const CycleSample *sample) {
    size_t i = taken.load(std::memory_order_relaxed);
    if (i < wanted) {
        samples[i] = *sample;
        taken.store(i + 1, std::memory_order_release);
        if (i + 1 == wanted) plat_sem_release(done_sem);
    }
    if (log_each_cycle) {
        char message[96];
        int n = snprintf(message, sizeof message, "cycle %" PRIu32 " woke %" PRId64 " ns after its expiry",
                         __atomic_load_n(&__tick, __ATOMIC_RELAXED), sample->woke_ns - sample->expiry_ns);
        LogMessage(LOG_INFO, message, static_cast<uint32_t>(n));
    }
}

// ---- The host's debugger ---------------------------------------------------

std::atomic<uint64_t> traces{0};

void trace_everything() {
    suspendDebug(0);
    ResetDebugVariables();
    for (uint32_t i = 0; i < dbgvardsc_count; ++i) RegisterDebugVariable(i, nullptr);
    resumeDebug();
    for (;;) {
        uint32_t tick = 0, size = 0;
        void *buffer = nullptr;
        if (GetDebugData(&tick, &size, &buffer) != 0) return;  // the runtime stopped
        traces.fetch_add(1, std::memory_order_relaxed);
        FreeDebugData();
    }
}

// ---- Figures -----------------------------------------------------------------

struct Distribution {
    double min, mean, p50, p99, p999, max;  // microseconds
};

// Nearest-rank percentile of sorted values.
int64_t percentile(const std::vector<int64_t> &sorted, double p) {
    size_t rank = static_cast<size_t>(p / 100.0 * static_cast<double>(sorted.size()) + 0.999999);
    if (rank < 1) rank = 1;
    if (rank > sorted.size()) rank = sorted.size();
    return sorted[rank - 1];
}

Distribution distribution(std::vector<int64_t> values) {
    std::sort(values.begin(), values.end());
    double total = 0;
    for (int64_t v : values) total += static_cast<double>(v);
    return Distribution{values.front() / 1e3,
                        total / static_cast<double>(values.size()) / 1e3,
                        percentile(values, 50) / 1e3,
                        percentile(values, 99) / 1e3,
                        percentile(values, 99.9) / 1e3,
                        values.back() / 1e3};
}

void print_distribution(const char *name, const Distribution &d) {
    printf("%s min %.1f mean %.1f p50 %.1f p99 %.1f p99.9 %.1f max %.1f\n", name, d.min, d.mean, d.p50, d.p99,
           d.p999, d.max);
}

}  // namespace

int main(int argc, char **argv) {
    Options o;
    if (!parse_options(argc, argv, &o)) {
        usage();
        return 2;
    }
    // The runtime's own settings decide the scheduling, as for any host.
    if (o.priority > 0) {
        char text[16];
        snprintf(text, sizeof text, "%d", o.priority);
        plat_set_environment("TALVANE_CYCLE_PRIORITY", text);
    } else {
        plat_set_environment("TALVANE_CYCLE_PRIORITY", nullptr);
    }
    if (o.lock_memory) {
        plat_set_environment("TALVANE_LOCK_MEMORY", "1");
    } else {
        plat_set_environment("TALVANE_LOCK_MEMORY", nullptr);
    }

    wanted = static_cast<size_t>(o.warmup + o.cycles);
    samples.assign(wanted, CycleSample{0, 0, 0, 0, 0});
    log_each_cycle = o.log_per_cycle;
    done_sem = plat_sem_create(0, 1);
    if (done_sem == nullptr) {
        fprintf(stderr, "cycle_latency: no semaphore (error %d)\n", plat_last_error());
        return 1;
    }

    common_ticktime__ = static_cast<uint64_t>(o.period_us) * 1000;
    const int64_t period_ns = o.period_us * 1000;
    ResetCycleStats();
    talvane::seam_set("cycle_sample", on_sample);
    fflush(stdout);
    if (startPLC(0, nullptr) != 0) {
        fprintf(stderr, "cycle_latency: startPLC failed\n");
        return 1;
    }
    TalvaneHandle tracer = o.trace_all ? plat_thread_start(trace_everything) : nullptr;
    plat_sem_wait(done_sem);
    stopPLC();
    talvane::seam_reset("cycle_sample");
    if (tracer != nullptr) {
        plat_thread_join(tracer);
        plat_thread_close(tracer);
    }
    plat_sem_close(done_sem);

    const std::vector<CycleSample> measured(samples.begin() + o.warmup, samples.end());
    std::vector<int64_t> latency, execution;
    uint64_t overruns = 0, missed = 0, late = 0;
    for (const CycleSample &s : measured) {
        latency.push_back(s.woke_ns - s.expiry_ns);
        execution.push_back(s.run_end_ns - s.run_start_ns);
        if (s.merged > 0) overruns += 1;
        missed += s.merged;
        if (s.run_end_ns > s.expiry_ns + period_ns) late += 1;  // ran into the next period
    }
    // Where each wake-up a whole period late came from: a cycle before it that
    // ran past the expiry it was due at, or the wait itself (the thread was
    // not run in time).
    uint64_t late_after_long_cycle = 0, late_in_wait = 0;
    for (size_t i = static_cast<size_t>(o.warmup); i < samples.size(); ++i) {
        if (samples[i].woke_ns - samples[i].expiry_ns < period_ns) continue;
        bool long_cycle = i > 0 && samples[i - 1].run_end_ns > samples[i].expiry_ns;
        (long_cycle ? late_after_long_cycle : late_in_wait) += 1;
    }
    uint64_t warmup_missed = 0;
    int64_t warmup_max = 0;
    for (int64_t i = 0; i < o.warmup; ++i) {
        warmup_missed += samples[i].merged;
        warmup_max = std::max(warmup_max, samples[i].woke_ns - samples[i].expiry_ns);
    }
    // Drift: when the last measured cycle woke, against when it was due on
    // the grid that the first measured cycle's expiry began.
    const CycleSample &first = measured.front();
    const CycleSample &last = measured.back();
    const int64_t periods = o.cycles - 1;
    const double drift_us = static_cast<double>((last.woke_ns - first.expiry_ns) - periods * period_ns) / 1e3;

    printf("cycle_latency: period %" PRId64 " us, %" PRId64 " cycles, policy %s", o.period_us, o.cycles,
           o.priority > 0 ? "fifo" : "other");
    if (o.priority > 0) printf(" priority %d", o.priority);
    printf(", memory %s, trace-all %s, log-per-cycle %s\n", o.lock_memory ? "locked" : "not locked",
           o.trace_all ? "on" : "off", o.log_per_cycle ? "on" : "off");
    print_distribution("latency_us", distribution(latency));
    print_distribution("execution_us", distribution(execution));
    printf("overruns %" PRIu64 " missed_expiries %" PRIu64 " late_cycles %" PRIu64 "\n", overruns, missed, late);
    printf("late_wakeups after_long_cycle %" PRIu64 " in_wait %" PRIu64 "\n", late_after_long_cycle, late_in_wait);
    printf("drift_us %.1f over %" PRId64 " periods (%.3f s nominal)\n", drift_us, periods,
           static_cast<double>(periods * period_ns) / 1e9);
    if (o.warmup > 0) {
        printf("warmup %" PRId64 " cycles, latency_max_us %.1f missed_expiries %" PRIu64 "\n", o.warmup,
               warmup_max / 1e3, warmup_missed);
    }
    if (o.trace_all) printf("traces %" PRIu64 "\n", traces.load());

    // The exported statistics saw the same cycles, the warm-up and the few
    // that ran before the stop took effect.
    CycleStats stats;
    GetCycleStats(&stats);
    printf("runtime_stats cycles %" PRIu64 " overruns %" PRIu64 " latency_max_us %.1f execution_max_us %.1f\n",
           stats.cycles, stats.overruns, stats.latency.max_ns / 1e3, stats.execution.max_ns / 1e3);

    if (o.samples_path != nullptr) {
        FILE *f = fopen(o.samples_path, "w");
        if (f == nullptr) {
            fprintf(stderr, "cycle_latency: cannot write %s: %s\n", o.samples_path, strerror(errno));
            return 1;
        }
        for (int64_t v : latency) fprintf(f, "%" PRId64 "\n", v);
        fclose(f);
    }
    return 0;
}
