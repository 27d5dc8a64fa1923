// A probe application: each scan cycle records the tick it ran with and
// what the runtime reported about shutdown.
#pragma once

#include <atomic>
#include <cstdint>

struct ProbeCycle {
    uint32_t tick;
    int shutdown;      // PLC_shutdown during the cycle
    int force_save;    // ForceSaveRetainReq() during the cycle
    int python_free;   // whether the Python lock could be taken during the cycle
};

constexpr int kProbeCapacity = 100000;
extern ProbeCycle probe_cycles[kProbeCapacity];
extern std::atomic<int> probe_count;  // cycles recorded so far
extern std::atomic<int> probe_inits;  // config_init__ calls

// Called by the last cycle of a stop (PLC_shutdown set), when not null: lets
// a test hold the stop in the middle of its last cycle.
extern std::atomic<void (*)()> probe_last_cycle_hook;
