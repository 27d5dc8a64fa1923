// talvane build and talvane run FILE.st in a host built without the ST
// compiler (the Windows host: the compiler runs on the build machine, which
// cross-builds the DLL with `talvane build --target win32`).
#include <cstdio>

#include "host/build_command.h"

namespace host {

int build_application(const BuildRequest &, BuildReport *) {
    fprintf(stderr, "talvane: this host is built without the ST compiler: build the application on the build "
                    "machine (talvane build --target win32) and run it with --library\n");
    return 2;
}

bool build_hook(std::vector<std::string> *args, int *exit_code) {
    if (args->empty()) return false;
    bool sources = (*args)[0] == "run" && args->size() > 1 && (*args)[1].size() > 3 &&
                   (*args)[1].compare((*args)[1].size() - 3, 3, ".st") == 0;
    if ((*args)[0] != "build" && !sources) return false;
    BuildReport report;
    *exit_code = build_application(BuildRequest(), &report);
    return true;
}

}  // namespace host
