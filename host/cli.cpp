// The command line of the talvane program.
#include "host/cli.h"

#include "host/log_reader.h"
#include "host/text.h"

namespace host {

namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// What every option of run takes, for the messages that refuse one: its
// value's name and the values accepted (null for an option without value).
struct OptionInfo {
    const char *name;
    const char *accepted;
};

const OptionInfo kRunOptions[] = {
    {"--library", "PATH, the application library"},
    {"--plc-id", "HEX, an even number of hexadecimal digits, two per identity byte"},
    {"--seconds", "N, a decimal number of seconds above 0, at most 10000000"},
    {"--force", "NAME=VALUE"},
    {"--set", "NAME=VALUE"},
    {"--trace", "NAME, a variable or a block of them"},
    {"--trace-all", nullptr},
    {"--quiet", nullptr},
    {"--vcd", "FILE"},
    {"--csv", "FILE"},
    {"--log-level", "LEVEL: CRITICAL, WARNING, INFO, DEBUG or 0 to 3"},
    {"--sync-period", "MS, a whole number of ms from 1 to 60000"},
    {"--sync-ratio", "PCT, a whole percentage from 0 to 100"},
    {"--sync-calibration", "N, a whole count of events from 1 to 1000000"},
    {"--rt-priority", "N, a whole priority from 1 to 99"},
    {"--lock-memory", nullptr},
    {"--no-python", nullptr},
    {"--workdir", "DIR, the directory to run the library in"},
    {"--python-startup", "FILE, a Python file"},
    {"--modbus", "[ADDR:]PORT, where the Modbus TCP server listens"},
    {"--modbus-read-only", nullptr},
    {"--help", nullptr},
};

const OptionInfo *find_option(const std::string &name) {
    for (const OptionInfo &info : kRunOptions) {
        if (name == info.name) return &info;
    }
    return nullptr;
}

std::vector<std::string> option_names() {
    std::vector<std::string> names;
    for (const OptionInfo &info : kRunOptions) names.push_back(info.name);
    return names;
}

struct Parser {
    const std::vector<std::string> &args;
    size_t at = 0;
    std::string *error;

