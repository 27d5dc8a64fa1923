// File names and local time on Windows: both separators end a directory
// name, a library is <name>.dll.
#include <windows.h>

#include <cstdio>
#include <ctime>

#include "platform/host_services.h"
#include "platform/win32/error_text.h"

const char *plat_path_separators() { return "\\/"; }
char plat_path_separator() { return '\\'; }
const char *plat_library_prefix() { return ""; }
const char *plat_library_suffix() { return ".dll"; }

bool plat_local_time(int64_t seconds, struct tm *out) {
    // The C runtime's thread-safe form, on a 64-bit time value.
    __time64_t t = seconds;
    return _localtime64_s(out, &t) == 0;
}

bool plat_current_directory(char *out, uint32_t size) {
    DWORD n = GetCurrentDirectoryA(size, out);
    return n > 0 && n < size;
}

bool plat_change_directory(const char *path, int *error) {
    if (SetCurrentDirectoryA(path) != 0) return true;
    *error = static_cast<int>(GetLastError());
    return false;
}

bool plat_path_is_absolute(const char *path) {
    bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':' &&
                 (path[2] == '\\' || path[2] == '/');
    return drive || ((path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/'));
}

void plat_error_text(int code, char *out, uint32_t size) { win32::error_text(code, out, size); }

