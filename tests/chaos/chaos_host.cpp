// chaos_host: a soak of the runtime under a host that does everything at
// once. For a bounded time, host threads mix at random the debugger's
// registrations (traced and forced, between suspendDebug and resumeDebug, and
// suspendDebug(1)), the receipt of traces, log writes at every level and log
// reads, align_tick as a sync source, an evaluator answering through
// PythonIterator, re-arms of the cycle timer, and stops and starts of the
// runtime. The application is the Python test application with every
// variable retained. Checked throughout:
//
// - every trace decodes with a set of traced variables that was registered
//   while it could have been made (the one in force at the previous trace's
//   release, or one registered since), and shows each forced value of it;
// - every log record read back is exactly a record some thread wrote;
// - every stopPLC returns within a bound;
// - after every stop the retain file holds exactly the last cycle's save, and
//   the restore reads back exactly its values.
//
// The host keeps to the one-caller contracts of the calls that have one: one
// thread starts and stops the runtime, one receives traces, one evaluates,
// one calls align_tick; a start never overlaps a trace the host still holds.
//
//   chaos_host [--seconds S] [--seed N] [--stop-bound-s S]
//
// Prints the operations done and exits 0, or prints the first broken
// invariant and exits 1.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "runtime/app_interface.h"
#include "debugger/var_types.h"
#include "pyapp.h"
#include "platform/seam.h"
#include "runtime/retain_store.h"
#include "talvane/talvane.h"
#include "tests/support/fresh_directory.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

std::atomic<bool> ending{false};
std::atomic<bool> failed{false};

void fail(const std::string &what) {
    if (!failed.exchange(true)) fprintf(stderr, "chaos_host: FAILED: %s\n", what.c_str());
    ending = true;
}

void pause_us(std::mt19937 &random, int max_us) {
    std::this_thread::sleep_for(std::chrono::microseconds(random() % static_cast<unsigned>(max_us + 1)));
}

struct Counts {
    std::atomic<uint64_t> starts{0}, stops{0}, registrations{0}, debug_off{0}, traces{0}, empty_traces{0},
        forced_checked{0}, logs_written{0}, logs_read{0}, logs_absent{0}, align_calls{0}, answers{0},
        timer_sets{0}, retain_checks{0};
    std::atomic<int64_t> longest_stop_us{0};
} counts;

// ---- The retain files as the last save left them ----------------------------------

// The seam in front of the C runtime's file operations records the bytes of
// each save ("wb+" stream) as it is written; the last one closed is the last
// cycle's save once the runtime has stopped.
std::mutex save_lock;
FILE *save_stream = nullptr;
Bytes save_bytes, last_save;

FILE *s_open(const char *path, const char *mode) {
    FILE *f = talvane::seam_original<RetainOpen>("retain_open")(path, mode);
    if (strcmp(mode, "wb+") == 0) {
        std::lock_guard<std::mutex> guard(save_lock);
        save_stream = f;
        save_bytes.clear();
    }
    return f;
}
size_t s_write(const void *bytes, size_t size, size_t count, FILE *file) {
    const size_t n = talvane::seam_original<RetainWrite>("retain_write")(bytes, size, count, file);
    std::lock_guard<std::mutex> guard(save_lock);
    if (file == save_stream) {
        const auto *b = static_cast<const uint8_t *>(bytes);
        save_bytes.insert(save_bytes.end(), b, b + n * size);
    }
    return n;
}
int s_close(FILE *file) {
    {
        std::lock_guard<std::mutex> guard(save_lock);
        if (file == save_stream) {
            last_save = save_bytes;
            save_stream = nullptr;
        }
    }
    return talvane::seam_original<RetainClose>("retain_close")(file);
}

