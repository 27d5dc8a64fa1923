// The initial values of a library's variables, for `talvane vars`: read
// from the library itself before anything is started.
#pragma once

#include <string>
#include <vector>

#include "host/names.h"
#include "platform/host_services.h"
#include "talvane/debug.h"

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

// The flags that the library's walk (__for_each_variable_do with UnpackVar)
// reports for each entry it visits, in walk order, for check_retain_marks.
// False when the library lacks one of the two exports. RETAIN_FLAG is there only once the
// application's init ran: after initial_values, or after startPLC. It reads
// each flags byte once, as the walk reads it (an atomic load, no lock), and
// writes nothing, so it may run while the cycle thread runs. One walk at a
// time (its callback takes no context).
using ForEachVariable = decltype(&__for_each_variable_do);
using UnpackVariable = decltype(&UnpackVar);
bool walked_flags(ForEachVariable for_each, UnpackVariable unpack, std::vector<uint8_t> *flags);
bool walked_flags(PlatLibrary *library, std::vector<uint8_t> *flags);

}  // namespace host
