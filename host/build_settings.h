// The build settings of one target (native, win32): how `talvane build`
// compiles generated code and links it with the runtime. Read from the
// build.conf that the Talvane build writes beside the runtime archive
// (cmake/TalvaneSdk.cmake describes the file), and where to find it.
#pragma once

#include <string>
#include <vector>

namespace host {

struct BuildSettings {
    std::string file;                   // the build.conf read
    std::string compiler;               // the C++ compiler: a name on PATH or a path
    std::vector<std::string> compile;   // arguments of every compilation
    std::vector<std::string> includes;  // include directories, absolute
    std::string archive;                // the runtime archive, absolute
    std::vector<std::string> link;      // link arguments after the objects and the archive
    std::string blocks;                 // the library blocks' declarations, absolute
};

// Reads `path`. False with a one-line reason (naming the file and line) on
// a file that is missing, unreadable or holds an unknown keyword.
bool read_build_settings(const std::string &path, BuildSettings *settings, std::string *error);

// The build.conf of `target`: in `sdk_dir` when given; else beside the
// running program as the build tree has it (sdk/<target>/), else in the
// install (../lib/talvane/<target>/); for win32 in the tree, also the win32
// build folder next to this one (build/win32/sdk/win32). Empty, with the
// places looked at in `error`, when none is there.
std::string find_build_settings(const std::string &target, const std::string &sdk_dir, std::string *error);

}  // namespace host
