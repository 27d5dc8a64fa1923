// The bell driven cycle by cycle on a controlled clock with every variable
// retained, in a directory of its own, for the tests that compare its traces
// and its retain file with fixtures: the start (the program identity, the
// init with every entry retained, the debugger's init and its restore) and
// the end (the last cycle, which saves, and the bytes of the file it wrote).
#pragma once

#include <cstdint>
#include <vector>

#include "application/bell/bell.h"
#include "runtime/app_interface.h"
#include "talvane/debug.h"
#include "talvane/retain.h"
#include "talvane/runtime.h"
#include "tests/support/controlled_clock.h"
#include "tests/support/file_bytes.h"
#include "tests/support/runtime_semaphores.h"
#include "tests/support/temp_dir.h"

class RetainedBellRun {
public:
    // `plc_id` is the identity the retain file carries; it must outlive the run.
    explicit RetainedBellRun(char *plc_id) {
        create_runtime_semaphores();
        PLC_ID = plc_id;
        PROGRAM0_init__(&RES0__INSTANCE0, 1);  // every entry retained
        config_init__();
        __init_debug();
    }
    RetainedBellRun(const RetainedBellRun &) = delete;
    RetainedBellRun &operator=(const RetainedBellRun &) = delete;

    // The last cycle, which saves the retained values; then the runtime's
    // state is cleaned up. The bytes of the retain file it wrote.
    std::vector<uint8_t> finish() {
        PLC_shutdown = 1;
        clock.cycle();
        PLC_shutdown = 0;
        std::vector<uint8_t> retain = file_bytes(rb_file);
        __cleanup_debug();
        close_runtime_semaphores();
        PLC_ID = nullptr;
        return retain;
    }

    ControlledClock clock;

private:
    TempDir dir_;  // the current directory while the run lasts: its retain file goes there
};
