// --workdir: the directory a run works in, where the library's own relative
// files (the retain files) go.
#pragma once

#include "host/cli.h"

namespace host {

// Makes every path of the command line absolute from the directory the
// user typed it in, then moves the program to DIR. 0, or the exit code
// after one line on standard error. Nothing without --workdir.
int enter_workdir(Options *o);

}  // namespace host
