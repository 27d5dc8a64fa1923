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
