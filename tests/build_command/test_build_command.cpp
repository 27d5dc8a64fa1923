// talvane build and talvane run FILE.st as a user runs them: a small ST
// program in a directory of the test's own becomes a library that the host
// loads and runs; a change to one POU recompiles that POU's file only; a run
// from the sources builds once and takes the cache the second time (also for
// a program under the default configuration); a program with an error gives
// the diagnostic, exit code 1 and no library.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

struct ProgramRun {
    int exit_code;
    std::string output;  // standard output and error
};

ProgramRun talvane(const std::vector<std::string> &args, const Environment &environment = {}) {
    static int runs = 0;
    const std::string output = "talvane" + std::to_string(++runs) + ".out";
    ChildProcess child = start_child(TALVANE_PROGRAM, args, environment, output);
    EXPECT_TRUE(child.started());
    int code = wait_child(&child);
    return {code, read_text(output)};
}

// A block and a program: the program's SUM is STEP times the cycles run.
std::string program(int step) {
    return "FUNCTION_BLOCK STEPPER\n"
           "  VAR_INPUT STEP : INT; END_VAR\n"
           "  VAR_OUTPUT TOTAL : INT; END_VAR\n"
           "  TOTAL := TOTAL + STEP;\n"
           "END_FUNCTION_BLOCK\n"
           "\n"
           "PROGRAM MAIN\n"
           "  VAR\n"
           "    COUNTER : STEPPER;\n"
           "    SUM : INT;\n"
           "  END_VAR\n"
           "  COUNTER(STEP := " +
           std::to_string(step) +
           ");\n"
           "  SUM := COUNTER.TOTAL;\n"
           "END_PROGRAM\n"
           "\n"
           "CONFIGURATION plant\n"
           "  RESOURCE RES0\n"
           "    TASK CYCLIC (INTERVAL := T#20ms);\n"
           "    PROGRAM INSTANCE0 WITH CYCLIC : MAIN;\n"
           "  END_RESOURCE\n"
           "END_CONFIGURATION\n";
}

