// The monitor's hub: what the host's threads hand to the web monitor, kept
// for the server's thread to read.
//
// The debugger thread pushes every decoded trace into a ring of fixed size,
// the log reader pushes its records into a bounded list; both only copy
// under a short lock and never wait on anything the browser does. The
// server reads from the ring at its own pace: a reader that falls more than
// the ring's length behind finds the oldest samples overwritten and is told
// how many it lost (a gap in its waveform; the host's own record, the trace
// files, loses nothing).
//
// The hub also holds the run's marks: which variables the user follows
// (shown in the terminal view and in the page's waveform) and which are
// forced, with their values.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "host/log_reader.h"
#include "host/names.h"
#include "host/trace.h"
#include "platform/platform.h"

namespace host {
namespace monitor {

struct Hub {
    // Fixed by hub_init.
    const NameTable *table = nullptr;
    const TraceLayout *layout = nullptr;
    uint64_t period_ns = 0;
    size_t capacity = 0;      // samples the ring holds
    size_t log_capacity = 0;  // log records kept

    TalvaneLock lock;  // guards everything below
    std::vector<uint8_t> ring;        // capacity * layout->sample_bytes
    std::vector<uint64_t> ring_ticks;
    uint64_t next_seq = 0;            // samples pushed so far; sample s sits at s % capacity
    uint64_t traces = 0;
    uint64_t missed = 0;              // cycles skipped between the traces pushed
    uint64_t last_tick = 0;
    std::deque<LogRecord> log;
    uint64_t log_next_seq = 0;        // records pushed so far
    std::vector<uint8_t> shown;       // per layout field
    std::vector<uint8_t> forced;      // per layout field
    std::vector<std::vector<uint8_t>> forced_values;  // per layout field, when forced
    std::atomic<uint64_t> marks_version{0};  // grows with every change of the marks (written under the lock)
};

// The ring and the log list are allocated here, once.
void hub_init(Hub *hub, const NameTable &table, const TraceLayout &layout, uint64_t period_ns, size_t capacity,
              size_t log_capacity);

// Debugger thread: one decoded trace (layout->sample_bytes) at its widened tick.
void hub_push_sample(Hub *hub, uint64_t tick, const uint8_t *sample);
// Log reader thread: new records, in the order read.
void hub_push_log(Hub *hub, const std::vector<LogRecord> &records);

// What a reader gets: the samples from a sequence number on, the newest
// sample, the log records from a sequence number on, and the marks.
struct HubRead {
    uint64_t first_seq = 0;   // sequence number of ticks[0]
    uint64_t gap = 0;         // samples asked for that the ring had overwritten
    std::vector<uint64_t> ticks;
    std::vector<uint8_t> samples;  // ticks.size() * sample_bytes
    uint64_t next_seq = 0;    // where the next read starts
    bool has_latest = false;
    uint64_t latest_tick = 0;
    std::vector<uint8_t> latest;
    uint64_t traces = 0;
    uint64_t missed = 0;
    std::vector<LogRecord> log;
    uint64_t log_next_seq = 0;
    std::vector<uint8_t> shown;
    std::vector<uint8_t> forced;
    uint64_t marks_version = 0;
};
// Reads at most `max_samples` samples from `from_seq` and at most
// `max_log` records from `from_log_seq`. A sequence number beyond what was
// pushed reads nothing.
void hub_read(Hub *hub, uint64_t from_seq, size_t max_samples, uint64_t from_log_seq, size_t max_log,
              HubRead *out);
// The sequence numbers a new reader starts from: the last `backlog`
// samples and the last `log_backlog` records.
void hub_positions(Hub *hub, size_t backlog, size_t log_backlog, uint64_t *seq, uint64_t *log_seq);

// The marks. A change raises marks_version.
void hub_set_shown(Hub *hub, size_t field, bool shown);
bool hub_is_shown(Hub *hub, size_t field);
// `value` null releases the field.
void hub_set_forced(Hub *hub, size_t field, const std::vector<uint8_t> *value);
bool hub_is_forced(Hub *hub, size_t field);
// The forced fields with their values, in field order.
struct ForcedValue {
    size_t field;
    std::vector<uint8_t> value;
    bool operator==(const ForcedValue &other) const { return field == other.field && value == other.value; }
};
std::vector<ForcedValue> hub_forced_list(Hub *hub);
// Per field, whether it is shown or forced (1) or neither (0), as of marks
// `version`; read again only when the marks have changed since, so that a
// caller per trace pays one atomic load while they stay as they are.
struct VisibleFields {
    std::vector<uint8_t> mask;
    uint64_t version = UINT64_MAX;  // none read yet
};
void hub_visible_fields(Hub *hub, VisibleFields *cache);

}  // namespace monitor
}  // namespace host
