// retain_save: what a retain save costs, and what the cycle's punctuality
// looks like with a save every second, with the saves made durable (the
// flusher thread fsyncs each save and its directory) and without (the file
// layer's syncs replaced by nothing).
//
//   retain_save [--saves N] [--seconds S] [--period-us N] [--dir PATH]
//
// Part 1 drives saves directly on this thread, one at a time, with every
// variable of the bell retained (226 bytes, a 238-byte file): the time the
// cycle thread spends in the save (__publish_debug with a save due) and, with
// durability, the time until the flusher has made it durable. Part 2 runs
// the real runtime for S seconds per setting at the given period (a save is
// due every second) and prints the cycle statistics. The files go to PATH
// (default: a new directory under the system's temporary directory), which
// should be on the device whose cost is wanted.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "runtime/app_interface.h"
#include "platform/platform.h"
#include "platform/seam.h"
#include "runtime/retain_store.h"
#include "application/bell/bell.h"
#include "talvane/talvane.h"
#include "tests/support/fresh_directory.h"

namespace {

int64_t now_ns() { return plat_monotonic_ns(); }

// The wall clock that the store reads, moved on by hand in part 1 so that
// every call is a save.
int64_t fake_ms = 1000000;
void fake_wall_clock(int32_t *seconds, uint16_t *milliseconds) {
    *seconds = static_cast<int32_t>(fake_ms / 1000);
    *milliseconds = static_cast<uint16_t>(fake_ms % 1000);
}

bool no_sync(const char *) { return true; }

// With `durable` false the syncs of the file layer do nothing.
void set_durability(bool durable) {
    talvane::seam_set<RetainSyncFile>("retain_sync_file", durable ? nullptr : no_sync);
    talvane::seam_set<RetainSyncDirectory>("retain_sync_directory", durable ? nullptr : no_sync);
}

struct Summary {
    double mean_us, p50_us, p99_us, max_us;
};

Summary summarise(std::vector<int64_t> ns) {
    std::sort(ns.begin(), ns.end());
    double total = 0;
    for (int64_t v : ns) total += static_cast<double>(v);
    auto at = [&](double q) { return ns[std::min(ns.size() - 1, static_cast<size_t>(q * ns.size()))] / 1000.0; };
    return {total / ns.size() / 1000.0, at(0.5), at(0.99), ns.back() / 1000.0};
}

void print(const char *what, const Summary &s) {
    printf("  %-34s mean %8.1f us  p50 %8.1f  p99 %8.1f  max %8.1f\n", what, s.mean_us, s.p50_us, s.p99_us,
           s.max_us);
}

void direct_saves(int saves, bool durable) {
    set_durability(durable);
    talvane::seam_set<void (*)(int32_t *, uint16_t *)>("wall_clock", fake_wall_clock);
    config_init__();
    __init_debug();
    if (durable && !retain_flusher_start()) {
        fprintf(stderr, "retain_save: the flusher did not start (%d)\n", plat_last_error());
        exit(1);
    }
    std::vector<int64_t> save_ns, flush_ns;
    for (int i = 0; i < saves; ++i) {
        fake_ms += 1001;
        const int64_t t0 = now_ns();
        __publish_debug();
        const int64_t t1 = now_ns();
        save_ns.push_back(t1 - t0);
        if (durable) {
            // The next save a second later finds the flush done; here it waits for it.
            while (!retain_last_save_durable()) std::this_thread::yield();
            flush_ns.push_back(now_ns() - t1);
        }
    }
    retain_flusher_stop();
    __cleanup_debug();
    talvane::seam_reset("wall_clock");
    set_durability(true);
    printf("%s, %d saves:\n", durable ? "durable" : "not durable", saves);
    print("save on the cycle thread", summarise(save_ns));
    if (durable) print("until durable (flusher)", summarise(flush_ns));
}

void real_run(double seconds, int64_t period_us, bool durable) {
    set_durability(durable);
    if (startPLC(0, nullptr) != 0) {
        fprintf(stderr, "retain_save: startPLC failed\n");
        exit(1);
    }
    PLC_SetTimer(static_cast<uint64_t>(period_us) * 1000, static_cast<uint64_t>(period_us) * 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ResetCycleStats();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    CycleStats stats;
    GetCycleStats(&stats);
    stopPLC();
    set_durability(true);
    printf("%s, real runtime, %.0f s at %" PRId64 " us (a save every second):\n", durable ? "durable" : "not durable",
           seconds, period_us);
    printf("  cycles %" PRIu64 "  overruns %" PRIu64 "\n", stats.cycles, stats.overruns);
    printf("  wake-up latency   mean %8.1f us  max %8.1f us\n", stats.latency.mean_ns / 1000.0,
           stats.latency.max_ns / 1000.0);
    printf("  execution         mean %8.1f us  max %8.1f us\n", stats.execution.mean_ns / 1000.0,
           stats.execution.max_ns / 1000.0);
    // The cycles that took longest: the saves.
    printf("  latency histogram (us floor: cycles):");
    for (int i = 0; i < CYCLE_STATS_BUCKETS; ++i) {
        if (stats.latency.histogram[i] != 0) {
            printf(" %llu:%" PRIu64, static_cast<unsigned long long>(CYCLE_STATS_BUCKET_FLOOR_US(i)),
                   stats.latency.histogram[i]);
        }
    }
    printf("\n");
}

}  // namespace

int main(int argc, char **argv) {
    int saves = 1000;
    double seconds = 10;
    int64_t period_us = 1000;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--saves" && i + 1 < argc) {
            saves = atoi(argv[++i]);
        } else if (a == "--seconds" && i + 1 < argc) {
            seconds = atof(argv[++i]);
        } else if (a == "--period-us" && i + 1 < argc) {
            period_us = atoll(argv[++i]);
        } else if (a == "--dir" && i + 1 < argc) {
            dir = argv[++i];
        } else {
            fprintf(stderr, "usage: retain_save [--saves N] [--seconds S] [--period-us N] [--dir PATH]\n");
            return 2;
        }
    }
    if (saves < 1 || seconds <= 0 || period_us < 1000) {
        fprintf(stderr, "retain_save: --saves at least 1, --seconds above 0, --period-us at least 1000\n");
        return 2;
    }
    bool made = false;
    if (dir.empty()) {
        dir = fresh_directory("talvane-retain-").string();
        if (dir.empty()) {
            fprintf(stderr, "retain_save: no temporary directory\n");
            return 1;
        }
        made = true;
    }
    std::filesystem::current_path(dir);
    printf("retain_save: files in %s\n", dir.c_str());
    PROGRAM0_init__(&RES0__INSTANCE0, 1);  // every variable retained

    direct_saves(saves, false);
    direct_saves(saves, true);
    real_run(seconds, period_us, false);
    real_run(seconds, period_us, true);

    if (made) {
        std::error_code ignored;
        std::filesystem::current_path("/", ignored);
        std::filesystem::remove_all(dir, ignored);
    }
    return 0;
}
