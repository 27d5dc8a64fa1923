// Lowering a host thread's priority: on Linux each thread has a niceness of
// its own, set through setpriority with the thread's id.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/host_services.h"

bool plat_thread_lower_priority() {
#ifdef __linux__
    // Niceness 10: well below the default 0, above the idle-only 19.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10) == 0;
#else
    return false;
#endif
}
