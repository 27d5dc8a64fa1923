// The web monitor's part in a run.
#include "host/monitor/attach.h"

#include <filesystem>

#include "host/monitor/access.h"
#include "host/monitor/monitor.h"
#include "host/run_context.h"
#include "platform/platform.h"

namespace host {

namespace {

// How often the trace files are flushed for the page's downloads.
constexpr int64_t kFlushNs = 250000000;

}  // namespace

// The run's monitor: its server, and the main thread's last flush.
struct RunMonitor {
    monitor::Server *server = nullptr;
    int64_t flushed_ns = 0;
    uint64_t vcd_bytes = 0;  // complete at the last flush
    uint64_t csv_bytes = 0;
};

// The server goes first, while the struct that holds its pointer still exists.
void RunMonitorEnd::operator()(RunMonitor *monitor) const {
    monitor::monitor_free(monitor->server);
    delete monitor;
}

// Only the validity of the address counts here; the loopback answer is dropped, and
// run_monitor_start asks for it again.
bool run_monitor_check(const Options &options, std::string *error) {
    bool loopback = true;
    return monitor::check_address(options.http_address, &loopback, error);
}

bool make_monitor_scratch(TraceFiles *files) {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) return false;
    std::filesystem::path folder = base / ("talvane-" + monitor::make_token().substr(0, 12));
    // create_directory returns false without an error when the folder already exists, so a folder
    // left by something else is refused rather than reused.
    if (!std::filesystem::create_directory(folder, ec) || ec) return false;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    // Recorded only once the folder exists, which is what remove_monitor_scratch relies on to know
    // that there is something to delete.
    files->scratch = folder.string();
    // A path given on the command line is kept, so with only --csv set just trace.vcd lands in the
    // folder.
    if (files->vcd_path.empty()) files->vcd_path = (folder / "trace.vcd").string();
    if (files->csv_path.empty()) files->csv_path = (folder / "trace.csv").string();
    return true;
}

void remove_monitor_scratch(TraceFiles *files) {
    std::error_code ignored;
    if (!files->scratch.empty()) std::filesystem::remove_all(files->scratch, ignored);
    // Clearing the name makes a second call do nothing.
    files->scratch.clear();
}

bool run_monitor_start(RunContext *run, std::string *error) {
    const Options &o = *run->options;
    const Exports &ex = run->exports;
    monitor::MonitorConfig mc;
    mc.address = o.http_address;
    mc.port = o.http_port;
    mc.token = o.http_token;
    // The config takes pointers to the run's own table, layout and exports, not copies, so these
    // must stay in place while the server uses them.
    mc.table = &run->table;
    mc.layout = &run->layout;
    mc.period_ns = run->period_ns;
    mc.library = base_name(run->library_path);
    mc.vcd_path = run->files.vcd_path;
    mc.csv_path = run->files.csv_path;
    mc.exports = &ex;
    std::string url;
    monitor::Server *server = monitor::monitor_start(mc, &url, error);
    // run->monitor is still null here, so the other calls of a run do nothing after a failed
    // start.
    if (server == nullptr) return false;
    run->monitor.reset(new RunMonitor());
    run->monitor->server = server;
    for (size_t k = 0; k < run->fields.size(); ++k) {
        const RunField &field = run->fields[k];
        // The position in run->fields serves as the monitor's field number; a null value means the
        // field is not forced.
        monitor::monitor_mark(server, k, field.selected, field.forced ? &field.value : nullptr);
    }
    printf("talvane: monitor at %s\n", url.c_str());
    bool loopback = true;
    std::string ignored;
    // Called again just for the loopback flag, which decides whether the notice below is printed.
    monitor::check_address(o.http_address, &loopback, &ignored);
    if (!loopback) {
        printf("talvane: the monitor listens beyond this machine; every request needs its token%s\n",
               o.http_token.empty() ? " (generated, in the address above)" : "");
    }
    // Pushes the address out at once, even when stdout is a pipe and would otherwise be buffered.
    fflush(stdout);
    return true;
}

void run_monitor_running(RunContext *run) {
    if (run->monitor) monitor::monitor_set_running(run->monitor->server, true);
}

void run_monitor_set_once(RunContext *run, size_t field, uint32_t tick) {
    if (run->monitor) monitor::monitor_set_once(run->monitor->server, field, tick);
}

const std::vector<uint8_t> &run_monitor_visible(RunContext *run, MarksCache *cache) {
    // Without a monitor the caller gets its own mask back unchanged; the reference lives only as
    // long as the cache.
    if (!run->monitor) return cache->mask;
    return monitor::monitor_visible(run->monitor->server, cache);
}

bool run_monitor_forced(RunContext *run, size_t field) {
    return run->monitor && monitor::monitor_forced(run->monitor->server, field);
}

void run_monitor_sample(RunContext *run, uint64_t tick, const uint8_t *sample) {
    if (run->monitor) monitor::monitor_sample(run->monitor->server, tick, sample);
}

void run_monitor_flush(RunContext *run) {
    if (!run->monitor) return;
    RunMonitor &m = *run->monitor;
    const int64_t now = plat_monotonic_ns();
    // With a flush at 1000 ms, a call at 1200 ms returns here and one at 1250 ms flushes again.
    if (now - m.flushed_ns < kFlushNs) return;
    m.flushed_ns = now;
    flush_trace_files(&run->files, &m.vcd_bytes, &m.csv_bytes);
    // Reported after the flush, so the byte counts offered to the page cover data that has left
    // the write buffers.
    monitor::monitor_files_complete(m.server, m.vcd_bytes, m.csv_bytes);
}

void run_monitor_log(RunContext *run, const std::vector<LogRecord> &records) {
    if (run->monitor) monitor::monitor_log(run->monitor->server, records);
}

void run_monitor_stop(RunContext *run) {
    // Stopping keeps the server object, so run_monitor_summary can still read its figures;
    // RunMonitorEnd frees it later.
    if (run->monitor) monitor::monitor_stop(run->monitor->server);
}

void run_monitor_summary(RunContext *run, FILE *out) {
    if (run->monitor == nullptr) return;
    monitor::MonitorFigures mf = monitor::monitor_figures(run->monitor->server);
    fprintf(out, "  monitor clients   %llu (updates %llu, coalesced %llu, dropped %llu, samples lost %llu)\n",
            static_cast<unsigned long long>(mf.connections), static_cast<unsigned long long>(mf.messages),
            static_cast<unsigned long long>(mf.coalesced), static_cast<unsigned long long>(mf.dropped),
            static_cast<unsigned long long>(mf.lost));
}

}  // namespace host
