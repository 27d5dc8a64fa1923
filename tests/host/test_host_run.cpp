// The built talvane program as a user runs it: the bell rung with traces to
// a VCD and a CSV file, the variable list, the stop by signal, and one test
// per error class, each of which must stop the program before it starts
// anything.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "host/text.h"
#include "host/values.h"
#include "platform/host_services.h"
#include "platform/platform.h"
#include "subprocess.h"
#include "vcd_reader.h"

namespace {

const std::string kProgram = TALVANE_PROGRAM;

ProcessResult talvane(const std::vector<std::string> &args, const TempDir &dir) {
    return run_process(kProgram, args, dir.path);
}

// The CSV file as rows of fields (the host's values hold no commas here).
struct Csv {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    size_t column(const std::string &path) const {
        return static_cast<size_t>(std::find(header.begin(), header.end(), path) - header.begin());
    }
};

// Fields of one CSV line, with "quoted" fields and "" inside them.
std::vector<std::string> csv_fields(const std::string &line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

Csv read_csv(const std::string &text) {
    Csv csv;
    std::istringstream in(text);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<std::string> fields = csv_fields(line);
        if (first) {
            csv.header = fields;
            first = false;
        } else {
            csv.rows.push_back(fields);
        }
    }
    return csv;
}

// Lengths, in cycles, of the complete runs of TRUE and of FALSE in a
// sequence of (tick, value): from each change to the next. Measured by tick,
// so that a missed trace does not shorten a run.
void run_lengths(const std::vector<std::pair<uint64_t, bool>> &samples, std::vector<uint64_t> *on,
                 std::vector<uint64_t> *off) {
    bool have_change = false;
    uint64_t change_tick = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        if (samples[i].second == samples[i - 1].second) continue;
        if (have_change) (samples[i - 1].second ? on : off)->push_back(samples[i].first - change_tick);
        have_change = true;
        change_tick = samples[i].first;
    }
}

