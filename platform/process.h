// The platform layer's services for programs that drive other programs: the
// `talvane build` command runs the ST compiler and the system's C++
// compiler through them. Host programs only; the runtime library has none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Runs the program argv[0] with the arguments argv[1..] as they are, never
// through a shell (a name without a directory is looked up on PATH), and
// waits for it to end. What it writes on standard output and standard error
// is collected, in the order written, into `output`. Returns the program's
// exit code, 128 + the signal's number when a signal ended it, or -1 when
// it could not be started, with the reason in `error`. Safe to call from
// several threads at once.
int plat_process_run(const std::vector<std::string> &argv, std::string *output, std::string *error);

// The value of the environment variable `name`, or null when it is not set.
const char *plat_environment(const char *name);
