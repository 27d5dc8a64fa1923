// Binding the library's exports by name, and finding the library.
#include "host/exports.h"

#include <cstring>

namespace host {

namespace {

// A function export: the object address dlsym gives, as the pointer type of
// the declaration.
template <typename Fn>
bool bind(PlatLibrary *library, const char *name, Fn *out, std::string *missing) {
    void *address = plat_library_symbol(library, name);
    if (address == nullptr) {
        *missing = name;
        return false;
    }
    static_assert(sizeof(Fn) == sizeof(void *), "function and object pointers have one size here");
    // C++ does not promise a cast between object and function pointers, so the address is copied
    // byte by byte. For a data export Fn is a pointer to the variable, so the host later reads its
    // current value through it.
    memcpy(out, &address, sizeof address);
    return true;
}

}  // namespace

bool bind_exports(PlatLibrary *library, bool with_python, bool with_sync, Exports *exports, std::string *missing) {
    Exports e;
    bool ok = bind(library, "startPLC", &e.start_plc, missing) && bind(library, "stopPLC", &e.stop_plc, missing) &&
              bind(library, "suspendDebug", &e.suspend_debug, missing) &&
              bind(library, "resumeDebug", &e.resume_debug, missing) &&
              bind(library, "ResetDebugVariables", &e.reset_debug_variables, missing) &&
              bind(library, "RegisterDebugVariable", &e.register_debug_variable, missing) &&
              bind(library, "GetDebugData", &e.get_debug_data, missing) &&
              bind(library, "FreeDebugData", &e.free_debug_data, missing) &&
              bind(library, "GetLogCount", &e.get_log_count, missing) &&
              bind(library, "GetLogMessage", &e.get_log_message, missing) &&
              (!with_python || bind(library, "PythonIterator", &e.python_iterator, missing)) &&
              (!with_sync || bind(library, "align_tick", &e.align_tick_fn, missing)) &&
              bind(library, "PLC_ID", &e.plc_id, missing) &&
              bind(library, "common_ticktime__", &e.common_ticktime, missing) &&
              bind(library, "greatest_tick_count__", &e.greatest_tick_count, missing) &&
              bind(library, "__tick", &e.tick, missing);
    if (!ok) return false;
    // Cycle statistics are shown when the library keeps them.
    std::string absent;
    if (!bind(library, "GetCycleStats", &e.get_cycle_stats, &absent)) e.get_cycle_stats = nullptr;
    // Failed retain saves fail the run when the library counts them.
    if (!bind(library, "GetRetainFailures", &e.get_retain_failures, &absent)) e.get_retain_failures = nullptr;
    // The sync phase is measured when the library shows its cycle's clock.
    if (!bind(library, "PLC_GetTime", &e.plc_get_time, &absent)) e.plc_get_time = nullptr;
    e.current_time = plat_library_symbol(library, "__CURRENT_TIME");
    if (!bind(library, "LogMessage", &e.log_message, &absent)) e.log_message = nullptr;
    if (!bind(library, "talvane_variable_count", &e.variable_count, &absent) ||
        !bind(library, "talvane_variable_type", &e.variable_type, &absent)) {
        e.variable_count = nullptr;
        e.variable_type = nullptr;
    }
    if (!bind(library, "__for_each_variable_do", &e.for_each_variable, &absent) ||
        !bind(library, "UnpackVar", &e.unpack_var, &absent)) {
        e.for_each_variable = nullptr;
        e.unpack_var = nullptr;
    }
    *exports = e;
    return true;
}

std::string base_name(const std::string &path) {
    size_t slash = path.find_last_of(plat_path_separators());
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool resolve_library(const std::string &given, std::string *path, std::string *error) {
    if (!given.empty()) {
        // A bare file name means the file in the current directory, not one
        // found along the loader's search path: the names file is looked
        // for beside the library, so both must come from one place.
        *path = given.find_first_of(plat_path_separators()) == std::string::npos
                    ? std::string(".") + plat_path_separator() + given
                    : given;
        return true;
    }
    char directory[4096];
    if (!plat_program_directory(directory, sizeof directory)) {
        *error = "cannot find the program's own directory; give --library PATH";
        return false;
    }
    const std::string dir = directory;
    const std::string sep(1, plat_path_separator());
    const std::string file = std::string(plat_library_prefix()) + "talvane" + plat_library_suffix();
    for (const std::string &candidate : {dir + sep + file, dir + sep + ".." + sep + "lib" + sep + file}) {
        if (plat_file_readable(candidate.c_str())) {
            *path = candidate;
            return true;
        }
    }
    *error = "cannot find " + file + " beside the program (" + dir + ") or in " + dir + sep + ".." +
             sep + "lib; give --library PATH";
    return false;
}

}  // namespace host