// A TIME of the CSV (an IEC literal) in ms; -1 when it does not parse.
int64_t time_ms(const std::string &text) {
    TimeSpec t{};
    std::string error;
    if (!host::parse_time_literal(text, &t, &error)) return -1;
    return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

std::string join(const std::vector<uint64_t> &values) {
    std::string text;
    for (uint64_t v : values) text += std::to_string(v) + " ";
    return text;
}

// Runs the program until `enough` says so of its standard output so far,
// then sends it the stop signal and collects the rest. The run lasts as long
// as the awaited events take to come, however slow the machine is;
// `signalled_ms` receives the time of the signal.
template <typename Enough>
ProcessResult run_until(const std::vector<std::string> &args, const TempDir &dir, Enough enough,
                        int64_t *signalled_ms = nullptr) {
    Process p = start_process(kProgram, args, dir.path);
    if (!pump_process(&p, 120000, [&] { return enough(p.out); })) {
        ProcessResult r = finish_process(p, 1);
        r.err = "the awaited output never came\n" + r.err;
        r.exit_code = -1;
        return r;
    }
    kill(p.pid, SIGTERM);
    if (signalled_ms != nullptr) *signalled_ms = monotonic_ms();
    return finish_process(p, 60000);
}

// The same, until the output shows `awaited` (a plain line of a traced
// change).
ProcessResult run_until_output(const std::vector<std::string> &args, const TempDir &dir, const std::string &awaited,
                               int64_t *signalled_ms = nullptr) {
    return run_until(
        args, dir, [&](const std::string &out) { return out.find(awaited) != std::string::npos; }, signalled_ms);
}

size_t occurrences(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Enough of the bell's blinking: `changes` values of BLINK2 shown (plain
// lines show a value when it changed, and every value in the first line).
auto blink2_shown(size_t changes) {
    return [changes](const std::string &out) { return occurrences(out, "BLINK2=") >= changes; };
}

}  // namespace

TEST(HostRun, RingsTheBellIntoVcdAndCsv) {
    TempDir dir;
    // The default library: the one beside the program.
    // Until BLINK2 has changed 13 times: 6 runs on and 6 off, however many
    // cycles a loaded machine takes for them.
    ProcessResult r = run_until({"run", "--force", "RING_REQUEST=TRUE", "--trace", "BELL_OUT", "--trace", "BLINK1",
                                 "--trace", "BLINK2", "--vcd", "bell.vcd", "--csv", "bell.csv"},
                                dir, blink2_shown(14));
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("cycles run"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("traces missed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("stopped (stop signal)"), std::string::npos) << r.out;
    // Off a terminal: a line per trace that changed a value, the first with
    // every value. The first traced cycle is the first after the host has
    // registered its traces: tick 1, unless the host was kept from running
    // for a period after startPLC.
    size_t first = r.out.find("tick ");
    ASSERT_NE(first, std::string::npos) << r.out;
    const std::string first_line = r.out.substr(first, r.out.find('\n', first) - first);
    std::vector<std::string> fields;
    for (const std::string &field : host::split(first_line, ' ')) {
        if (!field.empty()) fields.push_back(field);
    }
    ASSERT_EQ(fields.size(), 6u) << first_line;
    EXPECT_EQ(fields[0], "tick");
    EXPECT_EQ(fields[1].find_first_not_of("0123456789"), std::string::npos) << first_line;
    EXPECT_EQ(fields[2].rfind("BLINK1=", 0), 0u) << first_line;
    EXPECT_EQ(fields[3].rfind("BLINK2=", 0), 0u) << first_line;
    EXPECT_EQ(fields[4], "RING_REQUEST=TRUE");
    EXPECT_EQ(fields[5].rfind("BELL_OUT=", 0), 0u) << first_line;
    if (first_line.rfind("tick 1  ", 0) == 0) {
        EXPECT_EQ(first_line, "tick 1  BLINK1=FALSE  BLINK2=FALSE  RING_REQUEST=TRUE  BELL_OUT=FALSE");
    }
    EXPECT_NE(r.out.find("BELL_OUT=TRUE\n"), std::string::npos) << r.out;

    Csv csv = read_csv(read_file(dir.file("bell.csv")));
    ASSERT_EQ(csv.header, (std::vector<std::string>{"tick", "RES0.INSTANCE0.BELL0.BLINK1", "RES0.INSTANCE0.BELL0.BLINK2",
                                                    "RES0.INSTANCE0.RING_REQUEST", "RES0.INSTANCE0.BELL_OUT"}));
    std::vector<std::pair<uint64_t, bool>> blink2;
    bool rang = false;
    for (size_t i = 0; i < csv.rows.size(); ++i) {
        const std::vector<std::string> &row = csv.rows[i];
        ASSERT_EQ(row.size(), 5u);
        uint64_t tick = std::stoull(row[0]);
        if (i > 0) {
            ASSERT_GT(tick, std::stoull(csv.rows[i - 1][0]));
        }
        EXPECT_EQ(row[3], "TRUE") << "RING_REQUEST stays forced, tick " << tick;
        blink2.emplace_back(tick, row[2] == "TRUE");
        if (row[4] == "TRUE") {
            // SOUND is RING AND BLINK1 AND BLINK2 of the same cycle.
            EXPECT_EQ(row[1], "TRUE") << "BELL_OUT without BLINK1 at tick " << tick;
            EXPECT_EQ(row[2], "TRUE") << "BELL_OUT without BLINK2 at tick " << tick;
            rang = true;
        }
    }
    EXPECT_TRUE(rang) << "the bell rings within 3 s";
    // BLINK2 blinks: runs on and off (their lengths against the cycles'
    // clock: BlinkRunsLastWhatTheCyclesClockCallsFor).
    std::vector<uint64_t> on, off;
    run_lengths(blink2, &on, &off);
    ASSERT_GE(on.size(), 5u) << join(on);
    ASSERT_GE(off.size(), 5u) << join(off);

    // The VCD tells the same story, in ms (tick x 20).
    VcdFile vcd = read_vcd(read_file(dir.file("bell.vcd")));
    ASSERT_EQ(vcd.error, "");
    EXPECT_EQ(vcd.timescale, "1 ms");
    std::string out = vcd.id_of("RES0.INSTANCE0.BELL_OUT");
    std::string b1 = vcd.id_of("RES0.INSTANCE0.BELL0.BLINK1");
    std::string b2 = vcd.id_of("RES0.INSTANCE0.BELL0.BLINK2");
    ASSERT_FALSE(out.empty() || b1.empty() || b2.empty());
    auto value_at = [&](const std::string &id, uint64_t time) {
        std::string value = "?";
        for (const VcdChange &c : vcd.changes[id]) {
            if (c.time > time) break;
            value = c.value;
        }
        return value;
    };
    int rises = 0;
    for (const VcdChange &c : vcd.changes[out]) {
        if (c.value != "1") continue;
        ++rises;
        EXPECT_EQ(value_at(b1, c.time), "1") << "BELL_OUT rises at " << c.time << " ms while BLINK1 is FALSE";
    }
    EXPECT_GT(rises, 0);
    // Every BLINK2 change of the CSV is in the VCD at tick x 20 ms.
    std::vector<std::pair<uint64_t, bool>> from_vcd;
    for (const VcdChange &c : vcd.changes[b2]) from_vcd.emplace_back(c.time / 20, c.value == "1");
    std::vector<std::pair<uint64_t, bool>> from_csv;
    for (size_t i = 0; i < blink2.size(); ++i) {
        if (i == 0 || blink2[i].second != blink2[i - 1].second) from_csv.push_back(blink2[i]);
    }
    EXPECT_EQ(from_vcd, from_csv);
    // The VCD ends at the run's end: the end of the last traced cycle's
    // period at the earliest, after the last change.
    const std::string text = read_file(dir.file("bell.vcd"));
    const size_t stamp = text.rfind("\n#");
    ASSERT_NE(stamp, std::string::npos);
    const uint64_t end = std::stoull(text.substr(stamp + 2));
    EXPECT_EQ(text.find('\n', stamp + 2), text.size() - 1) << "the end stamp is the file's last line";
    EXPECT_GE(end, (std::stoull(csv.rows.back()[0]) + 1) * 20);
    EXPECT_LE(end, (std::stoull(csv.rows.back()[0]) + 50) * 20) << "a few cycles at most after the last trace";
}

// BLINK2: two 100 ms timers, each started by the other's end. A run of
// BLINK2 lasts as many cycles as the cycles' own clock calls for: 6 at 20 ms
// when every cycle wakes on time, more or fewer when some wake late (which a
// loaded machine does). An on run goes from its rise, where ON_TMR2 starts,
// to the cycle after the first one whose NOW is 100 ms past that start; an
// off run from its fall to the first cycle whose NOW is 100 ms past the
// start of OFF_TMR2, in the cycle after the fall. Checked on every run whose
// cycles were all traced.
TEST(HostRun, BlinkRunsLastWhatTheCyclesClockCallsFor) {
    TempDir dir;
    ProcessResult r = run_until({"run", "--force", "RING_REQUEST=TRUE", "--trace", "BLINK2", "--trace",
                                 "OFF_TMR2.NOW", "--trace", "OFF_TMR2.START", "--trace", "ON_TMR2.NOW", "--trace",
                                 "ON_TMR2.START", "--csv", "blink.csv", "--no-python"},
                                dir, blink2_shown(22));
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    Csv csv = read_csv(read_file(dir.file("blink.csv")));
    const size_t c_blink2 = csv.column("RES0.INSTANCE0.BELL0.BLINK2");
    const size_t c_off_now = csv.column("RES0.INSTANCE0.BELL0.OFF_TMR2.NOW");
    const size_t c_off_start = csv.column("RES0.INSTANCE0.BELL0.OFF_TMR2.START");
    const size_t c_on_now = csv.column("RES0.INSTANCE0.BELL0.ON_TMR2.NOW");
    const size_t c_on_start = csv.column("RES0.INSTANCE0.BELL0.ON_TMR2.START");
    ASSERT_EQ(csv.header.size(), 7u);  // the tick, the five traced, RING_REQUEST (forced)
    for (size_t c : {c_blink2, c_off_now, c_off_start, c_on_now, c_on_start}) ASSERT_LT(c, csv.header.size());
    std::vector<uint64_t> ticks;
    std::vector<bool> blink2;
    for (const auto &row : csv.rows) {
        ASSERT_EQ(row.size(), csv.header.size());
        ticks.push_back(std::stoull(row[0]));
        blink2.push_back(row[c_blink2] == "TRUE");
    }
    auto at = [&](size_t i, size_t column) {
        int64_t ms = time_ms(csv.rows[i][column]);
        EXPECT_GE(ms, 0) << csv.rows[i][column];
        return ms;
    };
    auto traced = [&](size_t i) { return i > 0 && i < ticks.size() && ticks[i] == ticks[i - 1] + 1; };
    int checked = 0;
    std::string lengths;
    for (size_t i = 1; i < ticks.size(); ++i) {
        if (!traced(i) || blink2[i] == blink2[i - 1]) continue;
        const bool rise = blink2[i];
        // The timer that ends this run starts in the rise's cycle, or in the
        // cycle after the fall.
        const size_t started = rise ? i : i + 1;
        if (!traced(started)) continue;
        const size_t now_column = rise ? c_on_now : c_off_now;
        const int64_t start = at(started, rise ? c_on_start : c_off_start);
        EXPECT_EQ(start, at(started, now_column)) << "the timer starts at tick " << ticks[started];
        size_t elapsed = started;
        while (at(elapsed, now_column) - start < 100 && traced(elapsed + 1)) ++elapsed;
        if (at(elapsed, now_column) - start < 100) continue;  // the run goes on past a missed trace or the end
        // An on run ends in the cycle after its timer's end, an off run in it.
        const size_t end = rise ? elapsed + 1 : elapsed;
        if (!traced(end)) continue;
        for (size_t k = i; k < end; ++k) {
            EXPECT_EQ(blink2[k], rise) << "tick " << ticks[k] << " in the run from tick " << ticks[i];
        }
        EXPECT_NE(blink2[end], rise) << "the run from tick " << ticks[i] << " goes on at tick " << ticks[end];
        lengths += std::to_string(end - i) + " ";
        ++checked;
    }
    EXPECT_GE(checked, 5) << "runs checked (lengths " << lengths << ")";
}

TEST(HostRun, ListsTheVariables) {
    TempDir dir;
    ProcessResult r = talvane({"vars"}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> lines = host::split(r.out, '\n');
    ASSERT_GE(lines.size(), 59u);
    EXPECT_EQ(lines[0], "index  type      initial  path");
    // Index, type, the initial value that the application's init writes, path.
    for (const char *line : {"   53  BOOL      FALSE    RES0.INSTANCE0.BELL_OUT\n",
                             "    4  BOOL      FALSE    RES0.INSTANCE0.BELL0.OFF_TMR1.IN\n",
                             "    0  BOOL      TRUE     RES0.INSTANCE0.BELL0.EN\n",
                             "   55  TIME      T#1s     RES0.INSTANCE0.SLOW_ON\n",
                             "   56  TIME      T#100ms  RES0.INSTANCE0.FAST_OFF\n",
                             "    8  SINT      0        RES0.INSTANCE0.BELL0.OFF_TMR1.MODE\n"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    }
}

TEST(HostRun, ListsTheVariablesOfAFilter) {
    TempDir dir;
    struct Case {
        const char *filter;
        size_t lines;       // variables shown
        const char *first;  // the first one's path
    };
    const Case cases[] = {
        {"BELL0", 52, "RES0.INSTANCE0.BELL0.EN"},
        {"RES0.INSTANCE0.BELL0", 52, "RES0.INSTANCE0.BELL0.EN"},
        {"OFF_TMR2", 10, "RES0.INSTANCE0.BELL0.OFF_TMR2.EN"},
        {"bell_out", 1, "RES0.INSTANCE0.BELL_OUT"},
    };
    for (const Case &c : cases) {
        ProcessResult r = talvane({"vars", c.filter}, dir);
        ASSERT_EQ(r.exit_code, 0) << c.filter << r.err;
        std::vector<std::string> lines;
        for (const std::string &line : host::split(r.out, '\n')) {
            if (!line.empty()) lines.push_back(line);
        }
        ASSERT_EQ(lines.size(), c.lines + 1) << c.filter << "\n" << r.out;
        EXPECT_EQ(lines[1].substr(lines[1].rfind(' ') + 1), c.first) << c.filter;
        for (size_t k = 1; k < lines.size(); ++k) {
            std::string path = lines[k].substr(lines[k].rfind(' ') + 1);
            EXPECT_TRUE(host::upper(path).find(host::upper(c.filter)) != std::string::npos) << c.filter << ": " << path;
        }
    }
}

// The exact words and exit status of the program's answers, from a bare
// `talvane` to refused values.
TEST(HostRun, MessagesAndExitCodes) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char *out;  // begins standard output ("" : none)
        const char *err;  // within standard error ("" : none)
    };
    const Case cases[] = {
        {{}, 2, "", "usage: talvane run [options]"},
        {{"--help"}, 0, "usage: talvane run [options]", ""},
        {{"run", "--help"}, 0, "usage: talvane run [options]", ""},
        {{"vars", "--help"}, 0, "usage: talvane run [options]", ""},
        {{"--version"}, 0, "talvane " TALVANE_VERSION "\n", ""},
        {{"run", "--seconds", "99999999"}, 2, "", "talvane: option --seconds: \"99999999\" is too large: the largest accepted is 10000000"},
        {{"vars", "--library", "nope.so"}, 1, "", "talvane: cannot load library ./nope.so: "},
        {{"vars", "NOPE_NOPE"}, 2, "", "talvane: unknown variable \"NOPE_NOPE\" (no variable or block has that name; talvane vars lists them)\n"},
        {{"vars", "BELL"}, 2, "", "talvane: unknown variable \"BELL\" (did you mean BELL0?)\n"},
        {{"run", "--trace", "BEL_OUT"}, 2, "", "talvane: unknown variable \"BEL_OUT\" (did you mean BELL_OUT?)\n"},
        {{"run", "--force", "BLINK=TRUE"}, 2, "", "talvane: unknown variable \"BLINK\" (did you mean BLINK1 or BLINK2?)\n"},
        {{"run", "--force", "BELL0=TRUE"}, 2, "",
         "talvane: --force takes one variable, and \"BELL0\" is the block RES0.INSTANCE0.BELL0 of 52 variables"},
        {{"run", "--trace", "EN"}, 2, "", "talvane: ambiguous variable \"EN\": it ends 5 paths"},
        {{"run", "--set", "BELL0=TRUE"}, 2, "",
         "talvane: --set takes one variable, and \"BELL0\" is the block RES0.INSTANCE0.BELL0 of 52 variables"},
        {{"run", "--set", "RING_REQUEST"}, 2, "", "\"RING_REQUEST\" is not NAME=VALUE"},
        {{"run", "--set", "RING_REQUEST=2"}, 2, "", "RING_REQUEST"},
        {{"run", "--force", "RING_REQUEST=TRUE", "--set", "RING_REQUEST=FALSE"}, 2, "",
         "talvane: RES0.INSTANCE0.RING_REQUEST is forced and set\n"},
        {{"run", "--set", "RING_REQUEST=TRUE", "--set", "RING_REQUEST=FALSE"}, 2, "",
         "talvane: RES0.INSTANCE0.RING_REQUEST is set twice\n"},
        {{"run", "--trac", "BELL_OUT"}, 2, "", "talvane: unknown option \"--trac\" (did you mean --trace?)\n"},
        {{"rnu"}, 2, "", "talvane: unknown command \"rnu\" (did you mean run?)"},
    };
    for (const Case &c : cases) {
        std::string what = c.args.empty() ? std::string("(nothing)") : c.args.back();
        ProcessResult r = talvane(c.args, dir);
        EXPECT_EQ(r.exit_code, c.exit_code) << what << "\n" << r.out << r.err;
        if (*c.out == '\0') {
            EXPECT_EQ(r.out, "") << what;
        } else {
            EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << what << "\n" << r.out;
        }
        if (*c.err == '\0') {
            EXPECT_EQ(r.err, "") << what;
        } else {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << what << "\n" << r.err;
        }
    }
}

// --set writes once: forced for the first cycle, then released. The ring
// request, which the program never writes, keeps the value; the bell's
// output, which it writes every cycle, has it in the first cycle only and
// then the program's own (FALSE: the blinkers have not started yet).
TEST(HostRun, SetWritesForOneCycle) {
    TempDir dir;
    ProcessResult r = talvane({"run", "--set", "RING_REQUEST=TRUE", "--set", "BELL_OUT=TRUE", "--csv", "set.csv",
                               "--seconds", "0.6", "--no-python"},
                              dir);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    Csv csv = read_csv(read_file(dir.file("set.csv")));
    ASSERT_EQ(csv.header, (std::vector<std::string>{"tick", "RES0.INSTANCE0.RING_REQUEST", "RES0.INSTANCE0.BELL_OUT"}));
    ASSERT_FALSE(csv.rows.empty());
    size_t held = 0;  // the leading rows with the set value
    while (held < csv.rows.size() && csv.rows[held][2] == "TRUE") ++held;
    for (const std::vector<std::string> &row : csv.rows) {
        EXPECT_EQ(row[1], "TRUE") << "tick " << row[0];
        // Before tick 50 the program writes FALSE; after the set value's
        // first cycle nothing else may hold it TRUE.
        if (&row - csv.rows.data() >= static_cast<long>(held) && std::stoull(row[0]) < 50) {
            EXPECT_EQ(row[2], "FALSE") << "tick " << row[0];
        }
    }
    if (csv.rows[0][0] == "1") {
        EXPECT_GE(held, 1u) << "the first cycle has the set value";
    }
    // Released soon after: the host looks about twice a cycle (a loaded
    // machine may take longer, hence the generous bound).
    EXPECT_LT(held, 20u);
    EXPECT_LT(held, csv.rows.size());
}

// Off a terminal every line stays within 100 columns: long ones are wrapped,
// and a value that changes every cycle (the timers' NOW) is left out once
// it has done so for a few traces, then summarised at the end.
TEST(HostRun, PlainLinesStayReadable) {
    TempDir dir;
    ProcessResult r = talvane({"run", "--trace", "BELL0", "--seconds", "1.5", "--no-python"}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    std::vector<std::string> lines = host::split(r.out, '\n');
    size_t note = lines.size();
    for (size_t k = 0; k < lines.size(); ++k) {
        EXPECT_LE(lines[k].size(), 100u) << lines[k];
        if (note == lines.size() && lines[k].find("(OFF_TMR1.NOW changes every cycle") != std::string::npos) note = k;
    }
    ASSERT_LT(note, lines.size()) << r.out;
    size_t summary = r.out.find("talvane: stopped");
    ASSERT_NE(summary, std::string::npos) << r.out;
    std::string after_note = r.out.substr(r.out.find(lines[note]) + lines[note].size());
    EXPECT_EQ(after_note.substr(0, after_note.find("talvane: stopped")).find("OFF_TMR1.NOW="), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("changed every cycle  OFF_TMR1.NOW: "), std::string::npos) << r.out;
    // The first line holds every value, wrapped: BLINK2 is the block's 50th.
    EXPECT_NE(r.out.substr(0, r.out.find("0.040 s")).find("BLINK2=FALSE"), std::string::npos) << r.out;
}

TEST(HostRun, QuietPrintsOnlyTheSummary) {
    TempDir dir;
    ProcessResult r = talvane({"run", "--trace-all", "--quiet", "--seconds", "1", "--no-python"}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find(" tick "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("traces received"), std::string::npos) << r.out;
}

// What --rt-priority and --lock-memory were granted is in the summary; a
// refusal is one line on standard error that names the option.
TEST(HostRun, PrivilegesAreConfirmed) {
    TempDir dir;
    ProcessResult r = talvane({"run", "--rt-priority", "5", "--lock-memory", "--seconds", "0.3", "--no-python"}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    bool priority = r.out.find("  real-time priority 5 for the cycle thread (--rt-priority): granted\n") != std::string::npos;
    bool memory = r.out.find("  memory lock       (--lock-memory): granted\n") != std::string::npos;
    if (!priority) {
        EXPECT_NE(r.out.find("(--rt-priority): refused, it ran at the default priority"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("talvane: --rt-priority refused: "), std::string::npos) << r.err;
    }
    if (!memory) {
        EXPECT_NE(r.out.find("(--lock-memory): refused, the memory stayed unlocked"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("talvane: --lock-memory refused: "), std::string::npos) << r.err;
    }
    // The library's own line, by its variable's name, never appears.
    EXPECT_EQ(r.out.find("TALVANE_"), std::string::npos) << r.out;
    if (priority && memory) {
        EXPECT_EQ(r.err, "");
    }
}

namespace {

// The program on a pseudo-terminal of 100 x 20 cells, as a user at a
// terminal runs it: what it draws, and the keys typed into it.
struct LiveView {
    pid_t pid = -1;
    int master = -1;
    bool ended = false;
    std::string out;

    LiveView(const std::vector<std::string> &args, const TempDir &dir) {
        winsize size = {};
        size.ws_col = 100;
        size.ws_row = 20;
        pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            std::vector<char *> argv = {const_cast<char *>(kProgram.c_str())};
            for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
            argv.push_back(nullptr);
            if (chdir(dir.path.c_str()) != 0) _exit(127);
            execv(kProgram.c_str(), argv.data());
            _exit(127);
        }
    }
    ~LiveView() {
        if (pid > 0 && !ended) {  // a test that failed half-way
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
    }

    // Reads until `done` holds, or for `timeout_ms`; whether it holds.
    template <typename Done>
    bool pump(Done done, int timeout_ms) {
        int64_t deadline = monotonic_ms() + timeout_ms;
        while (!done() && monotonic_ms() < deadline) {
            pollfd fd = {master, POLLIN, 0};
            if (poll(&fd, 1, 50) <= 0) continue;
            char buffer[4096];
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, static_cast<size_t>(n));
        }
        return done();
    }
    // Until `wanted` is drawn at or after `from`.
    bool pump_until(const std::string &wanted, size_t from = 0, int timeout_ms = 30000) {
        return pump([&] { return out.find(wanted, std::min(from, out.size())) != std::string::npos; }, timeout_ms);
    }
    bool type(const std::string &keys) {
        return write(master, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    }
    // Reads to the end; the exit status, or -1 when the program had to be killed.
    int finish() {
        ended = true;
        int status = 0;
        for (int64_t deadline = monotonic_ms() + 30000; waitpid(pid, &status, WNOHANG) == 0;) {
            if (monotonic_ms() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return -1;
            }
            pump([] { return false; }, 50);
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

}  // namespace

// The live view's keys on a real terminal (a pseudo-terminal): force a
// variable, a misspelt name answered on the last line, q stops.
TEST(HostRun, KeysForceAndStopInTheLiveView) {
    TempDir dir;
    LiveView view({"run", "--trace", "BELL_OUT", "--trace", "RING_REQUEST", "--seconds", "60", "--no-python"}, dir);
    ASSERT_GE(view.pid, 0);
    const std::string &out = view.out;
    EXPECT_TRUE(view.pump_until("keys: ")) << out;
    ASSERT_TRUE(view.type("fRING_REQUEST=TRUE\r"));
    EXPECT_TRUE(view.pump_until("forced RES0.INSTANCE0.RING_REQUEST")) << out;
    ASSERT_TRUE(view.type("fNOPE=1\r"));
    EXPECT_TRUE(view.pump_until("force: unknown variable \"NOPE\"")) << out;
    ASSERT_TRUE(view.type("rRING_REQUEST\r"));
    EXPECT_TRUE(view.pump_until("released RES0.INSTANCE0.RING_REQUEST")) << out;
    ASSERT_TRUE(view.type("sBELL_OUT=TRUE\r"));
    EXPECT_TRUE(view.pump_until("set for one cycle: RES0.INSTANCE0.BELL_OUT")) << out;
    ASSERT_TRUE(view.type("q"));
    EXPECT_TRUE(view.pump_until("stopped (q pressed)")) << out;
    EXPECT_EQ(view.finish(), 0) << out;
}

// The trace keys on a pseudo-terminal: t adds a variable to the view, which
// then shows its values, u takes it out again, a misspelt name is answered
// on the last line; a variable the command line did not name can be forced.
// The trace files hold the command line's variables all along, whatever the
// keys did.
TEST(HostRun, KeysTraceAndUntraceInTheLiveView) {
    TempDir dir;
    LiveView view({"run", "--trace", "BELL_OUT", "--force", "RING_REQUEST=TRUE", "--vcd", "keys.vcd", "--csv",
                   "keys.csv", "--seconds", "60", "--no-python"},
                  dir);
    ASSERT_GE(view.pid, 0);
    const std::string &out = view.out;
    // A row of the view: its label at the start of a line, then its value.
    const std::string blink2_true = "\x1b[2K  BLINK2        TRUE ", blink2_false = "\x1b[2K  BLINK2        FALSE ";

    ASSERT_TRUE(view.pump_until("t trace  u untrace")) << out;
    EXPECT_EQ(out.find("\x1b[2K  BLINK2 "), std::string::npos) << "BLINK2 is not in the view at first";
    ASSERT_TRUE(view.type("tBLINK2\r"));
    ASSERT_TRUE(view.pump_until("tracing RES0.INSTANCE0.BELL0.BLINK2")) << out;
    size_t traced = out.find("tracing RES0.INSTANCE0.BELL0.BLINK2");
    // BLINK2 blinks: the view shows both of its values.
    EXPECT_TRUE(view.pump([&] { return out.find(blink2_true, traced) != std::string::npos &&
                                       out.find(blink2_false, traced) != std::string::npos; },
                          30000))
        << out.substr(traced);
    ASSERT_TRUE(view.type("tBLNK2\r"));
    EXPECT_TRUE(view.pump_until("trace: unknown variable \"BLNK2\" (did you mean", traced)) << out.substr(traced);
    ASSERT_TRUE(view.type("fSLOW_ON=T#3s\r"));
    EXPECT_TRUE(view.pump_until("forced RES0.INSTANCE0.SLOW_ON", traced)) << out.substr(traced);
    ASSERT_TRUE(view.type("uBLINK2\r"));
    const std::string untraced = "untraced RES0.INSTANCE0.BELL0.BLINK2";
    ASSERT_TRUE(view.pump_until(untraced, traced)) << out.substr(traced);
    // The message stays on the last line: the frame after the first that
    // shows it has no BLINK2 row.
    size_t first_frame = out.find(untraced, traced) + untraced.size();
    ASSERT_TRUE(view.pump_until(untraced, first_frame)) << out.substr(traced);
    size_t second_frame = out.find(untraced, first_frame);
    EXPECT_EQ(out.substr(first_frame, second_frame - first_frame).find("\x1b[2K  BLINK2 "), std::string::npos)
        << out.substr(first_frame, second_frame - first_frame);
    ASSERT_TRUE(view.type("q"));
    EXPECT_TRUE(view.pump_until("stopped (q pressed)")) << out;
    EXPECT_EQ(view.finish(), 0) << out;

    // The files: the command line's two variables, in every row.
    Csv csv = read_csv(read_file(dir.file("keys.csv")));
    EXPECT_EQ(csv.header, (std::vector<std::string>{"tick", "RES0.INSTANCE0.RING_REQUEST", "RES0.INSTANCE0.BELL_OUT"}));
    ASSERT_FALSE(csv.rows.empty());
    for (const std::vector<std::string> &row : csv.rows) {
        ASSERT_EQ(row.size(), 3u);
        EXPECT_EQ(row[1], "TRUE");
    }
    VcdFile vcd = read_vcd(read_file(dir.file("keys.vcd")));
    ASSERT_EQ(vcd.error, "");
    EXPECT_EQ(vcd.variables.size(), 2u);
    EXPECT_FALSE(vcd.id_of("RES0.INSTANCE0.BELL_OUT").empty());
    EXPECT_FALSE(vcd.id_of("RES0.INSTANCE0.RING_REQUEST").empty());
}

// A run that names no variable: with the names file beside the library the
// keys can add a trace; without one the run goes on as before, without keys.
TEST(HostRun, KeysTraceInARunThatNamedNoVariable) {
    TempDir dir;
    {
        LiveView view({"run", "--seconds", "60", "--no-python"}, dir);
        ASSERT_GE(view.pid, 0);
        ASSERT_TRUE(view.pump_until("t trace  u untrace")) << view.out;
        ASSERT_TRUE(view.type("tBELL_OUT\r"));
        ASSERT_TRUE(view.pump_until("tracing RES0.INSTANCE0.BELL_OUT")) << view.out;
        size_t traced = view.out.find("tracing RES0.INSTANCE0.BELL_OUT");
        EXPECT_TRUE(view.pump_until("\x1b[2K  BELL_OUT  FALSE ", traced)) << view.out.substr(traced);
        ASSERT_TRUE(view.type("q"));
        EXPECT_TRUE(view.pump_until("stopped (q pressed)")) << view.out;
        EXPECT_EQ(view.finish(), 0) << view.out;
    }
    std::filesystem::copy_file(TALVANE_BELL_LIBRARY, dir.file("libbell.so"));  // no bell.variables.csv beside it
    LiveView view({"run", "--library", "libbell.so", "--seconds", "1", "--no-python"}, dir);
    ASSERT_GE(view.pid, 0);
    EXPECT_TRUE(view.pump_until("stopped (time is up)")) << view.out;
    EXPECT_EQ(view.finish(), 0) << view.out;
    EXPECT_EQ(view.out.find("keys: "), std::string::npos) << view.out;
    EXPECT_EQ(view.out.find("talvane: "), view.out.find("talvane: stopped")) << "no complaint\n" << view.out;
}

TEST(HostRun, StopsOnSigterm) {
    TempDir dir;
    Process p = start_process(kProgram, {"run", "--trace", "BELL_OUT", "--no-python"}, dir.path);
    ASSERT_TRUE(pump_process(&p, 60000, [&] { return p.out.find("Ctrl-C stops") != std::string::npos; }))
        << p.out << p.err;
    kill(p.pid, SIGTERM);
    ProcessResult r = finish_process(p, 60000);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("stopped (stop signal)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("cycles run"), std::string::npos) << r.out;
}

TEST(HostRun, SyncSourceStretchesTheCycle) {
    // An 8 ms sync signal is shorter than the 20 ms cycle: the aligned cycle
    // becomes three sync periods, 24 ms, so 2 s hold fewer cycles than the
    // 100 of an unaligned run.
    TempDir dir;
    ProcessResult r = talvane({"run", "--seconds", "2", "--sync-period", "8", "--sync-calibration", "3",
                               "--sync-ratio", "50", "--no-python"},
                              dir);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    size_t at = r.out.find("cycles run");
    ASSERT_NE(at, std::string::npos) << r.out;
    unsigned long cycles = std::stoul(r.out.substr(at + 10));
    EXPECT_GT(cycles, 20u) << r.out;
    EXPECT_LT(cycles, 95u) << r.out;
    EXPECT_NE(r.out.find("sync events"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("stopped (time is up)"), std::string::npos) << r.out;
}

// A sync source of 30 ms at 50 %: the cycle becomes 30 ms long and each sync
// event falls half a period, 15 ms, into a cycle. The figures come from
// __CURRENT_TIME of the traced cycles; the bounds are generous, since a
// loaded machine delays wake-ups, and the clock reads whole milliseconds.
TEST(HostRun, SyncPhaseIsReported) {
    TempDir dir;
    ProcessResult r = talvane({"run", "--seconds", "3", "--sync-period", "30", "--sync-ratio", "50",
                               "--sync-calibration", "5", "--trace", "BELL_OUT", "--no-python"},
                              dir);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    size_t at = r.out.find("  sync phase        ");
    ASSERT_NE(at, std::string::npos) << r.out;
    double phase_ms = 0, wanted_ms = 0, unit_ms = 0, mean_ms = 0, worst_ms = 0;
    int ratio = 0;
    unsigned long cycles = 0, close = 0, all = 0;
    ASSERT_EQ(sscanf(r.out.c_str() + at, "  sync phase        %lf ms into the cycle, wanted %lf ms (%d %% of %lf ms), over %lu cycles",
                     &phase_ms, &wanted_ms, &ratio, &unit_ms, &cycles),
              5)
        << r.out;
    at = r.out.find("  sync phase error  ");
    ASSERT_NE(at, std::string::npos) << r.out;
    ASSERT_EQ(sscanf(r.out.c_str() + at, "  sync phase error  mean %lf ms, worst %lf ms; %lu of the %lu cycles within 2 ms",
                     &mean_ms, &worst_ms, &close, &all),
              4)
        << r.out;
    EXPECT_EQ(wanted_ms, 15.0);
    EXPECT_EQ(ratio, 50);
    EXPECT_EQ(unit_ms, 30.0);
    EXPECT_GT(cycles, 30u) << "about 90 cycles of 30 ms, less the calibration";
    EXPECT_EQ(all, cycles);
    EXPECT_LT(mean_ms < 0 ? -mean_ms : mean_ms, 3.0) << r.out;
    EXPECT_GE(close * 2, cycles) << "most cycles within 2 ms of the wanted phase\n" << r.out;
}

// The Python test application as shipped: its texts call next_count() and
// report(), which the startup file that ships with it defines.
TEST(HostPython, TheTestApplicationRunsWithItsStartupFile) {
    TempDir dir;
    write_file(dir.file("hello.py"), "print('startup ran')\n");
    ProcessResult r = talvane({"run", "--library", TALVANE_PYAPP_LIBRARY, "--python-startup", TALVANE_PYAPP_STARTUP,
                               "--trace", "POLL_RESULT", "--trace", "REPORT.ANSWER", "--quiet", "--seconds", "5",
                               "--csv", "python.csv"},
                              dir);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    Csv csv = read_csv(read_file(dir.file("python.csv")));
    ASSERT_FALSE(csv.rows.empty());
    const std::vector<std::string> &last = csv.rows.back();
    ASSERT_EQ(last.size(), 3u);
    // The poll's answers are the counter's: a number, not a NameError.
    const std::string poll = last[csv.column("RES0.INSTANCE0.POLL_RESULT")];
    EXPECT_TRUE(poll.size() > 2 && poll.find_first_not_of("0123456789", 1) == poll.size() - 1) << poll;
    EXPECT_EQ(last[csv.column("RES0.INSTANCE0.REPORT.ANSWER")], "'reported'") << r.out;

    // What a startup file prints is shown; one that fails stops the run
    // before anything is started.
    r = talvane({"run", "--library", TALVANE_PYAPP_LIBRARY, "--python-startup", "hello.py", "--seconds", "0.2"}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.rfind("python: startup ran\n", 0), 0u) << r.out;
    write_file(dir.file("broken.py"), "undefined_name\n");
    r = talvane({"run", "--library", TALVANE_PYAPP_LIBRARY, "--python-startup", "broken.py", "--seconds", "5"}, dir);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "talvane: --python-startup broken.py: NameError: name 'undefined_name' is not defined\n");
    r = talvane({"run", "--library", TALVANE_PYAPP_LIBRARY, "--python-startup", "missing.py", "--seconds", "5"}, dir);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("--python-startup: cannot read missing.py: "), std::string::npos) << r.err;
}

// --workdir: the library runs in DIR, so the files it names relative (the
// retain files; here a file that the startup text writes) go there, while
// the paths of the command line are still the user's.
TEST(HostRun, WorkdirIsWhereTheLibraryRuns) {
    TempDir dir;
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("plc")));
    write_file(dir.file("mark.py"), "open('here.txt', 'w').close()\n");
    ProcessResult r = talvane({"run", "--library", TALVANE_PYAPP_LIBRARY, "--workdir", "plc", "--python-startup",
                               "mark.py", "--trace", "START", "--csv", "out.csv", "--seconds", "0.5"},
                              dir);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(file_exists(dir.file("plc/here.txt"))) << "the working directory is DIR";
    EXPECT_FALSE(file_exists(dir.file("here.txt")));
    EXPECT_TRUE(file_exists(dir.file("out.csv"))) << "a relative --csv is taken from where the user is";
    EXPECT_NE(r.out.find("  working directory plc (the retain files are there)"), std::string::npos) << r.out;

    r = talvane({"run", "--workdir", "nowhere", "--seconds", "1"}, dir);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "talvane: --workdir: cannot work in nowhere: No such file or directory\n");
}

TEST(HostPython, RoundTripThroughTheEmbeddedEvaluator) {
    // The test application asks 6*7, 'ab' * 3 (forced here to 1/0), a poll
    // of POLL_SOURCE until 30 different answers came (forced to a counter
    // that lives in the evaluator's namespace, so only a namespace that
    // persists gives different answers), 2**10 through a gear, round-trip
    // probes, and at last REPORT_SOURCE (forced to a statement). The run
    // stops once that last answer is in.
    TempDir dir;
    ProcessResult r = run_until_output(
        {"run", "--library", TALVANE_PYAPP_LIBRARY, "--force", "TEXT_SOURCE='1/0'", "--force",
         "POLL_SOURCE='(n := globals().get(\"n\", 0) + 1)'", "--force", "REPORT_SOURCE='done = True'", "--force",
         "PROBE_TARGET=3", "--trace", "MUL_RESULT", "--trace", "TEXT_RESULT", "--trace", "POLL_ANSWERS", "--trace",
         "POLL_RESULT", "--trace", "GEAR_RESULT", "--trace", "REPORT.ANSWER", "--trace", "REPORT.DONE", "--trace",
         "EVAL_TEXT.TRIGGER", "--trace", "POLL_COUNT.TRIGGER", "--csv", "python.csv"},
        dir, "REPORT.ANSWER='None'");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("stopped (stop signal)"), std::string::npos) << r.out;
    Csv csv = read_csv(read_file(dir.file("python.csv")));
    ASSERT_FALSE(csv.rows.empty());
    // The forced sources were in place before the program asked: the forces
    // and the traces are registered together, every cycle after the first
    // traced one sees the forces, and in that one the triggers were still
    // low (the application asks them only after its first question has been
    // answered, by the evaluator that the host starts after registering).
    const std::vector<std::string> &first = csv.rows.front();
    ASSERT_EQ(first.size(), csv.header.size());
    ASSERT_EQ(first[csv.column("RES0.INSTANCE0.EVAL_TEXT.TRIGGER")], "FALSE")
        << "the forces came in after the program had asked (tick " << first[0] << ")";
    ASSERT_EQ(first[csv.column("RES0.INSTANCE0.POLL_COUNT.TRIGGER")], "FALSE")
        << "the forces came in after the program had asked (tick " << first[0] << ")";
    const std::vector<std::string> &last = csv.rows.back();
    ASSERT_EQ(last.size(), csv.header.size());
    auto value = [&](const std::string &path) { return last[csv.column("RES0.INSTANCE0." + path)]; };
    EXPECT_EQ(value("MUL_RESULT"), "'42'");
    EXPECT_EQ(value("TEXT_RESULT"), "'ZeroDivisionError: division by zero'");
    EXPECT_EQ(value("GEAR_RESULT"), "'1024'");
    EXPECT_GE(std::stoi(value("POLL_ANSWERS")), 30);
    std::string poll = value("POLL_RESULT");
    ASSERT_GE(poll.size(), 3u);
    EXPECT_GE(std::stoi(poll.substr(1)), 30) << poll;
    EXPECT_EQ(value("REPORT.ANSWER"), "'None'");
    bool reported = false;
    for (const auto &row : csv.rows) reported = reported || row[csv.column("RES0.INSTANCE0.REPORT.DONE")] == "TRUE";
    EXPECT_TRUE(reported);
    size_t at = r.out.find("python requests");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_GE(std::stoul(r.out.substr(at + 15)), 35u) << r.out;
}

namespace {

// The number after `label` in the summary; -1 when it is not there.
long long summary_number(const std::string &out, const std::string &label) {
    size_t at = out.find(label);
    if (at == std::string::npos) return -1;
    return std::stoll(out.substr(at + label.size()));
}

}  // namespace

// A text that keeps the interpreter lock inside C code (a regular expression
// that backtracks for ages) cannot be interrupted. One SIGTERM still ends the
// host within its time limits, with status 1, and the trace files and the
// summary are complete.
TEST(HostPython, AHungTextDoesNotHoldUpTheStop) {
    TempDir dir;
    Process p = start_process(kProgram,
                              {"run", "--library", TALVANE_PYAPP_LIBRARY, "--force",
                               "TEXT_SOURCE='__import__(\"re\").fullmatch(\"(a+)+\", \"a\" * 40 + \"b\")'",
                               "--trace", "MUL_RESULT", "--trace", "CYCLE", "--trace", "EVAL_TEXT.PHASE", "--vcd",
                               "hung.vcd", "--csv", "hung.csv"},
                              dir.path);
    // The evaluator answers 6*7 first, then takes the text (its block's
    // PHASE 2: handed out to the evaluator).
    ASSERT_TRUE(pump_process(&p, 120000, [&] { return p.out.find("MUL_RESULT='42'") != std::string::npos; }))
        << p.out << p.err;
    ASSERT_TRUE(pump_process(&p, 120000, [&] { return p.out.find("EVAL_TEXT.PHASE=2") != std::string::npos; }))
        << p.out << p.err;
    kill(p.pid, SIGTERM);
    int64_t signalled = monotonic_ms();
    ProcessResult r = finish_process(p, 30000);
    ASSERT_FALSE(r.timed_out) << "the host hung at the stop\n" << r.err;
    EXPECT_LT(monotonic_ms() - signalled, 15000) << "one second, an interrupt, two more";
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("a Python text is still running; leaving without waiting for it"), std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("stopped (stop signal)"), std::string::npos) << r.out;

    // One CSV row per trace received, the last one whole.
    std::string csv_text = read_file(dir.file("hung.csv"));
    ASSERT_FALSE(csv_text.empty());
    EXPECT_EQ(csv_text.back(), '\n');
    Csv csv = read_csv(csv_text);
    long long traces = summary_number(r.out, "traces received");
    ASSERT_GT(traces, 0) << r.out;
    ASSERT_EQ(static_cast<long long>(csv.rows.size()), traces);
    // CYCLE changes in every trace: the VCD holds the last trace's time too.
    VcdFile vcd = read_vcd(read_file(dir.file("hung.vcd")));
    ASSERT_EQ(vcd.error, "");
    std::string cycle = vcd.id_of("RES0.INSTANCE0.CYCLE");
    ASSERT_FALSE(cycle.empty());
    ASSERT_FALSE(vcd.changes[cycle].empty());
    EXPECT_EQ(vcd.changes[cycle].back().time, std::stoull(csv.rows.back()[0]) * 5);
}

// A thread that a text started and that is still running (non-daemon) does
// not keep the host from exiting after its summary.
TEST(HostPython, APythonThreadDoesNotHoldUpTheExit) {
    TempDir dir;
    int64_t signalled = 0;
    ProcessResult r = run_until_output(
        {"run", "--library", TALVANE_PYAPP_LIBRARY, "--force",
         "TEXT_SOURCE='__import__(\"threading\").Thread(target=__import__(\"time\").sleep, args=(20,)).start()'",
         "--trace", "TEXT_RESULT"},
        dir, "TEXT_RESULT='None'", &signalled);  // the thread was started
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("cycles run"), std::string::npos) << r.out;
    EXPECT_LT(monotonic_ms() - signalled, 15000) << "the host waited for the text's thread";
}

// Python's finalisation runs the texts' atexit handlers; one that never
// returns meets the host's deadline.
TEST(HostPython, AHangingAtexitHandlerMeetsTheDeadline) {
    TempDir dir;
    int64_t signalled = 0;
    ProcessResult r = run_until_output({"run", "--library", TALVANE_PYAPP_LIBRARY, "--force",
                                        "TEXT_SOURCE='__import__(\"atexit\").register(__import__(\"time\").sleep, 60)'",
                                        "--trace", "TEXT_RESULT"},
                                       dir, "TEXT_RESULT='<built-in function sleep>'", &signalled);  // registered
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("Python's finalisation did not end in time; leaving without waiting"), std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("cycles run"), std::string::npos) << r.out;
    EXPECT_LT(monotonic_ms() - signalled, 15000);
}

// ---- Errors: one line on standard error, a non-zero exit, nothing started ----

namespace {

struct ErrorCase {
    const char *what;
    std::vector<std::string> args;
    int exit_code;
    const char *message;  // a part of the one line
};

// `prepare` may put files into the run's directory first.
void expect_refused(const ErrorCase &c, void (*prepare)(const TempDir &) = nullptr) {
    TempDir dir;
    if (prepare != nullptr) prepare(dir);
    std::vector<std::string> args = c.args;
    for (std::string &a : args) {
        if (a == "@dir") a = dir.path;
        if (a.rfind("@dir/", 0) == 0) a = dir.path + a.substr(4);
    }
    if (std::find(args.begin(), args.end(), "--seconds") == args.end()) {
        args.push_back("--seconds");
        args.push_back("30");  // never reached: the error comes first
    }
    args.push_back("--vcd");
    args.push_back("out.vcd");
    if (std::find(args.begin(), args.end(), "--trace") == args.end()) {
        args.push_back("--trace");
        args.push_back("BELL_OUT");
    }
    write_file(dir.file("libjunk.so"), "this is no library\n");
    ProcessResult r = talvane(args, dir);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.what << ": nothing may have started";
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << "\n" << r.err;
    EXPECT_EQ(r.err.rfind("talvane: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_FALSE(file_exists(dir.file("out.vcd"))) << c.what << ": no trace file is created";
}

}  // namespace

TEST(HostErrors, UnknownName) {
    expect_refused({"unknown", {"run", "--trace", "NO_SUCH_VARIABLE"}, 2, "unknown variable \"NO_SUCH_VARIABLE\""});
    expect_refused({"unknown forced", {"run", "--force", "NOPE=TRUE"}, 2, "unknown variable \"NOPE\""});
}

TEST(HostErrors, AmbiguousName) {
    expect_refused({"ambiguous", {"run", "--trace", "Q"}, 2, "ambiguous variable \"Q\""});
    expect_refused({"ambiguous forced", {"run", "--force", "EN=FALSE"}, 2, "ambiguous variable \"EN\""});
}

TEST(HostErrors, BadValue) {
    const ErrorCase cases[] = {
        {"not a BOOL", {"run", "--force", "RING_REQUEST=maybe"}, 2,
         "bad value for RES0.INSTANCE0.RING_REQUEST (BOOL): \"maybe\" is not TRUE, FALSE, 1 or 0"},
        {"SINT out of range", {"run", "--force", "OFF_TMR1.MODE=300"}, 2, "300 is outside -128..127"},
        {"not a TIME", {"run", "--force", "SLOW_ON=1s"}, 2, "\"1s\" is not a TIME literal"},
        {"bad TIME unit", {"run", "--force", "SLOW_ON=T#1y"}, 2, "expected a unit"},
    };
    for (const ErrorCase &c : cases) expect_refused(c);
}

TEST(HostErrors, LibraryNotLoadable) {
    expect_refused({"not a library", {"run", "--library", "@dir/libjunk.so"}, 1, "cannot load library"});
    expect_refused({"no such file", {"run", "--library", "@dir/libnothing.so"}, 1, "libnothing.so"});
}

TEST(HostErrors, MissingExport) {
    expect_refused({"partial library", {"run", "--library", TALVANE_PARTIAL_LIBRARY}, 1,
                    "lacks the export suspendDebug"});
}

// The bell library copied into the run's directory with a names file that
// belongs to another build.
void bell_with_names(const TempDir &dir, const std::string &from, const std::string &to) {
    std::filesystem::copy_file(TALVANE_BELL_LIBRARY, dir.file("libbell.so"));
    std::string names = read_file(std::filesystem::path(TALVANE_BELL_LIBRARY).replace_filename("talvane.variables.csv"));
    size_t at = names.find(from);
    ASSERT_NE(at, std::string::npos);
    write_file(dir.file("bell.variables.csv"), names.replace(at, from.size(), to));
}

TEST(HostErrors, NamesFileOfAnotherBuild) {
    // SLOW_ON declared a BOOL: forcing it would copy 8 bytes out of 1.
    expect_refused({"a smaller type", {"run", "--library", "@dir/libbell.so", "--force", "SLOW_ON=TRUE"}, 1,
                    "does not match library"},
                   [](const TempDir &dir) {
                       bell_with_names(dir, "55,RES0.INSTANCE0.SLOW_ON,TIME,10,8", "55,RES0.INSTANCE0.SLOW_ON,BOOL,15,1");
                   });
    expect_refused({"an index past the table", {"run", "--library", "@dir/libbell.so", "--force", "EXTRA=TRUE"}, 1,
                    "index 58 (RES0.INSTANCE0.EXTRA) is past the library's table of 58 variables"},
                   [](const TempDir &dir) {
                       bell_with_names(dir, "57,RES0.INSTANCE0.FAST_ON,TIME,10,8,0,\n",
                                       "57,RES0.INSTANCE0.FAST_ON,TIME,10,8,0,\n58,RES0.INSTANCE0.EXTRA,BOOL,15,1,0,\n");
                   });
}

// The retain column through the program: `vars` marks what the library
// retains, and a names file whose marks disagree with the flags that the
// library's init sets is reported (a warning: the library runs as before).
TEST(HostRun, VarsMarksTheRetainedVariables) {
    TempDir dir;
    ProcessResult r = talvane({"vars", "--library", TALVANE_MARKS_LIBRARY}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "") << "the marks match the library's";
    std::vector<std::string> lines = host::split(r.out, '\n');
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[0].find("initial  retain  path"), std::string::npos) << lines[0];
    struct Case {
        const char *path;
        bool retained;
    };
    const Case cases[] = {
        {"RES0.INSTANCE0.KEPT_INT", true},       {"RES0.INSTANCE0.KEPT_BOX.DELAY.START", true},
        {"RES0.INSTANCE0.KEPT_COUNT.CU_T.M", true}, {"RES0.INSTANCE0.LOOSE_BOX.KEPT", true},
        {"RES0.INSTANCE0.LOOSE_BOX.TOTAL", false}, {"RES0.INSTANCE0.PLAIN", false},
    };
    for (const Case &c : cases) {
        const std::string mark = std::string(c.retained ? "R       " : "        ") + c.path + "\n";
        const size_t at = r.out.find(mark);
        ASSERT_NE(at, std::string::npos) << c.path << "\n" << r.out;
        EXPECT_EQ(r.out[at - 1], ' ') << c.path;
    }
}

TEST(HostRun, RetainMarksThatDisagreeWithTheLibraryAreReported) {
    const std::string warning = "talvane: warning: the retain marks of names file ";
    const std::string bell_out = "53,RES0.INSTANCE0.BELL_OUT,BOOL,15,1,0";
    struct Case {
        const char *what;
        std::vector<std::string> args;
        std::string from, to;  // the change to the bell's names file
        const char *error;     // in the warning; null: no warning
    };
    const std::vector<std::string> vars = {"vars", "--library", "@dir/libbell.so"};
    const std::vector<std::string> run = {"run", "--library", "@dir/libbell.so", "--trace", "BELL_OUT",
                                          "--no-python", "--quiet", "--seconds", "0.1"};
    const Case cases[] = {
        {"vars, the same marks", vars, bell_out, bell_out, nullptr},
        {"vars, one marked wrongly", vars, bell_out, "53,RES0.INSTANCE0.BELL_OUT,BOOL,15,1,1",
         "RES0.INSTANCE0.BELL_OUT (index 53) is marked retained, the library does not retain it"},
        {"run, the same marks", run, bell_out, bell_out, nullptr},
        {"run, one marked wrongly", run, bell_out, "53,RES0.INSTANCE0.BELL_OUT,BOOL,15,1,1",
         "RES0.INSTANCE0.BELL_OUT (index 53) is marked retained, the library does not retain it"},
        // A file of an older build, without the column: nothing to check.
        {"run, no retain column", run, "", "", nullptr},
    };
    for (const Case &c : cases) {
        TempDir dir;
        if (!c.from.empty()) {
            bell_with_names(dir, c.from, c.to);
        } else {
            std::filesystem::copy_file(TALVANE_BELL_LIBRARY, dir.file("libbell.so"));
            std::string names =
                read_file(std::filesystem::path(TALVANE_BELL_LIBRARY).replace_filename("talvane.variables.csv"));
            std::string old_names;
            // The first five fields of each line, as builds before the
            // retain column wrote them.
            for (const std::string &line : host::split(names, '\n')) {
                if (line.empty()) continue;
                size_t end = 0;
                for (int field = 0; field < 5 && end != std::string::npos; ++field) end = line.find(',', end + (field > 0));
                old_names += line.substr(0, end) + "\n";
            }
            ASSERT_EQ(old_names.rfind("index,path,iec_type,type_code,size\n", 0), 0u);
            write_file(dir.file("bell.variables.csv"), old_names);
        }
        std::vector<std::string> args = c.args;
        for (std::string &a : args) {
            if (a.rfind("@dir/", 0) == 0) a = dir.path + a.substr(4);
        }
        ProcessResult r = talvane(args, dir);
        EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.err;
        if (c.error == nullptr) {
            EXPECT_EQ(r.err.find("retain marks"), std::string::npos) << c.what << "\n" << r.err;
        } else {
            EXPECT_NE(r.err.find(warning), std::string::npos) << c.what << "\n" << r.err;
            EXPECT_NE(r.err.find(c.error), std::string::npos) << c.what << "\n" << r.err;
        }
    }
}

TEST(HostErrors, BothTraceFilesInOne) {
    // The refused run is given --vcd out.vcd too.
    expect_refused({"same path", {"run", "--csv", "out.vcd"}, 2, "--vcd and --csv name the same file"});
    expect_refused({"same file by another path", {"run", "--csv", "@dir/./out.vcd"}, 2, "name the same file"});
}

// A trace file that cannot be written completely (a full disk) is reported,
// the run exits with 1, and the summary does not claim it was written.
TEST(HostRun, ATraceFileThatFailsIsNotClaimedWritten) {
    TempDir dir;
    ProcessResult r = talvane({"run", "--trace", "BELL_OUT", "--no-python", "--seconds", "0.3", "--vcd", "/dev/full",
                               "--csv", "out.csv"},
                              dir);
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("talvane: writing /dev/full failed"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("VCD NOT written:  /dev/full"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("VCD written to"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("CSV written to    out.csv"), std::string::npos) << r.out;
}

TEST(HostErrors, BadOption) {
    expect_refused({"unknown option", {"run", "--colour"}, 2, "unknown option \"--colour\""});
    expect_refused({"bad number", {"run", "--seconds", "soon"}, 2, "is not a number of seconds"});
}

// A start that never returns: one SIGTERM still ends the program, after the
// stop's deadline, with its message.
TEST(HostRun, StopSignalDuringAHungStartEndsTheProgram) {
    TempDir dir;
    Process p = start_process(kProgram, {"run", "--library", TALVANE_HUNG_START_LIBRARY, "--no-python"}, dir.path);
    ASSERT_TRUE(pump_process(&p, 60000, [&] { return p.out.find("startPLC entered") != std::string::npos; }))
        << p.out << p.err;
    kill(p.pid, SIGTERM);
    ProcessResult r = finish_process(p, 60000);
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("talvane: startPLC did not end in time"), std::string::npos) << r.err;
}

#if TALVANE_MONITOR
TEST(HostErrors, MonitorAddress) {
    const ErrorCase cases[] = {
        {"not an address", {"run", "--http", "plc.example:8080"}, 2, "is not an IP address"},
        {"not an IPv6 address", {"run", "--http", "[::g]:8080"}, 2, "is not an IP address"},
    };
    for (const ErrorCase &c : cases) expect_refused(c);
}
#endif