    // The value of an option: "--name=value" or the next argument.
    bool value(const std::string &option, const std::string *inline_value, std::string *out) {
        if (inline_value != nullptr) {
            *out = *inline_value;
            return true;
        }
        if (at + 1 >= args.size()) {
            const OptionInfo *info = find_option(option);
            *error = "option " + option + " needs a value" +
                     (info != nullptr && info->accepted != nullptr ? std::string(": ") + info->accepted : "");
            return false;
        }
        *out = args[++at];
        return true;
    }
};

// [ADDR:]PORT, of --http and --modbus; an IPv6 address in brackets:
// [::1]:8080. `address` is left as it was when the value has none.
bool parse_address_port(const std::string &v, std::string *address, uint32_t *port, std::string *why) {
    std::string host, digits = v;
    size_t colon = v.rfind(':');
    if (colon != std::string::npos) {
        host = v.substr(0, colon);
        digits = v.substr(colon + 1);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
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

bool run_option(Parser &p, const std::string &name, const std::string *inline_value, Options *o) {
    std::string v;
    auto bad = [&](const std::string &why) {
        *p.error = "option " + name + ": " + why;
        return false;
    };
    int64_t number = 0;
    if (name == "--plc-id") {
        if (!p.value(name, inline_value, &v)) return false;
        if (v.empty() || v.size() % 2 != 0 || v.size() > 512) {
            return bad(quoted(v) + " is not an even number of hexadecimal digits (two per identity byte)");
        }
        for (char c : v) {
            if (!is_hex_digit(c)) return bad(quoted(v) + " holds a character that is not a hexadecimal digit");
        }
        o->has_plc_id = true;
        o->plc_id = v;
    } else if (name == "--seconds") {
        if (!p.value(name, inline_value, &v)) return false;
        if (!parse_decimal(v, &o->seconds) || o->seconds <= 0) {
            return bad(quoted(v) + " is not a number of seconds above 0 (a decimal number such as 5 or 0.5, "
                                   "at most 10000000)");
        }
        if (o->seconds > kMaxSeconds) {
            return bad(quoted(v) + " is too large: the largest accepted is 10000000 (about 115 days); "
                                   "without --seconds the run lasts until Ctrl-C");
        }
        o->has_seconds = true;
    } else if (name == "--force" || name == "--set") {
        if (!p.value(name, inline_value, &v)) return false;
        size_t eq = v.find('=');
        if (eq == std::string::npos || eq == 0) {
            return bad(quoted(v) + " is not NAME=VALUE (a variable, = and its value, such as RING_REQUEST=TRUE)");
        }
        (name == "--force" ? o->forces : o->sets).push_back({v.substr(0, eq), v.substr(eq + 1)});
    } else if (name == "--trace") {
        if (!p.value(name, inline_value, &v)) return false;
        if (v.empty()) return bad("the name is empty (give a variable or a block, such as BELL_OUT or BELL0)");
        o->traces.push_back(v);
    } else if (name == "--trace-all") {
        if (inline_value != nullptr) return bad("takes no value");
        o->trace_all = true;
    } else if (name == "--quiet") {
        if (inline_value != nullptr) return bad("takes no value");
        o->quiet = true;
    } else if (name == "--vcd") {
        if (!p.value(name, inline_value, &o->vcd)) return false;
        if (o->vcd.empty()) return bad("the file name is empty (give the FILE to write)");
    } else if (name == "--csv") {
        if (!p.value(name, inline_value, &o->csv)) return false;
        if (o->csv.empty()) return bad("the file name is empty (give the FILE to write)");
    } else if (name == "--log-level") {
        if (!p.value(name, inline_value, &v)) return false;
        if (!parse_log_level(v, &o->log_level)) {
            return bad(quoted(v) + " is not CRITICAL, WARNING, INFO, DEBUG or 0 to 3");
        }
    } else if (name == "--sync-period") {
        if (!p.value(name, inline_value, &v)) return false;
        if (!parse_integer(v, 1, 60000, &number)) return bad(quoted(v) + " is not a whole number of ms from 1 to 60000");
        o->sync_period_ms = static_cast<uint32_t>(number);
    } else if (name == "--sync-ratio") {
        if (!p.value(name, inline_value, &v)) return false;
        if (!parse_integer(v, 0, 100, &number)) return bad(quoted(v) + " is not a whole percentage from 0 to 100");
        o->sync_ratio = static_cast<int32_t>(number);
    } else if (name == "--sync-calibration") {
        if (!p.value(name, inline_value, &v)) return false;
        if (!parse_integer(v, 1, 1000000, &number)) return bad(quoted(v) + " is not a whole count of events from 1 to 1000000");
        o->sync_calibration = static_cast<uint32_t>(number);
    } else if (name == "--rt-priority") {
        if (!p.value(name, inline_value, &v)) return false;
        if (!parse_integer(v, 1, 99, &number)) return bad(quoted(v) + " is not a whole priority from 1 to 99");
        o->rt_priority = static_cast<int>(number);
    } else if (name == "--lock-memory") {
        if (inline_value != nullptr) return bad("takes no value");
        o->lock_memory = true;
    } else if (name == "--http") {
        if (!p.value(name, inline_value, &v)) return false;
        uint32_t port = 0;
        std::string why;
        if (!parse_address_port(v, &o->http_address, &port, &why)) return bad(why);
        o->has_http = true;
        o->http_port = port;
    } else if (name == "--modbus") {
        if (!p.value(name, inline_value, &v)) return false;
        uint32_t port = 0;
        std::string why;
        if (!parse_address_port(v, &o->modbus_address, &port, &why)) return bad(why + " (Modbus's own port is 502)");
        o->has_modbus = true;
        o->modbus_port = port;
    } else if (name == "--modbus-read-only") {
        if (inline_value != nullptr) return bad("takes no value");
        o->modbus_read_only = true;
    } else if (name == "--http-token") {
        if (!p.value(name, inline_value, &v)) return false;
        // The token travels in the page's address: letters, digits and - . _ ~ only.
        if (v.size() < 16) return bad("a token needs at least 16 characters");
        for (char c : v) {
            bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.' || c == '_' || c == '~';
            if (!safe) return bad("a token holds only letters, digits and - . _ ~");
        }
        o->http_token = v;
    } else if (name == "--no-python") {
        if (inline_value != nullptr) return bad("takes no value");
        o->python = false;
    } else if (name == "--workdir") {
        if (!p.value(name, inline_value, &o->workdir)) return false;
        if (o->workdir.empty()) return bad("the directory is empty (give the DIR to run in)");
    } else if (name == "--python-startup") {
        if (!p.value(name, inline_value, &o->python_startup)) return false;
        if (o->python_startup.empty()) return bad("the file name is empty (give the Python FILE to run)");
    } else {
        std::string hint = did_you_mean(nearest(name, option_names()));
        *p.error = "unknown option " + quoted(name) + (hint.empty() ? " (talvane --help lists the options)" : hint);
        return false;
    }
    return true;
}

}  // namespace

bool parse_command_line(const std::vector<std::string> &args, Options *options, std::string *error) {
    *options = Options();
    if (args.empty()) {
        options->command = Command::none;
        return true;
    }
    const std::string &command = args[0];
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
    Parser p{args, 1, error};
    bool sync_detail = false;
    for (; p.at < args.size(); ++p.at) {
        const std::string &arg = args[p.at];
        if (arg == "--help" || arg == "-h") {
            options->command = Command::help;
            return true;
        }
        if (arg.compare(0, 2, "--") != 0) {
            if (options->command == Command::vars && options->vars_filter.empty() && !arg.empty() && arg[0] != '-') {
                options->vars_filter = arg;
                continue;
            }
            *error = "unexpected argument " + quoted(arg) +
                     (options->command == Command::vars ? " (vars takes one FILTER and --library PATH)"
                                                        : " (options start with --; talvane --help lists them)");
            return false;
        }
        size_t eq = arg.find('=');
        std::string name = arg.substr(0, eq);
        std::string inline_text = eq == std::string::npos ? "" : arg.substr(eq + 1);
        const std::string *inline_value = eq == std::string::npos ? nullptr : &inline_text;
        if (name == "--library") {
            std::string v;
            if (!p.value(name, inline_value, &v)) return false;
            if (v.empty()) {
                *error = "option --library: the path is empty (give the PATH of the application library)";
                return false;
            }
            options->library = v;
            continue;
        }
        if (options->command == Command::vars) {
            *error = "the vars command takes only a FILTER and --library PATH, not " + quoted(name);
            return false;
        }
        if (name == "--sync-ratio" || name == "--sync-calibration") sync_detail = true;
        if (!run_option(p, name, inline_value, options)) return false;
    }
    if (sync_detail && options->sync_period_ms == 0) {
        *error = "--sync-ratio and --sync-calibration need --sync-period";
        return false;
    }
    if (!options->python_startup.empty() && !options->python) {
        *error = "--python-startup needs the evaluator, and --no-python turns it off";
        return false;
    }
    if (!options->http_token.empty() && !options->has_http) {
        *error = "--http-token needs --http";
        return false;
    }
    if (options->modbus_read_only && !options->has_modbus) {
        *error = "--modbus-read-only needs --modbus";
        return false;
    }
    // The monitor traces every variable, the Modbus server the located ones.
    bool registered = options->trace_all || !options->traces.empty() || !options->forces.empty() ||
                      !options->sets.empty() || options->has_http || options->has_modbus;
    if ((!options->vcd.empty() || !options->csv.empty()) && !registered) {
        *error = "--vcd and --csv need variables: --trace, --trace-all, --force or --set";
        return false;
    }
    return true;
}

std::string usage_text() {
    return "usage: talvane run [options]     run the application in the library\n"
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
           "Options of run:\n"
           "  --library PATH        the application library (default: the talvane library\n"
           "                        beside the program, or in ../lib)\n"
           "  --plc-id HEX          program identity for the retain file, two hex digits a byte\n"
           "  --seconds N           stop after N seconds (default: run until Ctrl-C/SIGTERM)\n"
           "  --force NAME=VALUE    force a variable (repeatable); BOOL TRUE/FALSE/1/0,\n"
           "                        integers in range, TIME as T#1s, T#100ms, T#1m30s,\n"
           "                        STRING as quoted text\n"
           "  --set NAME=VALUE      write a variable once (repeatable): forced for the first\n"
           "                        cycle, then released, so that the program may change it\n"
           "  --trace NAME          trace a variable, or every variable of a block such as\n"
           "                        BELL0 (repeatable)\n"
           "  --trace-all           trace every variable\n"
           "  --quiet               no live view and no trace lines: only the log, Python's\n"
           "                        output and the summary\n"
           "  --vcd FILE            write the traces as a Value Change Dump (GTKWave)\n"
           "  --csv FILE            write one CSV row per trace: tick, then each value\n"
           "  --log-level LEVEL     show log records of LEVEL and more severe ones:\n"
           "                        CRITICAL, WARNING, INFO, DEBUG or 0-3 (default DEBUG)\n"
           "  --sync-period MS      feed a sync signal every MS milliseconds (align_tick)\n"
           "  --sync-ratio PCT      wanted phase of the cycle, 0-100 % (default 0)\n"
           "  --sync-calibration N  calibration events before aligning (default 10)\n"
           "  --rt-priority N       run the cycle thread at real-time priority N (1-99)\n"
           "  --lock-memory         lock the process's memory (no paging during cycles)\n"
           "  --no-python           do not start the Python evaluator\n"
           "  --python-startup FILE run FILE in the evaluator's namespace before the first\n"
           "                        request (to define what the application's texts call)\n"
           "  --workdir DIR         run the library in DIR, where its retain files go\n"
           "                        (default: the current directory)\n"
           "  --http [ADDR:]PORT    serve the web monitor (default address 127.0.0.1; port 0\n"
           "                        picks a free one); open the address it prints\n"
           "  --http-token TOKEN    the monitor's token (needed to bind a non-loopback address;\n"
           "                        without it one is generated and printed)\n"
           "  --modbus [ADDR:]PORT  serve the located variables over Modbus TCP (default\n"
           "                        address 127.0.0.1; port 0 picks a free one)\n"
           "  --modbus-read-only    refuse every Modbus write\n"
           "NAME is a full path (RES0.INSTANCE0.BELL_OUT) or an unambiguous end of one\n"
           "(BELL_OUT, OFF_TMR1.Q); for --trace it may name a block (RES0.INSTANCE0.BELL0,\n"
           "BELL0, OFF_TMR1), which traces every variable under it. Texts that the\n"
           "application sends to the evaluator run as Python code with the rights of this\n"
           "program.\n";
}

}  // namespace host
