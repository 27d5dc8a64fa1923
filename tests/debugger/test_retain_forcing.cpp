// A host forcing a retained variable while the cycle thread saves it: the
// save must stay self-consistent (its CRC over exactly the bytes it wrote).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "runtime/retain_store.h"
#include "support/bell_entries.h"
#include "support/controlled_clock.h"
#include "support/temp_dir.h"
#include "application/bell/bell.h"
#include "talvane/debug.h"
#include "talvane/retain.h"
#include "talvane/runtime.h"

namespace {

using bell::kSlowOff;
int32_t next_forced_seconds = 100;
bool force_during_writes = false;

// Every 8-byte write of the save is preceded by the host forcing SLOW_OFF to
// a new value, including the write of SLOW_OFF itself: a save that took the
// CRC and the file's bytes from two different reads of the variable would
// then write a file that fails its own check.
size_t forcing_write(const void *bytes, size_t size, size_t count, FILE *file) {
    if (force_during_writes && size * count == 8) {
        TimeSpec forced = {next_forced_seconds++, 0};
        RegisterDebugVariable(kSlowOff, &forced);
    }
    return fwrite(bytes, size, count, file);
}

TEST(RetainWhileForcing, SaveStaysValidWhenTheHostForcesMidSave) {
    TempDir dir;
    ControlledClock clock;
    replace_seam("retain_write", forcing_write);
    PROGRAM0_init__(&RES0__INSTANCE0, 1);  // every variable retained
    __init_debug();
    for (int save = 0; save < 3; ++save) {
        force_during_writes = save == 2;
        clock.advance_ms(1001);
        __publish_debug();
    }
    force_during_writes = false;
    EXPECT_EQ(CheckRetainFile(rb_file), 1) << "the save made while forcing fails its own CRC";
    retain_close_file();
    EXPECT_EQ(CheckRetainFile(rb_file_bckp), 1);
    retain_close_file();
    __cleanup_debug();
    talvane::seam_reset("retain_write");
}

TEST(RetainWhileForcing, ConcurrentForcingOnTheRealTimer) {
    // Run under ThreadSanitizer in CI: the host forces a retained TIME and
    // the cycle thread saves it every second; the saves must stay valid.
    TempDir dir;
    PROGRAM0_init__(&RES0__INSTANCE0, 1);  // mark everything retained: a
    ASSERT_EQ(startPLC(0, nullptr), 0);    // restart's init keeps the marks
    std::atomic<bool> stop{false};
    std::thread host([&] {
        for (int32_t s = 0; !stop.load(); ++s) {
            TimeSpec forced = {s % 7, 0};
            RegisterDebugVariable(kSlowOff, &forced);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(2300));
    stop = true;
    host.join();
    stopPLC();
    EXPECT_EQ(CheckRetainFile(rb_file), 1);
    retain_close_file();
}

}  // namespace
