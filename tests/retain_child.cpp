// A helper program of the retain tests, not a test: in a process of its own,
// freshly loaded, it restores the bell's retained values from the retain
// files in the directory it is given (identity C0FFEE, every variable
// retained) and writes what it restored to restored.bin there.
//
//   retain_child DIRECTORY
//
// Exit status: 0 restored from a valid file; 1 usage or I/O error; 2 the
// restore logged a warning (no valid file: the defaults were used).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "support/bell_entries.h"
#include "talvane/bell.h"
#include "talvane/debug.h"
#include "talvane/log.h"
#include "talvane/retain.h"
#include "talvane/runtime.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: retain_child DIRECTORY\n");
        return 1;
    }
    std::error_code error;
    std::filesystem::current_path(argv[1], error);
    if (error) {
        fprintf(stderr, "retain_child: cannot enter %s: %s\n", argv[1], error.message().c_str());
        return 1;
    }
    static char id[] = "C0FFEE";
    PLC_ID = id;
    PROGRAM0_init__(&RES0__INSTANCE0, 1);
    config_init__();
    __init_debug();
    int status = GetLogCount(LOG_WARNING) == 0 ? 0 : 2;
    const std::vector<uint8_t> values = bell::instance_values();
    std::ofstream out("restored.bin", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(values.data()), static_cast<std::streamsize>(values.size()));
    out.close();
    __cleanup_debug();
    if (!out) {
        fprintf(stderr, "retain_child: cannot write restored.bin\n");
        return 1;
    }
    return status;
}
