// The Python evaluator.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "host/evaluator.h"

#include <atomic>

#include "host/evaluator_thread.h"
#include "host/text.h"
#include "platform/host_services.h"
#include "platform/platform.h"

namespace host {

namespace {

// Collects what texts print. Lives in a module of its own, so that the
// persistent namespace holds nothing of the host's.
const char kBootstrap[] =
    "import sys\n"
    "class _Capture:\n"
    "    def __init__(self):\n"
    "        self.parts = []\n"
    "    def write(self, text):\n"
    "        self.parts.append(str(text))\n"
    "        return len(text)\n"
    "    def flush(self):\n"
    "        pass\n"
    "    def take(self):\n"
    "        text = ''.join(self.parts)\n"
    "        self.parts = []\n"
    "        return text\n"
    "capture = _Capture()\n"
    "sys.stdout = capture\n"
    "sys.stderr = capture\n";

PyThreadState *main_state = nullptr;
PyObject *namespace_dict = nullptr;  // __main__'s dict (borrowed, kept alive by the module)
PyObject *capture = nullptr;         // strong reference

std::string utf8_of(PyObject *object) {
    Py_ssize_t size = 0;
    const char *data = PyUnicode_AsUTF8AndSize(object, &size);
    if (data != nullptr) return std::string(data, static_cast<size_t>(size));
    PyErr_Clear();
    // Lone surrogates cannot be UTF-8; show them escaped rather than fail.
    PyObject *bytes = PyUnicode_AsEncodedString(object, "utf-8", "backslashreplace");
    if (bytes == nullptr) {
        PyErr_Clear();
        return "?";
    }
    std::string out(PyBytes_AS_STRING(bytes), static_cast<size_t>(PyBytes_GET_SIZE(bytes)));
    Py_DECREF(bytes);
    return out;
}

// The answer for the exception that is set: "Type: message" (just the type
// when the message is empty). Clears it.
std::string exception_answer() {
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    std::string name = "Exception";
    if (type != nullptr) {
        PyObject *type_name = PyObject_GetAttrString(type, "__name__");
        if (type_name != nullptr && PyUnicode_Check(type_name)) name = utf8_of(type_name);
        Py_XDECREF(type_name);
        PyErr_Clear();
    }
    std::string message;
    if (value != nullptr) {
        PyObject *text = PyObject_Str(value);
        if (text != nullptr) {
            message = utf8_of(text);
            Py_DECREF(text);
        }
        PyErr_Clear();
    }
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return message.empty() ? name : name + ": " + message;
}

void take_printed(std::vector<std::string> *printed) {
    if (capture == nullptr) return;
    PyObject *text = PyObject_CallMethod(capture, "take", nullptr);
    if (text == nullptr) {
        PyErr_Clear();
        return;
    }
    std::string all = utf8_of(text);
    Py_DECREF(text);
    if (all.empty()) return;
    if (all.back() == '\n') all.pop_back();
    for (const std::string &line : split(all, '\n')) printed->push_back(line);
}

std::string evaluate_locked(const char *text) {
    PyObject *code = Py_CompileString(text, "<plc>", Py_eval_input);
    if (code == nullptr && PyErr_ExceptionMatches(PyExc_SyntaxError)) {
        // Not an expression: run it as statements, whose result is None.
        PyErr_Clear();
        code = Py_CompileString(text, "<plc>", Py_file_input);
    }
    if (code == nullptr) return exception_answer();
    PyObject *result = PyEval_EvalCode(code, namespace_dict, namespace_dict);
    Py_DECREF(code);
    if (result == nullptr) return exception_answer();
    PyObject *shown = PyObject_Str(result);
    Py_DECREF(result);
    if (shown == nullptr) return exception_answer();
    std::string answer = utf8_of(shown);
    Py_DECREF(shown);
    return answer;
}

// ---- The evaluator thread --------------------------------------------------

// What the Python evaluator keeps beside the thread's bookkeeping
// (evaluator_thread).
struct Evaluator {
    PrintedSink printed = nullptr;
    void *printed_context = nullptr;
    std::atomic<bool> busy{false};
    std::atomic<unsigned long> python_thread{0};
    // Python threads other than the evaluator (those a text started) that
    // were alive when the evaluator left; -1 until it has looked.
    std::atomic<int> others_at_end{-1};
    // The thread that delivers the stop's KeyboardInterrupt, and whether it
    // is done with the interpreter.
    TalvaneHandle interrupter = nullptr;
    std::atomic<bool> interrupt_done{true};
};

Evaluator evaluator;

// Counts the thread states of the interpreter other than the caller's and
// the main thread's (parked since python_start). Holds the interpreter lock
// for that, so a thread that keeps the lock inside C code makes it wait: the
// main thread then gives up on the evaluator after its time limit.
int other_python_threads() {
    PyGILState_STATE state = PyGILState_Ensure();
    PyThreadState *self = PyThreadState_Get();
    int others = 0;
    for (PyThreadState *t = PyInterpreterState_ThreadHead(PyThreadState_GetInterpreter(self)); t != nullptr;
         t = PyThreadState_Next(t)) {
        if (t != self && t != main_state) ++others;
    }
    PyGILState_Release(state);
    return others;
}

void evaluator_loop() {
    std::string answer;
    bool have_answer = false;
    std::vector<std::string> printed;
    for (;;) {
        void *id = nullptr;
        const char *text = evaluator_thread.iterate(have_answer ? answer.c_str() : nullptr, &id);
        if (text == nullptr) break;  // the runtime stopped
        evaluator.busy.store(true);
        printed.clear();
        answer = python_evaluate(text, &printed);
        have_answer = true;
        evaluator.busy.store(false);
        evaluator_thread.requests.fetch_add(1);
        if (evaluator.printed != nullptr) {
            for (const std::string &line : printed) evaluator.printed(evaluator.printed_context, line);
        }
    }
    // Stored before the thread counts as finished (evaluator_thread sets
    // that once this body returns), for python_can_finish.
    evaluator.others_at_end.store(other_python_threads());
}

// Runs on a thread of its own, so that no other thread ever waits for the
// interpreter lock to send the interrupt: a text stuck in C code that never
// lets the lock go (a regular expression that backtracks for ages, say)
// keeps this thread waiting, not the host. It may wait until the process
// ends; the interpreter is then never finalised (see python_can_finish).
void interrupt_loop() {
    PyGILState_STATE state = PyGILState_Ensure();
    // Raised in the evaluating thread at its next bytecode. When the text has
    // ended meanwhile, its thread state is gone and nothing is raised.
    if (evaluator.busy.load()) PyThreadState_SetAsyncExc(evaluator.python_thread.load(), PyExc_KeyboardInterrupt);
    PyGILState_Release(state);
    evaluator.interrupt_done.store(true);
}

void send_interrupt() {
    if (evaluator.interrupter != nullptr) return;  // one is on its way
    evaluator.interrupt_done.store(false);
    evaluator.interrupter = plat_thread_start(interrupt_loop);
    if (evaluator.interrupter == nullptr) evaluator.interrupt_done.store(true);
}

}  // namespace

bool python_start(std::string *error) {
    PyConfig config;
    PyConfig_InitPythonConfig(&config);
    // The host handles Ctrl-C itself, and the command line is the host's.
    config.install_signal_handlers = 0;
    config.parse_argv = 0;
    PyStatus status = PyConfig_SetString(&config, &config.program_name, L"talvane");
    if (!PyStatus_Exception(status)) status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status)) {
        *error = std::string("cannot start Python: ") + (status.err_msg != nullptr ? status.err_msg : "unknown error");
        return false;
    }
    PyObject *main_module = PyImport_AddModule("__main__");  // borrowed
    namespace_dict = main_module != nullptr ? PyModule_GetDict(main_module) : nullptr;
    PyObject *host_module = PyModule_New("_talvane_host");
    bool ok = namespace_dict != nullptr && host_module != nullptr;
    if (ok) {
        PyObject *globals = PyModule_GetDict(host_module);
        PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
        PyObject *result = PyRun_String(kBootstrap, Py_file_input, globals, globals);
        ok = result != nullptr;
        Py_XDECREF(result);
        if (ok) {
            capture = PyDict_GetItemString(globals, "capture");
            Py_XINCREF(capture);
            ok = capture != nullptr;
        }
    }
    Py_XDECREF(host_module);
    if (!ok) {
        *error = "cannot start Python: " + exception_answer();
        return false;
    }
    main_state = PyEval_SaveThread();
    return true;
}

