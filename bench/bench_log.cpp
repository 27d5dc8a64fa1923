// Cost of the log: LogMessage from one thread and from four (the writers meet
// in the reservation's compare-exchange), and GetLogMessage for the newest
// message and for one whose header lies 100 records back in the walk.
#include <benchmark/benchmark.h>

#include <vector>

#include "talvane/log.h"

namespace {

void BM_LogMessage(benchmark::State &state) {
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    std::vector<char> body(size, 'm');
    for (auto _ : state) benchmark::DoNotOptimize(LogMessage(LOG_DEBUG, body.data(), size));
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
BENCHMARK(BM_LogMessage)->ArgName("bytes")->Arg(16)->Arg(128)->Arg(1024)->Threads(1)->Threads(4)->UseRealTime();

void BM_GetLogMessage(benchmark::State &state) {
    const uint32_t back = static_cast<uint32_t>(state.range(0));
    constexpr uint32_t kSize = 64;
    std::vector<char> body(kSize, 'r'), buf(kSize);
    // 200 records of 84 bytes: the ring has wrapped, and the 100th newest is
    // still whole.
    for (int i = 0; i < 200; ++i) LogMessage(LOG_WARNING, body.data(), kSize);
    const uint32_t idx = GetLogCount(LOG_WARNING) - back;
    uint32_t tick, sec, nsec, result = 0;
    for (auto _ : state) {
        result = GetLogMessage(LOG_WARNING, idx, buf.data(), kSize, &tick, &sec, &nsec);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    if (result != kSize) state.SkipWithError("the message did not read back");
}
BENCHMARK(BM_GetLogMessage)->ArgName("nth_newest")->Arg(1)->Arg(100);

}  // namespace
