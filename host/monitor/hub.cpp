// The monitor's hub.
#include "host/monitor/hub.h"

#include <cstring>

namespace host {
namespace monitor {

namespace {

// Keeps samples, log records and marks in one store that several threads share under a single
// lock, which Held takes for a scope. Pushes number samples and records from zero without end, and
// hub_read turns a reader's numbers into positions in what is still kept, so readers hold their
// own place and the hub knows none of them. hub_init takes no lock and must finish before another
// thread uses the hub.
struct Held {
    explicit Held(TalvaneLock *lock) : lock_(lock) { plat_lock_enter(lock_); }
    ~Held() { plat_lock_leave(lock_); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    TalvaneLock *lock_;
};

}  // namespace

void hub_init(Hub *hub, const NameTable &table, const TraceLayout &layout, uint64_t period_ns, size_t capacity,
              size_t log_capacity) {
    plat_lock_init(&hub->lock);
    hub->table = &table;
    hub->layout = &layout;
    hub->period_ns = period_ns;
    // At least one slot, since the ring position is a remainder by capacity and zero would divide
    // by zero.
    hub->capacity = capacity == 0 ? 1 : capacity;
    hub->log_capacity = log_capacity == 0 ? 1 : log_capacity;
    hub->ring.assign(hub->capacity * layout.sample_bytes, 0);
    hub->ring_ticks.assign(hub->capacity, 0);
    hub->next_seq = 0;
    hub->traces = 0;
    hub->missed = 0;
    hub->last_tick = 0;
    hub->log.clear();
    hub->log_next_seq = 0;
    hub->shown.assign(layout.fields.size(), 0);
    hub->forced.assign(layout.fields.size(), 0);
    hub->forced_values.assign(layout.fields.size(), std::vector<uint8_t>());
    // Differs from the UINT64_MAX of a fresh VisibleFields, so the first hub_visible_fields call
    // fills the mask.
    hub->marks_version.store(0);
}

void hub_push_sample(Hub *hub, uint64_t tick, const uint8_t *sample) {
    const size_t bytes = hub->layout->sample_bytes;
    Held held(&hub->lock);
    size_t slot = static_cast<size_t>(hub->next_seq % hub->capacity);
    // A layout without sample bytes has an empty ring, which must not be indexed.
    if (bytes != 0) memcpy(&hub->ring[slot * bytes], sample, bytes);
    hub->ring_ticks[slot] = tick;
    // From tick 10 to tick 14 adds 14 - 10 - 1 = 3 missed cycles. The first trace is skipped
    // because last_tick means nothing yet.
    if (hub->traces != 0 && tick > hub->last_tick + 1) hub->missed += tick - hub->last_tick - 1;
    hub->last_tick = tick;
    hub->traces += 1;
    hub->next_seq += 1;
}

void hub_push_log(Hub *hub, const std::vector<LogRecord> &records) {
    Held held(&hub->lock);
    for (const LogRecord &record : records) {
        // Drops the oldest record to make room; log_next_seq keeps counting, so the numbers of the
        // remaining records do not shift.
        if (hub->log.size() == hub->log_capacity) hub->log.pop_front();
        hub->log.push_back(record);
        hub->log_next_seq += 1;
    }
}

void hub_read(Hub *hub, uint64_t from_seq, size_t max_samples, uint64_t from_log_seq, size_t max_log,
              HubRead *out) {
    const size_t bytes = hub->layout->sample_bytes;
    Held held(&hub->lock);
    // With capacity 100 and 250 samples pushed, the oldest kept is 150; a reader asking from 120
    // gets a gap of 30 and starts at 150.
    uint64_t oldest = hub->next_seq > hub->capacity ? hub->next_seq - hub->capacity : 0;
    uint64_t first = from_seq;
    out->gap = 0;
    if (first < oldest) {
        out->gap = oldest - first;
        first = oldest;
    }
    // Without this limit the unsigned subtraction below would wrap to a huge count.
    if (first > hub->next_seq) first = hub->next_seq;
    uint64_t count = hub->next_seq - first;
    if (count > max_samples) count = max_samples;
    out->first_seq = first;
    out->ticks.resize(static_cast<size_t>(count));
    out->samples.resize(static_cast<size_t>(count) * bytes);
    for (uint64_t i = 0; i < count; ++i) {
        size_t slot = static_cast<size_t>((first + i) % hub->capacity);
        out->ticks[static_cast<size_t>(i)] = hub->ring_ticks[slot];
        if (bytes != 0) memcpy(&out->samples[static_cast<size_t>(i) * bytes], &hub->ring[slot * bytes], bytes);
    }
    out->next_seq = first + count;
    // The newest sample is copied even when max_samples cuts the list short, so a reader that is
    // catching up still gets current values. When has_latest is false, the latest fields keep
    // their earlier contents.
    out->has_latest = hub->next_seq != 0;
    if (out->has_latest) {
        size_t slot = static_cast<size_t>((hub->next_seq - 1) % hub->capacity);
        out->latest_tick = hub->ring_ticks[slot];
        out->latest.assign(hub->ring.begin() + static_cast<std::ptrdiff_t>(slot * bytes),
                           hub->ring.begin() + static_cast<std::ptrdiff_t>((slot + 1) * bytes));
    }
    out->traces = hub->traces;
    out->missed = hub->missed;

    // The list holds the last log.size() records: with 250 pushed and 200 kept, the oldest is 50,
    // and a reader from 60 starts at index 10. Records lost this way are not counted in gap.
    uint64_t log_oldest = hub->log_next_seq - hub->log.size();
    uint64_t log_first = from_log_seq < log_oldest ? log_oldest : from_log_seq;
    if (log_first > hub->log_next_seq) log_first = hub->log_next_seq;
    uint64_t log_count = hub->log_next_seq - log_first;
    if (log_count > max_log) log_count = max_log;
    out->log.clear();
    for (uint64_t i = 0; i < log_count; ++i) out->log.push_back(hub->log[static_cast<size_t>(log_first - log_oldest + i)]);
    out->log_next_seq = log_first + log_count;

    // Copied under the same lock as the version, so the marks and their number belong together.
    out->shown = hub->shown;
    out->forced = hub->forced;
    out->marks_version = hub->marks_version.load();
}

void hub_positions(Hub *hub, size_t backlog, size_t log_backlog, uint64_t *seq, uint64_t *log_seq) {
    Held held(&hub->lock);
    *seq = hub->next_seq > backlog ? hub->next_seq - backlog : 0;
    *log_seq = hub->log_next_seq > log_backlog ? hub->log_next_seq - log_backlog : 0;
}

void hub_set_shown(Hub *hub, size_t field, bool shown) {
    Held held(&hub->lock);
    // Setting a mark to what it already is leaves the version alone, so cached masks stay valid.
    if (field >= hub->shown.size() || (hub->shown[field] != 0) == shown) return;
    hub->shown[field] = shown ? 1 : 0;
    hub->marks_version.fetch_add(1);
}

bool hub_is_shown(Hub *hub, size_t field) {
    Held held(&hub->lock);
    return field < hub->shown.size() && hub->shown[field] != 0;
}

void hub_set_forced(Hub *hub, size_t field, const std::vector<uint8_t> *value) {
    Held held(&hub->lock);
    if (field >= hub->forced.size()) return;
    hub->forced[field] = value != nullptr ? 1 : 0;
    hub->forced_values[field] = value != nullptr ? *value : std::vector<uint8_t>();
    // Raised even if the field was already forced, since the value may be new.
    hub->marks_version.fetch_add(1);
}

bool hub_is_forced(Hub *hub, size_t field) {
    Held held(&hub->lock);
    return field < hub->forced.size() && hub->forced[field] != 0;
}

void hub_visible_fields(Hub *hub, VisibleFields *cache) {
    // Read without the lock. A change being made at this moment may be missed, but the next call
    // sees the higher version.
    if (hub->marks_version.load() == cache->version) return;
    Held held(&hub->lock);
    // Loaded again under the lock, because the marks may have changed since the check above and
    // the version must match the mask copied here.
    cache->version = hub->marks_version.load();
    cache->mask.resize(hub->shown.size());
    for (size_t k = 0; k < hub->shown.size(); ++k) {
        cache->mask[k] = (hub->shown[k] != 0 || (k < hub->forced.size() && hub->forced[k] != 0)) ? 1 : 0;
    }
}

std::vector<ForcedValue> hub_forced_list(Hub *hub) {
    Held held(&hub->lock);
    std::vector<ForcedValue> list;
    for (size_t k = 0; k < hub->forced.size(); ++k) {
        // Copies the values, so the caller can work through the list after the lock is released.
        if (hub->forced[k] != 0) list.push_back(ForcedValue{k, hub->forced_values[k]});
    }
    return list;
}

}  // namespace monitor
}  // namespace host
