// The lexer: literals decoded, comments and strings read by one scanner,
// keywords and names in any case, pragmas, locations, and its errors.
#include <gtest/gtest.h>

#include <cstdio>

#include "syntax/front_end.h"

namespace talvane::compiler::test {
namespace {

// The tokens of a snippet in a compact form: `IF`, `id:x`, `int:255`,
// `real:1.5`, `str:"a"`, `time:1000ns`, `INT#`, `%IX0.0`, `:=`.
std::string tokens_of(const std::string &text, std::string *messages = nullptr) {
    // Lexes the whole snippet first, so the loop below only formats finished tokens and the
    // diagnostics text is already complete.
    const auto p = lex(text);
    if (messages) *messages = p->messages.str();
    std::string out;
    for (const Token &t : p->tokens) {
        // The end-of-file token stops the loop unprinted; a snippet holding nothing but an
        // unterminated comment can therefore give an empty string.
        if (t.kind == Tok::eof) break;
        if (!out.empty()) out += ' ';
        char buf[64];
        switch (t.kind) {
        case Tok::ident: out += "id:" + std::string(t.text); break;
        case Tok::integer: out += "int:" + std::to_string(t.magnitude); break;
        case Tok::real:
            // 17 significant digits tell any two doubles apart. Values such as 1.5 or 0.25 are
            // exact in binary and print short, whereas 0.1 would print as 0.10000000000000001, so
            // expected values are easiest to write with exact fractions.
            std::snprintf(buf, sizeof buf, "real:%.17g", t.real);
            out += buf;
            break;
        case Tok::string: {
            out += "str:\"";
            for (char c : t.bytes) {
                // The cast matters where char is signed: the byte 0xC3 would be -61, count as
                // below 0x20 and be escaped. As unsigned it is 195 and passes through unchanged.
                if (static_cast<unsigned char>(c) < 0x20 || c == '"') {
                    std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(c));
                    out += buf;
                } else {
                    out += c;
                }
            }
            out += '"';
            break;
        }
        case Tok::wstring:
            out += "wstr:";
            for (char16_t c : t.wide) {
                // Each UTF-16 unit becomes four hex digits and a dot, so the letter w prints as
                // 0077. and the expected strings stay plain ASCII.
                std::snprintf(buf, sizeof buf, "%04X.", static_cast<unsigned>(c));
                out += buf;
            }
            break;
        // The conditional is wrapped in std::string so that the plus signs join strings instead of
        // adding to a char pointer.
        case Tok::time_literal: out += std::string(t.is_long ? "l" : "") + "time:" + std::to_string(t.nanoseconds) + "ns"; break;
        // The prefix is a token of its own and the value follows after a space: INT#5 prints as
        // INT# int:5.
        case Tok::type_prefix: out += t.bytes + "#"; break;
        case Tok::location: out += t.location.text; break;
        default: {
            std::string name = token_name(t.kind);
            // Punctuation names arrive in single quotes, as error messages show them. Dropping the
            // first and last character turns the four characters ':=' into the bare :=, while
            // keyword names such as IF have no quotes and stay whole.
            if (name.size() > 2 && name.front() == '\'') name = name.substr(1, name.size() - 2);
            out += name;
        }
        }
    }
    return out;
}

// One row of a table: source is lexed on its own, and tokens is the exact text that tokens_of must
// return for it.
struct Case {
    const char *source;
    const char *tokens;
};

// Underscores between digits are dropped. The value 18446744073709551615 is 2 to the 64th minus 1,
// the largest magnitude accepted. A minus sign after a typed prefix remains a separate token,
// which leaves it to the parser to join INT#-5 into one literal.
TEST(Lexer, NumbersAndTypedLiteralPrefixes) {
    const Case cases[] = {
        {"42 1_000 16#FF 16#ff_ff 8#17 2#1010_1010", "int:42 int:1000 int:255 int:65535 int:15 int:170"},
        {"18446744073709551615", "int:18446744073709551615"},
        {"1.5 1.5E3 2.5e-1 1_0.2_5 1E3", "real:1.5 real:1500 real:0.25 real:10.25 real:1000"},
        // A range is not a real: 1..10 is integer, '..', integer.
        {"1..10", "int:1 .. int:10"},
        {"INT#5 INT#-5 DWORD#16#FF REAL#1.5 BOOL#1 COLOR#RED",
         "INT# int:5 INT# - int:5 DWORD# int:255 REAL# real:1.5 BOOL# int:1 COLOR# id:RED"},
        {"x.3 a[i,j]^.b", "id:x . int:3 id:a [ id:i , id:j ] ^ . id:b"},
    };
    // The rows share this line, so the source is streamed into the failure text to show which row
    // went wrong.
    for (const Case &c : cases) EXPECT_EQ(tokens_of(c.source), c.tokens) << c.source;
}

// Every value is a count of nanoseconds. 1h2m3s4ms is 3600 + 120 + 3 seconds and 4 ms, giving
// 3723004000000. Dates count from 1970-01-01, so the next day is 86400 seconds, and a time of day
// counts from midnight: 12:30:15.5 is 45015.5 seconds.
TEST(Lexer, DurationsDatesAndTimesOfDay) {
    const Case cases[] = {
        {"T#1h2m3s4ms", "time:3723004000000ns"},
        {"t#1.5s TIME#-5s T#-1.5ms", "time:1500000000ns time:-5000000000ns time:-1500000ns"},
        {"T#1d_2h LTIME#5ns T#100us", "time:93600000000000ns ltime:5ns time:100000ns"},
        {"TIME#20ms", "time:20000000ns"},
        {"T#0.5d", "time:43200000000000ns"},
        {"D#1970-01-02 DATE#2024-02-29", "time:86400000000000ns time:1709164800000000000ns"},
        {"TOD#12:30:15.5 TIME_OF_DAY#00:00:01", "time:45015500000000ns time:1000000000ns"},
        {"DT#2024-01-31-12:30:00 DATE_AND_TIME#1970-01-01-00:00:01.25",
         "time:1706704200000000000ns time:1250000000ns"},
    };
    for (const Case &c : cases) EXPECT_EQ(tokens_of(c.source), c.tokens) << c.source;
}

// A single-quoted string takes two hex digits after the dollar sign, a double-quoted one four: $41
// and $0041 are both the letter A. $L and $N both give 0x0A. In a wide string the two UTF-8 bytes
// C3 A9 decode to the single unit 00E9.
TEST(Lexer, StringsWithEveryEscape) {
    const Case cases[] = {
        {"'a$$b$'c'", "str:\"a$b'c\""},
        {"'$L$N$P$R$T$l$n$p$r$t'", "str:\"\\x0A\\x0A\\x0C\\x0D\\x09\\x0A\\x0A\\x0C\\x0D\\x09\""},
        {"'$41$4a' ''", "str:\"AJ\" str:\"\""},
        {"'say \"hi\"'", "str:\"say \\x22hi\\x22\""},
        {"\"w$\"$0041\" \"\xC3\xA9\"", "wstr:0077.0022.0041. wstr:00E9."},
    };
    for (const Case &c : cases) EXPECT_EQ(tokens_of(c.source), c.tokens) << c.source;
}

// With nesting switched off, the first closing mark ends a comment even if two were opened, so b
// in that row is code again. The setting is itself read from a comment, in either spacing, and
// takes effect for the comments after it.
TEST(Lexer, CommentsAndStringsShareOneScanner) {
    const Case cases[] = {
        // A comment opener inside a string is part of the string; the
        // declarations after it survive.
        {"S1 : STRING := '(*'; X : INT := 7; S2 : STRING := '*)';",
         "id:S1 : STRING := str:\"(*\" ; id:X : id:INT := int:7 ; id:S2 : STRING := str:\"*)\" ;"},
        {"U := 'http://x/*y*/';", "id:U := str:\"http://x/*y*/\" ;"},
        // A quote inside a comment is part of the comment.
        {"a (* it's *) b // don't\n c /* 'x */ d", "id:a id:b id:c id:d"},
        {"a (* outer (* inner *) still comment *) b", "id:a id:b"},
        {"(* @PATH := '\\/Lib' *) x", "id:x"},
        // The export's own setting: comments that do not nest.
        {"(* @NESTEDCOMMENTS := 'No' *) a (* (* *) b (*@NESTEDCOMMENTS:='Yes'*) (* (* *) *) c", "id:a id:b id:c"},
        {"END_PROGRAM (* text after the last END_, even END_IF *)", "END_PROGRAM"},
    };
    for (const Case &c : cases) EXPECT_EQ(tokens_of(c.source), c.tokens) << c.source;
}

// Keywords print in upper case because token_name works from the kind, not from the spelling in
// the source. Counter keeps its spelling because identifiers print their own text.
TEST(Lexer, KeywordsAnyCaseNamesKeepTheirSpelling) {
    EXPECT_EQ(tokens_of("if If iF end_if Counter"), "IF IF IF END_IF id:Counter");
    // Words that are keywords only elsewhere stay names.
    EXPECT_EQ(tokens_of("METHOD INTERFACE PUBLIC REF ADR POINTER INT TON ON TASK"),
              "id:METHOD id:INTERFACE id:PUBLIC id:REF id:ADR id:POINTER id:INT id:TON id:ON id:TASK");
}

// The location text is normalised to upper case, so %ib7 comes back as %IB7. A star stands in
// place of an address.
TEST(Lexer, DirectLocations) {
    EXPECT_EQ(tokens_of("%IX0.0 %QW3 %MD2 %ML1 %MX1.2 %ib7 %I*"), "%IX0.0 %QW3 %MD2 %ML1 %MX1.2 %IB7 %I*");
    const auto p = lex("%QX1.2.3");
    // Stops the test here on a wrong kind, as the checks below read the location fields of this
    // token.
    ASSERT_EQ(p->tokens[0].kind, Tok::location);
    EXPECT_EQ(p->tokens[0].location.area, 'Q');
    EXPECT_EQ(p->tokens[0].location.size, 'X');
    EXPECT_EQ(p->tokens[0].location.address, (std::vector<std::uint32_t>{1, 2, 3}));
}

TEST(Lexer, PragmaIsSkippedWithAWarning) {
    std::string messages;
    EXPECT_EQ(tokens_of("a {attribute 'hide'} b", &messages), "id:a id:b");
    // The complete message is compared: header, the source line, and a caret under column 3, where
    // the brace opens.
    EXPECT_EQ(messages, "test.st:1:3: warning: pragma ignored\na {attribute 'hide'} b\n  ^\n");
}

TEST(Lexer, ByteOrderMarkIsAccepted) {
    std::string messages;
    EXPECT_EQ(tokens_of("\xEF\xBB\xBFPROGRAM", &messages), "PROGRAM");
    EXPECT_EQ(messages, "");
}

// Each malformed input gives its error at the right column and still a
// token, so the parser goes on.
TEST(Lexer, ErrorsSayWhatWasExpected) {
    struct ErrorCase {
        const char *source;
        const char *first_message_line;
    };
    // Columns count from 1. Literals with a bad value are reported just behind their prefix, hence
    // column 3 for T# and 5 for TOD#, while 2#102 points at the wrong digit itself. A signed
    // 64-bit count of nanoseconds holds 106751 whole days, so 106752d is the first whole number of
    // days beyond it.
    const ErrorCase cases[] = {
        {"x := 'abc", "test.st:1:6: error: unterminated string: missing closing \"'\""},
        {"(* open", "test.st:1:1: error: unterminated comment: '(*' without '*)'"},
        {"a /* open", "test.st:1:3: error: unterminated comment: '/*' without '*/'"},
        {"{ open", "test.st:1:1: error: unterminated pragma: '{' without '}'"},
        {"'$Q'", "test.st:1:2: error: unknown escape in string: expected $$, $', $L, $N, $P, $R, $T or $ and two hex digits"},
        {"T#5", "test.st:1:3: error: duration needs a unit after the number: d, h, m, s, ms, us or ns"},
        {"T#5sec", "test.st:1:3: error: unknown duration unit 'SEC': expected d, h, m, s, ms, us or ns"},
        {"T#", "test.st:1:3: error: expected a duration after '#', such as T#1h2m3s or T#1.5s"},
        {"D#2023-02-29", "test.st:1:3: error: invalid date: expected YYYY-MM-DD with a valid day (1678-01-01 to 2262-04-10)"},
        {"TOD#24:00:00", "test.st:1:5: error: invalid time of day: expected HH:MM:SS[.fff] below 24:00:00"},
        {"T#106752d", "test.st:1:3: error: duration out of range (more than 106751 days)"},
        {"T#99999999999999999999s", "test.st:1:3: error: duration out of range"},
        {"D#1677-12-31", "test.st:1:3: error: invalid date: expected YYYY-MM-DD with a valid day (1678-01-01 to 2262-04-10)"},
        {"DT#2262-04-11-23:59:59", "test.st:1:4: error: invalid date and time: expected YYYY-MM-DD-HH:MM:SS[.fff] (1678-01-01 to 2262-04-10)"},
        {"18446744073709551616", "test.st:1:1: error: integer literal too large (more than 64 bits)"},
        {"3#12", "test.st:1:1: error: integer base must be 2, 8 or 16"},
        {"2#102", "test.st:1:5: error: digit '2' is not valid in base 2"},
        {"%Z1", "test.st:1:1: error: invalid direct location: expected %I, %Q or %M"},
        {"a ? b", "test.st:1:3: error: unexpected character '?'"},
        {"a \x01 b", "test.st:1:3: error: unexpected byte 0x01"},
    };
    for (const ErrorCase &c : cases) {
        std::string messages;
        tokens_of(c.source, &messages);
        // Only the text before the first line break is compared, since the source line and the
        // caret follow the header.
        EXPECT_EQ(messages.substr(0, messages.find('\n')), c.first_message_line) << c.source;
    }
}

// A long run of bytes that start no token is read in a loop (no
// recursion per byte) and stops printing at the error limit.
TEST(Lexer, LongRunOfStrayBytes) {
    std::string messages;
    // The token b after a million stray bytes shows that reaching the error limit silences the
    // messages but does not stop the lexer.
    EXPECT_EQ(tokens_of("a " + std::string(1000000, '?') + " b", &messages), "id:a id:b");
    EXPECT_NE(messages.find("too many errors emitted"), std::string::npos);
}

TEST(Lexer, PositionsLieInsideTheFile) {
    const auto p = lex("PROGRAM P\n  x := 16#FF; (* c *)\n  y := 'a';\nEND_PROGRAM\n");
    // Holds for the end-of-file token as well, whose end may equal the file size but not exceed
    // it.
    for (const Token &t : p->tokens) {
        EXPECT_LE(t.pos.offset, t.end);
        EXPECT_LE(t.end, p->sources.text(0).size());
    }
    // Tokens 0 and 1 are PROGRAM and P, so index 2 is x, which stands behind two blanks on the
    // second line.
    const LineCol lc = p->sources.line_col(p->tokens[2].pos);  // x
    EXPECT_EQ(lc.line, 2u);
    EXPECT_EQ(lc.col, 3u);
}

}  // namespace
}  // namespace talvane::compiler::test
