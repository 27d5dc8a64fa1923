// A fixed table of platform objects addressed by generation-checked tokens.
//
// A handle is the token (generation << 8) | (index + 1), never an address.
// Slots are static and their mutex is never destroyed, so a call on a stale
// token (closed, or never created) always lands on valid memory, sees that
// the generation or the open flag does not match, and fails. That is what
// makes closing an object while another thread is blocked on it race-free:
// the blocked thread is woken (the timer's wait word), re-checks its token
// under the slot's mutex and leaves with a failure; nothing is freed under
// its feet. (Semaphores keep their token check and count in one atomic word
// instead; see semaphore.cpp.)
#pragma once

#include <pthread.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "platform/posix/checked.h"
#include "platform/posix/last_error.h"
#include "talvane/types.h"

namespace posix {

// Every slot type embeds SlotHeader as its first member `hdr`.
struct SlotHeader {
    // Priority-inheriting: the cycle thread, which may run real-time, takes
    // the cycle timer's mutex briefly around every wait; a lower-priority
    // host preempted while holding it (re-arming the timer) must not keep
    // the cycle waiting.
    SlotHeader() {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT);
        check(pthread_mutex_init(&mutex, &attr), "pthread_mutex_init");
        pthread_mutexattr_destroy(&attr);
    }
    SlotHeader(const SlotHeader &) = delete;
    SlotHeader &operator=(const SlotHeader &) = delete;

    pthread_mutex_t mutex;
    uint32_t generation = 0;
    bool open = false;
};

template <typename Slot, size_t N>
class HandleTable {
    static_assert(N < 255, "the slot index must fit the token's low byte");

public:
    // Claims a closed slot and returns it locked, with its new token; the
    // caller initialises the slot's fields and unlocks. Null when full.
    Slot *claim(TalvaneHandle *token) {
        lock_mutex(&table_mutex_);
        for (size_t step = 0; step < N; ++step) {
            size_t i = (next_ + step) % N;
            Slot &s = slots_[i];
            lock_mutex(&s.hdr.mutex);
            if (!s.hdr.open) {
                next_ = (i + 1) % N;
                unlock_mutex(&table_mutex_);
                s.hdr.generation = (s.hdr.generation + 1) & 0xFFFFFFu;
                s.hdr.open = true;
                *token = reinterpret_cast<TalvaneHandle>(
                    (static_cast<uintptr_t>(s.hdr.generation) << 8) | (i + 1));
                return &s;
            }
            unlock_mutex(&s.hdr.mutex);
        }
        unlock_mutex(&table_mutex_);
        set_last_error(EAGAIN);
        return nullptr;
    }

    // Returns the slot of a live token, locked; null (nothing locked) for a
    // stale or null token.
    Slot *lock(TalvaneHandle token) {
        Slot *s = slot_of(token);
        if (s == nullptr) return nullptr;
        lock_mutex(&s->hdr.mutex);
        if (live(s, token)) return s;
        unlock_mutex(&s->hdr.mutex);
        set_last_error(EBADF);
        return nullptr;
    }

    // Whether a locked slot still belongs to `token` (re-checked after every
    // wake-up of a blocked call).
    bool live(const Slot *s, TalvaneHandle token) const {
        return s->hdr.open && token_generation(token) == s->hdr.generation;
    }

    // Whether a locked slot still holds the object `token` was made for, open
    // or closed since (its slot not yet claimed again).
    bool same_object(const Slot *s, TalvaneHandle token) const {
        return token_generation(token) == s->hdr.generation;
    }

    static void unlock(Slot *s) { unlock_mutex(&s->hdr.mutex); }

    // One-time set-up of per-slot fields that cannot be initialised statically.
    template <typename Fn>
    void for_each_slot(Fn fn) {
        for (Slot &s : slots_) fn(s);
    }

private:
    Slot *slot_of(TalvaneHandle token) {
        uintptr_t raw = reinterpret_cast<uintptr_t>(token);
        size_t index = raw & 0xFFu;
        if (index == 0 || index > N) {
            set_last_error(EBADF);
            return nullptr;
        }
        return &slots_[index - 1];
    }
    static uint32_t token_generation(TalvaneHandle token) {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(token) >> 8);
    }

    pthread_mutex_t table_mutex_ = PTHREAD_MUTEX_INITIALIZER;
    Slot slots_[N];
    size_t next_ = 0;
};

}  // namespace posix