// Runs the library for a moment with SUM written to a CSV file, and checks
// that every row holds STEP times its tick: the library loaded, its cycles
// ran the compiled bodies.
void expect_total_follows_ticks(const std::string &library, int step) {
    ProgramRun r = talvane({"run", "--library", library, "--trace", "SUM", "--csv", "total.csv", "--quiet",
                            "--seconds", "0.3"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    std::string csv = read_text("total.csv");
    size_t rows = 0;
    std::istringstream lines(csv);
    for (std::string line; std::getline(lines, line);) {
        // tick,value rows after the header
        size_t comma = line.find(',');
        if (line.empty() || line[0] < '0' || line[0] > '9' || comma == std::string::npos) continue;
        long tick = std::stol(line.substr(0, comma));
        long total = std::stol(line.substr(comma + 1));
        EXPECT_EQ(total, step * tick) << "tick " << tick << "\n" << csv;
        ++rows;
    }
    EXPECT_GE(rows, 1u) << csv;
}

std::map<std::string, fs::file_time_type> object_times(const fs::path &dir) {
    std::map<std::string, fs::file_time_type> times;
    for (const auto &entry : fs::recursive_directory_iterator(dir)) {
        if (entry.path().extension() == ".o") times[entry.path().string()] = entry.last_write_time();
    }
    return times;
}

// "N of M generated files compiled" from the build's report.
std::pair<int, int> compiled_of(const std::string &output) {
    size_t at = output.find(" generated files compiled");
    if (at == std::string::npos) return {-1, -1};
    size_t line = output.rfind("built ", at);
    int n = -1, m = -1;
    if (line == std::string::npos || sscanf(output.c_str() + output.find(": ", line) + 2, "%d of %d", &n, &m) != 2) {
        return {-1, -1};
    }
    return {n, m};
}

TEST(BuildCommand, BuildsALibraryThatRunsAndRecompilesOnlyTheChangedPou) {
    TempDir dir;
    write_text("plant.st", program(2));
    ProgramRun first = talvane({"build", "-o", "out", "plant.st"});
    ASSERT_EQ(first.exit_code, 0) << first.output;
    ASSERT_TRUE(fs::exists("out/libplant.so")) << first.output;
    std::string names = read_text("out/plant.variables.csv");
    EXPECT_NE(names.find("RES0.INSTANCE0.SUM,INT"), std::string::npos) << names;
    EXPECT_NE(names.find("RES0.INSTANCE0.COUNTER.STEP,INT"), std::string::npos) << names;
    auto [compiled, total] = compiled_of(first.output);
    EXPECT_EQ(compiled, total) << first.output;
    EXPECT_GE(total, 3) << "the tables and one file per POU:\n" << first.output;
    expect_total_follows_ticks("out/libplant.so", 2);

    // Nothing changed: nothing is compiled, the library stays.
    auto before = object_times("out/.talvane");
    ProgramRun again = talvane({"build", "-o", "out", "plant.st"});
    ASSERT_EQ(again.exit_code, 0) << again.output;
    EXPECT_EQ(compiled_of(again.output).first, 0) << again.output;
    EXPECT_NE(again.output.find("library up to date"), std::string::npos) << again.output;
    EXPECT_EQ(object_times("out/.talvane"), before);

    // One body changed: its file alone is compiled again; the others keep
    // their objects, and the relinked library runs the new body.
    std::string changed = program(2);
    changed.replace(changed.find("TOTAL + STEP"), 12, "TOTAL + STEP * 3");
    write_text("plant.st", changed);
    ProgramRun third = talvane({"build", "-o", "out", "plant.st"});
    ASSERT_EQ(third.exit_code, 0) << third.output;
    EXPECT_EQ(compiled_of(third.output), std::make_pair(1, total)) << third.output;
    auto after = object_times("out/.talvane");
    ASSERT_EQ(after.size(), before.size());
    int rebuilt = 0;
    for (const auto &[object, time] : after) rebuilt += time != before[object] ? 1 : 0;
    EXPECT_EQ(rebuilt, 1);
    expect_total_follows_ticks("out/libplant.so", 6);
}

TEST(BuildCommand, RunFromSourcesBuildsOnceThenTakesTheCache) {
    TempDir dir;
    write_text("plant.st", program(5));
    Environment cache = {{"TALVANE_CACHE", (fs::current_path() / "cache").string()}};
    ProgramRun first = talvane({"run", "plant.st", "--trace", "SUM", "--quiet", "--seconds", "0.2"}, cache);
    ASSERT_EQ(first.exit_code, 0) << first.output;
    EXPECT_NE(first.output.find("talvane: built "), std::string::npos) << first.output;
    EXPECT_NE(first.output.find("cycles run"), std::string::npos) << first.output;
    ProgramRun second = talvane({"run", "plant.st", "--trace", "SUM", "--quiet", "--seconds", "0.2"}, cache);
    ASSERT_EQ(second.exit_code, 0) << second.output;
    EXPECT_NE(second.output.find("built already"), std::string::npos) << second.output;
    EXPECT_EQ(second.output.find("talvane: built "), std::string::npos) << second.output;

    // Another content is another build. A program without a configuration
    // runs under the default one, which the compiler's line says, and says
    // again when the build comes from the cache.
    write_text("plant.st",
               "PROGRAM COUNTING\n"
               "  VAR N : DINT; END_VAR\n"
               "  N := N + 1;\n"
               "END_PROGRAM\n");
    for (const char *expected : {"talvane: built ", "built already"}) {
        ProgramRun r = talvane({"run", "plant.st", "--trace", "N", "--quiet", "--seconds", "0.1"}, cache);
        ASSERT_EQ(r.exit_code, 0) << r.output;
        EXPECT_NE(r.output.find(expected), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("no CONFIGURATION: PROGRAM COUNTING runs as RES0.INSTANCE0 with one 20 ms task"),
                  std::string::npos)
            << r.output;
    }
}

TEST(BuildCommand, ACompileErrorGivesTheDiagnosticAndNoLibrary) {
    TempDir dir;
    write_text("broken.st",
               "PROGRAM MAIN\n"
               "  VAR X : INT; END_VAR\n"
               "  X := UNKNOWN_NAME + 1;\n"
               "END_PROGRAM\n");
    ProgramRun r = talvane({"build", "-o", "out", "broken.st"});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("broken.st:3:"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("error:"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("UNKNOWN_NAME"), std::string::npos) << r.output;
    if (fs::exists("out")) {
        for (const auto &entry : fs::directory_iterator("out")) {
            EXPECT_NE(entry.path().extension(), ".so") << entry.path();
            EXPECT_NE(entry.path().extension(), ".csv") << entry.path();
        }
    }
    ProgramRun run = talvane({"run", "broken.st", "--seconds", "0.1"},
                             {{"TALVANE_CACHE", (fs::current_path() / "cache").string()}});
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find("broken.st:3:"), std::string::npos) << run.output;
}

TEST(BuildCommand, BadUsageIsExitCodeTwoWithTheReason) {
    TempDir dir;
    write_text("plant.st", program(1));
    struct Case {
        std::vector<std::string> args;
        const char *says;
    };
    const Case cases[] = {
        {{"build"}, "at least one FILE.st"},
        {{"build", "--tagret", "win32", "plant.st"}, "did you mean --target?"},
        {{"build", "--target", "vax", "plant.st"}, "is not native or win32"},
        {{"build", "-o"}, "needs a value"},
        {{"build", "-j", "0", "plant.st"}, "from 1 to 256"},
        {{"build", "--sdk", "nowhere", "plant.st"}, "no build settings"},
        {{"run", "plant.st", "--library", "x.so"}, "not both"},
    };
    for (const Case &c : cases) {
        ProgramRun r = talvane(c.args);
        EXPECT_EQ(r.exit_code, 2) << c.args[1] << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
    ProgramRun missing = talvane({"build", "missing.st"});
    EXPECT_EQ(missing.exit_code, 1) << missing.output;
    EXPECT_NE(missing.output.find("cannot read the source file"), std::string::npos) << missing.output;
}

}  // namespace
