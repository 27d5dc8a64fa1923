// The words of a refused --rt-priority or --lock-memory: why, in words, and
// how to get the privilege; never a bare error number.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "host/privileges.h"
#include "platform/host_services.h"

TEST(Privileges, RefusalsSayWhyAndHow) {
    struct Case {
        PlatPrivilege what;
        int error;
        const char *why;
        const char *how;
    };
#ifdef _WIN32
    const Case cases[] = {
        {PlatPrivilege::realtime_priority, 5 /* ERROR_ACCESS_DENIED */, "the system said: Access",
         "an account that may raise priorities"},
        {PlatPrivilege::memory_lock, 1314 /* ERROR_PRIVILEGE_NOT_HELD */, "the system said: ", "Lock pages in memory"},
    };
#else
    const Case cases[] = {
        {PlatPrivilege::realtime_priority, EPERM, "may not run threads at that real-time priority (its limit, RLIMIT_RTPRIO, is ",
         "sudo setcap cap_sys_nice+ep talvane"},
        {PlatPrivilege::realtime_priority, EINVAL, "no real-time priority of that value", "The cycle runs at the default priority"},
        {PlatPrivilege::memory_lock, EPERM, "may not lock memory (the program lacks CAP_IPC_LOCK)",
         "sudo setcap cap_ipc_lock+ep talvane"},
        {PlatPrivilege::memory_lock, ENOMEM, "more locked memory than this user's limit, RLIMIT_MEMLOCK, allows (",
         "memlock unlimited"},
        {PlatPrivilege::memory_lock, EIO, "the system said: Input/output error", "The memory stays unlocked"},
    };
#endif
    for (const Case &c : cases) {
        char why[512], how[512];
        plat_privilege_refusal(c.what, c.error, why, sizeof why, how, sizeof how);
        EXPECT_NE(std::string(why).find(c.why), std::string::npos) << why;
        EXPECT_NE(std::string(how).find(c.how), std::string::npos) << how;
        EXPECT_EQ(std::string(why).find("error "), std::string::npos) << why;
    }
}

// The privileges of this process are what they are; whichever way the
// system answers, a refusal names the option.
TEST(Privileges, TheAnswerNamesTheOption) {
    host::Privilege p = host::probe_realtime_priority(1);
    EXPECT_TRUE(p.asked);
    if (!p.granted) {
        EXPECT_EQ(p.refusal.rfind("--rt-priority refused: ", 0), 0u) << p.refusal;
    }
    EXPECT_EQ(p.granted, p.refusal.empty()) << p.refusal;
}
