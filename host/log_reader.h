// The log reader: polls GetLogCount and GetLogMessage for the levels asked
// for and hands on each new record once.
//
// Reading takes no lock, so a record can read as unavailable while it is
// being written (or while a newer record is). Such a record is tried again at
// the next polls, for as long as a write is in progress; it is counted as
// lost only once the ring has overwritten it (the newest record reads whole
// and this one still does not), or when the runtime has stopped and nothing
// writes any more.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "host/timer_thread.h"

namespace host {

using GetLogCountFn = uint32_t (*)(uint8_t level);
using GetLogMessageFn = uint32_t (*)(uint8_t level, uint32_t index, char *buf, uint32_t max_size, uint32_t *tick,
                                     uint32_t *tv_sec, uint32_t *tv_nsec);

constexpr int kLogLevels = 4;

struct LogRecord {
    uint8_t level;
    uint32_t index;
    uint32_t tick;
    int32_t tv_sec;
    int32_t tv_nsec;
    std::string text;  // the body, trailing NULs removed
};

struct LogReader {
    GetLogCountFn count = nullptr;
    GetLogMessageFn message = nullptr;
    int max_level = kLogLevels - 1;  // levels above are not read
    uint32_t next[kLogLevels] = {};
    // Read by the live view while the reader thread counts: relaxed, as the
    // count is only shown.
    std::atomic<uint64_t> seen{0};
    uint64_t lost = 0;
    // The last poll stopped at a record still being written, to be read at
    // a later poll.
    bool waiting = false;
    std::vector<char> buffer;
};

void log_reader_init(LogReader *reader, GetLogCountFn count, GetLogMessageFn message, int max_level);
// Appends the new readable records to `out`. `final`: nothing writes any more.
void log_reader_poll(LogReader *reader, bool final, std::vector<LogRecord> *out);

const char *log_level_name(int level);
// CRITICAL, WARNING, INFO, DEBUG (any case) or 0 to 3.
bool parse_log_level(const std::string &text, int *level);
// "12:00:01.234 WARNING  tick 12  text" (local time, printable text).
std::string format_log_record(const LogRecord &record);

// Called on the reader thread with each batch of new records and the
// context given to log_thread_start.
using LogSink = void (*)(void *context, std::vector<LogRecord> &records);

// Whether a record is waiting to be tried again (caught while being written).
bool log_reader_retrying(const LogReader *reader);

// The longest interval between two polls of an idle log.
constexpr uint32_t kLogIdlePollMs = 1000;
// The interval before the next poll, after a poll `current_ms` after the one
// before: `fastest_ms` while the log is active (the poll found records, or a
// record waits to be tried again), so records stay prompt; twice the last
// interval, up to kLogIdlePollMs, while it stays idle, so an idle reader
// wakes about once a second.
uint32_t log_next_poll_ms(uint32_t current_ms, uint32_t fastest_ms, bool active);

// The reader thread: polls every `period_ms` while the log is active, less
// often while it is idle (log_next_poll_ms), and passes each batch to `sink`.
// It gets its LogThread as its context; that, the reader and the sink's
// context must outlive it.
struct LogThread {
    LogReader *reader = nullptr;
    LogSink sink = nullptr;
    void *sink_context = nullptr;
    uint32_t fastest_ms = 0;
    TimerThread runner;
};
bool log_thread_start(LogThread *thread, LogReader *reader, uint32_t period_ms, LogSink sink,
                      void *sink_context = nullptr);
// Ends the thread after one last, final poll. Nothing when not started.
void log_thread_stop(LogThread *thread);

}  // namespace host
