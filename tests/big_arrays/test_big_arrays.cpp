// A large table traced and forced through the host's debug calls: the
// application of big_arrays.st (a 10 000-element array and a 1 000-entry
// array of structures, 14 002 entries) run in-process on a controlled clock.
// Elements at the start, the middle and the end of the table are traced and
// forced; the trace holds exactly their values, a forced element keeps its
// value while the program writes its neighbours, and a reset leaves the
// table walked only where something is traced again.
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "big_arrays.h"
#include "debugger/table_override.h"
#include "platform/platform.h"
#include "support/controlled_clock.h"
#include "support/runtime_semaphores.h"
#include "support/temp_dir.h"
#include "talvane/debug.h"
#include "talvane/runtime.h"

namespace {

struct Row {
    uint32_t index;
    uint32_t code;
};

// The names file's rows by path (no path of this table holds a comma).
std::map<std::string, Row> names_file() {
    std::ifstream in(BIG_ARRAYS_NAMES_FILE);
    EXPECT_TRUE(in.good()) << "no names file at " << BIG_ARRAYS_NAMES_FILE;
    std::map<std::string, Row> rows;
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        size_t from = 0;
        for (size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1) {
            f.push_back(line.substr(from, comma - from));
        }
        f.push_back(line.substr(from));
        if (f.size() < 4) continue;
        rows[f[1]] = Row{static_cast<uint32_t>(std::stoul(f[0])), static_cast<uint32_t>(std::stoul(f[3]))};
    }
    return rows;
}

const std::string kProgram = "RES0.INSTANCE0.";

class BigArrays : public ::testing::Test {
protected:
    void SetUp() override {
        rows = names_file();
        create_runtime_semaphores();
        debug_use_table(nullptr, 0);
        config_init__();
        __init_debug();
    }
    void TearDown() override {
        suspendDebug(1);
        __cleanup_debug();
        close_runtime_semaphores();
    }
    uint32_t index(const std::string &path) {
        auto found = rows.find(kProgram + path);
        EXPECT_NE(found, rows.end()) << path;
        return found == rows.end() ? 0 : found->second.index;
    }
    void trace(std::initializer_list<std::pair<std::string, const void *>> entries, bool reset = false) {
        suspendDebug(0);
        if (reset) ResetDebugVariables();
        for (const auto &[path, force] : entries) RegisterDebugVariable(index(path), const_cast<void *>(force));
        resumeDebug();
    }
    // One cycle and the trace it made.
    std::vector<uint8_t> cycle() {
        clock.cycles(1);
        std::vector<uint8_t> bytes;
        if (plat_sem_try_wait(debug_wait_sem) != PLAT_WAIT_OK) {
            ADD_FAILURE() << "no trace";
            return bytes;
        }
        plat_sem_release(debug_wait_sem);
        uint32_t tick = 0, size = 0;
        void *buffer = nullptr;
        EXPECT_EQ(GetDebugData(&tick, &size, &buffer), 0);
        bytes.assign(static_cast<uint8_t *>(buffer), static_cast<uint8_t *>(buffer) + size);
        FreeDebugData();
        return bytes;
    }
    std::map<std::string, Row> rows;
    TempDir dir;
    ControlledClock clock;
};

// Reads the next value of type T from a trace.
template <typename T>
T next(const std::vector<uint8_t> &trace, size_t &at) {
    T v{};
    if (at + sizeof v <= trace.size()) std::memcpy(&v, trace.data() + at, sizeof v);
    at += sizeof v;
    return v;
}

TEST_F(BigArrays, TheTableHasAnEntryForEveryElementAndMemberInOrder) {
    EXPECT_EQ(talvane_variable_count(), 10000u + 4 * 1000u + 2u);
    EXPECT_EQ(rows.size(), talvane_variable_count());
    struct Case {
        const char *path;
        uint32_t index;
        uint32_t code;
    };
    const Case cases[] = {{"VALUES[1]", 0, 3},          {"VALUES[5000]", 4999, 3},      {"VALUES[10000]", 9999, 3},
                          {"ITEMS[0].ID", 10000, 4},    {"ITEMS[500].LEVEL", 12001, 0}, {"ITEMS[500].NAME", 12002, 16},
                          {"ITEMS[999].ON", 13999, 15}, {"CYCLE", 14000, 4}};
    for (const Case &c : cases) {
        EXPECT_EQ(index(c.path), c.index) << c.path;
        EXPECT_EQ(talvane_variable_type(c.index), c.code) << c.path;
    }
}

TEST_F(BigArrays, ElementsAtTheStartMiddleAndEndAreTracedAndForced) {
    const int16_t forced_value = 1234;
    const float forced_level = 7.25f;
    trace({{"VALUES[1]", nullptr},
           {"VALUES[5000]", &forced_value},
           {"VALUES[10000]", nullptr},
           {"ITEMS[0].ID", nullptr},
           {"ITEMS[500].LEVEL", &forced_level},
           {"ITEMS[500].NAME", nullptr},
           {"ITEMS[999].ON", nullptr},
           {"CYCLE", nullptr}});
    for (int c = 1; c <= 3; ++c) {
        SCOPED_TRACE("cycle " + std::to_string(c));
        const std::vector<uint8_t> t = cycle();
        ASSERT_EQ(t.size(), 2u + 2u + 2u + 4u + 4u + 5u + 1u + 4u);
        size_t at = 0;
        EXPECT_EQ(next<int16_t>(t, at), 1 + c);
        EXPECT_EQ(next<int16_t>(t, at), 1234);
        EXPECT_EQ(next<int16_t>(t, at), 10000 + c);
        EXPECT_EQ(next<int32_t>(t, at), c);
        EXPECT_EQ(next<float>(t, at), 7.25f);
        EXPECT_EQ(next<uint8_t>(t, at), 4u) << "a string: its length, then its characters";
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(t.data() + at), 4), "item");
        at += 4;
        EXPECT_EQ(next<uint8_t>(t, at), c % 2);
        EXPECT_EQ(next<int32_t>(t, at), c);
        // The program writes the forced element's neighbours on.
        EXPECT_EQ(+RES0__INSTANCE0.VALUES[4998].value, 4999 + c);
        EXPECT_EQ(+RES0__INSTANCE0.VALUES[5000].value, 5001 + c);
        EXPECT_EQ(+RES0__INSTANCE0.ITEMS[499].LEVEL.value, 1.5f);
    }

    // After a reset only the last element is traced; the released element
    // is the program's again.
    trace({{"VALUES[10000]", nullptr}}, true);
    const std::vector<uint8_t> t = cycle();
    ASSERT_EQ(t.size(), 2u);
    size_t at = 0;
    EXPECT_EQ(next<int16_t>(t, at), 10000 + 4);
    EXPECT_EQ(+RES0__INSTANCE0.VALUES[4999].value, 5000 + 4);
}

}  // namespace
