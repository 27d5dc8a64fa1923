// The evaluator of a host built without an embedded Python interpreter (the
// Windows host: no CPython for Windows is packaged among the build's
// dependencies). The evaluator thread waits for the application's first
// evaluation request, says once that none will be answered, and ends; the
// requests stay unanswered, as with --no-python.
#include <cstdio>

#include "host/evaluator.h"
#include "host/evaluator_thread.h"

namespace host {

namespace {

void evaluator_loop() {
    void *id = nullptr;
    if (evaluator_thread.iterate(nullptr, &id) != nullptr) {
        evaluator_thread.requests.fetch_add(1);
        // One line for the whole run, however many blocks ask.
        fprintf(stderr,
                "talvane: the application asks for Python evaluations, but this host is built "
                "without a Python evaluator: they stay unanswered\n");
    }
}

}  // namespace

bool python_start(std::string *) { return true; }

bool python_run_file(const std::string &, const std::string &, std::vector<std::string> *, std::string *error) {
    *error = "this talvane has no Python evaluator";
    return false;
}

std::string python_evaluate(const char *, std::vector<std::string> *) { return "no Python evaluator"; }

bool python_can_finish() { return true; }

void python_finish() {}

bool evaluator_start(PythonIteratorFn iterate, PrintedSink, void *) {
    return evaluator_thread_start(iterate, evaluator_loop);
}

bool evaluator_wait(uint32_t timeout_ms, bool) { return evaluator_thread_wait(timeout_ms); }

}  // namespace host
