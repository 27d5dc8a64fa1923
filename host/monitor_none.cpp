// The monitor's part in a run, for a host built without the web monitor
// (the Windows host: no Boost.Beast among its packages). --http is refused
// in one line; since no run then has a monitor, the other calls are never
// reached with one.
#include "host/monitor/attach.h"

namespace host {

struct RunMonitor {};

void RunMonitorEnd::operator()(RunMonitor *monitor) const { delete monitor; }

bool run_monitor_check(const Options &, std::string *error) {
    *error = "this talvane was built without the web monitor (--http)";
    return false;
}

bool make_monitor_scratch(TraceFiles *) { return false; }
void remove_monitor_scratch(TraceFiles *) {}
bool run_monitor_start(RunContext *, std::string *error) { return run_monitor_check(Options(), error); }
void run_monitor_running(RunContext *) {}
void run_monitor_set_once(RunContext *, size_t, uint32_t) {}

const std::vector<uint8_t> &run_monitor_visible(RunContext *, MarksCache *cache) { return cache->mask; }

bool run_monitor_forced(RunContext *, size_t) { return false; }
void run_monitor_sample(RunContext *, uint64_t, const uint8_t *) {}
void run_monitor_flush(RunContext *) {}
void run_monitor_log(RunContext *, const std::vector<LogRecord> &) {}
void run_monitor_stop(RunContext *) {}
void run_monitor_summary(RunContext *, FILE *) {}

}  // namespace host
