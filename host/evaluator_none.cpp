// The evaluator of a host built without an embedded Python interpreter (the
// Windows host: no CPython for Windows is packaged among the build's
// dependencies). The evaluator thread waits for the application's first
// evaluation request, says once that none will be answered, and ends; the
// requests stay unanswered, as with --no-python.
#include <atomic>
#include <cstdio>

#include "host/evaluator.h"
#include "platform/host.h"
#include "platform/platform.h"

namespace host {

namespace {

struct Evaluator {
    PythonIteratorFn iterate = nullptr;
    TalvaneHandle thread = nullptr;
    std::atomic<bool> finished{false};
    std::atomic<uint64_t> requests{0};
} evaluator;

void evaluator_loop() {
    void *id = nullptr;
    if (evaluator.iterate(nullptr, &id) != nullptr) {
        evaluator.requests.fetch_add(1);
        // One line for the whole run, however many blocks ask.
        fprintf(stderr,
                "talvane: the application asks for Python evaluations, but this host is built "
                "without a Python evaluator: they stay unanswered\n");
    }
    evaluator.finished.store(true);
}

}  // namespace

bool python_start(std::string *) { return true; }

std::string python_evaluate(const char *, std::vector<std::string> *) { return "no Python evaluator"; }

bool python_can_finish() { return true; }

void python_finish() {}

bool evaluator_start(PythonIteratorFn iterate, PrintedSink, void *) {
    evaluator.iterate = iterate;
    evaluator.finished.store(false);
    evaluator.thread = plat_thread_start(evaluator_loop);
    return evaluator.thread != nullptr;
}

bool evaluator_wait(uint32_t timeout_ms, bool) {
    if (evaluator.thread == nullptr) return true;
    for (uint32_t waited = 0; !evaluator.finished.load(); waited += 10) {
        if (waited >= timeout_ms) return false;
        plat_sleep_ms(10);
    }
    plat_thread_join(evaluator.thread);
    plat_thread_close(evaluator.thread);
    evaluator.thread = nullptr;
    return true;
}

uint64_t evaluator_requests() { return evaluator.requests.load(); }

}  // namespace host
