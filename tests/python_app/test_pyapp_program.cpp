// The Python test application in-process: its variable table against the
// names file shipped beside the library, and its program over controlled
// scan cycles with a fast evaluator that answers between two cycles.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "debugger/var_types.h"
#include "pyapp_table.h"
#include "runtime/app_interface.h"
#include "support/controlled_clock.h"
#include "support/python_bridge.h"
#include "support/runtime_semaphores.h"
#include "support/temp_dir.h"

using namespace pytest;

static_assert(PYAPP_EVALUATION_BLOCKS <= TALVANE_PYTHON_EVAL_SLOTS,
              "the bridge needs a request slot for every evaluation block of the application");
static_assert(sizeof(PYPROG) == 5 * sizeof(PYTHON_EVAL) + sizeof(PYTHON_GEAR) + 4 * sizeof(BoolCell) +
                                    10 * sizeof(StringCell) + 12 * sizeof(UintCell) + 4 * sizeof(DintCell),
              "PYPROG: no padding");

namespace {

struct Row {
    std::string path;
    std::string iec_type;
    uint32_t code;
    uint32_t size;
    const void *cell;
    const uint8_t *flags;
};

std::vector<Row> expected_rows() {
    std::vector<Row> rows;
#define PYAPP_ROW(path, cell, type) \
    rows.push_back({path, #type, PYAPP_CODE_##type, sizeof((cell).value), &(cell), &(cell).flags});
    PYAPP_VARIABLES(PYAPP_ROW)
#undef PYAPP_ROW
    return rows;
}

TEST(PyAppTable, NamesFileMatchesTheVariableTable) {
    std::vector<Row> rows = expected_rows();
    std::ifstream file(PYAPP_NAMES_FILE);
    ASSERT_TRUE(file.good()) << "no names file beside the library: " << PYAPP_NAMES_FILE;
    std::string line;
    ASSERT_TRUE(std::getline(file, line));
    EXPECT_EQ(line, "index,path,iec_type,type_code,size,retain,location");
    size_t index = 0;
    while (std::getline(file, line)) {
        ASSERT_LT(index, rows.size()) << "extra line: " << line;
        const Row &r = rows[index];
        std::ostringstream want;
        // Nothing of this application is declared RETAIN.
        want << index << ',' << r.path << ',' << r.iec_type << ',' << r.code << ',' << r.size << ",0,";
        EXPECT_EQ(line, want.str());
        ++index;
    }
    EXPECT_EQ(index, rows.size());
}

TEST(PyAppTable, EntriesPointAtTheirCells) {
    std::vector<Row> rows = expected_rows();
    ASSERT_EQ(dbgvardsc_count, rows.size());
    uint32_t total = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].path);
        EXPECT_EQ(dbgvardsc[i].cell, rows[i].cell);
        EXPECT_EQ(dbgvardsc[i].type, rows[i].code);
        EXPECT_EQ(talvane::type_size(rows[i].code), rows[i].size);
        EXPECT_STREQ(talvane::type_name(rows[i].code), rows[i].iec_type.c_str());
        // A value cell's flags byte follows its value: the size is right.
        EXPECT_EQ(static_cast<const uint8_t *>(rows[i].cell) + rows[i].size, rows[i].flags);
        total += rows[i].size;
    }
    EXPECT_EQ(debug_buffer_capacity, total);
}

// Answers a few known texts at once, as a fast Python would.
class FastEvaluator {
public:
    void start() { thread_ = std::thread([this] { run(); }); }
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    struct Request {
        std::string text;
        void *id;
        uint32_t tick;
    };
    std::vector<Request> requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    bool saw(const std::string &text) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Request &r : requests_) {
            if (r.text == text) return true;
        }
        return false;
    }