Bytes read_file(const char *name) {
    std::ifstream in(name, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// After a stop: the main file is the last save, and a restore gives its values.
void check_retain_after_stop() {
    Bytes expected;
    {
        std::lock_guard<std::mutex> guard(save_lock);
        expected = last_save;
    }
    const Bytes on_disk = read_file(rb_file);
    if (expected.empty()) return fail("no save was made by the last cycle");
    if (on_disk != expected) return fail("the main retain file is not the last cycle's save");
    InitRetain();
    if (CheckRetainBuffer() != 1) return fail("the last save does not pass the restore's checks");
    const uint32_t data = retain_info.data_size;
    Bytes restored(data);
    Remind(0, data, restored.data());
    retain_close_file();
    CleanupRetain();
    const size_t offset = retain_info.data_offset;
    if (expected.size() != offset + data + 4 ||
        !std::equal(restored.begin(), restored.end(), expected.begin() + static_cast<long>(offset))) {
        return fail("the restore does not read back the last save's values");
    }
    ++counts.retain_checks;
}

// ---- Registered sets -------------------------------------------------------------------

struct Entry {
    uint32_t index;
    bool forced;
    Bytes value;  // the forced value, all the type's bytes
};

struct TraceSet {
    uint64_t generation;
    bool debugging;              // false after suspendDebug(1): no trace comes
    std::vector<Entry> entries;  // ascending index
};

std::mutex sets_lock;
std::vector<TraceSet> sets;  // every set registered, in order
uint64_t generation = 0;

uint64_t current_generation() {
    std::lock_guard<std::mutex> guard(sets_lock);
    return generation;
}

// The entries that may be forced: the program's own variables, its inputs
// (START, the question texts, the targets), which it only reads, and its
// results and counters, which it writes in every execution, so that a force
// registered while a run is writing them is checked to take all the same.
// The evaluation blocks' cells are traced but never forced: a forced PHASE or
// EXCHANGE stalls a block for good, and the bridge writes the body of a
// forced EXCHANGE with each answer by design.
std::vector<bool> forcible;

Bytes random_value(std::mt19937 &random, uint32_t code) {
    const uint32_t size = talvane::type_size(code);
    Bytes v(size);
    for (uint8_t &b : v) b = static_cast<uint8_t>(random());
    if (size == 127) v[0] = static_cast<uint8_t>(random() % 127);  // a STRING: length 0..126
    if (talvane::type_name(code) == std::string("BOOL")) v[0] &= 1;
    return v;
}

TraceSet random_set(std::mt19937 &random) {
    TraceSet set;
    set.debugging = true;
    const uint32_t count = dbgvardsc_count;
    const unsigned density = random() % 4;  // none, few, many, all
    for (uint32_t i = 0; i < count; ++i) {
        const bool take = density == 3 || (density == 2 && random() % 2 == 0) || (density == 1 && random() % 12 == 0);
        if (!take) continue;
        Entry e{i, false, {}};
        if (forcible[i] && random() % 3 == 0) {
            e.forced = true;
            e.value = random_value(random, dbgvardsc[i].type);
        }
        set.entries.push_back(e);
    }
    return set;
}

// Registers `set` (the caller holds the debug section) and records it.
void register_set(TraceSet set) {
    ResetDebugVariables();
    for (Entry &e : set.entries) RegisterDebugVariable(e.index, e.forced ? e.value.data() : nullptr);
    std::lock_guard<std::mutex> guard(sets_lock);
    set.generation = ++generation;
    sets.push_back(std::move(set));
    ++counts.registrations;
}

// Records that tracing was switched off (suspendDebug(1) done).
void record_debug_off() {
    std::lock_guard<std::mutex> guard(sets_lock);
    TraceSet off = sets.empty() ? TraceSet{0, false, {}} : sets.back();
    off.debugging = false;
    off.generation = ++generation;
    sets.push_back(off);
    ++counts.debug_off;
}

TraceSet last_set() {
    std::lock_guard<std::mutex> guard(sets_lock);
    return sets.empty() ? TraceSet{0, false, {}} : sets.back();
}

// Whether `trace` is what a cycle traces with `set`; if not, why.
bool decodes(const TraceSet &set, const Bytes &trace, uint64_t *forced_seen, std::string *why = nullptr) {
    size_t at = 0;
    uint64_t forced = 0;
    for (const Entry &e : set.entries) {
        const uint32_t code = dbgvardsc[e.index].type;
        size_t length = talvane::type_size(code);
        if (at >= trace.size()) {
            if (why != nullptr) *why = "ends before entry " + std::to_string(e.index);
            return false;
        }
        if (length == 127) length = std::min<size_t>(static_cast<size_t>(trace[at]) + 1, 127);
        if (at + length > trace.size()) {
            if (why != nullptr) *why = "ends within entry " + std::to_string(e.index);
            return false;
        }
        if (e.forced) {
            if (!std::equal(trace.begin() + static_cast<long>(at), trace.begin() + static_cast<long>(at + length),
                            e.value.begin())) {
                if (why != nullptr) *why = "entry " + std::to_string(e.index) + " is forced but shows another value";
                return false;
            }
            ++forced;
        }
        at += length;
    }
    if (at != trace.size()) {
        if (why != nullptr) *why = std::to_string(trace.size() - at) + " bytes more than the set's entries";
        return false;
    }
    *forced_seen = forced;
    return true;
}

// ---- Threads ---------------------------------------------------------------------------

// Held by the thread that stops and starts the runtime, and by the
// registrations and timer re-arms, which then never straddle a stop.
std::mutex lifecycle_lock;
// Held by the trace receiver from its GetDebugData to its FreeDebugData, and
// by a start, which resets the trace buffer.
std::mutex receive_lock;
// Stops begun and stops returned: the stop's wake-up of the receiver, a
// trace of 0 bytes, comes while one is under way.
std::atomic<uint64_t> stops_begun{0};
std::atomic<uint64_t> stops_done{0};

void lifecycle_thread(unsigned seed, double stop_bound_s) {
    std::mt19937 random(seed);
    while (!ending) {
        pause_us(random, 400000);
        std::lock_guard<std::mutex> life(lifecycle_lock);
        ++stops_begun;
        const auto t0 = Clock::now();
        stopPLC();
        const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
        ++stops_done;
        ++counts.stops;
        if (us > counts.longest_stop_us) counts.longest_stop_us = us;
        if (us > static_cast<int64_t>(stop_bound_s * 1e6)) {
            fail("stopPLC took " + std::to_string(us) + " us");
            return;
        }
        check_retain_after_stop();
        if (ending) return;
        std::lock_guard<std::mutex> receive(receive_lock);
        if (startPLC(0, nullptr) != 0) return fail("startPLC failed");
        ++counts.starts;
        // The marks carry over a restart; the set is registered again so that
        // every forced value is in place from the new run on.
        TraceSet set = last_set();
        if (set.debugging) {
            suspendDebug(0);
            register_set(set);
            resumeDebug();
        } else {
            suspendDebug(1);
            record_debug_off();
        }
    }
}

void registrar_thread(unsigned seed) {
    std::mt19937 random(seed);
    while (!ending) {
        pause_us(random, 30000);
        std::lock_guard<std::mutex> life(lifecycle_lock);
        if (random() % 8 == 0) {
            suspendDebug(1);
            record_debug_off();
            continue;
        }
        suspendDebug(0);
        register_set(random_set(random));
        resumeDebug();
    }
}

void receiver_thread() {
    uint64_t window_start = current_generation();
    uint64_t stops_before = stops_done;
    while (!ending) {
        std::unique_lock<std::mutex> receive(receive_lock);
        uint32_t tick = 0, size = 0;
        void *buffer = nullptr;
        if (GetDebugData(&tick, &size, &buffer) != 0) {
            receive.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        const Bytes trace(static_cast<uint8_t *>(buffer), static_cast<uint8_t *>(buffer) + size);
        const uint64_t window_end = current_generation();
        const uint64_t stops = stops_begun;
        const uint64_t stopped = stops_done;
        FreeDebugData();
        receive.unlock();
        ++counts.traces;
        bool matched = false;
        uint64_t forced = 0;
        if (trace.empty() && stops != stops_before) {
            matched = true;  // the stop's wake-up carries no values
            ++counts.empty_traces;
        } else {
            std::lock_guard<std::mutex> guard(sets_lock);
            for (const TraceSet &set : sets) {
                if (set.generation < window_start || set.generation > window_end || !set.debugging) continue;
                if (decodes(set, trace, &forced)) {
                    matched = true;
                    break;
                }
            }
            if (!matched) {
                // The set in force at the window's start may be the one of a
                // generation just before it.
                for (const TraceSet &set : sets) {
                    if (set.generation + 1 == window_start && decodes(set, trace, &forced)) matched = true;
                }
            }
        }
        if (!matched) {
            std::string why;
            {
                std::lock_guard<std::mutex> guard(sets_lock);
                for (const TraceSet &set : sets) {
                    if (set.generation < window_start || set.generation > window_end || !set.debugging) continue;
                    std::string reason;
                    decodes(set, trace, &forced, &reason);
                    why += " [set " + std::to_string(set.generation) + ": " + reason + "]";
                }
            }
            return fail(why + " a trace of " + std::to_string(trace.size()) + " bytes at tick " + std::to_string(tick) +
                        " matches no set registered between generations " + std::to_string(window_start) +
                        " and " + std::to_string(window_end));
        }
        counts.forced_checked += forced;
        window_start = window_end;
        stops_before = stopped;
    }
}

// A log record: "<level>:<writer>:<sequence>:" then filler that both follow
// from, up to a length that they fix too.
std::string log_record(uint8_t level, unsigned writer, uint64_t sequence) {
    std::string text = std::to_string(level) + ":" + std::to_string(writer) + ":" + std::to_string(sequence) + ":";
    std::mt19937 filler(static_cast<unsigned>(sequence * 131 + writer * 7 + level));
    const size_t length = text.size() + filler() % 300;
    while (text.size() < length) text.push_back(static_cast<char>('a' + filler() % 26));
    return text;
}

void log_writer_thread(unsigned writer, unsigned seed) {
    std::mt19937 random(seed);
    uint64_t sequence = 0;
    while (!ending) {
        const uint8_t level = static_cast<uint8_t>(random() % LOG_LEVEL_COUNT);
        const std::string text = log_record(level, writer, sequence++);
        if (LogMessage(level, text.data(), static_cast<uint32_t>(text.size())) != 1) {
            return fail("LogMessage refused a record of " + std::to_string(text.size()) + " bytes");
        }
        ++counts.logs_written;
        if (random() % 16 == 0) pause_us(random, 2000);
    }
}

// The runtime's own records: the restore's at a start that finds no valid
// file (the first), and the one that replaces a message too big.
bool runtime_record(uint32_t size, const std::string &copied) {
    static const std::string records[] = {std::string("RETAIN memory invalid - defaults used\0", 38),
                                          std::string("Logging error : message too big\0", 32)};
    for (const std::string &r : records) {
        if (size == r.size() && r.compare(0, copied.size(), copied) == 0) return true;
    }
    return false;
}

void log_reader_thread(unsigned seed) {
    std::mt19937 random(seed);
    std::vector<char> buffer(20000);
    while (!ending) {
        const uint8_t level = static_cast<uint8_t>(random() % LOG_LEVEL_COUNT);
        const uint32_t count = GetLogCount(level);
        if (count == 0) continue;
        const uint32_t index = count - 1 - random() % std::min<uint32_t>(count, 200);
        const uint32_t max_size = random() % 2 == 0 ? static_cast<uint32_t>(buffer.size()) : random() % 400;
        const uint32_t size = GetLogMessage(level, index, buffer.data(), max_size, nullptr, nullptr, nullptr);
        if (size == 0) {
            ++counts.logs_absent;
            continue;
        }
        const std::string copied(buffer.data(), std::min(size, max_size));
        ++counts.logs_read;
        if (runtime_record(size, copied)) continue;
        // The record names its writer and sequence; everything else follows.
        unsigned lvl = 0, writer = 0;
        unsigned long long sequence = 0;
        if (std::count(copied.begin(), copied.end(), ':') < 3 ||
            sscanf(copied.c_str(), "%u:%u:%llu:", &lvl, &writer, &sequence) != 3) {
            if (copied.size() < 24) continue;  // too little copied to name its writer
            return fail("a log record names no writer: " + copied.substr(0, 40));
        }
        const std::string expected = log_record(static_cast<uint8_t>(lvl), writer, sequence);
        if (lvl != level || size != expected.size() || expected.compare(0, copied.size(), copied) != 0) {
            return fail("log level " + std::to_string(level) + " record " + std::to_string(index) + " of " +
                        std::to_string(size) + " bytes holds bytes never written as one record: " +
                        copied.substr(0, 40));
        }
    }
}

void sync_thread(unsigned seed) {
    std::mt19937 random(seed);
    while (!ending) {
        pause_us(random, 20000);
        align_tick(random() % 10 == 0 ? -1 : static_cast<int32_t>(random() % 101));
        ++counts.align_calls;
    }
}

void timer_thread(unsigned seed) {
    std::mt19937 random(seed);
    while (!ending) {
        pause_us(random, 200000);
        std::lock_guard<std::mutex> life(lifecycle_lock);
        const uint64_t period_ms = 1 + random() % 30;
        PLC_SetTimer(static_cast<uint64_t>(random() % 30000000), period_ms * 1000000);
        ++counts.timer_sets;
    }
}

void evaluator_thread(unsigned seed) {
    std::mt19937 random(seed);
    std::string answer;
    bool have_answer = false;
    while (!ending) {
        void *id = nullptr;
        const char *text = PythonIterator(have_answer ? answer.c_str() : nullptr, &id);
        if (text == nullptr) {
            have_answer = false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (id == nullptr) return fail("a request without its block's identity");
        const size_t n = strnlen(text, 127);
        if (n > 126) return fail("a request text longer than 126 characters");
        answer.assign(random() % 4 == 0 ? 200 : random() % 20, static_cast<char>('A' + random() % 26));
        have_answer = random() % 8 != 0;  // now and then no answer at all
        ++counts.answers;
    }
}

}  // namespace

int main(int argc, char **argv) {
    double seconds = 3;
    unsigned seed = 12345;
    double stop_bound_s = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc) {
            seconds = atof(argv[++i]);
        } else if (a == "--seed" && i + 1 < argc) {
            seed = static_cast<unsigned>(strtoul(argv[++i], nullptr, 10));
        } else if (a == "--stop-bound-s" && i + 1 < argc) {
            stop_bound_s = atof(argv[++i]);
        } else {
            fprintf(stderr, "usage: chaos_host [--seconds S] [--seed N] [--stop-bound-s S]\n");
            return 2;
        }
    }
    const std::string dir = fresh_directory("talvane-chaos-").string();
    if (dir.empty()) {
        fprintf(stderr, "chaos_host: no temporary directory\n");
        return 1;
    }
    std::filesystem::current_path(dir);

    const auto *program_start = reinterpret_cast<const uint8_t *>(&RES0__INSTANCE0.START);
    for (uint32_t i = 0; i < dbgvardsc_count; ++i) {
        forcible.push_back(static_cast<const uint8_t *>(dbgvardsc[i].cell) >= program_start);
    }

    talvane::seam_set<RetainOpen>("retain_open", s_open);
    talvane::seam_set<RetainWrite>("retain_write", s_write);
    talvane::seam_set<RetainClose>("retain_close", s_close);
    static char id[] = "C0FFEE";
    PLC_ID = id;
    PYPROG_init__(&RES0__INSTANCE0, 1);  // every variable retained
    if (startPLC(0, nullptr) != 0) {
        fprintf(stderr, "chaos_host: the first startPLC failed\n");
        return 1;
    }
    ++counts.starts;

    std::vector<std::thread> threads;
    threads.emplace_back(lifecycle_thread, seed + 1, stop_bound_s);
    threads.emplace_back(registrar_thread, seed + 2);
    threads.emplace_back(registrar_thread, seed + 3);
    threads.emplace_back(receiver_thread);
    threads.emplace_back(log_writer_thread, 1u, seed + 4);
    threads.emplace_back(log_writer_thread, 2u, seed + 5);
    threads.emplace_back(log_reader_thread, seed + 6);
    threads.emplace_back(sync_thread, seed + 7);
    threads.emplace_back(timer_thread, seed + 8);
    threads.emplace_back(evaluator_thread, seed + 9);

    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (!ending && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ending = true;
    {
        // The last stop wakes the receiver and the evaluator.
        std::lock_guard<std::mutex> life(lifecycle_lock);
        ++stops_begun;
        stopPLC();
        ++stops_done;
        ++counts.stops;
        if (!failed) check_retain_after_stop();
    }
    for (std::thread &t : threads) t.join();
    talvane::seam_reset_all();
    std::error_code ignored;
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(dir, ignored);

    printf("chaos_host: %.0f s, seed %u\n", seconds, seed);
    printf("  starts %" PRIu64 "  stops %" PRIu64 " (longest %.1f ms)  retain checks %" PRIu64 "\n",
           counts.starts.load(), counts.stops.load(), counts.longest_stop_us / 1000.0, counts.retain_checks.load());
    printf("  registrations %" PRIu64 "  debug off %" PRIu64 "  traces %" PRIu64 " (%" PRIu64
           " empty at a stop)  forced values checked %" PRIu64 "\n",
           counts.registrations.load(), counts.debug_off.load(), counts.traces.load(), counts.empty_traces.load(),
           counts.forced_checked.load());
    printf("  log records written %" PRIu64 "  read %" PRIu64 "  gone %" PRIu64 "\n", counts.logs_written.load(),
           counts.logs_read.load(), counts.logs_absent.load());
    printf("  align_tick %" PRIu64 "  PLC_SetTimer %" PRIu64 "  answers %" PRIu64 "  cycles %" PRIu32 "\n",
           counts.align_calls.load(), counts.timer_sets.load(), counts.answers.load(), __tick);
    if (failed) return 1;
    printf("chaos_host: every invariant held\n");
    return 0;
}
