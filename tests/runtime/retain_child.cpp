// A helper program of the retain tests, not a test: in a process of its own,
// freshly loaded, with the identity C0FFEE and every variable of the bell
// retained, it works on the retain files of the directory it is given.
//
//   retain_child restore DIRECTORY
//     restores the retained values and writes what it restored to
//     restored.bin there. Exit status: 0 restored from a valid file; 1 usage
//     or I/O error; 2 the restore logged a warning (no valid file: the
//     defaults were used).
//   retain_child save DIRECTORY
//     saves without pause, each save with the values of the next
//     bell::pattern() seed (1 to 250, round and round), until it is killed;
//     writes the file "ready" there once two saves are complete. Exit status
//     1 on a usage error; 3 when it has not been killed after five minutes
//     (a test that died before its kill leaves no saver spinning behind).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/seam.h"
#include "support/bell_entries.h"
#include "application/bell/bell.h"
#include "talvane/debug.h"
#include "talvane/log.h"
#include "talvane/retain.h"
#include "talvane/runtime.h"

namespace {

// The saver's wall clock: a save is due once a second of it has passed, so
// every step moves it on by more than that.
std::atomic<int64_t> clock_ms{1000000};

void controlled_wall_clock(int32_t *seconds, uint16_t *milliseconds) {
    int64_t ms = clock_ms.load();
    *seconds = static_cast<int32_t>(ms / 1000);
    *milliseconds = static_cast<uint16_t>(ms % 1000);
}

int restore() {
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

int save_until_killed() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    __init_debug();
    for (uint32_t k = 1;; ++k) {
        if ((k & 1023) == 0 && std::chrono::steady_clock::now() > give_up) return 3;
        bell::set_instance_values(bell::pattern(static_cast<uint8_t>(k % 250 + 1)));
        clock_ms.fetch_add(1001);  // every publication saves
        __publish_debug();
        if (k == 2) {
            std::ofstream ready("ready", std::ios::binary);
            ready.put(1);
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    const bool save = argc == 3 && strcmp(argv[1], "save") == 0;
    if (argc != 3 || (!save && strcmp(argv[1], "restore") != 0)) {
        fprintf(stderr, "usage: retain_child restore|save DIRECTORY\n");
        return 1;
    }
    std::error_code error;
    std::filesystem::current_path(argv[2], error);
    if (error) {
        fprintf(stderr, "retain_child: cannot enter %s: %s\n", argv[2], error.message().c_str());
        return 1;
    }
    if (save && !talvane::seam_set("wall_clock", &controlled_wall_clock)) {
        fprintf(stderr, "retain_child: no wall clock seam\n");
        return 1;
    }
    static char id[] = "C0FFEE";
    PLC_ID = id;
    PROGRAM0_init__(&RES0__INSTANCE0, 1);
    config_init__();
    if (save) return save_until_killed();
    return restore();
}
