// Counting semaphores with a maximum count, each one 32-bit state word.
//
// The word holds the object's generation, whether it is open, and its count:
//
//   bits 31..8  generation (the token's, see below)
//   bit  7      open
//   bits 6..0   count (0 to PLAT_SEM_MAX_COUNT)
//
// So every call checks its token and changes the count in one atomic step: a
// try or a release that meets no other thread is a single compare-exchange,
// with no lock and no system call, and a stale token can never touch an
// object created since in the same slot (its generation differs). A thread
// that has to wait sleeps on the word itself (posix::wait_word) and counts
// itself in `blocked`, so that a release enters the kernel to wake it only
// when someone sleeps.
//
// A handle is the token (generation << 8) | (slot index + 1), never an
// address; slots are static and never freed, so a call on a stale token lands
// on valid memory and fails.
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <climits>

#include "platform/platform.h"
#include "platform/posix/checked.h"
#include "platform/posix/last_error.h"
#include "platform/posix/wait_word.h"
#include "platform/test_probe.h"

namespace {

constexpr uint32_t kCountMask = 0x7Fu;
constexpr uint32_t kOpen = 0x80u;
constexpr uint32_t kGenerationMask = 0xFFFFFFu;
static_assert(PLAT_SEM_MAX_COUNT <= static_cast<int>(kCountMask), "the count fits its bits");

struct SemSlot {
    std::atomic<uint32_t> state{0};
    std::atomic<int> maximum{0};  // set before the state word opens the object
    std::atomic<int> blocked{0};  // threads about to sleep or asleep on the word
};

constexpr size_t kSlots = 64;
SemSlot slots[kSlots];
// Serialises creators only; no other call takes it.
pthread_mutex_t claim_mutex = PTHREAD_MUTEX_INITIALIZER;
size_t next_slot = 0;

// The slot a token names, and the generation bits its object has in the
// state word; null (EBADF) for a token no slot can have.
SemSlot *slot_of(TalvaneHandle sem, uint32_t *tag) {
    const uintptr_t raw = reinterpret_cast<uintptr_t>(sem);
    const size_t index = raw & 0xFFu;
    if (index == 0 || index > kSlots || (raw >> 8) > kGenerationMask) {
        posix::set_last_error(EBADF);
        return nullptr;
    }
    *tag = static_cast<uint32_t>(raw >> 8) << 8;
    return &slots[index - 1];
}

bool same_object(uint32_t state, uint32_t tag) { return (state & ~0xFFu) == tag; }
bool is_open(uint32_t state) { return (state & kOpen) != 0; }
uint32_t count_of(uint32_t state) { return state & kCountMask; }

}  // namespace

TalvaneHandle plat_sem_create(int initial, int maximum) {
    if (maximum < 1 || maximum > PLAT_SEM_MAX_COUNT || initial < 0 || initial > maximum) {
        posix::set_last_error(EINVAL);
        return nullptr;
    }
    posix::lock_mutex(&claim_mutex);
    for (size_t step = 0; step < kSlots; ++step) {
        const size_t i = (next_slot + step) % kSlots;
        SemSlot &s = slots[i];
        uint32_t state = s.state.load(std::memory_order_acquire);
        while (!is_open(state)) {
            // A thread that was blocked on the closed object may still take a
            // unit released before the close; then the exchange fails and the
            // slot is looked at again.
            uint32_t generation = ((state >> 8) + 1) & kGenerationMask;
            if (generation == 0) generation = 1;
            s.maximum.store(maximum, std::memory_order_relaxed);
            const uint32_t opened = generation << 8 | kOpen | static_cast<uint32_t>(initial);
            if (s.state.compare_exchange_weak(state, opened, std::memory_order_acq_rel, std::memory_order_acquire)) {
                next_slot = (i + 1) % kSlots;
                posix::unlock_mutex(&claim_mutex);
                return reinterpret_cast<TalvaneHandle>(static_cast<uintptr_t>(generation) << 8 | (i + 1));
            }
        }
    }
    posix::unlock_mutex(&claim_mutex);
    posix::set_last_error(EAGAIN);
    return nullptr;
}

