// Injected platform faults. A fault injector on the seams of the runtime's
// platform calls and retain file operations counts the calls of each kind
// and makes the Nth one fail. For every kind, the walk first runs a scenario
// without a fault to count its calls (a start, a run of cycles with retain
// saves, a stop), then runs it again once for every N, each time with the
// Nth call of that kind failing. Each run must print only the documented
// lines of that failure (and the ones it requires), start or refuse to start
// as documented (a refused start leaves nothing behind: a later start
// works), neither crash nor hang, and leave retain files that restore to a
// complete save.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host_services.h"
#include "platform/seam.h"
#include "runtime/app_interface.h"
#include "runtime/retain_store.h"
#include "runtime/system_calls.h"
#include "support/controlled_clock.h"
#include "support/seams.h"
#include "support/temp_dir.h"
#include "application/bell/bell.h"
#include "talvane/talvane.h"

namespace {

enum Kind {
    kSemCreate,
    kTimerCreate,
    kTimerSet,
    kThreadStart,
    kSetRealtime,
    kLockMemory,
    kOpen,
    kRead,
    kWrite,
    kSeek,
    kFlush,
    kClose,
    kAtEnd,
    kRename,
    kAlloc,
    kSyncFile,
    kSyncDirectory,
    kKindCount
};

const char *const kSeam[kKindCount] = {
    "sem_create",  "timer_create", "timer_set",    "thread_start", "set_realtime",   "lock_memory",
    "retain_open", "retain_read",  "retain_write", "retain_seek",  "retain_flush",   "retain_close",
    "retain_at_end", "retain_rename", "retain_alloc", "retain_sync_file", "retain_sync_directory"};

// ---- The injector ------------------------------------------------------------------

std::atomic<int> calls[kKindCount];
std::atomic<int> failing_kind{-1};
std::atomic<int> fail_at{0};
std::atomic<bool> fault_hit{false};

// Counts a call of `kind`; true when it is the one to fail.
bool hit(Kind kind) {
    const int n = ++calls[kind];
    if (kind == failing_kind.load() && n == fail_at.load()) {
        fault_hit = true;
        return true;
    }
    return false;
}

template <typename Fn>
Fn original(Kind kind) {
    return talvane::seam_original<Fn>(kSeam[kind]);
}

TalvaneHandle f_sem_create(int initial, int maximum) {
    return hit(kSemCreate) ? nullptr : original<SemCreateCall>(kSemCreate)(initial, maximum);
}
TalvaneHandle f_timer_create() { return hit(kTimerCreate) ? nullptr : original<TimerCreateCall>(kTimerCreate)(); }
bool f_timer_set(TalvaneHandle timer, int64_t delay_ns, uint64_t period_ms) {
    return hit(kTimerSet) ? false : original<TimerSetCall>(kTimerSet)(timer, delay_ns, period_ms);
}
TalvaneHandle f_thread_start(void (*body)()) {
    return hit(kThreadStart) ? nullptr : original<ThreadStartCall>(kThreadStart)(body);
}
// Real-time scheduling and the memory lock are only pretended: the walk
// must not lock a sanitizer's address space or change the machine's
// scheduling, and the runtime's side is the same.
int f_set_realtime(TalvaneHandle, int) { return hit(kSetRealtime) ? EPERM : 0; }
int f_lock_memory() { return hit(kLockMemory) ? ENOMEM : 0; }
FILE *f_open(const char *path, const char *mode) {
    return hit(kOpen) ? nullptr : original<RetainOpen>(kOpen)(path, mode);
}
size_t f_read(void *bytes, size_t size, size_t count, FILE *file) {
    return hit(kRead) ? 0 : original<RetainRead>(kRead)(bytes, size, count, file);
}
size_t f_write(const void *bytes, size_t size, size_t count, FILE *file) {
    return hit(kWrite) ? 0 : original<RetainWrite>(kWrite)(bytes, size, count, file);
}
int f_seek(FILE *file, long offset, int origin) {
    return hit(kSeek) ? -1 : original<RetainSeek>(kSeek)(file, offset, origin);
}
int f_flush(FILE *file) { return hit(kFlush) ? EOF : original<RetainFlush>(kFlush)(file); }
int f_close(FILE *file) {
    const int rc = original<RetainClose>(kClose)(file);  // the stream is released either way
    return hit(kClose) ? EOF : rc;
}
int f_at_end(FILE *file) { return hit(kAtEnd) ? 0 : original<RetainAtEnd>(kAtEnd)(file); }
int f_rename(const char *from, const char *to) {
    return hit(kRename) ? -1 : original<RetainRename>(kRename)(from, to);
}
void *f_alloc(size_t size) { return hit(kAlloc) ? nullptr : original<RetainAlloc>(kAlloc)(size); }
bool f_sync_file(const char *path) {
    return hit(kSyncFile) ? false : original<RetainSyncFile>(kSyncFile)(path);
}
bool f_sync_directory(const char *path) {
    return hit(kSyncDirectory) ? false : original<RetainSyncDirectory>(kSyncDirectory)(path);
}

void install_injector() {
    replace_seam<SemCreateCall>(kSeam[kSemCreate], f_sem_create);
    replace_seam<TimerCreateCall>(kSeam[kTimerCreate], f_timer_create);
    replace_seam<TimerSetCall>(kSeam[kTimerSet], f_timer_set);
    replace_seam<ThreadStartCall>(kSeam[kThreadStart], f_thread_start);
    replace_seam<SetRealtimeCall>(kSeam[kSetRealtime], f_set_realtime);
    replace_seam<LockMemoryCall>(kSeam[kLockMemory], f_lock_memory);
    replace_seam<RetainOpen>(kSeam[kOpen], f_open);
    replace_seam<RetainRead>(kSeam[kRead], f_read);
    replace_seam<RetainWrite>(kSeam[kWrite], f_write);
    replace_seam<RetainSeek>(kSeam[kSeek], f_seek);
    replace_seam<RetainFlush>(kSeam[kFlush], f_flush);
    replace_seam<RetainClose>(kSeam[kClose], f_close);
    replace_seam<RetainAtEnd>(kSeam[kAtEnd], f_at_end);
    replace_seam<RetainRename>(kSeam[kRename], f_rename);
    replace_seam<RetainAlloc>(kSeam[kAlloc], f_alloc);
    replace_seam<RetainSyncFile>(kSeam[kSyncFile], f_sync_file);
    replace_seam<RetainSyncDirectory>(kSeam[kSyncDirectory], f_sync_directory);
}

void arm(int kind, int n) {
    for (auto &c : calls) c = 0;
    fault_hit = false;
    failing_kind = kind;
    fail_at = n;
}

// ---- What each failure may print ----------------------------------------------------

// Every line a run may print on standard output or error when a call of the
// kind fails, and whether a hit must print one of them.
struct Documented {
    std::vector<std::string> lines;  // each "%d" stands for a decimal number, maybe negative
    bool required;
};

bool matches(const std::string &line, const std::string &pattern) {
    size_t at = 0;
    for (size_t p = 0; p < pattern.size(); ++p) {
        if (pattern.compare(p, 2, "%d") == 0) {
            if (at < line.size() && line[at] == '-') ++at;
            const size_t digits = at;
            while (at < line.size() && isdigit(static_cast<unsigned char>(line[at]))) ++at;
            if (at == digits) return false;
            ++p;
        } else if (at >= line.size() || line[at++] != pattern[p]) {
            return false;
        }
    }
    return at == line.size();
}

Documented documented(Kind kind) {
    switch (kind) {
    case kSemCreate:
        return {{"startPLC CreateSemaphore debug_sem error: %d", "startPLC CreateSemaphore debug_wait_sem error: %d",
                 "startPLC CreateSemaphore python_sem error: %d", "startPLC CreateSemaphore python_wait_sem error: %d",
                 "startPLC retain flusher error: %d"},
                true};
    case kTimerCreate: return {{"CreateWaitableTimer failed (%d)"}, true};
    case kTimerSet: return {{"SetWaitableTimer failed (%d)"}, true};
    case kThreadStart: return {{"startPLC retain flusher error: %d"}, false};  // the cycle thread's is silent
    case kSetRealtime:
        return {{"TALVANE_CYCLE_PRIORITY: real-time priority 10 refused (error %d); the cycle thread runs at the "
                 "default priority"},
                true};
    case kLockMemory: return {{"TALVANE_LOCK_MEMORY: locking memory refused (error %d); memory stays unlocked"}, true};
    case kOpen: return {{"Failed to create retain file : retain_buffer_file"}, false};  // a restore's is silent
    case kSyncFile:
    case kSyncDirectory:
        return {{"Failed to flush retain file : retain_buffer_file",
                 "Failed to flush retain file : retain_buffer_file.bak"},
                true};
    default: return {{}, false};  // reads, writes, seeks, flushes, closes, renames, the identity: silent
    }
}

// A failure of the kind makes startPLC return 1 (for the Nth call).
bool refuses_start(Kind kind, int n) {
    return kind == kSemCreate || kind == kTimerCreate || (kind == kThreadStart && n == 1);
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class FaultWalk : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        plat_set_environment("TALVANE_LOCK_MEMORY", "1");
        plat_set_environment("TALVANE_CYCLE_PRIORITY", "10");
        static char id[] = "0A1B";
        PLC_ID = id;
        PROGRAM0_init__(&RES0__INSTANCE0, 1);  // every variable retained
        install_injector();
    }
    void TearDown() override {
        arm(-1, 0);
        talvane::seam_reset_all();
        plat_set_environment("TALVANE_LOCK_MEMORY", nullptr);
        plat_set_environment("TALVANE_CYCLE_PRIORITY", nullptr);
        PLC_ID = nullptr;
    }

