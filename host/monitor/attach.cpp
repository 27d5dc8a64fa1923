// The web monitor's part in a run.
#include "host/monitor/attach.h"

#include <filesystem>

#include "host/monitor/access.h"
#include "host/monitor/monitor.h"
#include "host/run_context.h"

namespace host {

// The server is the monitor's own; this is the run's handle on it.
struct RunMonitor {
    bool started = false;
};

void RunMonitorEnd::operator()(RunMonitor *monitor) const {
    if (monitor->started) monitor::monitor_stop();
    delete monitor;
}

bool run_monitor_check(const Options &options, std::string *error) {
    bool loopback = true;
    return monitor::check_address(options.http_address, &loopback, error);
}

bool make_monitor_scratch(TraceFiles *files) {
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

void remove_monitor_scratch(TraceFiles *files) {
    std::error_code ignored;
    if (!files->scratch.empty()) std::filesystem::remove_all(files->scratch, ignored);
    files->scratch.clear();
}

bool run_monitor_start(RunContext *run, std::string *error) {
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
    run->monitor.reset(new RunMonitor());
    run->monitor->started = true;
    for (size_t k = 0; k < run->fields.size(); ++k) {
        const RunField &field = run->fields[k];
        monitor::monitor_mark(k, field.selected, field.forced ? &field.value : nullptr);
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

void run_monitor_running(RunContext *run) {
    if (run->monitor != nullptr) monitor::monitor_set_running(true);
}

void run_monitor_set_once(RunContext *run, size_t field, uint32_t tick) {
    if (run->monitor != nullptr) monitor::monitor_set_once(field, tick);
}

const std::vector<uint8_t> &run_monitor_visible(RunContext *run, MarksCache *cache) {
    (void)run;
    return monitor::monitor_visible(cache);
}

bool run_monitor_forced(RunContext *run, size_t field) { return run->monitor != nullptr && monitor::monitor_forced(field); }

void run_monitor_sample(RunContext *run, uint64_t tick, const uint8_t *sample) {
    if (run->monitor != nullptr) monitor::monitor_sample(tick, sample);
}

void run_monitor_log(RunContext *run, const std::vector<LogRecord> &records) {
    if (run->monitor != nullptr) monitor::monitor_log(records);
}

void run_monitor_stop(RunContext *run) {
    if (run->monitor == nullptr || !run->monitor->started) return;
    monitor::monitor_stop();
    run->monitor->started = false;
}

void run_monitor_summary(RunContext *run, FILE *out) {
    if (run->monitor == nullptr) return;
    monitor::MonitorFigures mf = monitor::monitor_figures();
    fprintf(out, "  monitor clients   %llu (updates %llu, coalesced %llu, dropped %llu, samples lost %llu)\n",
            static_cast<unsigned long long>(mf.connections), static_cast<unsigned long long>(mf.messages),
            static_cast<unsigned long long>(mf.coalesced), static_cast<unsigned long long>(mf.dropped),
            static_cast<unsigned long long>(mf.lost));
}

}  // namespace host
