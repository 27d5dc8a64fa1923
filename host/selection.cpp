// Which registered variables the view shows and the trace files hold.
#include "host/selection.h"

#include <algorithm>

#include "host/text.h"

namespace host {

namespace {

// What a name meant, as the messages name it.
struct Meant {
    std::vector<size_t> fields;  // the registered fields, in layout order
    std::string what;            // the variable's path, or "the block B"
    // Chooses between the block wording and the one-variable wording of the view's messages.
    bool block = false;
};

// The registered fields `name` means, or false with `message` set.
bool meant_fields(const NameTable &table, const TraceLayout &layout, const std::string &name, const char *key,
                  Meant *meant, std::string *message) {
    std::vector<size_t> positions;
    std::string block, error;
    if (!trace_selection(table, trim(name), &positions, &error, &block)) {
        *message = std::string(key) + ": " + error;
        return false;
    }
    meant->block = !block.empty();
    meant->what = meant->block ? "the block " + block : table.entries[positions[0]].path;
    std::vector<long> field = fields_of_entries(table, layout);
    for (size_t position : positions) {
        if (field[position] >= 0) meant->fields.push_back(static_cast<size_t>(field[position]));
    }
    if (meant->fields.empty()) {
        // Only a run that registered a part of the table gets here: the
        // registered set is fixed at the start.
        *message = std::string(key) + ": " + meant->what + " is not registered in this run";
        return false;
    }
    return true;
}

std::string variables(size_t n) { return std::to_string(n) + (n == 1 ? " variable" : " variables"); }

}  // namespace

std::vector<long> fields_of_entries(const NameTable &table, const TraceLayout &layout) {
    std::vector<long> field(table.entries.size(), -1);
    for (size_t k = 0; k < layout.fields.size(); ++k) field[layout.fields[k].entry] = static_cast<long>(k);
    return field;
}

long field_of_entry(const TraceLayout &layout, size_t position) {
    auto it = std::lower_bound(layout.fields.begin(), layout.fields.end(), position,
                               [](const TraceField &field, size_t p) { return field.entry < p; });
    return it != layout.fields.end() && it->entry == position ? static_cast<long>(it - layout.fields.begin()) : -1;
}

// Use positions only after a true result: an untraceable single variable is refused with its
// position still in the list.
bool trace_selection(const NameTable &table, const std::string &name, std::vector<size_t> *positions,
                     std::string *error, std::string *block_out) {
    std::vector<std::string> candidates;
    std::string block;
    positions->clear();
    Lookup found = find_selection(table, name, positions, &block, &candidates);
    if (found != Lookup::found) {
        *error = selection_error(table, name, found, candidates);
        return false;
    }
    // Set before the checks for traceable variables, so the caller may get a block path together
    // with a false result. A failed lookup leaves it untouched.
    if (block_out != nullptr) *block_out = block;
    if (block.empty()) {
        const VarEntry &entry = table.entries[(*positions)[0]];
        // A single variable that cannot be traced is an error because it was asked for by name,
        // while a block merely leaves such variables out.
        if (!traceable(entry)) {
            *error = "variable " + entry.path + " cannot be traced or forced (type code " +
                     std::to_string(entry.type_code) + ")";
            return false;
        }
        return true;
    }
    // A block: every variable under it that the debugger can trace.
    positions->erase(std::remove_if(positions->begin(), positions->end(),
                                    [&](size_t position) { return !traceable(table.entries[position]); }),
                     positions->end());
    if (positions->empty()) {
        *error = "the block " + block + " holds no variable that can be traced";
        return false;
    }
    return true;
}

TraceLayout layout_subset(const TraceLayout &layout, const std::vector<size_t> &entries) {
    TraceLayout subset;
    // The flags run parallel to layout.fields, so index k means the same field in both.
    std::vector<bool> among = fields_among(layout, entries);
    for (size_t k = 0; k < layout.fields.size(); ++k) {
        // The field is copied whole, its offset included. If only the third field is picked, it
        // becomes field 0 of the subset but is still read from its old place in the sample.
        if (among[k]) subset.fields.push_back(layout.fields[k]);
    }
    // The offsets are the whole sample's, and so is its size.
    subset.sample_bytes = layout.sample_bytes;
    subset.max_trace_bytes = layout.max_trace_bytes;
    return subset;
}

std::vector<bool> fields_among(const TraceLayout &layout, const std::vector<size_t> &entries) {
    // Sorting a copy lets the caller pass entries in any order, with duplicates, and makes each
    // field's test a binary search. Entries that match no field have no effect.
    std::vector<size_t> sorted = entries;
    std::sort(sorted.begin(), sorted.end());
    std::vector<bool> among(layout.fields.size(), false);
    for (size_t k = 0; k < layout.fields.size(); ++k) {
        among[k] = std::binary_search(sorted.begin(), sorted.end(), layout.fields[k].entry);
    }
    return among;
}

ViewChange view_follow(const NameTable &table, const TraceLayout &layout, std::vector<bool> *followed,
                       const std::string &name) {
    // A refused name returns with done still false and the message already filled in. The flags in
    // followed change only after the name is accepted, and they are indexed unchecked, so there
    // must be one per layout field.
    ViewChange change;
    Meant meant;
    if (!meant_fields(table, layout, name, "trace", &meant, &change.message)) return change;
    size_t added = 0;
    for (size_t k : meant.fields) {
        // Only flags that really flip are counted. For a block B with 5 registered variables, 2 of
        // them followed before, added is 3 and the message reads "tracing 3 variables of the block
        // B (2 already were)".
        if ((*followed)[k]) continue;
        (*followed)[k] = true;
        ++added;
    }
    change.done = added > 0;
    if (!meant.block) {
        change.message = change.done ? "tracing " + meant.what : meant.what + " is already traced";
    } else if (!change.done) {
        change.message = "every variable of " + meant.what + " is already traced";
    } else {
        change.message = "tracing " + variables(added) + " of " + meant.what;
        if (added < meant.fields.size()) {
            change.message += " (" + std::to_string(meant.fields.size() - added) + " already were)";
        }
    }
    return change;
}

ViewChange view_unfollow(const NameTable &table, const TraceLayout &layout, std::vector<bool> *followed,
                         const std::vector<bool> &forced, const std::string &name) {
    ViewChange change;
    Meant meant;
    if (!meant_fields(table, layout, name, "untrace", &meant, &change.message)) return change;
    size_t removed = 0, still_forced = 0;
    for (size_t k : meant.fields) {
        // Fields that were not followed are skipped, so a variable that is in the view only
        // because it is forced counts neither as removed nor as still forced.
        if (!(*followed)[k]) continue;
        (*followed)[k] = false;
        ++removed;
        // The forced list may be shorter than the layout; a field beyond its end counts as not
        // forced.
        if (k < forced.size() && forced[k]) ++still_forced;
    }
    change.done = removed > 0;
    if (!meant.block) {
        // Checked whether or not the flag changed, because both messages below have to explain why
        // the variable stays visible. meant_fields succeeds only with at least one field, so
        // fields[0] exists.
        bool is_forced = meant.fields[0] < forced.size() && forced[meant.fields[0]];
        if (change.done) {
            change.message = "untraced " + meant.what + (is_forced ? "; it stays in the view while forced (r releases it)" : "");
        } else {
            change.message = "untrace: " + meant.what + " is not traced" +
                             (is_forced ? " (it is in the view because it is forced; r releases it)" : "");
        }
    } else if (!change.done) {
        change.message = "untrace: no variable of " + meant.what + " is traced";
    } else {
        // If 3 flags were cleared and 2 of those variables are forced, the message is "untraced 3
        // variables of the block B; 2 forced ones stay in the view while forced".
        change.message = "untraced " + variables(removed) + " of " + meant.what;
        if (still_forced > 0) {
            change.message += "; " + std::to_string(still_forced) + " forced ones stay in the view while forced";
        }
    }
    return change;
}

}  // namespace host
