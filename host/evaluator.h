// The Python evaluator: the embedded CPython interpreter that answers the
// application's evaluation requests, and the thread that serves them.
//
// Every text is compiled as an expression and evaluated; a text that is not
// an expression is executed as statements. Both run in one namespace (that
// of __main__) that persists for the whole run, so a statement can define
// what later expressions use. The answer is str() of the result ("None" for
// statements); an exception's answer is its type and message
// ("ZeroDivisionError: division by zero"). Whatever the text prints goes to
// the host's output, line by line.
//
// The texts come from the application and run with the host's rights: they
// can read and write files, start programs, and so on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Starts the interpreter on the calling thread (the main thread) and leaves
// it unlocked for the evaluator thread. False with a reason on failure.
bool python_start(std::string *error);
// Evaluates one text; takes the interpreter lock itself. Lines the text
// printed are appended to `printed`.
std::string python_evaluate(const char *text, std::vector<std::string> *printed);
// Whether the interpreter can be finalised without waiting: the evaluator
// thread has ended (or never started), no interrupt is still waiting for the
// interpreter lock, and no Python thread that a text started is left (the
// finalisation would wait for every such thread, however long it runs).
bool python_can_finish();
// Ends the interpreter; only after the evaluator thread has ended, and, in
// the host, only when python_can_finish() says so.
void python_finish();

using PythonIteratorFn = const char *(*)(const char *answer, void **id);

// Called on the evaluator thread with each line a text printed and the
// context given to evaluator_start.
using PrintedSink = void (*)(void *context, const std::string &line);

// The evaluator thread: loops on PythonIterator until it returns NULL.
// `printed` (may be null) receives the lines texts print; its context must
// outlive the thread.
bool evaluator_start(PythonIteratorFn iterate, PrintedSink printed, void *printed_context = nullptr);
// Waits up to timeout_ms for the thread to end; true when it has (joined).
// A text that is still running is interrupted with KeyboardInterrupt first
// when `interrupt` is set; the interrupt is sent from a thread of its own,
// so that the caller never waits for the interpreter lock.
bool evaluator_wait(uint32_t timeout_ms, bool interrupt);
uint64_t evaluator_requests();

}  // namespace host
