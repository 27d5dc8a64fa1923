// Memory: locking the process's pages, so that a real-time cycle never waits
// for a page to be brought in.
#include <sys/mman.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/last_error.h"

bool plat_lock_memory() {
    if (mlockall(MCL_CURRENT | MCL_FUTURE) != 0) {
        posix::set_last_error(errno);
        return false;
    }
    return true;
}
