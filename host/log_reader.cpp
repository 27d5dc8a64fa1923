// The log reader.
#include "host/log_reader.h"

#include <cstdio>
#include <ctime>

#include "host/text.h"
#include "host/timer_thread.h"
#include "platform/host_services.h"
#include "platform/platform.h"
#include "talvane/host.h"

namespace host {

namespace {

// A ring holds at most this many records (headers and empty bodies);
// anything further back has been overwritten.
constexpr uint32_t kMostRecordsInRing = TALVANE_LOG_MOST_MESSAGES;
constexpr uint32_t kLogRingBytes = TALVANE_LOG_RING_BYTES;
// Never a valid tv_nsec (those are whole milliseconds): tells whether
// GetLogMessage wrote the stamp of a record with an empty body.
constexpr uint32_t kUnwritten = 0xFFFFFFFFu;

const char *const kLevelNames[kLogLevels] = {"CRITICAL", "WARNING", "INFO", "DEBUG"};

}  // namespace

void log_reader_init(LogReader *reader, GetLogCountFn count, GetLogMessageFn message, int max_level) {
    reader->count = count;
    reader->message = message;
    reader->max_level = max_level;
    for (int level = 0; level < kLogLevels; ++level) reader->next[level] = 0;
    reader->seen.store(0, std::memory_order_relaxed);
    reader->lost = 0;
    reader->waiting = false;
    reader->buffer.assign(kLogRingBytes, 0);
}

void log_reader_poll(LogReader *reader, bool final, std::vector<LogRecord> *out) {
    reader->waiting = false;
    for (int level = 0; level <= reader->max_level && level < kLogLevels; ++level) {
        uint8_t l = static_cast<uint8_t>(level);
        uint32_t count = reader->count(l);
        uint32_t &next = reader->next[level];
        if (count < next) {
            // The log was reset: counting started again from 0.
            next = 0;
        }
        if (count - next > kMostRecordsInRing) {
            uint32_t skip = count - next - kMostRecordsInRing;
            reader->lost += skip;
            next += skip;
        }
        while (next < count) {
            uint32_t tick = kUnwritten, sec = kUnwritten, nsec = kUnwritten;
            uint32_t size = reader->message(l, next, reader->buffer.data(), kLogRingBytes, &tick, &sec, &nsec);
            bool readable = size != 0 || nsec != kUnwritten;  // an empty body still writes its stamp
            if (!readable && !final) {
                // Unreadable: overwritten, or caught while it or a newer
                // record is being written (a record in progress breaks the
                // walk for every older one). A writer that was preempted
                // between its reservation and its header may take any time
                // to finish, so a write in progress is waited for, however
                // many polls it takes; only an overwritten record is lost.
                // The newest record tells which: unreadable itself, it is
                // the one being written. If it reads whole and no writer
                // reserved a record meanwhile, the chain of headers is intact
                // and one more read settles a write that finished in between;
                // still unreadable, this record is gone.
                bool writing = next + 1 == count;
                if (!writing) {
                    uint32_t t = kUnwritten, s = kUnwritten, n = kUnwritten;
                    bool newest = reader->message(l, count - 1, nullptr, 0, &t, &s, &n) != 0 || n != kUnwritten;
                    writing = !newest || reader->count(l) != count;
                }
                if (writing) {
                    reader->waiting = true;
                    break;  // try again at the next poll
                }
                size = reader->message(l, next, reader->buffer.data(), kLogRingBytes, &tick, &sec, &nsec);
                readable = size != 0 || nsec != kUnwritten;
                if (!readable && reader->count(l) != count) {
                    reader->waiting = true;
                    break;  // a new writer: nothing is concluded
                }
            }
            if (!readable) {
                reader->lost += 1;
                ++next;
                continue;
            }
            LogRecord record;
            record.level = l;
            record.index = next;
            record.tick = tick;
            record.tv_sec = static_cast<int32_t>(sec);
            record.tv_nsec = static_cast<int32_t>(nsec);
            uint32_t kept = size < kLogRingBytes ? size : kLogRingBytes;
            while (kept > 0 && reader->buffer[kept - 1] == '\0') --kept;
            record.text.assign(reader->buffer.data(), kept);
            out->push_back(record);
            reader->seen.fetch_add(1, std::memory_order_relaxed);
            ++next;
        }
    }
}

bool log_reader_retrying(const LogReader *reader) { return reader->waiting; }

uint32_t log_next_poll_ms(uint32_t current_ms, uint32_t fastest_ms, bool active) {
    if (fastest_ms == 0) fastest_ms = 1;
    if (active) return fastest_ms;
    const uint32_t slowest = fastest_ms > kLogIdlePollMs ? fastest_ms : kLogIdlePollMs;
    if (current_ms < fastest_ms) current_ms = fastest_ms;
    return current_ms >= slowest / 2 ? slowest : current_ms * 2;
}

const char *log_level_name(int level) {
    return level >= 0 && level < kLogLevels ? kLevelNames[level] : "LEVEL?";
}

bool parse_log_level(const std::string &text, int *level) {
    for (int l = 0; l < kLogLevels; ++l) {
        if (equal_nocase(text, kLevelNames[l]) || text == std::to_string(l)) {
            *level = l;
            return true;
        }
    }
    return false;
}

std::string format_log_record(const LogRecord &record) {
    struct tm local = {};
    // The stamp's 32-bit seconds wrap on 2038-01-19 03:14:08 UTC: read as
    // unsigned they give the right time of day until 2106 (the clock never
    // reads before 1970).
    plat_local_time(static_cast<int64_t>(static_cast<uint32_t>(record.tv_sec)), &local);
    char stamp[32];
    snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
             static_cast<int>(record.tv_nsec / 1000000));
    char head[96];
    snprintf(head, sizeof head, "%s %-8s tick %u  ", stamp, log_level_name(record.level), record.tick);
    return head + printable(record.text);
}

namespace {

void log_loop(void *context) {
    LogThread &log_thread = *static_cast<LogThread *>(context);
    std::vector<LogRecord> records;
    uint32_t period_ms = log_thread.fastest_ms;
    // The timer's close ends the wait in progress and every later one.
    while (plat_timer_wait(log_thread.runner.timer, nullptr) == PLAT_WAIT_OK) {
        records.clear();
        log_reader_poll(log_thread.reader, false, &records);
        const bool active = !records.empty() || log_reader_retrying(log_thread.reader);
        if (!records.empty()) log_thread.sink(log_thread.sink_context, records);
        const uint32_t next_ms = log_next_poll_ms(period_ms, log_thread.fastest_ms, active);
        if (next_ms != period_ms) {
            period_ms = next_ms;
            // Fails only once the timer is closed, and then the next wait ends the loop.
            plat_timer_set(log_thread.runner.timer, static_cast<int64_t>(period_ms) * 1000000, period_ms);
        }
    }
    records.clear();
    log_reader_poll(log_thread.reader, true, &records);
    if (!records.empty()) log_thread.sink(log_thread.sink_context, records);
}

}  // namespace

bool log_thread_start(LogThread *thread, LogReader *reader, uint32_t period_ms, LogSink sink, void *sink_context) {
    thread->reader = reader;
    thread->sink = sink;
    thread->sink_context = sink_context;
    thread->fastest_ms = period_ms;
    return timer_thread_start(&thread->runner, 0, period_ms, log_loop, thread);
}

void log_thread_stop(LogThread *thread) { timer_thread_stop(&thread->runner); }

}  // namespace host
