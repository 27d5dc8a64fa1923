// The command line on arbitrary arguments (the input split at NUL bytes):
// every argument list is either accepted or refused with a message, and
// what is accepted holds values within their documented ranges. A refusal's
// message goes to a terminal, so it carries no control character, whatever
// the arguments held.
#include <cctype>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "fuzz/fuzz_checks.h"
#include "host/cli.h"

using namespace host;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.emplace_back();
        } else {
            args.back() += static_cast<char>(data[i]);
        }
    }
    Options options;
    std::string error;
    if (!parse_command_line(args, &options, &error)) {
        if (error.empty() || has_control(error)) abort();
        return 0;
    }
    // A force or a one-cycle write names a variable (the value may be empty:
    // the run refuses it with its own message).
    for (const std::vector<ForceOption> *list : {&options.forces, &options.sets}) {
        for (const ForceOption &f : *list) {
            if (f.name.empty() || f.name.find('=') != std::string::npos) abort();
        }
    }
    if (options.log_level < 0 || options.log_level > 3) abort();
    if (options.sync_period_ms > 60000) abort();
    if (options.sync_ratio < 0 || options.sync_ratio > 100) abort();
    if (options.rt_priority < 0 || options.rt_priority > 99) abort();
    if (options.has_seconds && !(options.seconds > 0 && options.seconds <= 1e7)) abort();
    if (options.has_plc_id) {
        if (options.plc_id.empty() || options.plc_id.size() % 2 != 0) abort();
        for (char c : options.plc_id) {
            if (!isxdigit(static_cast<unsigned char>(c))) abort();
        }
    }
    return 0;
}
