// Whether standard output and standard error still take what the host
// writes. A run whose output is a pipe that closed (`talvane run | head -1`)
// or a terminal that went away goes on without its view: the trace files,
// the retain saves and the stop are what the run is for, and the view is
// only a view. The summary then goes to standard error when it still can,
// and the run exits with kExitOutputLost (run.h) if nothing else failed.
#pragma once

#include <cstdio>
#include <string>

namespace host {

// Flushes standard output. False, and from then on stdout_lost(), when a
// write to it failed; the first failure is said once on standard error.
bool flush_stdout();
// Whether a write to standard output (after flush_stdout) or to standard
// error has failed during the run.
bool stdout_lost();
bool stderr_lost();
// Where the summary goes: standard output while it takes writes, else
// standard error.
FILE *summary_stream();

}  // namespace host
