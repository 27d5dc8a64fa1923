// The plain lines: what a run writes off a terminal (a pipe, a log file).
// One line per trace in which a shown value changed, with the changed
// values (every value for the first trace), so that a pipe or a log file
// sees every change in order; sampling at the view's refresh would miss
// short pulses and alias periodic ones.
//
// A value that changed in each of the last kBusyTraces traces (a timer's
// elapsed time, the cycle's time, a counter) would fill every line: from
// then on it is left out of the lines and summarised at the end instead,
// with its number of changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/trace.h"

namespace host {

struct RunField;  // run_context.h

constexpr uint32_t kBusyTraces = 8;
// Lines longer than this are wrapped, each continuation indented under the
// first value.
constexpr size_t kPlainLineWidth = 100;

// The state of the plain lines, the debugger thread's until it is joined.
struct PlainLines {
    std::vector<uint32_t> run_of_changes;  // per layout field: traces in a row that changed it
    std::vector<bool> busy;                // per layout field: left out of the lines
    std::vector<uint64_t> busy_changes;    // per layout field: changes since it became busy
};

// The lines of one trace at `tick` (`previous` null for the first trace).
// `shown` (per layout field, 1 or 0) says which fields the lines follow;
// `fields` (the run's, per layout field) what they are called.
std::vector<std::string> plain_lines_of_trace(PlainLines *plain, const TraceLayout &layout,
                                              const std::vector<RunField> &fields,
                                              const std::vector<uint8_t> &shown, uint64_t period_ns, uint64_t tick,
                                              const uint8_t *previous, const uint8_t *sample);

}  // namespace host
