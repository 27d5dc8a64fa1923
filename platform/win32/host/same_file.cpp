// Whether two paths name one file, for a host that must not write two
// outputs into one file.
#include <windows.h>

#include <string>

#include "platform/host_services.h"

namespace {

// The file's identity (volume and index) when it exists.
bool file_identity(const char *path, BY_HANDLE_FILE_INFORMATION *info) {
    HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(handle, info) != FALSE;
    CloseHandle(handle);
    return ok;
}

// The full path, for a file that may not exist yet; the path as given when
// it cannot be made.
std::string full_path(const char *path) {
    char buffer[MAX_PATH * 4];
    const DWORD n = GetFullPathNameA(path, sizeof buffer, buffer, nullptr);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string(path);
}

}  // namespace

bool plat_same_file(const char *a, const char *b) {
    BY_HANDLE_FILE_INFORMATION ia, ib;
    if (file_identity(a, &ia) && file_identity(b, &ib)) {
        return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
               ia.nFileIndexLow == ib.nFileIndexLow;
    }
    // File names on Windows ignore case.
    return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, full_path(a).c_str(), -1, full_path(b).c_str(), -1) ==
           CSTR_EQUAL;
}
