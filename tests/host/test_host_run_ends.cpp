// How a run of the talvane program ends when what surrounds it fails: its
// standard output closed by the reader (`talvane run | head -1`), its
// terminal hung up (SIGHUP, sent twice as a shell and then the kernel send
// it), a retain file that cannot be created. In each case the trace files
// are complete, the summary is out where it can be, and the exit status
// says what happened.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "subprocess.h"
#include "vcd_reader.h"

namespace {

const std::string kProgram = TALVANE_PROGRAM;

size_t lines_of(const std::string &text) {
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// The number after `label` in the summary, or -1.
long long summary_count(const std::string &summary, const std::string &label) {
    size_t at = summary.find(label);
    if (at == std::string::npos) return -1;
    return std::stoll(summary.substr(at + label.size()));
}

// Both trace files are whole: the CSV has one complete row per trace the
// summary counts, and the VCD reads to its end.
void expect_complete_trace_files(const TempDir &dir, const std::string &summary) {
    const std::string csv = read_file(dir.file("run.csv"));
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv.back(), '\n') << "the CSV ends with a whole row";
    const long long traces = summary_count(summary, "traces received");
    EXPECT_GT(traces, 10) << summary;
    EXPECT_EQ(static_cast<long long>(lines_of(csv)), traces + 1) << "a header and a row per trace";
    const std::string vcd = read_file(dir.file("run.vcd"));
    ASSERT_FALSE(vcd.empty());
    EXPECT_EQ(vcd.back(), '\n');
    const VcdFile parsed = read_vcd(vcd);
    EXPECT_EQ(parsed.error, "");
    const auto blink2 = parsed.changes.find(parsed.id_of("RES0.INSTANCE0.BELL0.BLINK2"));
    ASSERT_NE(blink2, parsed.changes.end()) << vcd;
    EXPECT_GT(blink2->second.size(), 5u) << vcd.size() << " bytes";
}

const std::vector<std::string> kTracedRun = {"run",   "--force", "RING_REQUEST=TRUE", "--trace", "BELL_OUT",
                                             "--trace", "BLINK2", "--csv",  "run.csv", "--vcd",
                                             "run.vcd", "--no-python"};

TEST(HostRunEnds, AClosedStandardOutputLeavesTheRunGoingWithoutItsView) {
    TempDir dir;
    std::vector<std::string> args = kTracedRun;
    args.insert(args.end(), {"--seconds", "1.5"});
    Process p = start_process(kProgram, args, dir.path);
    ASSERT_TRUE(pump_process(&p, 60000, [&] { return p.out.find('\n') != std::string::npos; })) << p.err;
    close(p.out_fd);  // as `head -1` does after its line
    p.out_fd = -1;
    ProcessResult r = finish_process(p, 60000);
    EXPECT_EQ(r.signal, 0) << "no SIGPIPE";
    EXPECT_EQ(r.exit_code, 3) << r.err;
    EXPECT_NE(r.err.find("talvane: standard output failed (Broken pipe); the run goes on without its view"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("stopped (time is up) after 1.50 s"), std::string::npos) << "the summary, on standard error";
    EXPECT_NE(r.err.find("CSV written to    run.csv"), std::string::npos) << r.err;
    expect_complete_trace_files(dir, r.err);
}

TEST(HostRunEnds, AHangupIsAStopRequestThatASecondOneDoesNotCutShort) {
    TempDir dir;
    Process p = start_process(kProgram, kTracedRun, dir.path);
    // Until BLINK2 changed a few times (its first value, then every 120 ms).
    ASSERT_TRUE(pump_process(&p, 60000, [&] {
        size_t n = 0;
        for (size_t at = p.out.find("BLINK2="); at != std::string::npos; at = p.out.find("BLINK2=", at + 1)) ++n;
        return n >= 6;
    })) << p.out << p.err;
    kill(p.pid, SIGHUP);
    kill(p.pid, SIGHUP);
    ProcessResult r = finish_process(p, 60000);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("talvane: stopped (hangup) after"), std::string::npos) << r.out;
    expect_complete_trace_files(dir, r.out);
}

TEST(HostRunEnds, ARetainFileThatCannotBeCreatedFailsTheRunAfterItsSummary) {
    TempDir dir;
    // A directory where the main retain file should be: no open can create it.
    ASSERT_TRUE(std::filesystem::create_directories(dir.file("plc/retain_buffer_file")));
    ProcessResult r = run_process(
        kProgram, {"run", "--library", TALVANE_MARKS_LIBRARY, "--workdir", "plc", "--seconds", "0.3", "--no-python"},
        dir.path);
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("Failed to create retain file : retain_buffer_file: Is a directory\n"), std::string::npos)
        << r.err;
    const size_t summary = r.out.find("talvane: stopped (time is up)");
    ASSERT_NE(summary, std::string::npos) << r.out;
    EXPECT_GE(summary_count(r.out, "retain saves FAILED"), 1) << r.out;
}

}  // namespace
