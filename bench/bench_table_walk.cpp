// The debugger's share of a scan cycle against the size of the variable
// table: __publish_debug over the first N entries (100 to 100 000) of a
// 100 000-entry table (table_walk/table.st), with nothing traced or
// retained, and with 4 entries traced (the first, two in the middle, the
// last) while the host is debugging, a trace made and released every
// iteration. BM_PlainWalk is the walk over the iterators for the same
// tables, the cost every cycle paid for a table of more than 1 024 entries
// before the walk's plan grew with the table.
#include <benchmark/benchmark.h>

#include "debugger/table_override.h"
#include "runtime/app_interface.h"
#include "platform/platform.h"
#include "table_walk.h"
#include "talvane/debug.h"
#include "talvane/runtime.h"

namespace {

void start(uint32_t entries) {
    if (debug_sem == nullptr) debug_sem = plat_sem_create(1, 1);
    if (debug_wait_sem == nullptr) debug_wait_sem = plat_sem_create(0, 1);
    config_init__();
    debug_use_table(dbgvardsc, entries);
    __init_debug();
    suspendDebug(0);
    ResetDebugVariables();
    resumeDebug();
}

void stop() {
    suspendDebug(0);
    ResetDebugVariables();
    resumeDebug();
    suspendDebug(1);
    __cleanup_debug();
    debug_use_table(nullptr, 0);
}

void BM_PublishNothingTraced(benchmark::State &state) {
    const auto entries = static_cast<uint32_t>(state.range(0));
    start(entries);
    suspendDebug(1);  // not debugging: the retain-only walk, every cycle's common case
    for (auto _ : state) __publish_debug();
    state.counters["entries"] = entries;
    stop();
}
BENCHMARK(BM_PublishNothingTraced)->RangeMultiplier(10)->Range(100, 100000);

void BM_PublishFourTraced(benchmark::State &state) {
    const auto entries = static_cast<uint32_t>(state.range(0));
    start(entries);
    suspendDebug(0);
    for (uint32_t i : {0u, entries / 2 - 1, entries / 2, entries - 1}) RegisterDebugVariable(i, nullptr);
    resumeDebug();
    for (auto _ : state) {
        __publish_debug();
        benchmark::DoNotOptimize(FreeDebugData());
        plat_sem_try_wait(debug_wait_sem);  // the trace signal, as a host takes it
    }
    state.counters["entries"] = entries;
    stop();
}
BENCHMARK(BM_PublishFourTraced)->RangeMultiplier(10)->Range(100, 100000);

void BM_PlainWalk(benchmark::State &state) {
    const auto entries = static_cast<uint32_t>(state.range(0));
    start(entries);
    suspendDebug(1);
    for (auto _ : state) __for_each_variable_do(RetainIterator);
    state.counters["entries"] = entries;
    stop();
}
BENCHMARK(BM_PlainWalk)->RangeMultiplier(10)->Range(100, 100000);

}  // namespace