int plat_sem_try_wait(TalvaneHandle sem) {
    uint32_t tag = 0;
    SemSlot *s = slot_of(sem, &tag);
    if (s == nullptr) return PLAT_WAIT_FAILED;
    uint32_t state = s->state.load(std::memory_order_relaxed);
    for (;;) {
        if (!same_object(state, tag) || !is_open(state)) {
            posix::set_last_error(EBADF);
            return PLAT_WAIT_FAILED;
        }
        if (count_of(state) == 0) {
            posix::set_last_error(ETIMEDOUT);
            return PLAT_WAIT_FAILED;
        }
        if (s->state.compare_exchange_weak(state, state - 1, std::memory_order_acquire, std::memory_order_relaxed)) {
            return PLAT_WAIT_OK;
        }
    }
}

int plat_sem_wait(TalvaneHandle sem) {
    uint32_t tag = 0;
    SemSlot *s = slot_of(sem, &tag);
    if (s == nullptr) return PLAT_WAIT_FAILED;
    uint32_t state = s->state.load(std::memory_order_acquire);
    // A wait that starts after the close fails, whatever is left of the count.
    bool started = is_open(state);
    for (;;) {
        if (!same_object(state, tag) || !started) {
            posix::set_last_error(EBADF);
            return PLAT_WAIT_FAILED;
        }
        // A unit released before a close still goes to a thread that was
        // blocked on the semaphore: the release ended its wait, whatever
        // became of the handle before it ran again. (A stop wakes a waiting
        // host this way and closes the semaphore right after.)
        if (count_of(state) > 0) {
            if (s->state.compare_exchange_weak(state, state - 1, std::memory_order_acquire,
                                               std::memory_order_acquire)) {
                return PLAT_WAIT_OK;
            }
            continue;
        }
        if (!is_open(state)) {
            posix::set_last_error(EBADF);
            return PLAT_WAIT_FAILED;
        }
        // Counted first, then the word read again: a release either comes
        // after the count and sees it (and wakes), or before the read and
        // changed the word (and the kernel does not put us to sleep).
        s->blocked.fetch_add(1, std::memory_order_seq_cst);
        if (s->state.load(std::memory_order_seq_cst) == state) posix::wait_word(&s->state, state, nullptr);
        s->blocked.fetch_sub(1, std::memory_order_relaxed);
        state = s->state.load(std::memory_order_acquire);
    }
}

bool plat_sem_release(TalvaneHandle sem) {
    uint32_t tag = 0;
    SemSlot *s = slot_of(sem, &tag);
    if (s == nullptr) return false;
    uint32_t state = s->state.load(std::memory_order_relaxed);
    for (;;) {
        if (!same_object(state, tag) || !is_open(state)) {
            posix::set_last_error(EBADF);
            return false;
        }
        if (count_of(state) >= static_cast<uint32_t>(s->maximum.load(std::memory_order_relaxed))) {
            posix::set_last_error(EOVERFLOW);
            return false;
        }
        if (s->state.compare_exchange_weak(state, state + 1, std::memory_order_seq_cst, std::memory_order_relaxed)) {
            break;
        }
    }
    if (s->blocked.load(std::memory_order_seq_cst) != 0) posix::wake_word(&s->state, 1);
    return true;
}

void plat_sem_close(TalvaneHandle sem) {
    uint32_t tag = 0;
    SemSlot *s = slot_of(sem, &tag);
    if (s == nullptr) return;
    uint32_t state = s->state.load(std::memory_order_relaxed);
    for (;;) {
        if (!same_object(state, tag) || !is_open(state)) return;
        if (s->state.compare_exchange_weak(state, state & ~kOpen, std::memory_order_acq_rel,
                                           std::memory_order_relaxed)) {
            break;
        }
    }
    // Every sleeper wakes, sees the object closed, and fails (or takes a unit
    // released before the close).
    posix::wake_word(&s->state, INT_MAX);
}

int plat_sem_blocked_waiters(TalvaneHandle sem) {
    uint32_t tag = 0;
    SemSlot *s = slot_of(sem, &tag);
    if (s == nullptr) return 0;
    const uint32_t state = s->state.load(std::memory_order_acquire);
    if (!same_object(state, tag) || !is_open(state)) return 0;
    return s->blocked.load(std::memory_order_acquire);
}
