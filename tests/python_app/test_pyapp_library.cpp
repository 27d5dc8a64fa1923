// The Python test application's library as a host sees it: loaded as a host
// loads it, bound by name, its names file beside it, and run end to end with
// a host-side evaluator.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/host_services.h"
#include "pyapp.h"

namespace {

// Owns one library handle from construction to destruction. Copying is deleted because two owners
// would close the same handle twice. A failed open shows only as a null handle, so each test
// asserts loaded() before it looks up a symbol.
class Library {
public:
    Library() : handle_(plat_library_open(PYAPP_LIBRARY, error_, sizeof error_)) {}
    ~Library() { plat_library_close(handle_); }
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;
    bool loaded() const { return handle_ != nullptr; }
    const char *error() const { return error_; }
    void *symbol(const char *name) const { return plat_library_symbol(handle_, name); }
    // The cast checks nothing: F has to match the exported function's real signature. Callers test
    // the resulting pointer before they call through it.
    template <typename F>
    F function(const char *name) const {
        return reinterpret_cast<F>(symbol(name));
    }

private:
    // Must stay declared before handle_: members are initialised in declaration order, so in the
    // other order this initialiser would wipe the message the open had just written.
    char error_[512] = "";
    PlatLibrary *handle_;
};

TEST(PyAppLibrary, ExportsWhatAHostBindsToAndNothingElse) {
    Library lib;
    ASSERT_TRUE(lib.loaded()) << lib.error();
    const char *exported[] = {"startPLC", "stopPLC", "PythonIterator", "__PythonEvalFB", "__init_py_ext",
                              "__cleanup_py_ext", "__retrieve_py_ext", "__publish_py_ext", "PYTHON_EVAL_init__",
                              "PYTHON_EVAL_body__", "PYTHON_POLL_init__", "PYTHON_POLL_body__",
                              "PYTHON_GEAR_init__", "PYTHON_GEAR_body__", "config_init__", "config_run__",
                              "common_ticktime__", "greatest_tick_count__", "RES0__INSTANCE0", "debug_buffer"};
    for (const char *name : exported) EXPECT_NE(lib.symbol(name), nullptr) << name;
    // The variable table and the standard functions stay inside.
    const char *hidden[] = {"dbgvardsc", "dbgvardsc_count", "_Z15ADD__UINT__UINThPhttz",
                            "_Z14EQ__BOOL__UINThPhttz", "_Z15AND__BOOL__BOOLhPhthz"};
    // The C++ functions are looked up by their mangled names; a plain name would be absent even if
    // the function were exported, and the check would prove nothing.
    for (const char *name : hidden) EXPECT_EQ(lib.symbol(name), nullptr) << name;
}

TEST(PyAppLibrary, NamesFileLiesBesideTheLibrary) {
    std::string library = PYAPP_LIBRARY;
    // The +1 keeps the slash. For a path without one, rfind gives npos, which wraps to 0, so the
    // bare file name is looked up in the current directory.
    std::string names = library.substr(0, library.rfind('/') + 1) + "talvane_pyapp.variables.csv";
    std::ifstream file(names);
    ASSERT_TRUE(file.good()) << names;
    std::string header;
    std::getline(file, header);
    EXPECT_EQ(header, "index,path,iec_type,type_code,size,retain,location");
}

// The whole road through the exported names only: start, let a host-side
// evaluator answer until the program reports, stop, read the results.
TEST(PyAppLibrary, RunsWithAHostEvaluator) {
    Library lib;
    ASSERT_TRUE(lib.loaded()) << lib.error();
    auto start = lib.function<int (*)(int, char **)>("startPLC");
    auto stop = lib.function<void (*)()>("stopPLC");
    auto iterate = lib.function<const char *(*)(const char *, void **)>("PythonIterator");
    auto *program = static_cast<PYPROG *>(lib.symbol("RES0__INSTANCE0"));
    ASSERT_TRUE(start && stop && iterate && program);

    std::mutex mutex;
    std::condition_variable reported;
    bool saw_report = false;
    // The evaluator runs while the runtime runs: from a successful start on.
    ASSERT_EQ(start(0, nullptr), 0);
    // Each iterate() call hands in the previous answer and fetches the next request; the first has
    // no answer to give, hence null. The string lives outside the loop because its pointer is used
    // again one pass later.
    std::thread evaluator([&] {
        std::string answer;
        const char *answer_ptr = nullptr;
        int count = 0;
        for (;;) {
            void *id = nullptr;
            const char *request = iterate(answer_ptr, &id);
            if (request == nullptr) return;
            std::string text = request;
            static const std::map<std::string, std::string> known = {
                {"6*7", "42"}, {"'ab' * 3", "ababab"}, {"2**10", "1024"}, {"1+1", "2"}, {"report()", "ok"}};
            auto it = known.find(text);
            answer = text == "next_count()" ? std::to_string(++count) : it == known.end() ? "?" : it->second;
            answer_ptr = answer.c_str();
            // The flag rises when the request is seen; its "ok" is handed over only by the next
            // iterate() call.
            if (text == "report()") {
                std::lock_guard<std::mutex> lock(mutex);
                saw_report = true;
                reported.notify_all();
            }
        }
    });

    bool finished;
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers a report that came before this wait began, as well as spurious
        // wakeups.
        finished = reported.wait_for(lock, std::chrono::seconds(60), [&] { return saw_report; });
    }
    // The evaluator leaves its loop only on a null request, so the stop comes before the join.
    // ASSERT_TRUE returns on failure, so it follows the join: destroying a joinable thread would
    // terminate the process.
    stop();
    evaluator.join();
    ASSERT_TRUE(finished) << "the program never reported";
    auto text = [](const StringCell &cell) { return std::string(cell.value.body, static_cast<size_t>(cell.value.len)); };
    EXPECT_EQ(text(program->MUL_RESULT), "42");
    EXPECT_EQ(text(program->TEXT_RESULT), "ababab");
    EXPECT_EQ(text(program->GEAR_RESULT), "1024");
    EXPECT_EQ(+program->RT_COUNT.value, 100);
}

}  // namespace
