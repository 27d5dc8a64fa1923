// The live view's keys.
#include "host/live_keys.h"

#include <algorithm>

#include "host/keys.h"
#include "host/live_view.h"
#include "host/registration.h"
#include "host/run_context.h"
#include "host/selection.h"
#include "host/text.h"
#include "host/values.h"
#include "host/view.h"
#include "platform/host_services.h"

namespace host {

namespace {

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
        run->view.key_message = what + ": \"" + text + "\" is not NAME=VALUE";
        return;
    }
    size_t position = 0;
    std::string error;
    if (!resolve_forced(run->table, name, &position, &error, once ? "set" : "force")) {
        run->view.key_message = what + ": " + error;
        return;
    }
    const long k = run->field_at[position];
    if (k < 0) {
        run->view.key_message = run->table.entries[position].path + " is not registered in this run";
        return;
    }
    std::vector<uint8_t> value;
    if (!release && !parse_value(run->table.entries[position], trim(text.substr(eq + 1)), &value, &error)) {
        run->view.key_message = what + ": " + error;
        return;
    }
    force_field(run, static_cast<size_t>(k), release ? nullptr : &value, once);
    run->view.key_message = (release ? "released " : once ? "set for one cycle: " : "forced ") +
                       run->table.entries[position].path;
}

// The rows the view shows, measured for each command, since the trace
// keys change them.
size_t rows_now(RunContext *run) {
    size_t count = 0;
    for (size_t k = 0; k < run->layout.fields.size(); ++k) count += view_shows(run, k) ? 1 : 0;
    return count;
}

std::vector<bool> forced_fields(const RunContext &run) {
    std::vector<bool> forced;
    for (const RunField &field : run.fields) forced.push_back(field.forced);
    return forced;
}

// Scrolls by one row or one page; false for any other command.
bool scroll(RunContext *run, KeyCommand command, int rows) {
    ViewFrame probe;
    probe.rows.resize(rows_now(run));
    probe.footer = "keys";
    size_t page = std::max<size_t>(1, rows_shown(probe, rows));
    size_t count = probe.rows.size();
    size_t last_first = count > page ? count - page : 0;
    size_t &first = run->view.first_row;
    first = std::min(first, last_first);
    switch (command) {
        case KeyCommand::scroll_up: first = first > 0 ? first - 1 : 0; return true;
        case KeyCommand::scroll_down: first = std::min(first + 1, last_first); return true;
        case KeyCommand::page_up: first = first > page ? first - page : 0; return true;
        case KeyCommand::page_down: first = std::min(first + page, last_first); return true;
        default: return false;
    }
}

}  // namespace

bool handle_keys(RunContext *run) {
    char bytes[64];
    uint32_t n = plat_console_keys_read(bytes, sizeof bytes);
    if (n == 0) return false;
    int columns = 80, rows = 24;
    plat_console_size(1, &columns, &rows);
    // About the timelines' width (the labels, values and marks take the
    // rest): the arrow keys move by half of it.
    const size_t timeline_columns = columns > 60 ? static_cast<size_t>(columns) - 40 : 20;
    for (const KeyEvent &event : keys_feed(&run->view.key_state, std::string(bytes, n))) {
        if (scroll(run, event.command, rows)) continue;
        switch (event.command) {
            case KeyCommand::force: key_force(run, event.text, false); break;
            case KeyCommand::release: key_force(run, event.text, true); break;
            case KeyCommand::set: key_force(run, event.text, false, true); break;
            case KeyCommand::trace:
                run->view.key_message = view_follow(run->table, run->layout, &run->followed, event.text).message;
                break;
            case KeyCommand::untrace:
                run->view.key_message =
                    view_unfollow(run->table, run->layout, &run->followed, forced_fields(*run), event.text).message;
                break;
            case KeyCommand::history_back:
                run->view.window = timeline_back(run->view.window, timeline_columns, run->view.history_held);
                break;
            case KeyCommand::history_forward: run->view.window = timeline_forward(run->view.window, timeline_columns); break;
            case KeyCommand::history_now: run->view.window.back = 0; break;
            case KeyCommand::zoom_out:
            case KeyCommand::zoom_in:
                run->view.window = timeline_zoom(run->view.window, event.command == KeyCommand::zoom_out);
                break;
            case KeyCommand::quit: return true;
            default: break;
        }
    }
    return false;
}

}  // namespace host
