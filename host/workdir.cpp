// --workdir.
#include "host/workdir.h"

#include <string>

#include "host/run.h"
#include "host/run_text.h"
#include "platform/host_services.h"

namespace host {

namespace {

std::string system_error_text(int code) {
    char text[256];
    plat_error_text(code, text, sizeof text);
    return text;
}

// `path` taken from the directory the program was started in.
std::string from_start_directory(const std::string &start, const std::string &path) {
    if (path.empty() || plat_path_is_absolute(path.c_str())) return path;
    return start + plat_path_separator() + path;
}

}  // namespace

int enter_workdir(Options *o) {
    if (o->workdir.empty()) return 0;
    char start[4096];
    if (!plat_current_directory(start, sizeof start)) return fail(kExitFailure, "--workdir: cannot read the current directory");
    std::string here = start;
    if (!o->library.empty()) {
        // A bare file name means the file in the current directory.
        o->library = from_start_directory(here, o->library);
    }
    o->vcd = from_start_directory(here, o->vcd);
    o->csv = from_start_directory(here, o->csv);
    o->python_startup = from_start_directory(here, o->python_startup);
    int error = 0;
    if (!plat_change_directory(o->workdir.c_str(), &error)) {
        return fail(kExitFailure, "--workdir: cannot work in " + o->workdir + ": " + system_error_text(error));
    }
    return 0;
}

}  // namespace host
