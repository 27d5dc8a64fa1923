// The live view.
#include "host/live_view.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "host/evaluator.h"
#include "host/keys.h"
#include "host/monitor/attach.h"
#include "host/run_context.h"
#include "host/run_text.h"
#include "host/run_threads.h"
#include "host/streams.h"
#include "host/text.h"
#include "host/values.h"
#include "host/view.h"
#include "platform/host_services.h"

namespace host {

namespace {

// A value as the live view shows it: as everywhere else, but a TIME of a
// year or more, which holds a moment of the wall clock (the cycle's time
// that timers keep in NOW), as its local time of day after "@", so that it
// fits beside the timelines: @14:42:50.942.
std::string view_value(const TraceField &field, const uint8_t *sample) {
    const uint8_t *bytes = sample + field.offset;
    if (field.type.kind == ValueKind::time) {
        // A TIME below 365 days (31,536,000 s), one with a negative tv_nsec, or one whose local
        // time can't be worked out falls through to the ordinary text at the end.
        TimeSpec t = decode_time(bytes);
        const int64_t kYear = 365LL * 24 * 3600;
        struct tm local = {};
        if (t.tv_sec >= kYear && t.tv_nsec >= 0 && plat_local_time(t.tv_sec, &local)) {
            char text[32];
            // Integer division cuts rather than rounds: 942,999,999 ns prints as .942, so the
            // milliseconds never round up to a fourth digit.
            snprintf(text, sizeof text, "@%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                     static_cast<int>(t.tv_nsec / 1000000));
            return text;
        }
    }
    return printable(format_value(field.type, bytes, field_length(field, sample)));
}

std::string status_line(RunContext *run, const ReceiverSnapshot &snapshot) {
    // Relaxed is enough, since the number is only displayed and no other data is read on the
    // strength of it.
    uint32_t tick = __atomic_load_n(run->exports.tick, __ATOMIC_RELAXED);
    std::string status = "tick " + std::to_string(tick);
    if (!run->layout.fields.empty()) {
        status += "  traces " + std::to_string(snapshot.ticks.traces) + "  missed " + std::to_string(snapshot.ticks.missed);
    }
    status += "  log " + std::to_string(run->log.seen.load(std::memory_order_relaxed));
    if (run->options->python) status += "  python " + std::to_string(evaluator_requests());
    if (run->options->sync_period_ms != 0) {
        status += "  sync " + std::to_string(sync_source_events(run));
        if (run->measure_phase) {
            SyncPhaseFigures f = sync_phase_figures(&run->phase.phase);
            char text[64];
            snprintf(text, sizeof text, "  phase %.1f/%.1f ms", static_cast<double>(f.last_phase_ns) / 1e6,
                     static_cast<double>(f.wanted_ns) / 1e6);
            // Until a cycle has been measured the figures mean nothing, so a dash replaces the
            // text already formatted; afterwards 1,500,000 ns, say, shows as 1.5.
            status += f.cycles == 0 ? "  phase -" : text;
        }
    }
    return status;
}

// The index k addresses the layout's fields, the run's fields and the snapshot's histories alike.
// Hidden fields are skipped, so a row's position in the frame is not its k.
ViewFrame make_frame(RunContext *run, const ReceiverSnapshot &snapshot) {
    ViewFrame frame;
    frame.period_ns = run->period_ns;
    frame.title = "talvane  " + printable(base_name(run->library_path)) + "  cycle " + period_text(run->period_ns);
    frame.status = status_line(run, snapshot);
    for (size_t k = 0; k < run->layout.fields.size(); ++k) {
        const TraceField &field = run->layout.fields[k];
        if (!view_shows(run, k)) continue;
        ViewRow row;
        row.label = run->fields[k].label;
        row.forced = run->monitor ? run_monitor_forced(run, k) : run->fields[k].forced;
        row.is_bool = field.type.kind == ValueKind::boolean;
        // Before the first sample there are no bytes to decode, so the row shows a dash.
        row.value = snapshot.has_sample ? view_value(field, snapshot.sample.data()) : "-";
        if (row.is_bool) row.history = snapshot.histories[k];
        frame.rows.push_back(row);
    }
    return frame;
}

}  // namespace

// The scroll keys count rows with this same test, so their limits match the frame drawn here. A k
// past the end of a list counts as not shown.
bool view_shows(RunContext *run, size_t k) {
    if (run->monitor) {
        const std::vector<uint8_t> &mask = run_monitor_visible(run, &run->view.marks);
        return k < mask.size() && mask[k] != 0;
    }
    return (k < run->followed.size() && run->followed[k]) || (k < run->fields.size() && run->fields[k].forced);
}

void refresh_view(RunContext *run) {
    ViewFrame frame = make_frame(run, trace_snapshot(run));
    frame.window = run->view.window;
    // Measured afresh from the BOOL rows on show, so it drops to 0 when there are none.
    // handle_keys passes it to timeline_back at the next key.
    run->view.history_held = 0;
    for (const ViewRow &row : frame.rows) {
        if (row.is_bool) run->view.history_held = std::max(run->view.history_held, row.history.count);
    }
    if (run->view.keys) {
        frame.first_row = run->view.first_row;
        // An open prompt takes the footer over the last command's message, so that the user sees
        // what is being typed.
        frame.footer = run->view.key_state.prompting || run->view.key_message.empty()
                           ? printable(keys_line(run->view.key_state))
                           : printable(run->view.key_message) + "   " + keys_line(run->view.key_state);
    }
    // Taken before the check on stdout, so the posted lines are collected even when there is
    // nowhere left to write them.
    std::vector<std::string> pending = console_take(&run->console);
    if (stdout_lost()) return;  // the run goes on without its view
    std::string out;
    if (run->terminal && !run->options->quiet) {
        int columns = 80, rows = 24;
        plat_console_size(1, &columns, &rows);
        std::vector<std::string> lines = render_frame(frame, columns, rows);
        // Back to the top of the previous frame; log lines go above the new one.
        if (run->view.lines_drawn > 0) out += "\x1b[" + std::to_string(run->view.lines_drawn) + "F";
        // Each line is erased before it is written, since the old text there may be longer than
        // the new.
        for (const std::string &line : pending) out += "\x1b[2K" + line + "\n";
        for (const std::string &line : lines) out += "\x1b[2K" + line + "\n";
        // Erases from the cursor down: when a frame of 10 lines gives way to one of 7 with no log
        // lines, the 3 old lines left below would otherwise stay.
        out += "\x1b[J";
        // Counts the frame's lines without the log lines. After 2 log lines and 9 frame lines the
        // next redraw goes up 9, which leaves the log lines above it untouched.
        run->view.lines_drawn = lines.size();
    } else {
        for (const std::string &line : pending) out += line + "\n";
    }
    if (!out.empty()) {
        fwrite(out.data(), 1, out.size(), stdout);
        flush_stdout();
    }
}

}  // namespace host