private:
    void run() {
        std::string answer;
        const char *answer_ptr = nullptr;
        int count = 0;
        for (;;) {
            void *id = nullptr;
            const char *request = PythonIterator(answer_ptr, &id);
            if (request == nullptr) return;
            std::string text = request;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back({text, id, current_tick()});
            }
            static const std::map<std::string, std::string> known = {
                {"6*7", "42"}, {"'ab' * 3", "ababab"}, {"2**10", "1024"}, {"1+1", "2"}, {"report()", "ok"}};
            auto it = known.find(text);
            if (text == "next_count()") {
                answer = std::to_string(++count);
            } else {
                answer = it == known.end() ? "?" : it->second;
            }
            answer_ptr = answer.c_str();
        }
    }
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Request> requests_;
};

class PyAppProgram : public ::testing::Test {
protected:
    void SetUp() override {
        create_runtime_semaphores();
        ASSERT_EQ(__init(0, nullptr), 0);
    }
    void TearDown() override {
        __cleanup();
        evaluator.join();
        close_runtime_semaphores();
    }

    // One cycle, then wait until the evaluator has answered all it was given.
    //
    // The evaluator starts after the first cycle, whose requests its first
    // call finds without waiting; that cycle's signal is drained before, or
    // it would wake the evaluator later for a visit to the slots that could
    // keep a cycle from the lock. From then on the evaluator waits for each
    // cycle's signal and never holds the lock when a cycle starts.
    void cycle_and_settle() {
        clock.cycles(1, 5);
        if (!started_) {
            while (plat_sem_try_wait(python_wait_sem) == PLAT_WAIT_OK) {
            }
            evaluator.start();
            started_ = true;
        }
        const PYPROG &p = RES0__INSTANCE0;
        const PYTHON_EVAL *blocks[] = {&p.EVAL_MUL, &p.EVAL_TEXT, &p.POLL_COUNT, &p.GEAR_POW.EVAL, &p.PROBE, &p.REPORT};
        ASSERT_TRUE(eventually_under_lock([&] {
            for (const PYTHON_EVAL *b : blocks) {
                if (b->PHASE.value == 1 || b->PHASE.value == 2) return false;
            }
            return true;
        }));
    }

    TempDir dir_;  // the extensions keep their files here (the retain store)
    ControlledClock clock;
    FastEvaluator evaluator;
    bool started_ = false;
};

TEST_F(PyAppProgram, EveryAnswerIsCollectedInTheCycleAfterItsRequest) {
    int cycles = 0;
    while (!evaluator.saw("report()") && cycles < 2000) {
        cycle_and_settle();
        ++cycles;
    }
    ASSERT_TRUE(evaluator.saw("report()")) << "the program never finished";
    const PYPROG &p = RES0__INSTANCE0;

    EXPECT_EQ(text(p.MUL_RESULT), "42");
    EXPECT_EQ(text(p.TEXT_RESULT), "ababab");
    EXPECT_EQ(text(p.GEAR_RESULT), "1024");
    EXPECT_EQ(+p.GEAR_ANSWERS.value, 5);
    // One more poll request can follow the fall of its trigger.
    EXPECT_GE(+p.POLL_ANSWERS.value, 30);
    EXPECT_LE(+p.POLL_ANSWERS.value, 31);
    EXPECT_EQ(text(p.POLL_RESULT), std::to_string(p.POLL_ANSWERS.value));

    // The evaluator is idle and answers at once: every round trip is one
    // cycle, with the other blocks asking and without.
    EXPECT_EQ(+p.RT_COUNT.value, 100);
    EXPECT_EQ(+p.RT_MIN.value, 1);
    EXPECT_EQ(+p.RT_MAX.value, 1);
    EXPECT_GT(+p.RT_BUSY_COUNT.value, 5);
    EXPECT_EQ(+p.RT_BUSY_MIN.value, 1);
    EXPECT_EQ(+p.RT_BUSY_MAX.value, 1);

    // The first question goes alone; the cycle after the one that collects
    // its answer queues the other one-shots and the poll, in program order,
    // each with its block's identity; all are served in that cycle.
    std::vector<FastEvaluator::Request> requests = evaluator.requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[0].text, "6*7");
    EXPECT_EQ(requests[0].id, &p.EVAL_MUL);
    EXPECT_EQ(requests[1].text, "'ab' * 3");
    EXPECT_EQ(requests[1].id, &p.EVAL_TEXT);
    EXPECT_EQ(requests[2].text, "next_count()");
    EXPECT_EQ(requests[2].id, &p.POLL_COUNT);
    EXPECT_EQ(requests[1].tick, requests[2].tick);
    EXPECT_EQ(requests[1].tick, requests[0].tick + 2) << "asked, collected, then the others";
    size_t gear = 0;
    for (const auto &r : requests) {
        if (r.text == "2**10") {
            EXPECT_EQ(r.id, &p.GEAR_POW.EVAL);
            ++gear;
        }
    }
    EXPECT_EQ(gear, 5u);
    EXPECT_EQ(requests.back().id, &p.REPORT);
}

}  // namespace

