// Files: the replacing rename.
#include <windows.h>

#include "platform/platform.h"

// The C runtime's rename refuses an existing target. MoveFileEx with
// MOVEFILE_REPLACE_EXISTING replaces it in one step of the file system (on
// NTFS a rename within a volume never leaves the name empty), and
// MOVEFILE_WRITE_THROUGH returns only once the move is on the disk.
bool plat_file_replace(const char *from, const char *to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

// The file's data and its own metadata onto the device: FlushFileBuffers on
// a handle of its own (the C runtime's stream was already closed), opened
// with every sharing mode so that it never stands in the way of the next
// save's open or rename.
bool plat_file_sync(const char *path) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const BOOL flushed = FlushFileBuffers(file);
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!flushed) {
        SetLastError(error);
        return false;
    }
    return true;
}

// Nothing to do: NTFS logs every change of a directory in one ordered
// journal, which FlushFileBuffers of a file in it commits up to that point,
// and plat_file_replace renames with write-through.
bool plat_directory_sync(const char *path) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}
