// The embedded evaluator: expressions and statements in one persistent
// namespace, answers as str() or "Type: message", and the evaluator thread's
// loop on PythonIterator.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "host/evaluator.h"
#include "platform/platform.h"

using namespace host;

namespace {

class PythonTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(python_start(&error)) << error;
    }
    void TearDown() override { python_finish(); }
    std::string eval(const char *text) {
        printed.clear();
        return python_evaluate(text, &printed);
    }
    std::vector<std::string> printed;
};

}  // namespace

TEST_F(PythonTest, ExpressionsAndStatementsShareOneNamespace) {
    EXPECT_EQ(eval("1 + 1"), "2");
    EXPECT_EQ(eval("x = 20"), "None");
    EXPECT_EQ(eval("x * 2 + 2"), "42");
    EXPECT_EQ(eval("def twice(v):\n    return 2 * v\n"), "None");
    EXPECT_EQ(eval("twice(x)"), "40");
    EXPECT_EQ(eval("'text'"), "text");  // str(), not repr()
    EXPECT_EQ(eval("[1, 'a']"), "[1, 'a']");
    EXPECT_EQ(eval("import math"), "None");
    EXPECT_EQ(eval("math.floor(2.5)"), "2");
}

TEST_F(PythonTest, ExceptionsAnswerTypeAndMessage) {
    EXPECT_EQ(eval("1 / 0"), "ZeroDivisionError: division by zero");
    EXPECT_EQ(eval("undefined_name"), "NameError: name 'undefined_name' is not defined");
    EXPECT_EQ(eval("raise ValueError()"), "ValueError");
    EXPECT_EQ(eval("raise KeyError('k')"), "KeyError: 'k'");
    EXPECT_EQ(eval("1 +").rfind("SyntaxError: ", 0), 0u);
    // Leaving the interpreter is an exception like any other; the host stays.
    EXPECT_EQ(eval("import sys; sys.exit(3)"), "SystemExit: 3");
    EXPECT_EQ(eval("class Bad:\n    def __str__(self):\n        raise RuntimeError('no str')\n"), "None");
    EXPECT_EQ(eval("Bad()"), "RuntimeError: no str");
    EXPECT_EQ(eval("6 * 7"), "42");
}

TEST_F(PythonTest, PrintedLinesGoToTheHost) {
    EXPECT_EQ(eval("print('one'); print('two')"), "None");
    EXPECT_EQ(printed, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(eval("import sys"), "None");
    EXPECT_EQ(eval("sys.stderr.write('err\\n')"), "4");
    EXPECT_EQ(printed, (std::vector<std::string>{"err"}));
}

TEST_F(PythonTest, NonUtf8AnswersAreEscaped) {
    EXPECT_EQ(eval("'\\udc80'"), "\\udc80");
    EXPECT_EQ(eval("'\\u00e9'"), "\xc3\xa9");
}

namespace {

// A scripted PythonIterator: hands out `texts` one by one, records the
// answer each call brings, then returns NULL.
struct Script {
    std::vector<std::string> texts;
    std::vector<std::string> answers;  // "<null>" for a NULL answer
    size_t next = 0;
    int block = 0;
};
Script script;

const char *scripted_iterator(const char *answer, void **id) {
    script.answers.push_back(answer != nullptr ? answer : "<null>");
    if (script.next >= script.texts.size()) return nullptr;
    *id = &script;
    return script.texts[script.next++].c_str();
}

// Collects into the vector given as the context.
void collect_printed(void *context, const std::string &line) {
    static_cast<std::vector<std::string> *>(context)->push_back(line);
}

}  // namespace

TEST_F(PythonTest, TheThreadAnswersEachRequestOnTheNextCall) {
    script = Script();
    script.texts = {"a = 5", "a + 1", "print('hi')"};
    static std::vector<std::string> printed_lines;  // outlives the thread, should an assertion end the test early
    printed_lines.clear();
    ASSERT_TRUE(evaluator_start(scripted_iterator, collect_printed, &printed_lines));
    ASSERT_TRUE(evaluator_wait(30000, false));
    EXPECT_EQ(script.answers, (std::vector<std::string>{"<null>", "None", "6", "None"}));
    EXPECT_EQ(evaluator_requests(), 3u);
    EXPECT_EQ(printed_lines, (std::vector<std::string>{"hi"}));
}

TEST_F(PythonTest, AHungTextIsInterruptedAtStop) {
    script = Script();
    script.texts = {"while True:\n    pass\n"};
    ASSERT_TRUE(evaluator_start(scripted_iterator, nullptr));
    EXPECT_FALSE(evaluator_wait(200, false));
    ASSERT_TRUE(evaluator_wait(30000, true));
    ASSERT_EQ(script.answers.size(), 2u);
    EXPECT_EQ(script.answers[1], "KeyboardInterrupt");
}