namespace {

uint32_t index_of(const std::string &path) {
    std::vector<Row> rows = expected_rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].path == path) return static_cast<uint32_t>(i);
    }
    ADD_FAILURE() << "no entry " << path;
    return 0;
}

// The debugger works on this application's table: a forced UINT steers the
// program, and a trace carries a STRING and a UINT of its variables.
TEST_F(PyAppProgram, DebuggerForcesAndTracesTheProgramsVariables) {
    const uint32_t poll_target = index_of("RES0.INSTANCE0.POLL_TARGET");
    const uint32_t mul_result = index_of("RES0.INSTANCE0.MUL_RESULT");
    const uint32_t poll_answers = index_of("RES0.INSTANCE0.POLL_ANSWERS");
    ASSERT_LT(poll_target, mul_result);
    ASSERT_LT(mul_result, poll_answers);
    suspendDebug(0);
    uint16_t three = 3;
    RegisterDebugVariable(poll_target, &three);
    RegisterDebugVariable(mul_result, nullptr);
    RegisterDebugVariable(poll_answers, nullptr);
    resumeDebug();

    int cycles = 0;
    while (!evaluator.saw("report()") && cycles < 2000) {
        cycle_and_settle();
        ++cycles;
    }
    ASSERT_TRUE(evaluator.saw("report()"));
    const PYPROG &p = RES0__INSTANCE0;
    EXPECT_GE(p.POLL_ANSWERS.value, 3);
    EXPECT_LE(p.POLL_ANSWERS.value, 4);

    // The buffer still holds the first cycle's trace: give it back, and the
    // next cycle traces again.
    EXPECT_EQ(FreeDebugData(), 1);
    uint32_t tick = 0, size = 0;
    void *buffer = nullptr;
    ASSERT_EQ(GetDebugData(&tick, &size, &buffer), 0);  // the first cycle's signal
    EXPECT_EQ(FreeDebugData(), 0);                       // already given back
    cycle_and_settle();
    ASSERT_EQ(GetDebugData(&tick, &size, &buffer), 0);
    EXPECT_EQ(tick, current_tick());
    // A traced STRING takes its length byte and its characters only.
    ASSERT_EQ(size, 2u + (1u + 2u) + 2u);
    const auto *bytes = static_cast<const uint8_t *>(buffer);
    uint16_t target = 0, answers = 0;
    memcpy(&target, bytes, 2);
    memcpy(&answers, bytes + 5, 2);
    EXPECT_EQ(target, 3);
    EXPECT_EQ(bytes[2], 2) << "MUL_RESULT's length";
    EXPECT_EQ(memcmp(bytes + 3, "42", 2), 0);
    EXPECT_EQ(answers, p.POLL_ANSWERS.value);
    EXPECT_EQ(FreeDebugData(), 1);
}

}  // namespace
