// Which variables a run registers and how.
#include "host/registration.h"

#include <algorithm>

#include "host/monitor/attach.h"
#include "host/run.h"
#include "host/run_context.h"
#include "host/run_text.h"
#include "host/selection.h"
#include "host/text.h"
#include "host/values.h"

namespace host {

namespace {

bool resolve(const NameTable &table, const std::string &name, size_t *position, std::string *error) {
    std::vector<size_t> candidates;
    Lookup found = find_variable(table, name, position, &candidates);
    if (found != Lookup::found) {
        *error = lookup_error(table, name, found, candidates);
        return false;
    }
    if (!traceable(table.entries[*position])) {
        *error = "variable " + table.entries[*position].path + " cannot be traced or forced (type code " +
                 std::to_string(table.entries[*position].type_code) + ")";
        return false;
    }
    return true;
}

// The variables the command line names, in the order of first mention,
// each once.
struct Wanted {
    const NameTable &table;
    std::vector<RunField> fields;
    std::vector<int> slot;  // per table position: its place in `fields`, or -1

    explicit Wanted(const NameTable &t) : table(t), slot(t.entries.size(), -1) {}
    RunField &add(size_t position) {
        if (slot[position] < 0) {
            slot[position] = static_cast<int>(fields.size());
            RunField field;
            field.entry = position;
            field.index = table.entries[position].index;
            fields.push_back(field);
        }
        return fields[static_cast<size_t>(slot[position])];
    }
    void add_traceable(bool (*which)(const VarEntry &)) {
        for (size_t position = 0; position < table.entries.size(); ++position) {
            if (traceable(table.entries[position]) && which(table.entries[position])) add(position);
        }
    }
};

// --force and --set: a value each, and no variable given two. 0, or the
// exit code after the error line.
int want_forced(const Options &o, Wanted *wanted) {
    const NameTable &table = wanted->table;
    std::string error;
    for (const ForceOption &force : o.forces) {
        size_t position = 0;
        if (!resolve_forced(table, force.name, &position, &error)) return fail(kExitUsage, error);
        std::vector<uint8_t> value;
        if (!parse_value(table.entries[position], force.value, &value, &error)) return fail(kExitUsage, error);
        RunField &field = wanted->add(position);
        if (field.forced) return fail(kExitUsage, table.entries[position].path + " is forced twice");
        field.forced = true;
        field.value = value;
    }
    for (const ForceOption &set : o.sets) {
        size_t position = 0;
        if (!resolve_forced(table, set.name, &position, &error, "--set")) return fail(kExitUsage, error);
        std::vector<uint8_t> value;
        if (!parse_value(table.entries[position], set.value, &value, &error)) return fail(kExitUsage, error);
        RunField &field = wanted->add(position);
        if (field.forced) {
            return fail(kExitUsage, table.entries[position].path + (field.set_once ? " is set twice" : " is forced and set"));
        }
        field.forced = true;
        field.value = value;
        field.set_once = true;
    }
    return 0;
}

// The fields in layout order (ascending table index, as make_layout puts
// them), and everything the run derives from them once.
void lay_out(RunContext *run, std::vector<RunField> fields) {
    // The table is in ascending index order: sorting by position sorts by index.
    std::sort(fields.begin(), fields.end(), [](const RunField &a, const RunField &b) { return a.entry < b.entry; });
    std::vector<size_t> entries, selected;
    std::vector<bool> forced;
    for (const RunField &field : fields) {
        entries.push_back(field.entry);
        forced.push_back(field.forced);
        if (field.selected) selected.push_back(field.entry);
    }
    run->layout = make_layout(run->table, entries, forced);
    run->fields = std::move(fields);
    run->field_at = fields_of_entries(run->table, run->layout);
    // The view follows what the command line chose; the trace files hold
    // that too (with --http, every variable, as the page's downloads do).
    run->followed = fields_among(run->layout, selected);
    run->file_layout = run->options->has_http ? run->layout : layout_subset(run->layout, selected);
    if (!run->fields.empty()) {
        const std::vector<std::string> names = short_names(run->table);
        for (RunField &field : run->fields) field.label = printable(names[field.entry]);
    }
    run->tracing = !run->layout.fields.empty();
}

}  // namespace

bool resolve_forced(const NameTable &table, const std::string &name, size_t *position, std::string *error,
                    const char *option) {
    if (resolve(table, name, position, error)) return true;
    std::vector<size_t> positions;
    std::vector<std::string> candidates;
    std::string block;
    if (find_selection(table, name, &positions, &block, &candidates) == Lookup::found && !block.empty()) {
        *error = std::string(option) + " takes one variable, and " + quoted(name) + " is the block " + block + " of " +
                 std::to_string(positions.size()) + " variables (talvane vars " + name + " lists them)";
    }
    return false;
}

int choose_fields(RunContext *run, bool register_all) {
    const Options &o = *run->options;
    const NameTable &table = run->table;
    Wanted wanted(table);
    int code = want_forced(o, &wanted);
    if (code != 0) return code;
    std::string error;
    for (const std::string &name : o.traces) {
        std::vector<size_t> positions;
        if (!trace_selection(table, name, &positions, &error)) return fail(kExitUsage, error);
        for (size_t position : positions) wanted.add(position);
    }
    if (o.trace_all) wanted.add_traceable([](const VarEntry &) { return true; });
    for (RunField &field : wanted.fields) field.selected = true;
    // The Modbus server's image comes from the traces: every located
    // variable is registered, and shown or written to the trace files only
    // when asked for.
    if (o.has_modbus) wanted.add_traceable([](const VarEntry &e) { return e.located; });
    if (register_all) {
        // The page, or the view's keys, may show any variable. Each cycle
        // then copies every traceable value into its trace: for the bell's
        // 58 variables 226 bytes, about 0.1 us of a 20 ms cycle
        // (bench_debug's BM_PublishDebugTrace/58), and the debugger thread
        // copies and decodes as much. The keys ask for it only on a
        // terminal that takes them, so piped, quiet and Windows runs keep
        // the smaller traces of the command line's set.
        wanted.add_traceable([](const VarEntry &) { return true; });
    }
    lay_out(run, std::move(wanted.fields));
    return 0;
}

void choose_no_fields(RunContext *run) { lay_out(run, {}); }

void register_fields(RunContext *run) {
    const Exports &ex = run->exports;
    ex.suspend_debug(0);
    ex.reset_debug_variables();
    for (RunField &field : run->fields) ex.register_debug_variable(field.index, field.forced ? field.value.data() : nullptr);
    ex.resume_debug();
}

void force_field(RunContext *run, size_t k, const std::vector<uint8_t> *value, bool once) {
    RunField &field = run->fields[k];
    // What the user does now decides: a pending one-cycle write is forgotten.
    set_once_cancel(&run->set_once, k);
    field.forced = value != nullptr;
    if (value != nullptr) field.value = *value;
    register_fields(run);
    if (once) set_once_add(&run->set_once, k, current_tick(*run));
}

uint32_t current_tick(const RunContext &run) { return __atomic_load_n(run.exports.tick, __ATOMIC_ACQUIRE); }

void start_set_once(RunContext *run) {
    run->set_once.greatest_tick_count = *run->exports.greatest_tick_count;
    const uint32_t tick = current_tick(*run);
    for (size_t k = 0; k < run->fields.size(); ++k) {
        if (!run->fields[k].set_once) continue;
        if (run->monitor) {
            run_monitor_set_once(run, k, tick);
        } else {
            set_once_add(&run->set_once, k, tick);
        }
    }
}

void release_due_sets(RunContext *run) {
    if (!set_once_waiting(run->set_once)) return;
    const std::vector<size_t> due = set_once_due(&run->set_once, current_tick(*run));
    if (due.empty()) return;
    for (size_t k : due) run->fields[k].forced = false;
    register_fields(run);
}

}  // namespace host
