// Which registered variables the live view shows, and which the trace files
// hold.
//
// The registered set fixes the layout of every trace (its values in
// ascending index order, each at its type's size), and the trace files'
// headers are written before the first trace. A trace filled under one set
// and decoded with the layout of another would read as garbage, so the set
// never changes while a run lasts. When the view's keys may add a trace,
// every traceable variable is registered at the start, and the keys change
// only which of the registered variables the view follows. The trace files
// keep what the command line asked for through a layout of their own, which
// picks those fields out of the whole sample.
#pragma once

#include <string>
#include <vector>

#include "host/names.h"
#include "host/trace.h"

namespace host {

// The layout field of each table position, -1 for one not registered; one
// pass over the layout, for callers that would otherwise search it per entry.
std::vector<long> fields_of_entries(const NameTable &table, const TraceLayout &layout);
// The layout field of one table position, or -1: a binary search, since
// the fields are in ascending table order.
long field_of_entry(const TraceLayout &layout, size_t position);

// The variables a --trace NAME means: one variable, or every traceable
// variable of a block, in table order; `block` (may be null) gets the
// block's full path, empty for one variable. False with the error line (the
// lookup's, with its "did you mean").
bool trace_selection(const NameTable &table, const std::string &name, std::vector<size_t> *positions,
                     std::string *error, std::string *block = nullptr);

// The fields of `layout` whose entries (table positions) are among
// `entries`, in layout order and at their offsets in the whole layout's
// sample. A writer given it takes whole samples and writes only these
// fields, exactly as it would for a run that registered only them.
TraceLayout layout_subset(const TraceLayout &layout, const std::vector<size_t> &entries);

// Per field of `layout`: whether its entry is among `entries`.
std::vector<bool> fields_among(const TraceLayout &layout, const std::vector<size_t> &entries);

// What a trace or untrace key did: `done` is false when the name was
// refused or nothing changed; `message` says which, for the view's last line.
struct ViewChange {
    bool done = false;
    std::string message;
};

// Follows in the view the variable or block `name` means, as --trace takes
// it. `followed` is per layout field.
ViewChange view_follow(const NameTable &table, const TraceLayout &layout, std::vector<bool> *followed,
                       const std::string &name);

// Stops following the variable or block `name` means. A forced variable
// stays in the view while it is forced (`forced`, per layout field).
ViewChange view_unfollow(const NameTable &table, const TraceLayout &layout, std::vector<bool> *followed,
                         const std::vector<bool> &forced, const std::string &name);

}  // namespace host
