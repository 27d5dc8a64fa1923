// Files: the replacing rename, the flush of a file and of its directory, and
// the runtime's own files (the retain store's), opened only when they are
// files on a disk.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

// The C runtime's rename refuses an existing target. MoveFileEx with
// MOVEFILE_REPLACE_EXISTING replaces it in one step of the file system (on
// NTFS a rename within a volume never leaves the name empty), and
// MOVEFILE_WRITE_THROUGH returns only once the move is on the disk.
bool plat_file_replace(const char *from, const char *to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

// Only a file on a disk is opened: a device name (NUL, CON, COM1) or a pipe
// gives NULL at once, without a read or a write, as on POSIX. CreateFile on
// a directory fails by itself (no FILE_FLAG_BACKUP_SEMANTICS).
FILE *plat_file_open_regular(const char *path, const char *mode) {
    if (path == nullptr || mode == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DWORD access;
    DWORD disposition;
    int flags;
    if (strcmp(mode, "rb") == 0) {
        access = GENERIC_READ;
        disposition = OPEN_EXISTING;
        flags = _O_RDONLY | _O_BINARY;
    } else if (strcmp(mode, "wb+") == 0) {
        access = GENERIC_READ | GENERIC_WRITE;
        disposition = CREATE_ALWAYS;
        flags = _O_RDWR | _O_BINARY;
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HANDLE handle = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    FILE *file = _fdopen(fd, mode);
    if (file == nullptr) _close(fd);  // closes the handle too
    return file;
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
