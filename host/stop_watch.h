// The stop's deadline. Once the stop has begun, nothing may keep the host
// from exiting: a supervisor sends one SIGTERM and expects the process to
// end. A thread of the watch follows the deadline of the stop's current
// step and leaves with exit status 1 when it passes. The files and the
// summary are out before the steps that can hang for good (Python), so
// leaving then loses nothing of the run's record.
//
// startPLC runs on the main thread, which looks for stop requests only once
// it has returned; a start that hangs (on a file, a device, a slow disk)
// would keep a stop request from ever ending the program. So while the
// start runs, a second thread waits for a stop request and gives the start
// the stop's deadline when one comes.
//
// The watch belongs to the run; its threads get it as their context and
// are joined when it is destroyed.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/exports.h"
#include "platform/platform.h"

namespace host {

constexpr uint32_t kStopDeadlineMs = 10000;    // stopPLC, the joins, the files, the summary
constexpr uint32_t kPythonDeadlineMs = 5000;   // the evaluator's end (it gives up itself after 3 s)
constexpr uint32_t kFinalizeDeadlineMs = 2000; // the interpreter's finalisation (atexit handlers)

struct StopWatch {
    std::atomic<int64_t> deadline_ns{INT64_MAX};
    std::atomic<const char *> step{""};
    std::atomic<bool> starting{false};  // startPLC is running
    std::atomic<bool> ending{false};    // the run is over: the threads return
    TalvaneHandle deadline_thread = nullptr;  // main thread only
    TalvaneHandle start_thread = nullptr;     // main thread only

    StopWatch() = default;
    StopWatch(const StopWatch &) = delete;
    StopWatch &operator=(const StopWatch &) = delete;
    ~StopWatch();
};

// Main thread: gives the step that begins now `ms` to end. The first call
// starts the watching thread; should it fail to start, the stop goes on
// unwatched.
void stop_deadline(StopWatch *watch, uint32_t ms, const char *step);
void stop_deadline_clear(StopWatch *watch);

// startPLC under the start's watch. The watch is not waited for here: it
// ends by itself within one poll, and the first cycle is only a period away.
int watched_start(StopWatch *watch, const Exports &ex, int argc, char **argv);

}  // namespace host
