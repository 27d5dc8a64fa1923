// The commands of the talvane program.
#pragma once

#include "host/cli.h"

namespace host {

// Exit codes: 0 success, 1 a failure of the library, a file or the system,
// 2 a command line that cannot be carried out (options, names, values), 3 a
// run that kept its whole record (trace files, retain saves) but whose
// standard output or standard error failed during it (a closed pipe, a
// terminal gone): its view or its summary is cut.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitOutputLost = 3;

int run_command(const Options &options);
int vars_command(const Options &options);

}  // namespace host
