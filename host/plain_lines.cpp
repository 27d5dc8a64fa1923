// The plain lines.
#include "host/plain_lines.h"

#include <cstdio>

#include "host/run_context.h"
#include "host/text.h"
#include "host/view.h"
#include "host/values.h"

namespace host {

// One pass over the layout's fields updates the change counts that `plain` keeps between calls and
// collects the label=value texts; a second wraps them into lines, and notices for fields that just
// became busy follow. `shown` may be shorter than the layout, its missing fields counting as not
// shown, but `fields` needs an entry for each shown one.
std::vector<std::string> plain_lines_of_trace(PlainLines *plain, const TraceLayout &layout,
                                              const std::vector<RunField> &fields,
                                              const std::vector<uint8_t> &shown, uint64_t period_ns, uint64_t tick,
                                              const uint8_t *previous, const uint8_t *sample) {
    size_t count = layout.fields.size();
    // The three vectors are sized together, so `busy` stands for all; another field count starts
    // them afresh.
    if (plain->busy.size() != count) {
        plain->run_of_changes.assign(count, 0);
        plain->busy.assign(count, false);
        plain->busy_changes.assign(count, 0);
    }
    std::vector<std::string> values;
    std::vector<std::string> newly_busy;
    for (size_t k = 0; k < count; ++k) {
        const TraceField &field = layout.fields[k];
        if (k >= shown.size() || shown[k] == 0) continue;
        bool changed = previous == nullptr || field_changed(field, previous, sample);
        // The first trace prints its values but counts no change, so a value that changes in each
        // later trace is printed nine times: the eighth change still appears and marks it busy.
        if (previous != nullptr) plain->run_of_changes[k] = changed ? plain->run_of_changes[k] + 1 : 0;
        if (plain->busy[k]) {
            if (changed) ++plain->busy_changes[k];
            continue;
        }
        if (!changed) continue;
        values.push_back(fields[k].label + "=" +
                         printable(format_value(field.type, sample + field.offset, field_length(field, sample))));
        if (plain->run_of_changes[k] >= kBusyTraces) {
            plain->busy[k] = true;
            newly_busy.push_back(fields[k].label);
        }
    }
    std::vector<std::string> lines;
    // A field becomes busy only in a trace that also prints its value, so no notice is lost here.
    if (values.empty()) return lines;
    char head[64];
    snprintf(head, sizeof head, "%9.3f s  tick %llu", static_cast<double>(tick) * static_cast<double>(period_ns) / 1e9,
             static_cast<unsigned long long>(tick));
    std::string line = head;
    size_t indent = line.size() + 2;
    size_t used = line.size();
    bool first_on_line = true;
    for (const std::string &value : values) {
        // The first value stays beside the head however wide it is. After a 21-column head, 77
        // columns still fit (21 + 2 + 77 = 100).
        if (!first_on_line && used + 2 + display_width(value) > kPlainLineWidth) {
            lines.push_back(line);
            line = std::string(indent - 2, ' ');
            used = line.size();
        }
        line += "  " + value;
        used += 2 + display_width(value);
        first_on_line = false;
    }
    lines.push_back(line);
    for (const std::string &label : newly_busy) {
        lines.push_back(std::string(indent, ' ') + "(" + label +
                        " changes every cycle: left out from here, summarised at the end)");
    }
    return lines;
}

}  // namespace host
