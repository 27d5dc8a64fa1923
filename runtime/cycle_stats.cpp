// Cycle statistics: wake-up latency, execution time and overruns of the timed
// cycles, kept in static storage by the cycle thread and read by hosts.
//
// The cycle thread is the only writer. It accumulates into a private working
// copy and then publishes that copy, word by word, under a sequence counter
// (a seqlock): the counter is odd while a publication is in progress, and a
// reader retries until it has read every word between two equal, even
// readings of the counter. So a host gets a consistent snapshot without ever
// holding up the cycle thread, which neither locks nor waits.
//
// Memory ordering without fences: the writer makes the counter odd, then
// stores each word with release, so a reader that sees any new word also sees
// the odd counter on its second reading; the words are loaded with acquire,
// so that second reading cannot move before them. The final even counter is
// stored with release and read with acquire, so a reader that sees it sees
// every word of that publication.
//
// A reset from a host thread would be a second writer. Instead a host only
// counts a reset request; the cycle thread clears its working copy when it
// sees a new request, and every publication carries the request number it
// answers. A snapshot that answers an older request than the latest is stale
// and reads as empty, so a reset takes effect for readers at once, also while
// the runtime is stopped.
#include "runtime/cycle_stats.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/export.h"
#include "platform/seam.h"
#include "talvane/stats.h"

namespace {

static_assert(sizeof(CycleStats) % sizeof(uint64_t) == 0, "CycleStats is made of 64-bit words");
constexpr size_t kWords = sizeof(CycleStats) / sizeof(uint64_t);

// Working copy: the cycle thread's alone.
CycleStats work = {};
uint64_t work_generation = 0;

// Published copy.
std::atomic<uint32_t> sequence{0};
std::atomic<uint64_t> shown[kWords];
std::atomic<uint64_t> shown_generation{0};

std::atomic<uint64_t> reset_requests{0};
void observe_nothing(const CycleSample *) {}
// The observer of every sample, the "cycle_sample" seam (see cycle_stats.h).
TALVANE_SEAM(sample_observer, "cycle_sample", CycleSampleHook, observe_nothing);

void add_value(CycleTimeStats &series, int64_t value) {
    if (series.count == 0 || value < series.min_ns) series.min_ns = value;
    if (series.count == 0 || value > series.max_ns) series.max_ns = value;
    series.count += 1;
    // Saturates rather than wraps (only absurd inputs could reach the limit).
    if (__builtin_add_overflow(series.total_ns, value, &series.total_ns)) {
        series.total_ns = value > 0 ? INT64_MAX : INT64_MIN;
    }
    series.mean_ns = series.total_ns / static_cast<int64_t>(series.count);
    series.histogram[cycle_stats_bucket(value)] += 1;
}

void publish() {
    uint64_t words[kWords];
    memcpy(words, &work, sizeof words);
    uint32_t s = sequence.load(std::memory_order_relaxed);
    sequence.store(s + 1, std::memory_order_relaxed);
    for (size_t i = 0; i < kWords; ++i) shown[i].store(words[i], std::memory_order_release);
    shown_generation.store(work_generation, std::memory_order_release);
    sequence.store(s + 2, std::memory_order_release);
}

}  // namespace

int cycle_stats_bucket(int64_t value_ns) {
    if (value_ns < 1000) return 0;
    uint64_t us = static_cast<uint64_t>(value_ns) / 1000;
    int bucket = 64 - __builtin_clzll(us);  // us in [2^(bucket-1), 2^bucket)
    return bucket < CYCLE_STATS_BUCKETS - 1 ? bucket : CYCLE_STATS_BUCKETS - 1;
}

void cycle_stats_record(const CycleSample &sample) {
    uint64_t requested = reset_requests.load(std::memory_order_acquire);
    if (requested != work_generation) {
        work = CycleStats{};
        work_generation = requested;
    }
    work.cycles += 1;
    if (sample.merged > 0) {
        work.overruns += 1;
        work.missed_expiries += sample.merged;
    }
    add_value(work.latency, sample.woke_ns - sample.expiry_ns);
    add_value(work.execution, sample.run_end_ns - sample.run_start_ns);
    publish();
    sample_observer(&sample);
}

extern "C" {

TALVANE_EXPORT void GetCycleStats(CycleStats *out) {
    if (out == nullptr) return;
    uint64_t words[kWords];
    uint64_t generation = 0;
    for (;;) {
        uint32_t before = sequence.load(std::memory_order_acquire);
        if ((before & 1u) != 0) continue;  // a publication is in progress
        for (size_t i = 0; i < kWords; ++i) words[i] = shown[i].load(std::memory_order_acquire);
        generation = shown_generation.load(std::memory_order_acquire);
        if (sequence.load(std::memory_order_relaxed) == before) break;
    }
    if (generation != reset_requests.load(std::memory_order_acquire)) {
        *out = CycleStats{};  // reset since this publication: nothing recorded yet
        return;
    }
    memcpy(out, words, sizeof words);
}

TALVANE_EXPORT void ResetCycleStats(void) { reset_requests.fetch_add(1, std::memory_order_acq_rel); }

}  // extern "C"
