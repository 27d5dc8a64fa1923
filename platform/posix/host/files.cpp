// File names and local time on POSIX systems.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "platform/host_services.h"
#include "platform/posix/error_text.h"

// Gives the host the path conventions, local time, working directory and error words of a POSIX
// system, keeping no state of its own.
const char *plat_path_separators() { return "/"; }
char plat_path_separator() { return '/'; }
const char *plat_library_prefix() { return "lib"; }
const char *plat_library_suffix() { return ".so"; }

bool plat_local_time(int64_t seconds, struct tm *out) {
    time_t t = static_cast<time_t>(seconds);
    return localtime_r(&t, out) != nullptr;
}

bool plat_current_directory(char *out, uint32_t size) { return size > 0 && getcwd(out, size) != nullptr; }

bool plat_change_directory(const char *path, int *error) {
    // The working directory belongs to the whole process, so relative paths change their meaning
    // in every thread.
    if (chdir(path) != 0) {
        *error = errno;
        return false;
    }
    return true;
}

// An empty path counts as relative, since its first character is the terminator.
bool plat_path_is_absolute(const char *path) { return path[0] == '/'; }

void plat_error_text(int code, char *out, uint32_t size) { posix::error_text(code, out, size); }

