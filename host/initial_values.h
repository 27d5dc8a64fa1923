// The initial values of a library's variables, for `talvane vars`: read
// from the library itself before anything is started.
#pragma once

#include <string>
#include <vector>

#include "host/names.h"
#include "platform/host.h"

namespace host {

// One formatted value per table entry (in the forms --force reads), or "-"
// for an entry whose value cannot be read (a type the debugger cannot
// trace, or a library without the exports it takes: config_init__,
// __for_each_variable_do, UnpackVar).
//
// It runs the application's init (config_init__) on this thread, which
// writes every variable's initial value and touches nothing else: no
// retain file is read or written and no cycle runs. So it must be called
// only in a process that does not start the library.
std::vector<std::string> initial_values(PlatLibrary *library, const NameTable &table);

}  // namespace host
