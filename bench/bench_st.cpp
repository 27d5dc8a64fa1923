// Cost of the run-time helpers that compiled ST calls, against the same
// work written directly: a loop of wrapping integer arithmetic (the helpers
// should cost nothing over hand-written unsigned arithmetic), the checked
// division, and the STRING conversions and functions a program may run every
// cycle.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "talvane/sdk.h"

namespace {

using namespace talvane::st;

// x := x * 31 + i; y := y + x / 7 MOD 13, in DINT, 1000 times.
void BM_ArithmeticHelpers(benchmark::State &state) {
    TalvaneStSite site = TALVANE_ST_SITE("BENCH", 1, "division by zero");
    for (auto _ : state) {
        IEC_DINT x = 1, y = 0;
        for (IEC_DINT i = 0; i < 1000; ++i) {
            x = add<IEC_DINT>(mul<IEC_DINT>(x, 31), i);
            y = add<IEC_DINT>(y, mod<IEC_DINT>(div<IEC_DINT>(x, 7, &site), 13, &site));
        }
        benchmark::DoNotOptimize(y);
    }
}
BENCHMARK(BM_ArithmeticHelpers);

void BM_ArithmeticByHand(benchmark::State &state) {
    for (auto _ : state) {
        IEC_DINT x = 1, y = 0;
        for (IEC_DINT i = 0; i < 1000; ++i) {
            x = static_cast<IEC_DINT>(static_cast<uint32_t>(x) * 31u + static_cast<uint32_t>(i));
            y = static_cast<IEC_DINT>(static_cast<uint32_t>(y) + static_cast<uint32_t>(x / 7 % 13));
        }
        benchmark::DoNotOptimize(y);
    }
}
BENCHMARK(BM_ArithmeticByHand);

void BM_RealToString(benchmark::State &state) {
    float r = 0.1f;
    for (auto _ : state) {
        IEC_STRING s = convert<TYPE_BASE_STRING, TYPE_BASE_REAL>(r);
        benchmark::DoNotOptimize(s);
        r += 1.25f;
    }
}
BENCHMARK(BM_RealToString);

void BM_StringToTime(benchmark::State &state) {
    const IEC_STRING text = string_literal("T#1h2m3s4ms", 11);
    for (auto _ : state) benchmark::DoNotOptimize(convert<TYPE_BASE_TIME, TYPE_BASE_STRING>(text));
}
BENCHMARK(BM_StringToTime);

void BM_ConcatAndFind(benchmark::State &state) {
    const IEC_STRING a = string_literal("pump 3 running, level ", 22);
    const IEC_STRING b = string_literal("87.5 %", 6);
    for (auto _ : state) {
        IEC_STRING s = concat(a, b);
        benchmark::DoNotOptimize(find(s, b));
    }
}
BENCHMARK(BM_ConcatAndFind);

}  // namespace
