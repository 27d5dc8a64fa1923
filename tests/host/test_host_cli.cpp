// The command line.
#include <gtest/gtest.h>

#include <fstream>

#include "host/cli.h"

using namespace host;

namespace {

// Feeds argument lists to parse_command_line and checks either the options it fills in or the
// error it words. Each test goes through parse, which starts from fresh options, so no state
// passes from one case to the next. The lists begin at the command, without a program name.
// Accepted commands come first, then the refusals, and the last test compares the README's option
// table with run_options().
struct Parse {
    bool ok;
    Options options;
    std::string error;
};

// Returns failures instead of asserting, so the same helper serves accepted and refused command
// lines. Options that the arguments do not mention keep their defaults, which several tests check.
Parse parse(const std::vector<std::string> &args) {
    Parse p;
    p.ok = parse_command_line(args, &p.options, &p.error);
    return p;
}

}  // namespace

TEST(CommandLine, TheBellCommand) {
    // --trace is given three times: each use adds a name, and the order given is kept.
    Parse p = parse({"run", "--force", "RING_REQUEST=TRUE", "--trace", "BELL_OUT", "--trace", "BLINK1", "--trace",
                     "BLINK2", "--seconds", "5"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.command, Command::run);
    // The size is asserted before the element is read, so a failure stops here instead of indexing
    // an empty vector.
    ASSERT_EQ(p.options.forces.size(), 1u);
    EXPECT_EQ(p.options.forces[0].name, "RING_REQUEST");
    EXPECT_EQ(p.options.forces[0].value, "TRUE");
    EXPECT_EQ(p.options.traces, (std::vector<std::string>{"BELL_OUT", "BLINK1", "BLINK2"}));
    EXPECT_TRUE(p.options.has_seconds);
    EXPECT_EQ(p.options.seconds, 5.0);
    // No argument here asks for this, so it checks the default; --no-python in the next test turns
    // it off.
    EXPECT_TRUE(p.options.python);
}

TEST(CommandLine, EveryOption) {
    // Mixes the two spellings, `--option=value` and `--option value`. The argument
    // `--force=MSG='a=b'` holds three equals signs: the first ends the option's name, the second
    // splits MSG from its value, and the third belongs to the value.
    Parse p = parse({"run", "--library=lib/x.so", "--plc-id", "0A1B", "--seconds=2.5", "--force=MSG='a=b'",
                     "--trace-all", "--vcd", "out.vcd", "--csv", "out.csv", "--log-level", "warning",
                     "--sync-period", "8", "--sync-ratio", "50", "--sync-calibration", "3", "--rt-priority", "80",
                     "--lock-memory", "--no-python"});
    ASSERT_TRUE(p.ok) << p.error;
    const Options &o = p.options;
    EXPECT_EQ(o.library, "lib/x.so");
    EXPECT_EQ(o.plc_id, "0A1B");
    EXPECT_EQ(o.seconds, 2.5);
    EXPECT_EQ(o.forces[0].name, "MSG");
    // The quotes are kept: the command line passes the value on as written and does not interpret
    // it.
    EXPECT_EQ(o.forces[0].value, "'a=b'");
    EXPECT_TRUE(o.trace_all);
    EXPECT_EQ(o.vcd, "out.vcd");
    EXPECT_EQ(o.csv, "out.csv");
    // Level names are accepted in lower case, and WARNING is level 1, counted from CRITICAL at 0.
    EXPECT_EQ(o.log_level, 1);
    EXPECT_EQ(o.sync_period_ms, 8u);
    EXPECT_EQ(o.sync_ratio, 50);
    EXPECT_EQ(o.sync_calibration, 3u);
    EXPECT_EQ(o.rt_priority, 80);
    EXPECT_TRUE(o.lock_memory);
    EXPECT_FALSE(o.python);
}

TEST(CommandLine, TheMonitorsAddress) {
    // One accepted value of --http with the address and port it must split into.
    struct Case {
        const char *value;
        const char *address;
        uint32_t port;
    };
    // A port alone gets the loopback address, so listening on other interfaces has to be asked
    // for. An IPv6 address needs brackets to keep its own colons apart from the one before the
    // port: `[::1]:8080` gives `::1` and 8080, without the brackets.
    const Case cases[] = {
        {"8080", "127.0.0.1", 8080},
        {"0", "127.0.0.1", 0},
        {"0.0.0.0:80", "0.0.0.0", 80},
        {"localhost:9000", "localhost", 9000},
        {"[::1]:8080", "::1", 8080},
    };
    for (const Case &c : cases) {
        Parse p = parse({"run", "--http", c.value});
        ASSERT_TRUE(p.ok) << c.value << ": " << p.error;
        // Port 0 is a valid value, so the presence of the option has its own flag and cannot be
        // read from the port.
        EXPECT_TRUE(p.options.has_http);
        EXPECT_EQ(p.options.http_address, c.address) << c.value;
        EXPECT_EQ(p.options.http_port, c.port) << c.value;
    }
    // The monitor traces every variable, so the trace files need no --trace.
    Parse p = parse({"run", "--http=0", "--vcd", "x.vcd", "--http-token", "0123456789abcdef-._~"});
    ASSERT_TRUE(p.ok) << p.error;
    // The token has 20 characters, above the minimum of 16, and ends with the four punctuation
    // marks it must accept besides letters and digits.
    EXPECT_EQ(p.options.http_token, "0123456789abcdef-._~");
}

TEST(CommandLine, TheModbusServersAddress) {
    // --modbus takes the same forms as --http: a port alone means the loopback address, and
    // brackets around an IPv6 address are removed.
    Parse p = parse({"run", "--modbus", "5020"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_TRUE(p.options.has_modbus);
    EXPECT_EQ(p.options.modbus_address, "127.0.0.1");
    EXPECT_EQ(p.options.modbus_port, 5020u);
    // Writing is allowed unless --modbus-read-only is given, as in the second command line below.
    EXPECT_FALSE(p.options.modbus_read_only);
    // The server traces the located variables, so the trace files need no --trace.
    p = parse({"run", "--modbus=[::1]:502", "--modbus-read-only", "--csv", "x.csv"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.modbus_address, "::1");
    EXPECT_EQ(p.options.modbus_port, 502u);
    EXPECT_TRUE(p.options.modbus_read_only);
}

TEST(CommandLine, CommandsAndHelp) {
    // An empty command line parses without an error and yields Command::none, which leaves the
    // response to the caller.
    Parse none = parse({});
    EXPECT_TRUE(none.ok);
    EXPECT_EQ(none.options.command, Command::none) << "no command: the usage is an error";
    EXPECT_EQ(parse({"--help"}).options.command, Command::help);
    // --help takes over even after a command has been named.
    EXPECT_EQ(parse({"run", "--help"}).options.command, Command::help);
    EXPECT_EQ(parse({"--version"}).options.command, Command::version);
    Parse vars = parse({"vars", "--library", "x.so"});
    ASSERT_TRUE(vars.ok);
    EXPECT_EQ(vars.options.command, Command::vars);
    EXPECT_EQ(vars.options.library, "x.so");
    // The argument without dashes is the filter, and it may stand before the options. Only vars
    // takes one: the Errors test has run refuse BELL_OUT in the same place.
    Parse filtered = parse({"vars", "BELL0", "--library", "x.so"});
    ASSERT_TRUE(filtered.ok) << filtered.error;
    EXPECT_EQ(filtered.options.vars_filter, "BELL0");
    Parse quiet = parse({"run", "--quiet"});
    ASSERT_TRUE(quiet.ok) << quiet.error;
    EXPECT_TRUE(quiet.options.quiet);
}

// Every refusal of a value says what is accepted; a misspelt option or
// command gets the nearest ones.
TEST(CommandLine, RefusalsSayWhatIsAccepted) {
    // `error` is the whole message, compared for equality, so a change of wording in the parser
    // must be made here too.
    struct Case {
        std::vector<std::string> args;
        const char *error;
    };
    // Covers a value out of range, a missing value and a malformed one, then misspellings. A near
    // miss such as `--trac` or `rnu` gets a suggestion; `--zzzzzzzz` and `list` resemble nothing
    // closely enough and get only the pointer to the help.
    const Case cases[] = {
        {{"run", "--seconds", "99999999"},
         "option --seconds: \"99999999\" is too large: the largest accepted is 10000000 (about 115 days); without "
         "--seconds the run lasts until Ctrl-C"},
        {{"run", "--seconds", "0"},
         "option --seconds: \"0\" is not a number of seconds above 0 (a decimal number such as 5 or 0.5, at most "
         "10000000)"},
        {{"run", "--seconds"}, "option --seconds needs a value: N, a decimal number of seconds above 0, at most 10000000"},
        {{"run", "--sync-period"}, "option --sync-period needs a value: MS, a whole number of ms from 1 to 60000"},
        {{"run", "--log-level"}, "option --log-level needs a value: LEVEL: CRITICAL, WARNING, INFO, DEBUG or 0 to 3"},
        {{"run", "--force", "X"},
         "option --force: \"X\" is not NAME=VALUE (a variable, = and its value, such as RING_REQUEST=TRUE)"},
        {{"run", "--rt-priority", "0"}, "option --rt-priority: \"0\" is not a whole priority from 1 to 99"},
        {{"run", "--sync-period", "5", "--sync-calibration", "x"},
         "option --sync-calibration: \"x\" is not a whole count of events from 1 to 1000000"},
        {{"run", "--trac", "X"}, "unknown option \"--trac\" (did you mean --trace?)"},
        {{"run", "--sync-perod", "5"}, "unknown option \"--sync-perod\" (did you mean --sync-period?)"},
        {{"run", "--qiet"}, "unknown option \"--qiet\" (did you mean --quiet?)"},
        {{"run", "--zzzzzzzz"}, "unknown option \"--zzzzzzzz\" (talvane --help lists the options)"},
        {{"rnu"}, "unknown command \"rnu\" (did you mean run?); the commands are run and vars (talvane --help shows "
                  "them)"},
        {{"list"}, "unknown command \"list\"; the commands are run and vars (talvane --help shows them)"},
    };
    for (const Case &c : cases) {
        Parse p = parse(c.args);
        EXPECT_FALSE(p.ok) << c.args[0];
        EXPECT_EQ(p.error, c.error);
    }
}

TEST(CommandLine, Errors) {
    // `error_part` need only occur somewhere in the message, so these cases survive changes to the
    // rest of its wording.
    struct Case {
        std::vector<std::string> args;
        const char *error_part;
    };
    // Many rows sit just outside a range: 65536 for a port, 101 for the ratio, 100 for the
    // priority. In the rows about options that depend on another, the value itself is valid, so
    // only the missing partner can cause the refusal: the token given without --http has exactly
    // the 16 characters required. In the same way, the token with `&` is long enough and fails
    // only for its characters.
    const Case cases[] = {
        {{"start"}, "unknown command \"start\""},
        {{"run", "--bogus"}, "unknown option \"--bogus\""},
        {{"run", "BELL_OUT"}, "unexpected argument"},
        {{"run", "--trace"}, "option --trace needs a value"},
        {{"run", "--force", "RING_REQUEST"}, "is not NAME=VALUE"},
        {{"run", "--force", "=TRUE"}, "is not NAME=VALUE"},
        {{"run", "--seconds", "0"}, "is not a number of seconds above 0"},
        {{"run", "--seconds", "-1"}, "is not a number of seconds"},
        {{"run", "--seconds", "5s"}, "is not a number of seconds"},
        {{"run", "--plc-id", "0A1"}, "even number of hexadecimal digits"},
        {{"run", "--plc-id", "0G"}, "not a hexadecimal digit"},
        {{"run", "--log-level", "ERROR"}, "is not CRITICAL, WARNING, INFO, DEBUG or 0 to 3"},
        {{"run", "--sync-period", "0"}, "from 1 to 60000"},
        {{"run", "--sync-period", "8", "--sync-ratio", "101"}, "from 0 to 100"},
        {{"run", "--sync-ratio", "50"}, "need --sync-period"},
        {{"run", "--sync-calibration", "5"}, "need --sync-period"},
        {{"run", "--sync-period", "8", "--sync-calibration", "0"}, "count of events"},
        {{"run", "--rt-priority", "100"}, "from 1 to 99"},
        {{"run", "--trace-all=yes"}, "takes no value"},
        {{"run", "--vcd", "x.vcd"}, "need variables"},
        {{"vars", "--trace", "X"}, "takes only a FILTER and --library PATH"},
        {{"vars", "A", "B"}, "vars takes one FILTER"},
        {{"run", "--library", ""}, "the path is empty"},
        {{"run", "--http", "65536"}, "port from 0 to 65535"},
        {{"run", "--http", "127.0.0.1:"}, "port from 0 to 65535"},
        {{"run", "--http", "http"}, "port from 0 to 65535"},
        {{"run", "--http", ":8080"}, "empty address"},
        {{"run", "--http", "[]:8080"}, "empty address"},
        {{"run", "--http-token", "0123456789abcdef"}, "needs --http"},
        {{"run", "--modbus", "65536"}, "port from 0 to 65535 (Modbus's own port is 502)"},
        {{"run", "--modbus", ":502"}, "empty address"},
        {{"run", "--modbus"}, "needs a value: [ADDR:]PORT"},
        {{"run", "--modbus-read-only"}, "--modbus-read-only needs --modbus"},
        {{"run", "--modbus", "502", "--modbus-read-only=1"}, "takes no value"},
        {{"run", "--http", "0", "--http-token", "short"}, "at least 16 characters"},
        {{"run", "--http", "0", "--http-token", "0123456789abcdef&x=1"}, "letters, digits"},
    };
    for (const Case &c : cases) {
        Parse p = parse(c.args);
        // The last argument labels the failure, since it is usually the one refused. EXPECT lets
        // the remaining rows run after a failure.
        EXPECT_FALSE(p.ok) << c.args.back();
        EXPECT_NE(p.error.find(c.error_part), std::string::npos) << "error: " << p.error;
    }
}

// The README's table of run's options lists the options of the usage, each
// with its value's name, in the same order: one table cannot gain or lose an
// option without the other.
TEST(CommandLine, TheReadmeListsTheSameOptions) {
    // The path is a macro that must be defined when this test is built.
    std::ifstream readme(TALVANE_README);
    ASSERT_TRUE(readme) << TALVANE_README;
    std::vector<std::string> listed;
    bool in_section = false;
    for (std::string line; std::getline(readme, line);) {
        // Each third-level heading switches the section on or off, so rows of tables under other
        // such headings are left out. Headings of other levels do not match the four characters
        // and change nothing.
        if (line.compare(0, 4, "### ") == 0) in_section = line == "### Options of `run`";
        // A row: | `--option VALUE` | meaning |
        if (!in_section || line.compare(0, 3, "| `") != 0) continue;
        // The search starts at 3, just after the opening backquote. In a row starting "|
        // `--seconds N` |" the closing one is at 14, so the label is the 11 characters between
        // them, `--seconds N`.
        size_t end = line.find('`', 3);
        ASSERT_NE(end, std::string::npos) << line;
        listed.push_back(line.substr(3, end - 3));
    }
    std::vector<std::string> table;
    for (const OptionDoc &option : run_options()) table.push_back(option.label);
    // Comparing the vectors checks count, spelling and order at once, so a new option must be put
    // in the same place in both tables.
    EXPECT_EQ(listed, table);
}
