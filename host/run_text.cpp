// How a run's figures read in its lines.
#include "host/run_text.h"

#include <cstdio>

namespace host {

int fail(int code, const std::string &message) {
    fprintf(stderr, "talvane: %s\n", message.c_str());
    return code;
}

std::string seconds_text(int64_t ns) {
    char text[32];
    snprintf(text, sizeof text, "%.2f s", static_cast<double>(ns) / 1e9);
    return text;
}

std::string period_text(uint64_t ns) {
    char text[32];
    if (ns % 1000000 == 0) {
        snprintf(text, sizeof text, "%llu ms", static_cast<unsigned long long>(ns / 1000000));
    } else {
        snprintf(text, sizeof text, "%.3f ms", static_cast<double>(ns) / 1e6);
    }
    return text;
}

std::string ms_text(double ns) {
    char text[32];
    snprintf(text, sizeof text, "%.1f ms", ns / 1e6);
    return text;
}

}  // namespace host
