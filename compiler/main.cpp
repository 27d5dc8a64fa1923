// talvane-stc: the Structured Text compiler's command.
//
//   talvane-stc [--library FILE.st]... [--name NAME] [--header NAME.h] [--split]
//               --out-dir DIR FILE.st...
//
// Exit status: 0 when the files were generated, 1 on diagnostics (nothing
// written), 2 on bad usage.
#include <cstring>
#include <iostream>
#include <string>

#include "compiler/compile.h"

namespace {

// Reads the command line into CompileOptions, checks it, and hands it to compile(), which does the
// actual work. Options and source files may come in any order, so what is required is checked only
// after the last argument. Usage errors leave through usage() before compile() is called.
// Diagnostics and notes go to standard error; only the --help text goes to standard output.
constexpr const char *kUsage =
    "usage: talvane-stc [--library FILE.st]... [--name NAME] [--header NAME.h] [--split] --out-dir DIR FILE.st...\n"
    "  Compiles Structured Text into an application's C++ sources: DIR/<header> (records and prototypes),\n"
    "  DIR/NAME_tables.cpp, DIR/NAME_bodies.cpp (or one DIR/NAME_pou_<POU>.cpp per POU with --split),\n"
    "  DIR/NAME.variables.csv and DIR/NAME.sources (the generated .cpp files). NAME defaults to the\n"
    "  configuration's name. Only files whose content changed are rewritten.\n";

// Returns the exit status, so main() can report and leave in one statement.
int usage(const std::string &problem) {
    std::cerr << "talvane-stc: " << problem << "\n" << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    talvane::compiler::CompileOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument whatever it looks like and advances i past it: '--name --split'
        // sets the name to '--split'. It returns false when no argument is left.
        auto value = [&](std::string &into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--library") {
            std::string v;
            if (!value(v)) return usage("--library needs a file");
            options.libraries.push_back(v);
        } else if (arg == "--name") {
            if (!value(options.name) || options.name.empty()) return usage("--name needs a name");
        } else if (arg == "--header") {
            if (!value(options.header) || options.header.empty()) return usage("--header needs a file name");
        } else if (arg == "--out-dir") {
            if (!value(options.out_dir) || options.out_dir.empty()) return usage("--out-dir needs a folder");
        } else if (arg == "--split") {
            options.split = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage("unknown option " + arg);
        } else {
            options.sources.push_back(arg);
        }
    }
    if (options.out_dir.empty()) return usage("--out-dir is required");
    if (options.sources.empty()) return usage("no source file");
    // An empty name passes, as the loop has nothing to check.
    for (char c : options.name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (!ok) return usage("--name " + options.name + ": use letters, digits, '_', '-' and '.'");
    }

    talvane::compiler::CompileResult result = talvane::compiler::compile(options, std::cerr);
    if (!result.ok) return 1;
    // This is a note, not an error, so the exit status stays 0.
    if (result.default_configuration) {
        std::cerr << "talvane-stc: no CONFIGURATION: PROGRAM " << result.program
                  << " runs as RES0.INSTANCE0 with one 20 ms task\n";
    }
    return 0;
}
