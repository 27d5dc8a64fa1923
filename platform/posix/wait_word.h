// A 32-bit word that threads sleep on until another thread changes it: the
// kernel's own wait queue keyed by the word's address (a futex), so that an
// uncontended object is a single atomic word and a thread that has to wait
// makes one system call, holding no lock while it sleeps.
//
// The protocol is the usual one: a waiter reads the word, decides that it
// must wait, and calls wait_word with the value it read; the kernel puts it
// to sleep only if the word still holds that value, so a change made in
// between is never slept through. A thread that changes the word calls
// wake_word afterwards.
#pragma once

#include <atomic>
#include <cstdint>

namespace posix {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "a wait word is a plain 32-bit word");

// Sleeps while *word holds `expected`, until wake_word, until the monotonic
// system clock reaches *deadline_ns (absolute; null: no limit), or for no
// reason at all: the caller re-reads the word and decides again. Returns
// false when the deadline has passed, true otherwise.
bool wait_word(std::atomic<uint32_t> *word, uint32_t expected, const int64_t *deadline_ns);
// Wakes up to `count` threads sleeping on *word.
void wake_word(std::atomic<uint32_t> *word, int count);

}  // namespace posix
