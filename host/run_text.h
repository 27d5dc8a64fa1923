// How a run's figures read in its lines: durations, the cycle period, and
// the one line on standard error with which a step gives up.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// "talvane: MESSAGE" on standard error; returns `code`, the exit code.
int fail(int code, const std::string &message);

// 1.25 s
std::string seconds_text(int64_t ns);
// 20 ms, or 0.500 ms for a period that is not whole milliseconds.
std::string period_text(uint64_t ns);
// 3.2 ms
std::string ms_text(double ns);

}  // namespace host
