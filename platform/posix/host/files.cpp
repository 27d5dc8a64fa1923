// File names and local time on POSIX systems.
#include <time.h>

#include "platform/host.h"

const char *plat_path_separators() { return "/"; }
char plat_path_separator() { return '/'; }
const char *plat_library_prefix() { return "lib"; }
const char *plat_library_suffix() { return ".so"; }

bool plat_local_time(int64_t seconds, struct tm *out) {
    time_t t = static_cast<time_t>(seconds);
    return localtime_r(&t, out) != nullptr;
}
