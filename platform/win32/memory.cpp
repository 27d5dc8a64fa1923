// Memory locking. Windows can lock a range of pages into the working set
// (VirtualLock) but has no call that locks every page of the process,
// present and future; so the request is refused, and the runtime says so.
#include <windows.h>

#include "platform/platform.h"

bool plat_lock_memory() {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
}
