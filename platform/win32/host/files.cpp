// File names and local time on Windows: both separators end a directory
// name, a library is <name>.dll.
#include <ctime>

#include "platform/host.h"

const char *plat_path_separators() { return "\\/"; }
char plat_path_separator() { return '\\'; }
const char *plat_library_prefix() { return ""; }
const char *plat_library_suffix() { return ".dll"; }

bool plat_local_time(int64_t seconds, struct tm *out) {
    // The C runtime's thread-safe form, on a 64-bit time value.
    __time64_t t = seconds;
    return _localtime64_s(out, &t) == 0;
}
