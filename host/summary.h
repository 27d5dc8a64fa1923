// The summary of a run: what it ran and saw, what was refused or failed,
// where its files went, printed once the stop has ended (to standard
// output, or to standard error once standard output failed).
#pragma once

namespace host {

struct RunContext;  // run_context.h

void print_summary(RunContext &run);

}  // namespace host
