// The trace buffer and the retain file are the same bytes on every target:
// 32-bit pointers change the size of reference cells, never of the values a
// trace or a retain file carries. A fixed run of the bell (controlled clock,
// forced request, every variable traced and retained) is compared byte for
// byte with the files in tests/fixtures/, which every target's build compares
// against.
//
// To write the fixtures afresh (after a deliberate change of the formats or
// of the bell), run this test with TALVANE_WRITE_TARGET_FILES set to the
// folder to write them into.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/retained_bell_run.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char kTraces[] = "bell_traces.bin";
const char kRetain[] = "bell_retain.bin";

// Ticks whose traces are kept: the start, the fast blinker's first pulse,
// the slow blinker's first switch and the bell sounding, a late cycle.
const uint32_t kKeptTicks[] = {1, 6, 51, 54, 75};

// The host's side of one trace, if the cycle made one.
bool take_trace(uint32_t *tick, Bytes *bytes) {
    uint32_t size = 0;
    void *buffer = nullptr;
    if (GetDebugData(tick, &size, &buffer) != 0) return false;
    const auto *p = static_cast<const uint8_t *>(buffer);
    bytes->assign(p, p + size);
    FreeDebugData();
    return true;
}

TEST(TargetFiles, TracesAndTheRetainFileMatchTheFixtures) {
    const char *write_dir = getenv("TALVANE_WRITE_TARGET_FILES");
    // The fixtures are read before the test moves to its own directory.
    const std::string fixtures = TALVANE_FIXTURES_DIR;
    const Bytes expected_traces = file_bytes(fixtures + "/" + kTraces);
    const Bytes expected_retain = file_bytes(fixtures + "/" + kRetain);

    static char id[] = "C0FFEE";
    RetainedBellRun run(id);

    suspendDebug(0);
    uint8_t ring = 1;
    RegisterDebugVariable(52, &ring);  // RING_REQUEST forced TRUE
    for (uint32_t i = 0; i < dbgvardsc_count; ++i) {
        if (i != 52) RegisterDebugVariable(i, nullptr);
    }
    resumeDebug();

    Bytes traces;
    size_t kept = 0;
    for (uint32_t cycle = 1; cycle <= 75; ++cycle) {
        run.clock.advance_ms(20);
        run.clock.cycle();
        uint32_t tick = 0;
        Bytes trace;
        ASSERT_TRUE(take_trace(&tick, &trace)) << "cycle " << cycle;
        ASSERT_EQ(trace.size(), 226u) << "every variable of the table";
        if (kept < std::size(kKeptTicks) && tick == kKeptTicks[kept]) {
            traces.insert(traces.end(), trace.begin(), trace.end());
            ++kept;
        }
    }
    ASSERT_EQ(kept, std::size(kKeptTicks));
    const Bytes retain = run.finish();
    ASSERT_EQ(retain.size(), 12u + 3u + 226u);

    if (write_dir != nullptr) {
        write_file_bytes(std::string(write_dir) + "/" + kTraces, traces);
        write_file_bytes(std::string(write_dir) + "/" + kRetain, retain);
        GTEST_SKIP() << "fixtures written to " << write_dir;
    }
    EXPECT_EQ(traces, expected_traces) << "traces differ from " << fixtures << "/" << kTraces;
    EXPECT_EQ(retain, expected_retain) << "retain file differs from " << fixtures << "/" << kRetain;
}

}  // namespace
