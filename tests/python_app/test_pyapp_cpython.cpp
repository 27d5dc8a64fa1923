// A real evaluator: the machine's CPython, embedded on an evaluator thread
// that loops on PythonIterator and evaluates every request text with the
// interpreter, while the real cycle thread runs the Python test
// application. The answers that come back are Python's own results.
//
// The program also measures each probe's round trip in cycles, from the
// execution that queues it to the one that collects the answer; the test
// prints the figures.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "pyapp.h"
#include "support/temp_dir.h"
#include "talvane/runtime.h"

namespace {

const char kPrelude[] =
    "_count = 0\n"
    "def next_count():\n"
    "    global _count\n"
    "    _count += 1\n"
    "    return _count\n"
    "def report():\n"
    "    return 'reported'\n";

class CPythonEvaluator {
public:
    struct Served {
        std::string text;
        void *id;
        std::string answer;
        int64_t eval_ns;
    };

    void start() { thread_ = std::thread([this] { run(); }); }
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    bool wait_report(std::chrono::seconds bound) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, bound, [this] { return reported_ || failed_; }) && reported_;
    }
    std::vector<Served> served() {
        std::lock_guard<std::mutex> lock(mutex_);
        return served_;
    }
    std::string error() {
        std::lock_guard<std::mutex> lock(mutex_);
        return error_;
    }

private:
    void fail(const std::string &what) {
        std::lock_guard<std::mutex> lock(mutex_);
        failed_ = true;
        error_ = what;
        cv_.notify_all();
    }

    // Evaluates one request text as a Python expression; the answer is
    // str() of the result, or the exception's type name.
    static std::string evaluate(const char *text, PyObject *globals) {
        PyObject *result = PyRun_String(text, Py_eval_input, globals, globals);
        if (result == nullptr) {
            PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
            PyErr_Fetch(&type, &value, &traceback);
            std::string name = type != nullptr ? reinterpret_cast<PyTypeObject *>(type)->tp_name : "error";
            Py_XDECREF(type);
            Py_XDECREF(value);
            Py_XDECREF(traceback);
            return name;
        }
        std::string answer;
        PyObject *str = PyObject_Str(result);
        if (str != nullptr) {
            const char *utf8 = PyUnicode_AsUTF8(str);
            if (utf8 != nullptr) answer = utf8;
            Py_DECREF(str);
        }
        PyErr_Clear();
        Py_DECREF(result);
        return answer;
    }

    void run() {
        // The interpreter lives on this thread alone, from start to finish.
        Py_InitializeEx(0);
        PyObject *globals = PyDict_New();
        PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
        PyObject *prelude = PyRun_String(kPrelude, Py_file_input, globals, globals);
        if (prelude == nullptr) {
            PyErr_Print();
            fail("the prelude did not run");
        }
        Py_XDECREF(prelude);

        std::string answer;
        const char *answer_ptr = nullptr;
        for (;;) {
            void *id = nullptr;
            const char *request = PythonIterator(answer_ptr, &id);
            if (request == nullptr) break;
            auto begin = std::chrono::steady_clock::now();
            answer = evaluate(request, globals);
            auto took = std::chrono::steady_clock::now() - begin;
            answer_ptr = answer.c_str();
            std::lock_guard<std::mutex> lock(mutex_);
            served_.push_back(
                {request, id, answer, std::chrono::duration_cast<std::chrono::nanoseconds>(took).count()});
            if (served_.back().text == "report()") {
                reported_ = true;
                cv_.notify_all();
            }
        }
        Py_DECREF(globals);
        Py_FinalizeEx();
    }

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool reported_ = false;
    bool failed_ = false;
    std::string error_;
    std::vector<Served> served_;
};

std::string text(const StringCell &cell) {
    return std::string(cell.value.body, static_cast<size_t>(cell.value.len < 0 ? 0 : cell.value.len));
}

class CPythonRun : public ::testing::Test {
protected:
    TempDir dir_;  // the extensions keep their files here (the retain store)
};

TEST_F(CPythonRun, AnswersArePythonsResults) {
    // The evaluator runs while the runtime runs: from a successful start on.
    // Requests queued while the interpreter starts up simply wait.
    ASSERT_EQ(startPLC(0, nullptr), 0);
    CPythonEvaluator evaluator;
    evaluator.start();
    bool reported = evaluator.wait_report(std::chrono::seconds(90));
    stopPLC();
    evaluator.join();
    ASSERT_TRUE(reported) << "the program never reported " << evaluator.error();

    const PYPROG &p = RES0__INSTANCE0;
    EXPECT_EQ(text(p.MUL_RESULT), "42");
    EXPECT_EQ(text(p.TEXT_RESULT), "ababab");
    EXPECT_EQ(text(p.GEAR_RESULT), "1024");
    EXPECT_EQ(+p.GEAR_ANSWERS.value, 5);
    EXPECT_GE(+p.POLL_ANSWERS.value, 30);
    // Python counted every poll request; the program collected them in order.
    EXPECT_EQ(text(p.POLL_RESULT), std::to_string(p.POLL_ANSWERS.value));
    EXPECT_EQ(text(p.PROBE.ANSWER), "2");
    EXPECT_EQ(+p.RT_COUNT.value, 100);
    // An answer can never be collected in the cycle that queued its request.
    EXPECT_GE(+p.RT_MIN.value, 1);
    EXPECT_GE(+p.RT_BUSY_MIN.value, 1);

    std::vector<CPythonEvaluator::Served> served = evaluator.served();
    bool mul = false;
    for (const auto &s : served) {
        if (s.text == "6*7") {
            mul = true;
            EXPECT_EQ(s.id, &p.EVAL_MUL);
            EXPECT_EQ(s.answer, "42");
        }
        if (s.text == "2**10") {
            EXPECT_EQ(s.id, &p.GEAR_POW.EVAL);
        }
    }
    EXPECT_TRUE(mul);

    // The measured figures.
    std::vector<int64_t> eval_ns;
    for (const auto &s : served) eval_ns.push_back(s.eval_ns);
    std::sort(eval_ns.begin(), eval_ns.end());
    double quiet_mean = p.RT_COUNT.value ? double(p.RT_SUM.value) / p.RT_COUNT.value : 0.0;
    double busy_mean = p.RT_BUSY_COUNT.value ? double(p.RT_BUSY_SUM.value) / p.RT_BUSY_COUNT.value : 0.0;
    std::printf(
        "round trip in cycles (%u ms cycle), queueing to collection:\n"
        "  evaluator otherwise idle: %u probes, min %u, max %u, mean %.3f\n"
        "  with poll and gear asking: %u probes, min %u, max %u, mean %.3f\n"
        "  %zu requests evaluated by CPython, median %.1f us, max %.1f us each\n",
        unsigned(common_ticktime__ / 1000000), p.RT_COUNT.value, p.RT_MIN.value, p.RT_MAX.value, quiet_mean,
        p.RT_BUSY_COUNT.value, p.RT_BUSY_MIN.value, p.RT_BUSY_MAX.value, busy_mean, eval_ns.size(),
        eval_ns.empty() ? 0.0 : eval_ns[eval_ns.size() / 2] / 1000.0, eval_ns.empty() ? 0.0 : eval_ns.back() / 1000.0);
    RecordProperty("round_trip_min", p.RT_MIN.value);
    RecordProperty("round_trip_max", p.RT_MAX.value);
}

}  // namespace
