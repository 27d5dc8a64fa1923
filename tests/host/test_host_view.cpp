// The live view's rendering and the printable form of outside text.
#include <gtest/gtest.h>

#include "host/text.h"
#include "host/view.h"

using namespace host;

TEST(Timeline, NewestOnTheRight) {
    BoolHistory h;
    history_push(&h, true, 1);
    history_push(&h, false, 2);
    history_push(&h, true, 1);
    EXPECT_EQ(render_timeline(h, 6), "  \u2588\u2581\u2581\u2588");
    EXPECT_EQ(render_timeline(h, 2), "\u2581\u2588");
}

TEST(Timeline, KeepsTheLastValuesOnly) {
    BoolHistory h;
    history_push(&h, true, kHistoryLength);
    history_push(&h, false, 3);
    EXPECT_EQ(h.count, kHistoryLength);
    std::string line = render_timeline(h, kHistoryLength);
    EXPECT_EQ(display_width(line), kHistoryLength);
    EXPECT_EQ(line.substr(line.size() - 9), "\u2581\u2581\u2581");
    history_push(&h, true, 1u << 30);  // a long gap costs no more than the history
    EXPECT_EQ(h.count, kHistoryLength);
}

// At a coarser scale a column covers several cycles: full or low when the
// value held throughout, shaded when it changed within; scrolled back, the
// newest column ends that many cycles before now.
TEST(Timeline, ScaledAndScrolledBack) {
    const std::string T = "\u2588", F = "\u2581", X = "\u2592";
    BoolHistory h;  // oldest to newest: 4 TRUE, 3 FALSE, 1 TRUE, 2 FALSE
    history_push(&h, true, 4);
    history_push(&h, false, 3);
    history_push(&h, true, 1);
    history_push(&h, false, 2);
    struct Case {
        TimelineWindow window;
        size_t width;
        std::string line;
    };
    const Case cases[] = {
        {{1, 0}, 10, T + T + T + T + F + F + F + T + F + F},
        {{2, 0}, 5, T + T + F + X + F},   // pairs from the newest: FF, TF, FF, TT, TT
        {{5, 0}, 3, " " + X + X},         // ten cycles: two columns, the oldest one empty
        {{1, 3}, 4, T + F + F + F},        // three cycles back
        {{2, 6}, 3, " " + T + T},          // the history ends
        {{1, 10}, 3, "   "},               // nothing held that far back
    };
    for (const Case &c : cases) {
        EXPECT_EQ(render_timeline(h, c.width, c.window), c.line) << c.window.scale << " x " << c.window.back;
    }
}

TEST(Timeline, KeysMoveAndZoomWithinWhatIsHeld) {
    TimelineWindow w;
    w = timeline_forward(w, 40);
    EXPECT_EQ(w.back, 0u) << "never after now";
    w = timeline_back(w, 40, 1000);
    EXPECT_EQ(w.back, 20u) << "half a width";
    w = timeline_zoom(w, true);
    EXPECT_EQ(w.scale, 2u);
    w = timeline_back(w, 40, 1000);
    EXPECT_EQ(w.back, 60u);
    for (int i = 0; i < 100; ++i) w = timeline_back(w, 40, 1000);
    EXPECT_EQ(w.back, 920u) << "the oldest window still shows a whole width";
    w = timeline_back(TimelineWindow{}, 40, 30);
    EXPECT_EQ(w.back, 0u) << "less than a width held: nothing to scroll to";
    for (int i = 0; i < 20; ++i) w = timeline_zoom(w, true);
    EXPECT_EQ(w.scale, 100u);
    for (int i = 0; i < 20; ++i) w = timeline_zoom(w, false);
    EXPECT_EQ(w.scale, 1u);
}

TEST(Timeline, TheScaleSaysWhenEachColumnWas) {
    // 20 ms cycles, 10 cycles a column: the label ten columns back is 2 s.
    std::string scale = render_time_scale(30, 20000000, TimelineWindow{10, 0});
    EXPECT_EQ(scale.substr(scale.size() - 3), "now");
    EXPECT_NE(scale.find("-2.00s|"), std::string::npos) << scale;
    // Scrolled back 100 cycles: the newest column is 2 s ago.
    scale = render_time_scale(30, 20000000, TimelineWindow{1, 100});
    EXPECT_EQ(scale.substr(scale.size() - 7), "-2.00s|") << scale;
    EXPECT_NE(scale.find("-2.20s|"), std::string::npos) << scale;
}

