// The commands of the talvane program.
#pragma once

#include "host/cli.h"

namespace host {

// Exit codes: 0 success, 1 a failure of the library, a file or the system,
// 2 a command line that cannot be carried out (options, names, values).
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int run_command(const Options &options);
int vars_command(const Options &options);

}  // namespace host
