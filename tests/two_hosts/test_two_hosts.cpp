// Two hosts on one machine, each with its own copy of the runtime, both run
// their cycles at the full rate: the cycle timers of two processes are two
// timers, however the system names its kernel objects. (Were they one
// shared auto-reset timer, each expiry would wake one of the two, and each
// host would run about half of its cycles.)
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "support/child_process.h"

namespace {

std::string read_text(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "cycles run N" of the host's summary; -1 when there is none.
long cycles_run(const std::string &summary) {
    const std::string key = "cycles run";
    size_t at = summary.find(key);
    if (at == std::string::npos) return -1;
    return std::strtol(summary.c_str() + at + key.size(), nullptr, 10);
}

TEST(TwoHosts, BothCycleAtTheFullRate) {
    constexpr int kSeconds = 3;
    constexpr long kPeriodCycles = kSeconds * 1000 / 20;
    const std::string outputs[2] = {"host_a.txt", "host_b.txt"};
    ChildProcess hosts[2];
    for (int i = 0; i < 2; ++i) {
        hosts[i] = start_child(TALVANE_PROGRAM,
                               {"run", "--library", TALVANE_BELL_LIBRARY, "--seconds", std::to_string(kSeconds)},
                               {}, outputs[i]);
        ASSERT_TRUE(hosts[i].started()) << "host " << i;
    }
    for (int i = 0; i < 2; ++i) EXPECT_EQ(wait_child(&hosts[i]), 0) << "host " << i;
    for (int i = 0; i < 2; ++i) {
        const std::string summary = read_text(outputs[i]);
        const long cycles = cycles_run(summary);
        // A generous bound for a loaded machine: a shared timer would give
        // each host about half of the cycles of the run.
        EXPECT_GE(cycles, kPeriodCycles * 4 / 5) << "host " << i << ":\n" << summary;
        EXPECT_LE(cycles, kPeriodCycles + 5) << "host " << i << ":\n" << summary;
    }
}

}  // namespace