    // Waits for `cycles` cycles, or gives up after a while (a run whose
    // timer never expires has none).
    static void wait_cycles(uint32_t cycles) {
        const uint32_t from = __atomic_load_n(&__tick, __ATOMIC_ACQUIRE);
        for (int i = 0; i < 3000; ++i) {
            if (__atomic_load_n(&__tick, __ATOMIC_ACQUIRE) - from >= cycles) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // A start, a run of 1 ms cycles with two saves and the stop's save.
    int scenario() {
        const int rc = startPLC(0, nullptr);
        if (rc != 0) return rc;
        PLC_SetTimer(1000000, 1000000);
        for (int save = 0; save < 2; ++save) {
            clock.advance_ms(1001);
            wait_cycles(3);
        }
        stopPLC();
        return rc;
    }

    // The files restore to a complete save.
    static bool restores_complete() {
        InitRetain();
        const bool valid = CheckRetainBuffer() == 1;
        retain_close_file();
        CleanupRetain();
        return valid;
    }

    TempDir dir;
    ControlledClock clock;
};

TEST_P(FaultWalk, EveryCallOfTheKindFailsOnceInTurn) {
    const Kind kind = GetParam();
    const Documented doc = documented(kind);

    // Without a fault: a first run leaves a complete save on disk, which
    // every later start restores; the second counts the calls of the kind.
    arm(-1, 0);
    testing::internal::CaptureStdout();
    ASSERT_EQ(scenario(), 0);
    arm(-1, 0);
    ASSERT_EQ(scenario(), 0);
    testing::internal::GetCapturedStdout();
    const int total = calls[kind].load();
    ASSERT_TRUE(restores_complete());
    ASSERT_GT(total, 0) << "the scenario makes no call of this kind";
    printf("fault walk: %d calls of %s\n", total, kSeam[kind]);

    for (int n = 1; n <= total; ++n) {
        SCOPED_TRACE(testing::Message() << kSeam[kind] << " call " << n << " of " << total << " fails");
        arm(kind, n);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int rc = scenario();
        const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        const bool was_hit = fault_hit.load();
        arm(-1, 0);

        bool printed = false;
        for (const std::string &line : lines_of(out)) {
            bool known = false;
            for (const std::string &pattern : doc.lines) known = known || matches(line, pattern);
            EXPECT_TRUE(known) << "an undocumented line: " << line;
            printed = printed || known;
        }
        if (was_hit && doc.required) {
            EXPECT_TRUE(printed) << "the failure printed nothing";
        }
        EXPECT_EQ(rc, was_hit && refuses_start(kind, n) ? 1 : 0);
        if (rc != 0) {
            // Nothing of the refused start is left: a later one works.
            ASSERT_EQ(startPLC(0, nullptr), 0) << "a start after the refused one";
            stopPLC();
        }
        EXPECT_TRUE(restores_complete()) << "the retain files hold no complete save";
    }
}

std::string kind_name(const testing::TestParamInfo<Kind> &info) { return kSeam[info.param]; }

INSTANTIATE_TEST_SUITE_P(Kinds, FaultWalk,
                         ::testing::Values(kSemCreate, kTimerCreate, kTimerSet, kThreadStart, kSetRealtime,
                                           kLockMemory, kOpen, kRead, kWrite, kSeek, kFlush, kClose, kAtEnd,
                                           kRename, kAlloc, kSyncFile, kSyncDirectory),
                         kind_name);

}  // namespace
