// The cost of one scan cycle (__run) of the bell: alone, with every variable
// traced, and with one log message per cycle. The runtime is initialised as
// startPLC does it (semaphores, __init) but without the cycle thread: the
// benchmark thread runs the cycles itself.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/bench_runtime.h"
#include "runtime/app_interface.h"
#include "talvane/talvane.h"

namespace {

void BM_Run(benchmark::State &state) {
    bench_init_runtime();
    TimeSpec now = {1000, 0};
    for (auto _ : state) {
        bench_stamp(&now);
        __run();
    }
}
BENCHMARK(BM_Run);

// Every cycle fills a trace of all the variables: the buffer is given back
// right after each cycle, as by a host that never falls behind.
void BM_RunTraceAll(benchmark::State &state) {
    bench_init_runtime();
    suspendDebug(0);
    ResetDebugVariables();
    for (uint32_t i = 0; i < dbgvardsc_count; ++i) RegisterDebugVariable(i, nullptr);
    resumeDebug();
    TimeSpec now = {1000, 0};
    for (auto _ : state) {
        bench_stamp(&now);
        __run();
        FreeDebugData();
    }
    suspendDebug(1);
    state.counters["variables"] = dbgvardsc_count;
}
BENCHMARK(BM_RunTraceAll);

// One log message per cycle, as an application's LOGGER block writes it.
void BM_RunLogPerCycle(benchmark::State &state) {
    bench_init_runtime();
    TimeSpec now = {1000, 0};
    char message[64];
    for (auto _ : state) {
        bench_stamp(&now);
        __run();
        int n = snprintf(message, sizeof message, "cycle %u done", __tick);
        LogMessage(LOG_INFO, message, static_cast<uint32_t>(n));
    }
}
BENCHMARK(BM_RunLogPerCycle);

}  // namespace
