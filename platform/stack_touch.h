// Bringing a new thread's stack in before its body runs, so that its first
// answer is not held up by page faults (the prefaulted thread start of both
// backends).
#pragma once

#include <cstdint>

constexpr uint32_t kStackTouchPage = 4096;

// Writes one byte in every page of `bytes` of stack below the caller's frame,
// in order from the top, as a guard page requires. The pages stay in (locked,
// when the process locked its memory) after the area is given back on
// return. Not inlined, so that the area really is below the frames that run
// the body.
__attribute__((noinline)) inline void touch_stack(uint32_t bytes) {
    volatile uint8_t *area = static_cast<volatile uint8_t *>(__builtin_alloca(bytes));
    for (uint32_t at = 0; at < bytes; at += kStackTouchPage) area[at] = 0;
    area[bytes - 1] = 0;
}
