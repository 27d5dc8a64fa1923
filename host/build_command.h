// The commands that build an application from Structured Text:
//   talvane build [-o DIR] [--target native|win32] [--name NAME] [--sdk DIR] [-j N] [--verbose] FILE.st...
//   talvane run FILE.st... [run options]
// `build` runs the ST compiler (talvane-stc, beside this program) and the
// target's C++ compiler on what it generates, and links the library with the
// runtime archive; `run` with source files builds into a cache first and
// then runs the library as `run --library` does.
#pragma once

#include <string>
#include <vector>

namespace host {

// What one build is asked to do.
struct BuildRequest {
    std::vector<std::string> sources;  // the .st files, in order
    std::string out_dir = ".";         // where the library and its names file go
    std::string target = "native";     // native or win32
    std::string name;                  // empty: the configuration's name
    std::string sdk_dir;               // empty: the settings found beside the program
    unsigned jobs = 0;                 // 0: TALVANE_JOBS, else the machine's cores
    bool verbose = false;              // print every command run
    bool quiet = false;                // no summary line
};

// What it did.
struct BuildReport {
    std::string name;     // the application's name
    std::string library;  // the library written (DIR/libNAME.so, DIR/NAME.dll)
    std::string names_file;
    size_t compiled = 0;    // generated files compiled in this build
    size_t up_to_date = 0;  // generated files whose object was kept
    bool linked = false;    // whether the library was linked anew
    std::string compiler_output;  // what the ST compiler said (warnings, notes), as printed
};

// Builds; on failure the messages are already printed and the exit code is
// returned (1: the sources or a tool failed; 2: the settings or tools are
// missing). 0 on success.
int build_application(const BuildRequest &request, BuildReport *report);

// Runs before the command line is parsed. `talvane build ...` is handled
// here whole: true, with the exit code. `talvane run FILE.st...` builds into
// the cache, then replaces the files by --library PATH in `args` and returns
// false so that the run goes on as usual (true with the exit code when the
// build fails). Anything else is left alone (false).
bool build_hook(std::vector<std::string> *args, int *exit_code);

}  // namespace host
