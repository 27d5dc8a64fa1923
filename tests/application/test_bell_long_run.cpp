// The bell over 500 cycles, every variable traced and retained, with forces
// that change during the run: the request forced TRUE, then a blinker output
// and an internal state forced against what the body writes, a release of
// every force, the request forced FALSE and TRUE again. The digest of every
// trace buffer and of the retain file written at the end is compared with
// tests/fixtures/bell_500.txt, which was written by the hand-written C++
// bell that the ST bell replaces, so the two are the same bytes cycle by
// cycle. (TALVANE_WRITE_TARGET_FILES=<folder> writes the digest afresh.)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/retained_bell_run.h"
#include "talvane/host.h"

namespace {

// FNV-1a, 64 bits, over every byte in order.
struct Digest {
    uint64_t value = 14695981039346656037ull;
    uint64_t bytes = 0;
    void add(const uint8_t *p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            value ^= p[i];
            value *= 1099511628211ull;
        }
        bytes += n;
    }
    std::string text() const {
        char out[64];
        snprintf(out, sizeof out, "%llu %016llx", static_cast<unsigned long long>(bytes),
                 static_cast<unsigned long long>(value));
        return out;
    }
};

// Indices in the bell's table: BELL0.END1, BELL0.BLINK2, RING_REQUEST.
constexpr uint32_t kEnd1 = 48, kBlink2 = 49, kRingRequest = 52;

// Registers every entry traced, with the forces given (index, value).
void register_all(const std::vector<std::pair<uint32_t, uint8_t *>> &forces) {
    suspendDebug(0);
    ResetDebugVariables();
    for (uint32_t i = 0; i < dbgvardsc_count; ++i) {
        void *force = nullptr;
        for (const auto &f : forces) {
            if (f.first == i) force = f.second;
        }
        RegisterDebugVariable(i, force);
    }
    resumeDebug();
}

TEST(BellLongRun, TracesAndRetainFileOver500CyclesMatchTheHandWrittenBell) {
    const char *write_dir = getenv("TALVANE_WRITE_TARGET_FILES");
    const std::string fixture = std::string(TALVANE_FIXTURES_DIR) + "/bell_500.txt";
    const std::vector<uint8_t> expected_bytes = file_bytes(fixture);
    const std::string expected(expected_bytes.begin(), expected_bytes.end());

    static char id[] = "B0B0";
    RetainedBellRun run(id);

    uint8_t on = 1, off = 0;
    Digest traces;
    for (uint32_t cycle = 1; cycle <= 500; ++cycle) {
        if (cycle == 1) register_all({{kRingRequest, &on}});
        if (cycle == 120) register_all({{kRingRequest, &on}, {kBlink2, &on}, {kEnd1, &off}});
        if (cycle == 200) register_all({});  // every force released
        if (cycle == 260) register_all({{kRingRequest, &off}});
        if (cycle == 380) register_all({{kRingRequest, &on}});
        run.clock.advance_ms(20);
        run.clock.cycle();
        uint32_t tick = 0, size = 0;
        void *buffer = nullptr;
        ASSERT_EQ(GetDebugData(&tick, &size, &buffer), 0) << "cycle " << cycle;
        ASSERT_EQ(size, 226u) << "every variable of the table";
        traces.add(reinterpret_cast<const uint8_t *>(&tick), sizeof tick);
        traces.add(static_cast<const uint8_t *>(buffer), size);
        FreeDebugData();
    }
    const std::vector<uint8_t> retain_bytes = run.finish();
    Digest retain;
    retain.add(retain_bytes.data(), retain_bytes.size());

    const std::string actual = "traces " + traces.text() + "\nretain " + retain.text() + "\n";
    if (write_dir != nullptr) {
        std::ofstream(std::string(write_dir) + "/bell_500.txt", std::ios::binary) << actual;
        GTEST_SKIP() << "digest written to " << write_dir;
    }
    EXPECT_EQ(actual, expected) << "the bell's traces or retain file differ from " << fixture;
}

}  // namespace
