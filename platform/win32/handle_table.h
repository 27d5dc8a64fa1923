// A fixed table of platform objects addressed by generation-checked tokens.
//
// A handle is the token (generation << 8) | (index + 1), never an address
// and never a kernel handle. Slots are static and their lock needs no set-up
// or tear-down, so a call on a stale token (closed, or never created) always
// lands on valid memory, sees that the generation or the open flag does not
// match, and fails.
//
// Win32 has no defined way to wake a thread blocked on a handle by closing
// that handle: CloseHandle under a waiter is undefined, and the handle value
// may even be reused by a new object. So a slot's kernel objects are never
// closed while a thread uses them. Every blocking call registers itself as a
// user of the slot before it leaves the slot's lock; closing marks the slot
// closed, signals the slot's manual-reset "closed" event (which each blocking
// call waits on together with its object) and leaves the kernel handles to
// the last user, who closes them on its way out. A slot whose kernel objects
// are still held is not claimed again.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "talvane/types.h"

namespace win32 {

// Every slot type embeds SlotHeader as its first member `hdr`.
struct SlotHeader {
    SRWLOCK lock = SRWLOCK_INIT;
    uint32_t generation = 0;
    bool open = false;
    bool held = false;  // the kernel objects are still to be closed
    int users = 0;      // threads inside a blocking call on this slot
};

// Sets the calling thread's last error and returns `result`; a failure path
// reads plat_last_error() (GetLastError) after cleaning up, so the code of
// the failed call is restored last.
template <typename T>
T fail(DWORD code, T result) {
    SetLastError(code);
    return result;
}

template <typename Slot, size_t N>
class HandleTable {
    static_assert(N < 255, "the slot index must fit the token's low byte");

public:
    // Claims a free slot and returns it locked, with its new token; the
    // caller creates the slot's kernel objects, sets hdr.held and unlocks (or
    // calls abandon()). Null when full.
    Slot *claim(TalvaneHandle *token) {
        AcquireSRWLockExclusive(&table_lock_);
        for (size_t step = 0; step < N; ++step) {
            size_t i = (next_ + step) % N;
            Slot &s = slots_[i];
            AcquireSRWLockExclusive(&s.hdr.lock);
            if (!s.hdr.open && !s.hdr.held && s.hdr.users == 0) {
                next_ = (i + 1) % N;
                ReleaseSRWLockExclusive(&table_lock_);
                s.hdr.generation = (s.hdr.generation + 1) & 0xFFFFFFu;
                s.hdr.open = true;
                *token = reinterpret_cast<TalvaneHandle>(
                    (static_cast<uintptr_t>(s.hdr.generation) << 8) | (i + 1));
                return &s;
            }
            ReleaseSRWLockExclusive(&s.hdr.lock);
        }
        ReleaseSRWLockExclusive(&table_lock_);
        SetLastError(ERROR_TOO_MANY_SEMAPHORES);
        return nullptr;
    }

    // A claimed slot whose kernel objects could not be created: free again.
    static void abandon(Slot *s) {
        s->hdr.open = false;
        s->hdr.held = false;
        unlock(s);
    }

    // Returns the slot of a live token, locked; null (nothing locked) for a
    // stale or null token, with ERROR_INVALID_HANDLE as the last error.
    Slot *lock(TalvaneHandle token) {
        Slot *s = slot_of(token);
        if (s == nullptr) return nullptr;
        AcquireSRWLockExclusive(&s->hdr.lock);
        if (live(s, token)) return s;
        ReleaseSRWLockExclusive(&s->hdr.lock);
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }

    // Whether a locked slot still belongs to `token`.
    static bool live(const Slot *s, TalvaneHandle token) {
        return s->hdr.open && token_generation(token) == s->hdr.generation;
    }

    static void unlock(Slot *s) { ReleaseSRWLockExclusive(&s->hdr.lock); }
    static void relock(Slot *s) { AcquireSRWLockExclusive(&s->hdr.lock); }

private:
    Slot *slot_of(TalvaneHandle token) {
        uintptr_t raw = reinterpret_cast<uintptr_t>(token);
        size_t index = raw & 0xFFu;
        if (index == 0 || index > N) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        return &slots_[index - 1];
    }
    static uint32_t token_generation(TalvaneHandle token) {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(token) >> 8);
    }

    SRWLOCK table_lock_ = SRWLOCK_INIT;
    Slot slots_[N];
    size_t next_ = 0;
};

// Closes a kernel handle that may be null.
inline void close_handle(HANDLE &handle) {
    if (handle != nullptr) CloseHandle(handle);
    handle = nullptr;
}

}  // namespace win32
