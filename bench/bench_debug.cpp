// The debugger's share of a scan cycle: __publish_debug with 0, 8 and all 58
// of the bell's entries traced (a trace is made and released every
// iteration), and one retain save of all 226 bytes.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/platform.h"
#include "application/bell/bell.h"
#include "talvane/debug.h"
#include "talvane/retain.h"
#include "talvane/runtime.h"

namespace {

void open_semaphores() {
    if (debug_sem == nullptr) debug_sem = plat_sem_create(1, 1);
    if (debug_wait_sem == nullptr) debug_wait_sem = plat_sem_create(0, 1);
}

void BM_PublishDebugTrace(benchmark::State &state) {
    const auto traced = static_cast<uint32_t>(state.range(0));
    open_semaphores();
    config_init__();
    __init_debug();
    suspendDebug(0);
    ResetDebugVariables();
    // Spread over the table: 8 of 58 is every seventh entry.
    const uint32_t step = traced == 0 ? 1 : 58 / traced;
    for (uint32_t i = 0, n = 0; n < traced; i += step, ++n) RegisterDebugVariable(i, nullptr);
    resumeDebug();
    for (auto _ : state) {
        __publish_debug();
        benchmark::DoNotOptimize(FreeDebugData());
    }
    uint32_t tick = 0, size = 0;
    void *buffer = nullptr;
    GetDebugData(&tick, &size, &buffer);
    state.counters["trace_bytes"] = size;
    suspendDebug(1);
    __cleanup_debug();
}
BENCHMARK(BM_PublishDebugTrace)->Arg(0)->Arg(8)->Arg(58);

void BM_RetainSave226(benchmark::State &state) {
    std::string dir = (std::filesystem::temp_directory_path() / "talvane-bench-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    PROGRAM0_init__(&RES0__INSTANCE0, 1);
    config_init__();
    __init_debug();
    PLC_shutdown = 1;  // every publish saves, as the last cycle does
    for (auto _ : state) __publish_debug();
    PLC_shutdown = 0;
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(rb_file));
    __cleanup_debug();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RetainSave226);

}  // namespace
