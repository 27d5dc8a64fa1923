// The command line of the talvane program: the table of run's options, from
// which the parser, its refusals and the usage's option list are all read.
#include "host/cli.h"

#include <algorithm>

#include "host/log_reader.h"
#include "host/text.h"

namespace host {

namespace {

// Spelled out by ranges, so the locale plays no part and a negative char is simply not a digit.
bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// [ADDR:]PORT, of --http and --modbus; an IPv6 address in brackets:
// [::1]:8080. `address` is left as it was when the value has none.
bool parse_address_port(const std::string &v, std::string *address, uint32_t *port, std::string *why) {
    // Without a colon the whole value is the port, so digits starts as all of it.
    std::string host, digits = v;
    // The last colon splits, since an IPv6 address has colons of its own: [::1]:8080 gives the
    // host [::1] and the digits 8080. A bracketed address without a port, [::1], leaves the digits
    // "1]", which the port check refuses.
    size_t colon = v.rfind(':');
    if (colon != std::string::npos) {
        host = v.substr(0, colon);
        digits = v.substr(colon + 1);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
        // Catches both :8080 and []:8080. An address that is written but empty is an error, while
        // one left out keeps the default.
        if (host.empty()) {
            *why = quoted(v) + " has an empty address (the form is [ADDR:]PORT)";
            return false;
        }
    }
    int64_t number = 0;
    if (!parse_integer(digits, 0, 65535, &number)) {
        *why = quoted(v) + " is not [ADDR:]PORT with a port from 0 to 65535";
        return false;
    }
    if (!host.empty()) *address = host;
    *port = static_cast<uint32_t>(number);
    return true;
}

// A whole number within [min, max] into `out`, or the refusal `what`.
template <typename T>
bool take_integer(const std::string &v, int64_t min, int64_t max, T *out, const char *what, std::string *why) {
    // Parsed as 64 bits and narrowed only once the range holds, so min and max must fit T. The
    // callers' largest bound is 1000000, which fits their 32-bit fields.
    int64_t number = 0;
    if (!parse_integer(v, min, max, &number)) {
        *why = quoted(v) + " is not " + what;
        return false;
    }
    *out = static_cast<T>(number);
    return true;
}

// A path or file name that must not be empty; `missing` says what to give.
bool take_path(const std::string &v, std::string *out, const char *missing, std::string *why) {
    // An empty value gets this far from "--vcd=" or from an empty argument on the command line.
    if (v.empty()) {
        *why = missing;
        return false;
    }
    *out = v;
    return true;
}

// Checks the length first, then the characters. The limit of 512 digits is 256 identity bytes;
// 0A1F, for instance, is four digits and two bytes. Upper and lower case are both accepted.
bool take_plc_id(const std::string &v, Options *o, std::string *why) {
    if (v.empty() || v.size() % 2 != 0 || v.size() > 512) {
        *why = quoted(v) + " is not an even number of hexadecimal digits (two per identity byte)";
        return false;
    }
    if (!std::all_of(v.begin(), v.end(), is_hex_digit)) {
        *why = quoted(v) + " holds a character that is not a hexadecimal digit";
        return false;
    }
    // The digits are kept as text, in the case given; they are not turned into bytes here.
    o->has_plc_id = true;
    o->plc_id = v;
    return true;
}

// The number is parsed straight into the options, so a refused value can leave seconds changed.
// Only has_seconds, set last, says that a limit was accepted.
bool take_seconds(const std::string &v, Options *o, std::string *why) {
    if (!parse_decimal(v, &o->seconds) || o->seconds <= 0) {
        *why = quoted(v) + " is not a number of seconds above 0 (a decimal number such as 5 or 0.5, at most 10000000)";
        return false;
    }
    // A separate test, so that a number that parses but is too large is told how to run without a
    // limit. Exactly 10000000 is still accepted.
    if (o->seconds > kMaxSeconds) {
        *why = quoted(v) + " is too large: the largest accepted is 10000000 (about 115 days); without --seconds the "
                           "run lasts until Ctrl-C";
        return false;
    }
    o->has_seconds = true;
    return true;
}

// Splits at the first =, so the value may hold more of them: A=b=c is the variable A with the
// value b=c. The name must not be empty but the value may be, as in "A=". Whether the variable
// exists and the value suits its type is not checked here.
bool take_name_value(const std::string &v, std::vector<ForceOption> *list, std::string *why) {
    size_t eq = v.find('=');
    if (eq == std::string::npos || eq == 0) {
        *why = quoted(v) + " is not NAME=VALUE (a variable, = and its value, such as RING_REQUEST=TRUE)";
        return false;
    }
    list->push_back({v.substr(0, eq), v.substr(eq + 1)});
    return true;
}

// Unlike the other refusals here, these two do not quote the value, which keeps the token out of
// the error message.
bool take_http_token(const std::string &v, Options *o, std::string *why) {
    // The token travels in the page's address: letters, digits and - . _ ~ only.
    if (v.size() < 16) {
        *why = "a token needs at least 16 characters";
        return false;
    }
    // Goes byte by byte, so a letter outside ASCII is refused at its first byte.
    for (char c : v) {
        bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~';
        if (!safe) {
            *why = "a token holds only letters, digits and - . _ ~";
            return false;
        }
    }
    o->http_token = v;
    return true;
}

// A switch's effect: the field of the options it sets.
template <bool Options::*field, bool value>
bool set_switch(const std::string &, Options *o, std::string *) {
    // Field and value are template arguments, so each switch becomes a plain function that fits
    // OptionEntry::take. The value need not be true: --no-python stores false in python, which
    // starts as true.
    o->*field = value;
    return true;
}

// One option of run. An option with a value name takes a value ("--name
// VALUE" or "--name=VALUE") and hands it to `take`; one without is a switch,
// refused with a value, and `take` gets an empty one.
struct OptionEntry {
    // Includes the leading dashes, since find_option compares it with the argument's whole text
    // before any =.
    const char *name;
    const char *value_name;  // the value in the usage and the README ("PATH"); null for a switch
    const char *accepted;    // what a missing value is told: the values accepted; null for a switch
    const char *help;        // the usage's text for it, its lines split by '\n'
    bool for_vars;           // vars takes it too
    // Returns false with the reason in why, without the option's name: take_option puts that in
    // front. A plain function pointer, so the lambdas in the table cannot capture anything.
    bool (*take)(const std::string &value, Options *o, std::string *why);
};

// In the order of the usage (and of the README's table).
constexpr OptionEntry kOptions[] = {
    {"--library", "PATH", "PATH, the application library",
     "the application library (default: the talvane library\nbeside the program, or in ../lib)", true,
     [](const std::string &v, Options *o, std::string *why) {
         return take_path(v, &o->library, "the path is empty (give the PATH of the application library)", why);
     }},
    {"--plc-id", "HEX", "HEX, an even number of hexadecimal digits, two per identity byte",
     "program identity for the retain file, two hex digits a byte", false, take_plc_id},
    {"--seconds", "N", "N, a decimal number of seconds above 0, at most 10000000",
     "stop after N seconds (default: run until Ctrl-C/SIGTERM)", false, take_seconds},
    {"--force", "NAME=VALUE", "NAME=VALUE",
     "force a variable (repeatable); BOOL TRUE/FALSE/1/0,\nintegers in range, TIME as T#1s, T#100ms, T#1m30s,\n"
     "STRING as quoted text",
     false, [](const std::string &v, Options *o, std::string *why) { return take_name_value(v, &o->forces, why); }},
    {"--set", "NAME=VALUE", "NAME=VALUE",
     "write a variable once (repeatable): forced for the first\ncycle, then released, so that the program may "
     "change it",
     false, [](const std::string &v, Options *o, std::string *why) { return take_name_value(v, &o->sets, why); }},
    {"--trace", "NAME", "NAME, a variable or a block of them",
     "trace a variable, or every variable of a block such as\nBELL0 (repeatable)", false,
     [](const std::string &v, Options *o, std::string *why) {
         if (v.empty()) {
             *why = "the name is empty (give a variable or a block, such as BELL_OUT or BELL0)";
             return false;
         }
         // Repeating the option adds to the list. Whether the name exists is not looked up while
         // parsing.
         o->traces.push_back(v);
         return true;
     }},
    {"--trace-all", nullptr, nullptr, "trace every variable", false,
     set_switch<&Options::trace_all, true>},
    {"--quiet", nullptr, nullptr, "no live view and no trace lines: only the log, Python's\noutput and the summary",
     false, set_switch<&Options::quiet, true>},
    {"--vcd", "FILE", "FILE", "write the traces as a Value Change Dump (GTKWave)", false,
     [](const std::string &v, Options *o, std::string *why) {
         return take_path(v, &o->vcd, "the file name is empty (give the FILE to write)", why);
     }},
    {"--csv", "FILE", "FILE", "write one CSV row per trace: tick, then each value", false,
     [](const std::string &v, Options *o, std::string *why) {
         return take_path(v, &o->csv, "the file name is empty (give the FILE to write)", why);
     }},
    {"--log-level", "LEVEL", "LEVEL: CRITICAL, WARNING, INFO, DEBUG or 0 to 3",
     "show log records of LEVEL and more severe ones:\nCRITICAL, WARNING, INFO, DEBUG or 0-3 (default DEBUG)", false,
     [](const std::string &v, Options *o, std::string *why) {
         if (parse_log_level(v, &o->log_level)) return true;
         *why = quoted(v) + " is not CRITICAL, WARNING, INFO, DEBUG or 0 to 3";
         return false;
     }},
    {"--sync-period", "MS", "MS, a whole number of ms from 1 to 60000",
     "feed a sync signal every MS milliseconds (align_tick)", false,
     [](const std::string &v, Options *o, std::string *why) {
         // The range starts at 1 because a sync_period_ms of 0 means no sync source, which
         // check_combinations relies on.
         return take_integer(v, 1, 60000, &o->sync_period_ms, "a whole number of ms from 1 to 60000", why);
     }},
    {"--sync-ratio", "PCT", "PCT, a whole percentage from 0 to 100", "wanted phase of the cycle, 0-100 % (default 0)",
     false,
     [](const std::string &v, Options *o, std::string *why) {
         // 0 is both the default and a valid choice, so the field alone cannot show that the
         // option was given; parse_command_line notes that separately.
         return take_integer(v, 0, 100, &o->sync_ratio, "a whole percentage from 0 to 100", why);
     }},
    {"--sync-calibration", "N", "N, a whole count of events from 1 to 1000000",
     "calibration events before aligning (default 10)", false,
     [](const std::string &v, Options *o, std::string *why) {
         return take_integer(v, 1, 1000000, &o->sync_calibration, "a whole count of events from 1 to 1000000", why);
     }},
    {"--rt-priority", "N", "N, a whole priority from 1 to 99",
     "run the cycle thread at real-time priority N (1-99)", false,
     [](const std::string &v, Options *o, std::string *why) {
         // The range leaves out 0, which in Options means that no priority was asked for.
         return take_integer(v, 1, 99, &o->rt_priority, "a whole priority from 1 to 99", why);
     }},
    {"--lock-memory", nullptr, nullptr, "lock the process's memory (no paging during cycles)", false,
     set_switch<&Options::lock_memory, true>},
    {"--no-python", nullptr, nullptr, "do not start the Python evaluator", false,
     set_switch<&Options::python, false>},
    {"--python-startup", "FILE", "FILE, a Python file",
     "run FILE in the evaluator's namespace before the first\nrequest (to define what the application's texts call)",
     false,
     [](const std::string &v, Options *o, std::string *why) {
         return take_path(v, &o->python_startup, "the file name is empty (give the Python FILE to run)", why);
     }},
    {"--workdir", "DIR", "DIR, the directory to run the library in",
     "run the library in DIR, where its retain files go\n(default: the current directory)", false,
     [](const std::string &v, Options *o, std::string *why) {
         return take_path(v, &o->workdir, "the directory is empty (give the DIR to run in)", why);
     }},
    {"--http", "[ADDR:]PORT", "[ADDR:]PORT, where the web monitor listens",
     "serve the web monitor (default address 127.0.0.1; port 0\npicks a free one); open the address it prints", false,
     [](const std::string &v, Options *o, std::string *why) {
         if (!parse_address_port(v, &o->http_address, &o->http_port, why)) return false;
         // Port 0 is a valid request for a free port, so this flag, and not the port, says that
         // the monitor is wanted.
         o->has_http = true;
         return true;
     }},
    {"--http-token", "TOKEN", "TOKEN, 16 or more letters, digits and - . _ ~",
     "the monitor's token (needed to bind a non-loopback address;\nwithout it one is generated and printed)", false,
     take_http_token},
    {"--modbus", "[ADDR:]PORT", "[ADDR:]PORT, where the Modbus TCP server listens",
     "serve the located variables over Modbus TCP (default\naddress 127.0.0.1; port 0 picks a free one)", false,
     [](const std::string &v, Options *o, std::string *why) {
         if (!parse_address_port(v, &o->modbus_address, &o->modbus_port, why)) {
             *why += " (Modbus's own port is 502)";
             return false;
         }
         o->has_modbus = true;
         return true;
     }},
    {"--modbus-read-only", nullptr, nullptr, "refuse every Modbus write", false,
     set_switch<&Options::modbus_read_only, true>},
};

// Exact match only: --trace never finds --trace-all, and abbreviations are not accepted. The
// result points into the constant table, so it stays valid for the whole run; null means there is
// no such option.
const OptionEntry *find_option(const std::string &name) {
    for (const OptionEntry &entry : kOptions) {
        if (name == entry.name) return &entry;
    }
    return nullptr;
}

// What a misspelt option is compared with: the table's names, and --help.
std::vector<std::string> option_names() {
    std::vector<std::string> names;
    for (const OptionEntry &entry : kOptions) names.push_back(entry.name);
    // parse_command_line handles --help before it looks in the table, so the name has to be added
    // by hand to be offered as a suggestion.
    names.push_back("--help");
    return names;
}

// Gives "--library PATH" for an option with a value and "--quiet" for a switch.
std::string label_of(const OptionEntry &entry) {
    return entry.value_name == nullptr ? entry.name : std::string(entry.name) + " " + entry.value_name;
}

// One option of the command line at args[*at]: its value is the text after
// '=' or the next argument (then *at moves past it).
bool take_option(const std::vector<std::string> &args, size_t *at, const OptionEntry &entry,
                 const std::string *inline_value, Options *options, std::string *error) {
    std::string value;
    if (entry.value_name == nullptr) {
        // Tests the pointer, not the text, so "--quiet=" is refused as well although its value is
        // empty.
        if (inline_value != nullptr) {
            *error = std::string("option ") + entry.name + ": takes no value";
            return false;
        }
    } else if (inline_value != nullptr) {
        // May be empty, as in "--csv="; it is for the entry's take to refuse that.
        value = *inline_value;
    } else if (*at + 1 < args.size()) {
        // The next argument is the value whatever it starts with, a dash included. Moving *at here
        // makes the loop in parse_command_line skip it, so it is not read as an option too.
        value = args[++*at];
    } else {
        *error = std::string("option ") + entry.name + " needs a value: " + entry.accepted;
        return false;
    }
    std::string why;
    if (!entry.take(value, options, &why)) {
        *error = std::string("option ") + entry.name + ": " + why;
        return false;
    }
    return true;
}

// The rules between options, once every one has been read.
bool check_combinations(const Options &o, bool sync_detail, std::string *error) {
    // A ratio of 0 or a calibration of 10 looks just like the default, so sync_detail carries the
    // fact that one of the two options was written.
    if (sync_detail && o.sync_period_ms == 0) {
        *error = "--sync-ratio and --sync-calibration need --sync-period";
        return false;
    }
    if (!o.python_startup.empty() && !o.python) {
        *error = "--python-startup needs the evaluator, and --no-python turns it off";
        return false;
    }
    // An empty token can only mean that none was given, since take_http_token accepts nothing
    // under 16 characters.
    if (!o.http_token.empty() && !o.has_http) {
        *error = "--http-token needs --http";
        return false;
    }
    if (o.modbus_read_only && !o.has_modbus) {
        *error = "--modbus-read-only needs --modbus";
        return false;
    }
    // The monitor traces every variable, the Modbus server the located ones.
    bool registered = o.trace_all || !o.traces.empty() || !o.forces.empty() || !o.sets.empty() || o.has_http ||
                      o.has_modbus;
    // A file of traces needs at least one variable to record. Any of the options gathered in
    // registered supplies some, so --csv with --http passes while --csv alone is refused.
    if ((!o.vcd.empty() || !o.csv.empty()) && !registered) {
        *error = "--vcd and --csv need variables: --trace, --trace-all, --force or --set";
        return false;
    }
    return true;
}

}  // namespace

// Built from the table at each call, so an option added to kOptions appears in the usage with no
// further change.
std::vector<OptionDoc> run_options() {
    std::vector<OptionDoc> docs;
    for (const OptionEntry &entry : kOptions) docs.push_back({label_of(entry), entry.help});
    return docs;
}

// Picks the command from the first argument, then takes the rest in one pass from left to right
// and ends at the first error. Rules between options wait until the end, so their order on the
// line does not matter.
bool parse_command_line(const std::vector<std::string> &args, Options *options, std::string *error) {
    *options = Options();
    // No arguments is not a parse error: the caller sees true and has to act on Command::none
    // itself.
    if (args.empty()) {
        options->command = Command::none;
        return true;
    }
    const std::string &command = args[0];
    // Help and version return at once, so anything written after them is not checked.
    if (command == "help" || command == "--help" || command == "-h") {
        options->command = Command::help;
        return true;
    }
    if (command == "--version") {
        options->command = Command::version;
        return true;
    }
    if (command == "run") {
        options->command = Command::run;
    } else if (command == "vars") {
        options->command = Command::vars;
    } else {
        std::string hint = did_you_mean(nearest(command, {"run", "vars", "--help", "--version"}));
        *error = "unknown command " + quoted(command) + (hint.empty() ? "" : hint) +
                 "; the commands are run and vars (talvane --help shows them)";
        return false;
    }
    // Settled before the loop and kept for all of it, as the rules for arguments differ between
    // the two commands.
    bool vars = options->command == Command::vars;
    bool sync_detail = false;
    // The index is passed to take_option by address and moves one further when an option's value
    // is the next argument.
    for (size_t at = 1; at < args.size(); ++at) {
        const std::string &arg = args[at];
        // Turns run or vars into help and skips the remaining arguments and the checks between
        // options. A mistake further left has already been reported, and a --help taken as the
        // value of the option before it does not get here.
        if (arg == "--help" || arg == "-h") {
            options->command = Command::help;
            return true;
        }
        // An empty or one-character argument also lands here, since comparing fewer than two
        // characters with "--" finds them different.
        if (arg.compare(0, 2, "--") != 0) {
            // The filter is accepted once, and not if it is empty or starts with a dash. Because
            // an empty vars_filter means none so far, a second name falls through to the error.
            if (vars && options->vars_filter.empty() && !arg.empty() && arg[0] != '-') {
                options->vars_filter = arg;
                continue;
            }
            *error = "unexpected argument " + quoted(arg) +
                     (vars ? " (vars takes one FILTER and --library PATH)"
                           : " (options start with --; talvane --help lists them)");
            return false;
        }
        // Only the first = belongs to the option: --force=RING_REQUEST=TRUE gives the name --force
        // and the value RING_REQUEST=TRUE, which take_name_value splits again.
        size_t eq = arg.find('=');
        std::string name = arg.substr(0, eq);
        std::string inline_text = eq == std::string::npos ? "" : arg.substr(eq + 1);
        // Null means no = at all, while a pointer to an empty text means "--name=". take_option
        // treats the two differently: the first may take the next argument, the second may not.
        const std::string *inline_value = eq == std::string::npos ? nullptr : &inline_text;
        const OptionEntry *entry = find_option(name);
        // Comes before the test for an unknown option, so vars gives one answer for misspelt
        // options and for those that belong to run. The null test must stay first, as for_vars is
        // read through the pointer.
        if (vars && (entry == nullptr || !entry->for_vars)) {
            *error = "the vars command takes only a FILTER and --library PATH, not " + quoted(name);
            return false;
        }
        if (entry == nullptr) {
            std::string hint = did_you_mean(nearest(name, option_names()));
            *error = "unknown option " + quoted(name) + (hint.empty() ? " (talvane --help lists the options)" : hint);
            return false;
        }
        // Noted by name because the parsed values cannot show it; check_combinations uses it to
        // ask for --sync-period.
        if (name == "--sync-ratio" || name == "--sync-calibration") sync_detail = true;
        if (!take_option(args, &at, *entry, inline_value, options, error)) return false;
    }
    // Also reached by vars, where it passes: --library is the only option vars accepts, and no
    // rule between options concerns it.
    return check_combinations(*options, sync_detail, error);
}

std::string usage_text() {
    // The option's label in a column of kLabelWidth, its help beside it.
    constexpr size_t kLabelWidth = 21;
    std::string text =
        "usage: talvane run [options]     run the application in the library\n"
        "       talvane run FILE.st... [options]\n"
        "                                 build the ST program (cached), then run it\n"
        "       talvane build [-o DIR] [--target native|win32] [--name NAME] FILE.st...\n"
        "                                 build libNAME.so (NAME.dll) from ST sources\n"
        "                                 (talvane build --help)\n"
        "       talvane vars [FILTER] [--library PATH]\n"
        "                                 list the variables (those of the variable or\n"
        "                                 block FILTER): index, type, initial value, path\n"
        "       talvane --help | --version\n"
        "\n"
        "Options of run:\n";
    // Each option starts with two spaces, its label padded to the column, and one more space, so
    // the help begins after 24 characters. The label --quiet has 7 characters and gets 14 spaces
    // of padding.
    for (const OptionDoc &option : run_options()) {
        const std::string &label = option.label;
        // The comparison guards the subtraction: both sizes are unsigned, and a label longer than
        // the column would otherwise wrap to a huge count. Such a label simply pushes its help to
        // the right.
        text += "  " + label + std::string(label.size() < kLabelWidth ? kLabelWidth - label.size() : 0, ' ') + " ";
        for (char c : option.help) {
            text += c;
            // Further lines of a help text are indented by the same 2 + 21 + 1 = 24 spaces, so the
            // table's texts hold bare line breaks and no padding of their own.
            if (c == '\n') text += std::string(2 + kLabelWidth + 1, ' ');
        }
        text += '\n';
    }
    text +=
        "NAME is a full path (RES0.INSTANCE0.BELL_OUT) or an unambiguous end of one\n"
        "(BELL_OUT, OFF_TMR1.Q); for --trace it may name a block (RES0.INSTANCE0.BELL0,\n"
        "BELL0, OFF_TMR1), which traces every variable under it. Texts that the\n"
        "application sends to the evaluator run as Python code with the rights of this\n"
        "program.\n";
    return text;
}

}  // namespace host
