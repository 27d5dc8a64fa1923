// The evaluator thread's bookkeeping, the same for every evaluator (with or
// without an embedded interpreter): its start, the wait for its end and the
// count of requests it answered. Each evaluator supplies only the body the
// thread runs.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/evaluator.h"
#include "platform/platform.h"

namespace host {

// One per process, as the interpreter it serves is: the evaluator's body
// reads it, and the thread gets it as its context.
struct EvaluatorThread {
    PythonIteratorFn iterate = nullptr;  // null until the first start
    void (*body)() = nullptr;            // what the thread runs
    TalvaneHandle thread = nullptr;
    // Set once the body has returned, after everything it stored.
    std::atomic<bool> finished{false};
    std::atomic<uint64_t> requests{0};
};

extern EvaluatorThread evaluator_thread;

// Starts `body` on the evaluator thread, which loops on `iterate`; `finished`
// is set when the body returns.
bool evaluator_thread_start(PythonIteratorFn iterate, void (*body)());
// Waits up to timeout_ms for the body to return, then joins the thread; true
// when it has ended (or never started).
bool evaluator_thread_wait(uint32_t timeout_ms);

}  // namespace host
