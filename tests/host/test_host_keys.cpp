// The live view's keys: the bytes a terminal sends, turned into commands.
#include <gtest/gtest.h>

#include "host/keys.h"
#include "host/view.h"

using namespace host;

TEST(ViewKeys, BytesBecomeCommands) {
    struct Case {
        std::vector<std::string> reads;  // what each read of the terminal gave
        std::vector<KeyEvent> events;
        bool prompting_after;
    };
    const Case cases[] = {
        {{"\x1b[A\x1b[B\x1bOA"}, {{KeyCommand::scroll_up, ""}, {KeyCommand::scroll_down, ""}, {KeyCommand::scroll_up, ""}}, false},
        {{"jk"}, {{KeyCommand::scroll_down, ""}, {KeyCommand::scroll_up, ""}}, false},
        {{"\x1b[5~\x1b[6~"}, {{KeyCommand::page_up, ""}, {KeyCommand::page_down, ""}}, false},
        {{"\x1b[", "B"}, {{KeyCommand::scroll_down, ""}}, false},  // a sequence cut between two reads
        {{"q"}, {{KeyCommand::quit, ""}}, false},
        {{"fRING_REQUEST=TRUE\r"}, {{KeyCommand::force, "RING_REQUEST=TRUE"}}, false},
        {{"f", "BELL", "_OUT=1\n"}, {{KeyCommand::force, "BELL_OUT=1"}}, false},
        {{"rBELL_OUTT\x7f\r"}, {{KeyCommand::release, "BELL_OUT"}}, false},
        {{"tBELL0\r"}, {{KeyCommand::trace, "BELL0"}}, false},
        {{"t", "OFF_TMR1", ".Q\n"}, {{KeyCommand::trace, "OFF_TMR1.Q"}}, false},
        {{"uBLINK2\r"}, {{KeyCommand::untrace, "BLINK2"}}, false},
        {{"sRING_REQUEST=TRUE\r"}, {{KeyCommand::set, "RING_REQUEST=TRUE"}}, false},
        // The timelines: left and right (h l), End or n for now, - + to zoom.
        {{"\x1b[D\x1bOC\x1b[F\x1b[4~"},
         {{KeyCommand::history_back, ""}, {KeyCommand::history_forward, ""}, {KeyCommand::history_now, ""},
          {KeyCommand::history_now, ""}},
         false},
        {{"hln-+="},
         {{KeyCommand::history_back, ""}, {KeyCommand::history_forward, ""}, {KeyCommand::history_now, ""},
          {KeyCommand::zoom_out, ""}, {KeyCommand::zoom_in, ""}, {KeyCommand::zoom_in, ""}},
         false},
        {{"sh-\x1b[D\r"}, {{KeyCommand::set, "h-"}}, false},  // in a prompt, text
        // Keys typed as text in a prompt stay text: t, u, f, r, q, j.
        {{"tfrqj\rutuq\r"}, {{KeyCommand::trace, "frqj"}, {KeyCommand::untrace, "tuq"}}, false},
        {{"uBLINK2\x1b", "j"}, {{KeyCommand::scroll_down, ""}}, false},  // Esc cancels, the next key counts
        // In a prompt, letters are text and arrows do nothing; Esc cancels.
        {{"fq\x1b[Aj"}, {}, true},
        {{"fBELL", "\x1b"}, {}, false},
        {{"f\r"}, {}, false},  // an empty prompt does nothing
        {{"x?\x1b[Z"}, {}, false},
    };
    for (const Case &c : cases) {
        KeyState state;
        std::vector<KeyEvent> events;
        for (const std::string &read : c.reads) {
            for (const KeyEvent &e : keys_feed(&state, read)) events.push_back(e);
        }
        ASSERT_EQ(events.size(), c.events.size()) << c.reads[0];
        for (size_t k = 0; k < events.size(); ++k) {
            EXPECT_EQ(events[k].command, c.events[k].command) << c.reads[0];
            EXPECT_EQ(events[k].text, c.events[k].text) << c.reads[0];
        }
        EXPECT_EQ(state.prompting, c.prompting_after) << c.reads[0];
    }
}

TEST(ViewKeys, TheLastLineIsTheHelpOrThePrompt) {
    KeyState state;
    EXPECT_NE(keys_line(state).find("f force  s set  r release  t trace  u untrace  q quit"), std::string::npos);
    EXPECT_LE(display_width(keys_line(state)), 80u) << "the help fits a terminal of 80 columns";
    keys_feed(&state, "fRING");
    EXPECT_EQ(keys_line(state).rfind("force NAME=VALUE: RING_", 0), 0u) << keys_line(state);
    keys_feed(&state, "\x1bsRING");
    EXPECT_EQ(keys_line(state).rfind("set NAME=VALUE (one cycle): RING_", 0), 0u) << keys_line(state);
    keys_feed(&state, "\x1btBELL");
    EXPECT_EQ(keys_line(state).rfind("trace NAME (a variable or a block): BELL_", 0), 0u) << keys_line(state);
    keys_feed(&state, "\x1buBELL");
    EXPECT_EQ(keys_line(state).rfind("untrace NAME: BELL_", 0), 0u) << keys_line(state);
}
