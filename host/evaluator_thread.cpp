// The evaluator thread's bookkeeping.
#include "host/evaluator_thread.h"

#include "platform/host_services.h"
#include "platform/platform.h"

namespace host {

// Runs a supplied body on one thread and lets a caller wait a bounded time for its end, all
// through this one shared record.
EvaluatorThread evaluator_thread;

namespace {

void run_body(void *context) {
    EvaluatorThread &t = *static_cast<EvaluatorThread *>(context);
    t.body();
    t.finished.store(true);
}

}  // namespace

bool evaluator_thread_start(PythonIteratorFn iterate, void (*body)()) {
    // The fields are filled before the thread starts, because the new thread may read them at
    // once.
    evaluator_thread.iterate = iterate;
    evaluator_thread.finished.store(false);
    evaluator_thread.body = body;
    evaluator_thread.thread = plat_thread_start_with(run_body, &evaluator_thread);
    return evaluator_thread.thread != nullptr;
}

bool evaluator_thread_wait(uint32_t timeout_ms) {
    if (evaluator_thread.thread == nullptr) return true;
    // A timeout of 25 sleeps three times and gives up at 30; 0 checks once without sleeping. The
    // handle is kept, so a later call can wait again.
    for (uint32_t waited = 0; !evaluator_thread.finished.load(); waited += 10) {
        if (waited >= timeout_ms) return false;
        plat_sleep_ms(10);
    }
    plat_thread_join(evaluator_thread.thread);
    plat_thread_close(evaluator_thread.thread);
    // Makes a repeated wait return true instead of joining a closed handle.
    evaluator_thread.thread = nullptr;
    return true;
}

uint64_t evaluator_requests() { return evaluator_thread.requests.load(); }

}  // namespace host
