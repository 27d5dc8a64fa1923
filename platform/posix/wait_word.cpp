// The wait word on Linux's futex. Private futexes: every word lives in this
// process's memory and is never shared with another process.
#include "platform/posix/wait_word.h"

#include <cerrno>
#include <ctime>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#else
#error "the POSIX backend's wait word needs the system's futex call; add this system's counterpart here"
#endif

namespace posix {

bool wait_word(std::atomic<uint32_t> *word, uint32_t expected, const int64_t *deadline_ns) {
    timespec until{};
    if (deadline_ns != nullptr) {
        int64_t ns = *deadline_ns < 0 ? 0 : *deadline_ns;
        until.tv_sec = static_cast<time_t>(ns / 1000000000);
        until.tv_nsec = static_cast<long>(ns % 1000000000);
    }
    // FUTEX_WAIT_BITSET takes an absolute timeout on CLOCK_MONOTONIC: a
    // deadline on the cycle's grid, which a late wake-up never shifts.
    long rc = syscall(SYS_futex, reinterpret_cast<uint32_t *>(word), FUTEX_WAIT_BITSET_PRIVATE, expected,
                      deadline_ns != nullptr ? &until : nullptr, nullptr, FUTEX_BITSET_MATCH_ANY);
    return !(rc == -1 && errno == ETIMEDOUT);
}

void wake_word(std::atomic<uint32_t> *word, int count) {
    syscall(SYS_futex, reinterpret_cast<uint32_t *>(word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

}  // namespace posix
