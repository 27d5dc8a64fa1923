// Running other programs on Windows: not provided yet. The `talvane build`
// command that needs it runs on the build machine (Linux), which also
// cross-builds Windows applications; a Windows host says so instead.
#include <stdlib.h>

#include "platform/process.h"

int plat_process_run(const std::vector<std::string> &argv, std::string *output, std::string *error) {
    (void)argv;
    (void)output;
    *error = "this build of the program cannot run other programs";
    return -1;
}

const char *plat_environment(const char *name) { return getenv(name); }
