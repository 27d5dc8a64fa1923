// Source positions and the printing of diagnostics: line and column
// lookup, the caret under tabs, CRLF line ends, unprintable bytes, the
// error limit and its notes, messages without a place.
#include <gtest/gtest.h>

#include <sstream>

#include "compiler/diagnostics.h"
#include "compiler/source.h"

namespace talvane::compiler {
namespace {

TEST(SourceManager, LineAndColumnOfOffsets) {
    SourceManager sources;
    const FileId f = sources.add("a.st", "ab\r\ncd\n\nlast\n1\r2");
    struct {
        std::uint32_t offset, line, col;
        const char *text;
    } cases[] = {
        {0, 1, 1, "ab"}, {1, 1, 2, "ab"}, {4, 2, 1, "cd"}, {7, 3, 1, ""}, {8, 4, 1, "last"}, {12, 4, 5, "last"},
        {15, 5, 3, "1\r2"},  // a lone CR stays inside its line
    };
    for (const auto &c : cases) {
        const LineCol lc = sources.line_col(Pos{f, c.offset});
        EXPECT_EQ(lc.line, c.line) << c.offset;
        EXPECT_EQ(lc.col, c.col) << c.offset;
        EXPECT_EQ(sources.line_text(Pos{f, c.offset}), c.text) << c.offset;
    }
}

TEST(SourceManager, TextStaysValidWhileFilesAreAdded) {
    SourceManager sources;
    const FileId first = sources.add("short.st", "x");  // short enough to live inside a std::string
    const std::string_view text = sources.text(first);
    for (int i = 0; i < 100; ++i) sources.add("f" + std::to_string(i) + ".st", "y");
    EXPECT_EQ(text.data(), sources.text(first).data());
    EXPECT_EQ(text, "x");
}

TEST(Diagnostics, PrintsMessageLineAndCaretUnderTabs) {
    SourceManager sources;
    std::ostringstream out;
    Diagnostics d(sources, out);
    const FileId f = sources.add("t.st", "\tIF x\t= 1 THEN\n");
    d.error(Pos{f, 6}, "bad");
    d.warning(Pos{f, 1}, "odd");
    d.note(Pos{f, 1}, "here");
    d.error(Pos{}, "no place");
    EXPECT_EQ(out.str(),
              "t.st:1:7: error: bad\n\tIF x\t= 1 THEN\n\t    \t^\n"
              "t.st:1:2: warning: odd\n\tIF x\t= 1 THEN\n\t^\n"
              "t.st:1:2: note: here\n\tIF x\t= 1 THEN\n\t^\n"
              "talvane-stc: error: no place\n");
    EXPECT_EQ(d.error_count(), 2u);
    EXPECT_EQ(d.warning_count(), 1u);
}

TEST(Diagnostics, UnprintableBytesBecomeQuestionMarks) {
    SourceManager sources;
    std::ostringstream out;
    Diagnostics d(sources, out);
    // An escape sequence, a C1 control as UTF-8, a lone continuation byte;
    // a valid e-acute stays.
    const FileId f = sources.add("t.st", "a\x1b[2J \xC2\x9B \x80 \xC3\xA9 z");
    d.error(Pos{f, 15}, "x");
    EXPECT_EQ(out.str(), "t.st:1:16: error: x\na?[2J ?? ? \xC3\xA9 z\n               ^\n");
}

TEST(Diagnostics, ALongLineIsShownAsAWindowAroundTheColumn) {
    SourceManager sources;
    std::ostringstream out;
    Diagnostics d(sources, out);
    const FileId f = sources.add("t.st", std::string(1000, 'a') + "X" + std::string(1000, 'b'));
    d.error(Pos{f, 1000}, "here");
    const std::string expected_line = "..." + std::string(80, 'a') + "X" + std::string(79, 'b') + "...";
    EXPECT_EQ(out.str(), "t.st:1:1001: error: here\n" + expected_line + "\n" + std::string(83, ' ') + "^\n");
}

// A long line with a lone CR: the column counts past it, and the window
// still holds the caret.
TEST(Diagnostics, ALongLineWithALoneCarriageReturn) {
    SourceManager sources;
    std::ostringstream out;
    Diagnostics d(sources, out);
    const FileId f = sources.add("t.st", std::string(300, 'a') + "\r" + std::string(300, 'b') + "\r\n");
    d.error(Pos{f, 500}, "here");
    d.error(Pos{f, 601}, "at the end");
    const std::string text = out.str();
    EXPECT_NE(text.find("t.st:1:501: error: here\n..."), std::string::npos) << text;
    EXPECT_NE(text.find("t.st:1:602: error: at the end\n..."), std::string::npos) << text;
}

TEST(Diagnostics, ErrorLimitStopsAndDropsTheNotesOfDroppedErrors) {
    SourceManager sources;
    std::ostringstream out;
    Diagnostics d(sources, out);
    d.set_error_limit(2);
    d.error(Pos{}, "one");
    d.error(Pos{}, "two");
    EXPECT_TRUE(d.stopped());
    d.error(Pos{}, "three");
    d.note(Pos{}, "about three");
    EXPECT_EQ(out.str(),
              "talvane-stc: error: one\ntalvane-stc: error: two\nfatal error: too many errors emitted, stopping now\n");
    EXPECT_EQ(d.error_count(), 2u);
}

}  // namespace
}  // namespace talvane::compiler