bool python_run_file(const std::string &path, const std::string &text, std::vector<std::string> *printed,
                     std::string *error) {
    PyGILState_STATE state = PyGILState_Ensure();
    bool ok = false;
    PyObject *code = Py_CompileString(text.c_str(), path.c_str(), Py_file_input);
    if (code != nullptr) {
        PyObject *result = PyEval_EvalCode(code, namespace_dict, namespace_dict);
        Py_DECREF(code);
        ok = result != nullptr;
        Py_XDECREF(result);
    }
    if (!ok) *error = exception_answer();
    take_printed(printed);
    PyGILState_Release(state);
    return ok;
}

std::string python_evaluate(const char *text, std::vector<std::string> *printed) {
    PyGILState_STATE state = PyGILState_Ensure();
    evaluator.python_thread.store(PyThread_get_thread_ident());
    std::string answer = evaluate_locked(text);
    take_printed(printed);
    PyGILState_Release(state);
    return answer;
}

bool python_can_finish() {
    if (main_state == nullptr) return false;
    if (!evaluator.interrupt_done.load()) return false;
    if (evaluator_thread.iterate == nullptr) return true;  // the evaluator never started
    return evaluator_thread.finished.load() && evaluator.others_at_end.load() == 0;
}

void python_finish() {
    if (main_state == nullptr) return;
    if (evaluator.interrupter != nullptr) {
        plat_thread_join(evaluator.interrupter);
        plat_thread_close(evaluator.interrupter);
        evaluator.interrupter = nullptr;
    }
    PyEval_RestoreThread(main_state);
    main_state = nullptr;
    Py_CLEAR(capture);
    namespace_dict = nullptr;
    Py_FinalizeEx();
}

bool evaluator_start(PythonIteratorFn iterate, PrintedSink printed, void *printed_context) {
    evaluator.printed = printed;
    evaluator.printed_context = printed_context;
    evaluator.others_at_end.store(-1);
    return evaluator_thread_start(iterate, evaluator_loop);
}

bool evaluator_wait(uint32_t timeout_ms, bool interrupt) {
    if (interrupt && evaluator_thread.thread != nullptr && evaluator.busy.load() &&
        !evaluator_thread.finished.load()) {
        send_interrupt();
    }
    return evaluator_thread_wait(timeout_ms);
}

}  // namespace host

#if defined(__SANITIZE_ADDRESS__)
// The interpreter keeps some allocations past Py_FinalizeEx (interned
// strings, static types); they are its own, not leaks of the host.
extern "C" __attribute__((visibility("default"))) const char *__lsan_default_suppressions() {
    return "leak:libpython3\n";
}
#endif
