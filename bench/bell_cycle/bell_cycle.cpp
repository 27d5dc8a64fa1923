// bell_cycle [CYCLES]: CYCLES scan cycles (__run) of the bell (default
// 2000), for callgrind to count; bench/bell_cycle/compare runs it. Built
// twice with the same generated tables: bell_cycle_compiled with the bodies
// that talvane-stc compiles from bell.st, bell_cycle_hand with the last
// hand-written bodies (bell_hand.cpp).
//
// The clock is controlled: __CURRENT_TIME advances by exactly one period
// before each cycle, as the cycle thread's stamp does. The ring request is
// the program's input: it is held on for 4 s, then off for 1 s, over and
// over, so that every timer of both blinkers starts, runs out and resets.
// Nothing is traced, forced or retained.
//
// The run prints a digest of the whole program instance after every cycle:
// the two builds must print the same line, or they did not do the same work.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "application/bell/bell.h"
#include "bench/bench_runtime.h"

namespace {

constexpr long kRingOnCycles = 200;   // 4 s at the bell's 20 ms period
constexpr long kRingOffCycles = 50;   // 1 s

// FNV-1a over the instance's bytes, folded into the running digest.
uint64_t fold(uint64_t digest, const void *bytes, size_t size) {
    const auto *p = static_cast<const unsigned char *>(bytes);
    for (size_t i = 0; i < size; ++i) digest = (digest ^ p[i]) * 1099511628211ULL;
    return digest;
}

}  // namespace

int main(int argc, char **argv) {
    const long cycles = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2000;
    if (argc > 2 || cycles < 1) {
        std::fprintf(stderr, "usage: bell_cycle [CYCLES]   (CYCLES at least 1)\n");
        return 2;
    }
    bench_init_runtime();
    TimeSpec now = {1000, 0};
    uint64_t digest = 14695981039346656037ULL;
    long sounding = 0;
    for (long i = 0; i < cycles; ++i) {
        // Nothing in the program writes RING_REQUEST: the input stays as set.
        RES0__INSTANCE0.RING_REQUEST.value = i % (kRingOnCycles + kRingOffCycles) < kRingOnCycles;
        bench_stamp(&now);
        __run();
        sounding += RES0__INSTANCE0.BELL_OUT.value != 0;
        digest = fold(digest, &RES0__INSTANCE0, sizeof RES0__INSTANCE0);
    }
    std::printf("%ld cycles, the bell sounding in %ld, digest %016llx\n", cycles, sounding,
                static_cast<unsigned long long>(digest));
    return 0;
}
