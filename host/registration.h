// Which variables a run registers and how: the choice the command line
// makes (--trace, --force, --set, --trace-all, and every variable when the
// page or the view's keys may show any), the run's fields built from it,
// and their registration with the library, again whenever a force changes.
//
// The registered set stays fixed for the run (selection.h); forcing and
// releasing only register the same set again with other values.
#pragma once

#include <cstdint>
#include <string>

#include "host/cli.h"
#include "host/names.h"

namespace host {

struct RunContext;  // run_context.h

// The one variable a --force (or --set, or a force key) names; `option`
// says which, in the error. A block is refused with the count of its
// variables, since a value has one type. False with the error line.
bool resolve_forced(const NameTable &table, const std::string &name, size_t *position, std::string *error,
                    const char *option = "--force");

// set_up: chooses the variables from the command line, with every traceable
// one after those when `register_all`, and builds the run's layout, fields,
// labels, the view's followed fields and the trace files' layout. 0, or the
// exit code after one line on standard error.
int choose_fields(RunContext *run, bool register_all);
// The same layout, fields and followed marks with nothing chosen.
void choose_no_fields(RunContext *run);

// Registers every field, forced ones with their values, all at once
// between suspendDebug(0) and resumeDebug(). Forcing comes after the start:
// the start's initialisation writes every variable's initial value, forced
// or not. The first cycle is a whole period away, so it already sees the
// forced values.
void register_fields(RunContext *run);

// Forces (`value` not null) or releases layout field `field` and registers
// again; `once`: released again after its cycle (set_once.h).
void force_field(RunContext *run, size_t field, const std::vector<uint8_t> *value, bool once);

// start, once registered: the --set fields wait for their cycle from the
// tick of their registration on (with the monitor, in the monitor, which
// owns the registration then).
void start_set_once(RunContext *run);
// Main thread: releases what --set and the s key wrote, once its cycle has
// run: the same registered set again, with the remaining forced values.
void release_due_sets(RunContext *run);

uint32_t current_tick(const RunContext &run);

}  // namespace host