TEST(Frame, FitsTheTerminal) {
    ViewFrame frame;
    frame.title = "talvane";
    frame.status = "tick 5";
    for (int i = 0; i < 10; ++i) {
        ViewRow row;
        row.label = "VAR" + std::to_string(i);
        row.value = i % 2 ? "TRUE" : "T#1s";
        row.is_bool = i % 2 == 1;
        row.forced = i == 1;
        history_push(&row.history, true, 100);
        frame.rows.push_back(row);
    }
    std::vector<std::string> lines = render_frame(frame, 40, 8);
    ASSERT_EQ(lines.size(), 7u);  // header, 5 rows, "... and 5 more"
    for (const std::string &line : lines) EXPECT_LE(display_width(line), 39u) << line;
    EXPECT_NE(lines[2].find("forced"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("\u2588"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[1].find("\u2588"), std::string::npos) << "no timeline for a TIME";
    EXPECT_NE(lines.back().find("and 5 more"), std::string::npos);
    EXPECT_EQ(render_frame(frame, 200, 0).size(), 11u);  // unknown height: every row
}

TEST(PrintableText, ControlsAndBadBytesAreEscaped) {
    EXPECT_EQ(printable("plain text"), "plain text");
    EXPECT_EQ(printable("\x1b]0;title\x07"), "\\x1B]0;title\\x07");
    EXPECT_EQ(printable("line\nbreak\r"), "line\\x0Abreak\\x0D");
    EXPECT_EQ(printable("caf\xc3\xa9 \xe2\x96\x88"), "caf\xc3\xa9 \xe2\x96\x88");  // valid UTF-8 stays
    EXPECT_EQ(printable("\xc2\x9b" "2J"), "\\xC2\\x9B2J");                  // C1 control (CSI)
    EXPECT_EQ(printable("\xff\xc3"), "\\xFF\\xC3");                          // invalid and cut sequences
    EXPECT_EQ(printable("\xed\xa0\x80"), "\\xED\\xA0\\x80");                 // a UTF-16 surrogate
    EXPECT_EQ(printable(std::string("a\0b", 3)), "a\\x00b");
}

TEST(PrintableText, FitCutsWholeCharacters) {
    EXPECT_EQ(fit("\u2588\u2588\u2588", 2), "\u2588\u2588");
    EXPECT_EQ(fit("abc", 5), "abc");
    EXPECT_EQ(display_width("a\u2581b"), 3u);
}

TEST(Frame, ATimeScaleGoesUnderTheTimelines) {
    ViewFrame frame;
    frame.title = "talvane";
    frame.period_ns = 20000000;
    ViewRow row;
    row.label = "BLINK2";
    row.value = "TRUE";
    row.is_bool = true;
    history_push(&row.history, true, 100);
    ViewRow wide;
    wide.label = "MSG";
    wide.value = "'a long text that would push the timelines off the screen'";
    frame.rows = {row, wide};
    std::vector<std::string> lines = render_frame(frame, 80, 24);
    ASSERT_EQ(lines.size(), 4u);  // header, two rows, the scale
    const std::string &timeline = lines[1];
    const std::string &scale = lines[3];
    size_t at = timeline.find("\u2588");
    ASSERT_NE(at, std::string::npos);
    size_t columns = display_width(timeline.substr(at));
    EXPECT_EQ(scale.size(), at + columns) << "the scale spans the timeline";
    EXPECT_EQ(scale.substr(scale.size() - 3), "now");
    // Ten cycles of 20 ms before the last column: "-0.20s|" ends there.
    EXPECT_EQ(scale.substr(scale.size() - 1 - 10 - 6, 7), "-0.20s|") << scale;
    EXPECT_NE(scale.find("-0.40s|"), std::string::npos) << scale;
    // A long value is cut to the value column, its last cell "~".
    EXPECT_NE(lines[2].find("'a long text th~"), std::string::npos) << lines[2];
    EXPECT_LE(display_width(lines[2]), 79u);
}

TEST(Frame, AScrolledListShowsWhereItIs) {
    ViewFrame frame;
    frame.title = "talvane";
    for (int i = 0; i < 30; ++i) {
        ViewRow row;
        row.label = "VAR" + std::to_string(i);
        row.value = "1";
        frame.rows.push_back(row);
    }
    frame.footer = "keys: ...";
    frame.first_row = 10;
    std::vector<std::string> lines = render_frame(frame, 80, 12);
    // Header, 8 rows (12 less the header, the footer, the "rows" line and a
    // spare), where the list is, the keys.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(rows_shown(frame, 12), 8u);
    EXPECT_NE(lines[1].find("VAR10"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[9], "  rows 11 to 18 of 30 (scroll for the rest)");
    EXPECT_EQ(lines[10], "keys: ...");
    // Scrolled past the end: the last page.
    frame.first_row = 100;
    lines = render_frame(frame, 80, 12);
    EXPECT_NE(lines[8].find("VAR29"), std::string::npos) << lines[8];
}
