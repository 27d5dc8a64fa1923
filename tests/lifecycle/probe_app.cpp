// The probe application's generated parts: configuration, a one-entry
// variable table and the trace buffer.
#include "tests/lifecycle/probe_app.h"

#include "application/iec_types.h"
#include "runtime/app_interface.h"
#include "talvane/runtime.h"

ProbeCycle probe_cycles[kProbeCapacity];
std::atomic<int> probe_count{0};
std::atomic<int> probe_inits{0};
std::atomic<void (*)()> probe_last_cycle_hook{nullptr};

namespace {
BoolCell probe_flag;
}

extern "C" {
TALVANE_EXPORT uint64_t common_ticktime__ = 20000000ULL;
TALVANE_EXPORT uint32_t greatest_tick_count__ = 0;

TALVANE_EXPORT void config_init__(void) {
    init_var(probe_flag, IEC_BOOL{0}, 0);
    probe_inits.fetch_add(1);
}

TALVANE_EXPORT void config_run__(uint32_t tick) {
    int i = probe_count.load(std::memory_order_relaxed);
    if (i < kProbeCapacity) {
        // The bridge's retrieve hook runs before the application and takes
        // the Python lock for the whole cycle: a try from here must fail.
        int python_free = TryLockPython();
        if (python_free) UnLockPython();
        probe_cycles[i] = {tick, PLC_shutdown, ForceSaveRetainReq(), python_free};
        probe_count.store(i + 1, std::memory_order_release);
    }
    void (*hook)() = probe_last_cycle_hook.load();
    if (PLC_shutdown != 0 && hook != nullptr) hook();
}
}  // extern "C"

const VarDescriptor dbgvardsc[] = {{&probe_flag, TYPE_CODE(TYPE_KIND_VALUE, TYPE_BASE_BOOL)}};
const uint32_t dbgvardsc_count = 1;
const uint32_t debug_buffer_capacity = 1;
extern "C" {
TALVANE_EXPORT uint8_t debug_buffer[1];
}
