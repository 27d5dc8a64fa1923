// The words for a refused real-time priority or memory lock on Linux: the
// limits that decide (RLIMIT_RTPRIO, RLIMIT_MEMLOCK) and the capabilities
// that lift them (CAP_SYS_NICE, CAP_IPC_LOCK).
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>

#include <string>

#include "platform/host_services.h"

namespace {

// Turns a refused privilege and its error code into two texts, one saying why the system refused
// and one saying how to obtain the right. plat_privilege_refusal reads the limit that applies,
// chooses the reason by error code and writes both through put, which cuts them to the caller's
// buffers. The advice depends only on the privilege, not on the error.
std::string limit_text(rlim_t value, bool kilobytes) {
    if (value == RLIM_INFINITY) return "unlimited";
    char text[32];
    // Division rounds down: 8388608 bytes gives "8192 kB", and 1000 bytes gives "0 kB".
    snprintf(text, sizeof text, "%llu%s", static_cast<unsigned long long>(kilobytes ? value / 1024 : value),
             kilobytes ? " kB" : "");
    return text;
}

void put(char *out, uint32_t size, const std::string &text) {
    // snprintf ends a cut text with a NUL; a buffer of size 0 is left untouched.
    if (size > 0) snprintf(out, size, "%s", text.c_str());
}

}  // namespace

void plat_privilege_refusal(PlatPrivilege what, int error, char *why, uint32_t why_size, char *how,
                            uint32_t how_size) {
    rlimit limit = {};
    if (what == PlatPrivilege::realtime_priority) {
        getrlimit(RLIMIT_RTPRIO, &limit);
        if (error == EPERM) {
            put(why, why_size,
                "this user may not run threads at that real-time priority (its limit, RLIMIT_RTPRIO, is " +
                    limit_text(limit.rlim_cur, false) + ", and the program lacks CAP_SYS_NICE)");
        } else if (error == EINVAL) {
            put(why, why_size, "the system has no real-time priority of that value");
        } else {
            put(why, why_size, std::string("the system said: ") + strerror(error));
        }
        put(how, how_size,
            "Run talvane as root, give it the capability (sudo setcap cap_sys_nice+ep talvane), or raise the "
            "user's limit (a line \"USER - rtprio 99\" in /etc/security/limits.conf, then log in again); in a "
            "container, start it with --cap-add SYS_NICE. The cycle runs at the default priority");
        return;
    }
    // Any privilege other than real-time priority is treated as a memory lock.
    getrlimit(RLIMIT_MEMLOCK, &limit);
    // mlockall gives EPERM when an unprivileged process has a limit of zero, and ENOMEM when a
    // nonzero limit is too small, so only the second reason quotes the limit.
    if (error == EPERM) {
        put(why, why_size, "this user may not lock memory (the program lacks CAP_IPC_LOCK)");
    } else if (error == ENOMEM || error == EAGAIN) {
        put(why, why_size,
            "the process needs more locked memory than this user's limit, RLIMIT_MEMLOCK, allows (" +
                limit_text(limit.rlim_cur, true) + ")");
    } else {
        put(why, why_size, std::string("the system said: ") + strerror(error));
    }
    put(how, how_size,
        "Run talvane as root, give it the capability (sudo setcap cap_ipc_lock+ep talvane), or raise the "
        "user's limit (ulimit -l unlimited, or a line \"USER - memlock unlimited\" in "
        "/etc/security/limits.conf, then log in again). The memory stays unlocked");
}
