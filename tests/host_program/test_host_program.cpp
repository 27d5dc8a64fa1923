// The talvane host program as a user runs it, on every system (talvane.exe
// under Wine on Windows): `vars`, a `run` with forces, traces, both trace
// files, the log reader and a sync source, what a host without a Python
// evaluator says when the application asks for evaluations, what one
// without the Modbus server says to --modbus, and an enumeration's labels.
// The program runs as a child process; its output goes to a file of the test's own.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"

namespace {

std::string read_text(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ProgramRun {
    int exit_code;
    std::string output;  // standard output and error
};

// Runs the program with `args`; `name` makes its files the test's own.
ProgramRun talvane(const std::string &name, const std::vector<std::string> &args) {
    const std::string output = name + ".out";
    ChildProcess child = start_child(TALVANE_PROGRAM, args, {}, output);
    EXPECT_TRUE(child.started());
    int code = wait_child(&child);
    return {code, read_text(output)};
}

size_t count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

TEST(HostProgram, VarsListsTheWholeTable) {
    ProgramRun r = talvane("vars", {"vars", "--library", TALVANE_BELL_LIBRARY});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("RES0.INSTANCE0.BELL_OUT"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("RES0.INSTANCE0.BELL0.OFF_TMR1.IN"), std::string::npos) << r.output;
    EXPECT_EQ(count(r.output, "RES0.INSTANCE0."), 58u) << r.output;
}

TEST(HostProgram, RunsTheBellWithTraceFilesLogAndSyncSource) {
    ProgramRun r = talvane("bell", {"run", "--library", TALVANE_BELL_LIBRARY, "--force", "RING_REQUEST=TRUE", "--trace",
                             "BELL_OUT", "--trace", "BLINK1", "--trace", "BLINK2", "--seconds", "2", "--vcd",
                             "bell.vcd", "--csv", "bell.csv", "--sync-period", "40", "--sync-calibration", "3"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    // Off a terminal: plain lines, then the summary. (The first traced cycle
    // is the first after the host registered its traces: tick 1, unless the
    // host was kept from running for a period after startPLC.)
    EXPECT_NE(r.output.find("  tick "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("BLINK2=TRUE"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("BELL_OUT=TRUE"), std::string::npos) << "the bell sounds after 1 s:\n" << r.output;
    EXPECT_NE(r.output.find("stopped (time is up)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("cycles run"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("log records seen"), std::string::npos) << r.output;

    const std::string vcd = read_text("bell.vcd");
    EXPECT_NE(vcd.find("$timescale"), std::string::npos) << vcd.substr(0, 400);
    EXPECT_NE(vcd.find("$enddefinitions"), std::string::npos) << vcd.substr(0, 400);

    // Every row: the bell sounds exactly when the request and both blinkers
    // are on. The header names the columns. (How many rows a run of 2 s
    // gives depends on the sync source and on the machine's load.)
    const std::vector<std::string> rows = lines_of(read_text("bell.csv"));
    ASSERT_GT(rows.size(), 5u);
    const std::string &header = rows[0];
    EXPECT_NE(header.find("BELL_OUT"), std::string::npos) << header;
    size_t sounding = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
        if (rows[i].find("TRUE") == std::string::npos) continue;
        // The columns are the traced variables in table order: BLINK1,
        // BLINK2, RING_REQUEST, BELL_OUT, after the row's tick and time.
        const std::string &row = rows[i];
        const bool out = row.size() >= 5 && row.compare(row.size() - 4, 4, "TRUE") == 0;
        if (out) {
            ++sounding;
            EXPECT_EQ(count(row, "TRUE"), 4u) << row;
        }
    }
    EXPECT_GT(sounding, 0u);
}

// An application with arrays, structures and an enumeration: its names
// file has quoted paths (M[1,2]) and labels. vars shows an enumeration's
// initial value by label; a run forces and sets by label and by an
// element's path, traces an array as a block, and prints and writes labels.
TEST(HostProgram, AnEnumerationIsShownAndForcedByItsLabels) {
    ProgramRun vars = talvane("tree_vars", {"vars", "--library", TALVANE_TREE_LIBRARY});
    ASSERT_EQ(vars.exit_code, 0) << vars.output;
    const std::vector<std::string> listed = lines_of(vars.output);
    ASSERT_EQ(listed.size(), 29u) << vars.output;
    EXPECT_NE(listed[1].find("IDLE"), std::string::npos) << listed[1];
    EXPECT_NE(listed[1].find("RES0.INSTANCE0.STEP"), std::string::npos) << listed[1];
    EXPECT_NE(vars.output.find("RES0.INSTANCE0.M[1,2]"), std::string::npos) << vars.output;

    ProgramRun r = talvane("tree", {"run", "--library", TALVANE_TREE_LIBRARY, "--force", "MODES[1]=done", "--set",
                                    "MODES[2]=STATE#RUN", "--force", "M[1,2]=-7", "--trace", "STEP", "--trace", "MODES",
                                    "--trace", "M[1,2]", "--seconds", "1", "--csv", "tree.csv"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("MODES[1]=DONE"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("MODES[2]=RUN"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("M[1,2]=-7"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("STEP=RUN"), std::string::npos) << "STEP goes to RUN at the fifth cycle:\n" << r.output;
    const std::vector<std::string> rows = lines_of(read_text("tree.csv"));
    ASSERT_GT(rows.size(), 5u);
    EXPECT_NE(rows[0].find(",\"RES0.INSTANCE0.M[1,2]\""), std::string::npos) << rows[0];
    // Table order: STEP, M[1,2], MODES[0], MODES[1], MODES[2] (STEP and
    // MODES[0] move on with the cycles: IDLE first, unless the host was kept
    // from running a while).
    const std::string &row = rows[1];
    EXPECT_NE(row.find(",-7,"), std::string::npos) << row;
    EXPECT_EQ(row.substr(row.size() - 9), ",DONE,RUN") << row;

    ProgramRun bad = talvane("tree_bad", {"run", "--library", TALVANE_TREE_LIBRARY, "--force", "STEP=WALK", "--seconds", "1"});
    EXPECT_NE(bad.exit_code, 0);
    EXPECT_NE(bad.output.find("or one of its labels IDLE, RUN, DONE"), std::string::npos) << bad.output;
}

TEST(HostProgram, ListsForcesAndTracesALongString) {
    ProgramRun vars = talvane("longs_vars", {"vars", "--library", TALVANE_LONGS_LIBRARY});
    ASSERT_EQ(vars.exit_code, 0) << vars.output;
    EXPECT_NE(vars.output.find("RES0.LONG0.BANNER"), std::string::npos) << vars.output;
    EXPECT_NE(vars.output.find("'start'"), std::string::npos) << "its initial value:\n" << vars.output;

    // Forced with 200 characters, more than a STRING holds; the program's
    // copy of it with a '!' is traced whole into the CSV file.
    const std::string text(200, 'w');
    ProgramRun r = talvane("longs", {"run", "--library", TALVANE_LONGS_LIBRARY, "--force", "BANNER='" + text + "'",
                                     "--trace", "ECHO", "--trace", "ECHO_LEN", "--seconds", "1", "--csv", "longs.csv"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const std::vector<std::string> rows = lines_of(read_text("longs.csv"));
    ASSERT_GT(rows.size(), 1u);
    EXPECT_NE(rows.back().find("'" + text + "!'"), std::string::npos) << rows.back();
    EXPECT_NE(rows.back().find(",201"), std::string::npos) << rows.back();

    ProgramRun too_long = talvane("longs_bad", {"run", "--library", TALVANE_LONGS_LIBRARY, "--force",
                                                "BANNER='" + std::string(301, 'w') + "'", "--seconds", "1"});
    EXPECT_NE(too_long.exit_code, 0);
    EXPECT_NE(too_long.output.find("holds at most 300"), std::string::npos) << too_long.output;
}

TEST(HostProgram, AHostWithoutAnEvaluatorSaysSoOnce) {
    if (TALVANE_HOST_HAS_EVALUATOR) GTEST_SKIP() << "this host has a Python evaluator";
    // The Python test application asks for several evaluations at once.
    ProgramRun r = talvane("python", {"run", "--library", TALVANE_PYAPP_LIBRARY, "--seconds", "1"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(count(r.output, "without a Python evaluator"), 1u) << r.output;
}

TEST(HostProgram, AHostWithoutModbusRefusesItInOneLine) {
    if (TALVANE_HOST_HAS_MODBUS) GTEST_SKIP() << "this host has the Modbus server";
    ProgramRun r = talvane("modbus", {"run", "--library", TALVANE_BELL_LIBRARY, "--modbus", "5020", "--seconds", "1"});
    EXPECT_EQ(r.exit_code, 2) << r.output;
    EXPECT_EQ(lines_of(r.output),
              std::vector<std::string>{"talvane: this talvane was built without the Modbus server (--modbus): no "
                                       "libmodbus for this system"});
}

}  // namespace
