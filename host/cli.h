// The command line of the talvane program: its commands, the options of run
// as parsed, and the usage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// `none`: no command given (the usage goes to standard error, exit 2).
enum class Command { none, help, version, run, vars };

struct ForceOption {
    std::string name;
    std::string value;
};

struct Options {
    Command command = Command::none;
    std::string library;  // empty: the library beside the program
    bool has_plc_id = false;
    std::string plc_id;
    bool has_seconds = false;
    double seconds = 0;
    std::vector<ForceOption> forces;
    std::vector<ForceOption> sets;  // --set: forced for one cycle, then released
    std::vector<std::string> traces;
    bool trace_all = false;
    std::string vcd;
    std::string csv;
    int log_level = 3;  // show this level and every more severe one
    uint32_t sync_period_ms = 0;  // 0: no sync source
    int32_t sync_ratio = 0;
    uint32_t sync_calibration = 10;
    int rt_priority = 0;  // 0: not asked for
    bool lock_memory = false;
    bool python = true;
    bool quiet = false;       // --quiet: no live view and no trace lines, only the summary
    std::string workdir;      // --workdir: the library runs there (its retain files)
    std::string python_startup;  // --python-startup: run in the evaluator's namespace first
    std::string vars_filter;  // vars FILTER: a variable or a block; empty: all
    bool has_http = false;               // --http: serve the web monitor
    std::string http_address = "127.0.0.1";
    uint32_t http_port = 0;              // 0: a free port
    std::string http_token;              // --http-token; empty: a generated one
    bool has_modbus = false;             // --modbus: serve the located variables over Modbus TCP
    std::string modbus_address = "127.0.0.1";
    uint32_t modbus_port = 0;            // 0: a free one
    bool modbus_read_only = false;       // --modbus-read-only: every write refused
};

// The largest --seconds accepted (about 115 days).
constexpr double kMaxSeconds = 1e7;

// Parses the arguments after the program name. On failure `error` is the
// one line to print.
bool parse_command_line(const std::vector<std::string> &args, Options *options, std::string *error);

std::string usage_text();

// The options of run as the usage lists them, in its order: the option with
// its value's name ("--library PATH", "--quiet") and its help text.
struct OptionDoc {
    std::string label;
    std::string help;
};
std::vector<OptionDoc> run_options();

}  // namespace host
