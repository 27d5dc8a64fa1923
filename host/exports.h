// The library's exports as the host uses them, bound by name at run time.
// The host includes the public headers for their types only; it never links
// against the library.
#pragma once

#include <string>

#include "platform/host_services.h"
#include "talvane/stats.h"
#include "talvane/talvane.h"

namespace host {

struct Exports {
    decltype(&startPLC) start_plc = nullptr;
    decltype(&stopPLC) stop_plc = nullptr;
    decltype(&suspendDebug) suspend_debug = nullptr;
    decltype(&resumeDebug) resume_debug = nullptr;
    decltype(&ResetDebugVariables) reset_debug_variables = nullptr;
    decltype(&RegisterDebugVariable) register_debug_variable = nullptr;
    decltype(&GetDebugData) get_debug_data = nullptr;
    decltype(&FreeDebugData) free_debug_data = nullptr;
    decltype(&GetLogCount) get_log_count = nullptr;
    decltype(&GetLogMessage) get_log_message = nullptr;
    decltype(&PythonIterator) python_iterator = nullptr;  // only with the evaluator
    decltype(&::align_tick) align_tick_fn = nullptr;          // only with a sync source
    char **plc_id = nullptr;                              // PLC_ID
    uint64_t *common_ticktime = nullptr;                  // common_ticktime__
    uint32_t *greatest_tick_count = nullptr;              // greatest_tick_count__
    uint32_t *tick = nullptr;                             // __tick
    decltype(&GetCycleStats) get_cycle_stats = nullptr;   // optional: null when absent
    decltype(&GetRetainFailures) get_retain_failures = nullptr;  // optional: null when absent
    // Optional, for the sync phase: the cycle's clock and its stamp.
    decltype(&PLC_GetTime) plc_get_time = nullptr;        // PLC_GetTime
    const void *current_time = nullptr;                   // __CURRENT_TIME
    decltype(&LogMessage) log_message = nullptr;          // optional: the monitor's log notes
    // The table's description, to check the names file against: optional
    // here, required by a run that names variables.
    decltype(&talvane_variable_count) variable_count = nullptr;
    decltype(&talvane_variable_type) variable_type = nullptr;
    // Optional: the table walk, to check the names file's retain marks.
    decltype(&__for_each_variable_do) for_each_variable = nullptr;
    decltype(&UnpackVar) unpack_var = nullptr;
};

// Binds every export the run needs. On failure `missing` names the first
// export the library lacks.
bool bind_exports(PlatLibrary *library, bool with_python, bool with_sync, Exports *exports, std::string *missing);

// The library a run or vars loads: `given` (--library; a bare file name
// means the file in the current directory), else the one beside the program
// or in its ../lib. False with the error line when none is found.
bool resolve_library(const std::string &given, std::string *path, std::string *error);

// The last component of a path (the library's file name, as the view and
// the trace files show it).
std::string base_name(const std::string &path);

}  // namespace host
