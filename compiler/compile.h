// The compiler as a library call: source files in, generated files out.
//
//   CompileResult compile(const CompileOptions &, std::ostream &diagnostics);
//
// parses every file (the --library files first), resolves the
// declarations, checks the bodies, and emits the application (emit.h).
// Diagnostics go to `diagnostics` as Clang prints them. On any error the
// result is not ok and nothing is written. Otherwise, with an output folder,
// only the files whose content changed are rewritten (so that a build
// recompiles only what changed).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "compiler/emit.h"

namespace talvane::compiler {

struct CompileOptions {
    std::vector<std::string> libraries;  // files of library blocks (records and bodies exist)
    std::vector<std::string> sources;    // the application's files
    std::string name;                    // empty: the configuration's name
    std::string header;                  // empty: NAME.h
    bool split = false;                  // one bodies file per POU
    std::string out_dir;                 // empty: write nothing
    // Texts given in place of files (tests): each source name is looked up
    // here first.
    std::vector<std::pair<std::string, std::string>> texts;
};

struct CompileResult {
    bool ok = false;
    // No CONFIGURATION was written: the default one was made.
    bool default_configuration = false;
    std::string program;  // with the default configuration: the PROGRAM it runs
    std::string name;     // the application's name
    std::vector<GeneratedFile> files;  // every generated file
    std::vector<std::string> written;  // the files rewritten (paths)
    size_t errors = 0;
    size_t warnings = 0;
};

CompileResult compile(const CompileOptions &options, std::ostream &diagnostics);

}  // namespace talvane::compiler
