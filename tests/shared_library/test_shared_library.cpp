// The bell library as a host sees it: the exported names, nothing more, and a
// start and stop through them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "application/bell/bell.h"
#include "platform/host_services.h"

extern "C" unsigned header_is_c_program_size(void);

namespace {

// Loaded as a host loads it, every symbol bound at once.
char load_error[512] = "";
PlatLibrary *library() {
    static PlatLibrary *handle = plat_library_open(TALVANE_LIBRARY, load_error, sizeof load_error);
    return handle;
}

template <typename T>
T bind(const char *name) {
    return reinterpret_cast<T>(plat_library_symbol(library(), name));
}

const char *const exported_names[] = {
    // Lifecycle and cycle
    "startPLC", "stopPLC", "__init", "__cleanup", "__run", "PlcLoop", "PLC_timer_notify", "PLC_SetTimer",
    "PLC_GetTime", "ForceSaveRetainReq", "PLC_timer", "PLC_thread", "PLC_shutdown", "__tick",
    "__CURRENT_TIME", "timetmp",
    // Synchronisation and handshakes
    "AtomicCompareExchange", "AtomicCompareExchange64", "TryEnterDebugSection", "LeaveDebugSection",
    "WaitDebugData", "InitiateDebugTransfer", "suspendDebug", "resumeDebug", "WaitPythonCommands",
    "UnBlockPythonCommands", "TryLockPython", "LockPython", "UnLockPython", "Atomic64CS", "__DEBUG",
    "debug_sem", "debug_wait_sem", "python_sem", "python_wait_sem",
    // Compiled application
    "config_init__", "config_run__", "RES0_init__", "RES0_run__", "PROGRAM0_init__", "PROGRAM0_body__",
    "BELL_init__", "BELL_body__", "RES0__INSTANCE0", "TASK0", "common_ticktime__", "greatest_tick_count__",
    // Standard blocks carried for applications (TON stays internal)
    "TOF_init__", "TOF_body__", "TP_init__", "TP_body__", "R_TRIG_init__", "R_TRIG_body__", "F_TRIG_init__",
    "F_TRIG_body__", "CTU_init__", "CTU_body__", "CTD_init__", "CTD_body__", "CTUD_init__", "CTUD_body__",
    "SR_init__", "SR_body__", "RS_init__", "RS_body__",
    // Extension hooks
    "__init_debug", "__cleanup_debug", "__retrieve_debug", "__publish_debug", "__init_py_ext",
    "__cleanup_py_ext", "__retrieve_py_ext", "__publish_py_ext",
};

// Internal names that must not leak out of the library.
const char *const hidden_names[] = {
    "talvane_dll_init", "talvane_dll_destroy", "init_level", "__debug_tick", "plat_sem_create",
    "TON_init__", "TON_body__", "_Z7LE_TIMEhPhtz",
};

TEST(SharedLibrary, ExportsEveryNameWithCLinkage) {
    ASSERT_NE(library(), nullptr) << load_error;
    for (const char *name : exported_names) EXPECT_NE(plat_library_symbol(library(), name), nullptr) << name;
}

TEST(SharedLibrary, HidesEverythingElse) {
    ASSERT_NE(library(), nullptr) << load_error;
    for (const char *name : hidden_names) EXPECT_EQ(plat_library_symbol(library(), name), nullptr) << name;
}

TEST(SharedLibrary, RecordLayoutMatchesTheCHeader) {
    EXPECT_EQ(header_is_c_program_size(), sizeof(PROGRAM0));
}

TEST(SharedLibrary, HostRingsTheBellThroughExports) {
    ASSERT_NE(library(), nullptr) << load_error;
    auto start = bind<int (*)(int, char **)>("startPLC");
    auto stop = bind<void (*)()>("stopPLC");
    auto *instance = bind<PROGRAM0 *>("RES0__INSTANCE0");
    auto *tick = bind<volatile uint32_t *>("__tick");
    ASSERT_TRUE(start && stop && instance && tick);
    ASSERT_EQ(start(0, nullptr), 0);
    __atomic_store_n(&instance->RING_REQUEST.value, 1, __ATOMIC_RELAXED);
    // The first slow pause lasts 50 cycles (1 s); wait generously for a sound.
    bool sounded = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!sounded && std::chrono::steady_clock::now() < deadline) {
        sounded = __atomic_load_n(&instance->BELL_OUT.value, __ATOMIC_RELAXED) != 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop();
    EXPECT_TRUE(sounded);
    EXPECT_GT(*tick, 0u);  // the bell measures wall time: under load fewer cycles may pass
}

}  // namespace
