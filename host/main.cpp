// talvane: the reference host program. Loads an application library, runs
// it, and lets its user watch, force and trace its variables, read its log,
// serve its Python requests and feed it a sync signal.
#include <cstdio>
#include <string>
#include <vector>

#include "host/build_command.h"
#include "host/cli.h"
#include "host/run.h"

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (int rc = 0; host::build_hook(&args, &rc)) return rc;  // talvane build; talvane run FILE.st
    host::Options options;
    std::string error;
    if (!host::parse_command_line(args, &options, &error)) {
        fprintf(stderr, "talvane: %s\n", error.c_str());
        return host::kExitUsage;
    }
    switch (options.command) {
        case host::Command::none:
            // A command line that does nothing is an error: the usage goes
            // where errors go.
            fputs(host::usage_text().c_str(), stderr);
            return host::kExitUsage;
        case host::Command::help:
            fputs(host::usage_text().c_str(), stdout);
            return 0;
        case host::Command::version:
            puts("talvane " TALVANE_VERSION);
            return 0;
        case host::Command::vars:
            return host::vars_command(options);
        case host::Command::run:
            return host::run_command(options);
    }
    return host::kExitUsage;
}
