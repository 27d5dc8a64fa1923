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
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "application/bell/bell.h"
#include "runtime/app_interface.h"
#include "support/controlled_clock.h"
#include "support/runtime_semaphores.h"
#include "support/temp_dir.h"
#include "talvane/debug.h"
#include "talvane/host.h"
#include "talvane/retain.h"
#include "talvane/runtime.h"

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

std::string read_text(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
    const std::string expected = read_text(fixture);

    TempDir dir;
    ControlledClock clock;
    create_runtime_semaphores();
    static char id[] = "B0B0";
    PLC_ID = id;
    PROGRAM0_init__(&RES0__INSTANCE0, 1);  // every entry retained
    config_init__();
    __init_debug();

    uint8_t on = 1, off = 0;
    Digest traces;
    for (uint32_t cycle = 1; cycle <= 500; ++cycle) {
        if (cycle == 1) register_all({{kRingRequest, &on}});
        if (cycle == 120) register_all({{kRingRequest, &on}, {kBlink2, &on}, {kEnd1, &off}});
        if (cycle == 200) register_all({});  // every force released
        if (cycle == 260) register_all({{kRingRequest, &off}});
        if (cycle == 380) register_all({{kRingRequest, &on}});
        clock.advance_ms(20);
        clock.cycle();
        uint32_t tick = 0, size = 0;
        void *buffer = nullptr;
        ASSERT_EQ(GetDebugData(&tick, &size, &buffer), 0) << "cycle " << cycle;
        ASSERT_EQ(size, 226u) << "every variable of the table";
        traces.add(reinterpret_cast<const uint8_t *>(&tick), sizeof tick);
        traces.add(static_cast<const uint8_t *>(buffer), size);
        FreeDebugData();
    }
    PLC_shutdown = 1;  // the last cycle saves
    clock.cycle();
    PLC_shutdown = 0;
    std::string retain_bytes = read_text(rb_file);
    __cleanup_debug();
    close_runtime_semaphores();
    PLC_ID = nullptr;
    Digest retain;
    retain.add(reinterpret_cast<const uint8_t *>(retain_bytes.data()), retain_bytes.size());

    const std::string actual = "traces " + traces.text() + "\nretain " + retain.text() + "\n";
    if (write_dir != nullptr) {
        std::ofstream(std::string(write_dir) + "/bell_500.txt", std::ios::binary) << actual;
        GTEST_SKIP() << "digest written to " << write_dir;
    }
    EXPECT_EQ(actual, expected) << "the bell's traces or retain file differ from " << fixture;
}

}  // namespace
