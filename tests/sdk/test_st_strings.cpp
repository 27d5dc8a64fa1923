// String functions of compiled ST: 1-based positions, out-of-range
// positions and lengths, capacity cuts, comparison.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "talvane/sdk.h"

namespace {

using namespace talvane::st;

// Goes by the length, because a full body has no NUL. The length must not be negative, since the
// cast would make it huge.
std::string text(const IEC_STRING &s) { return std::string(s.body, static_cast<size_t>(s.len)); }

// Texts longer than the capacity are cut by string_from, which the capacity test relies on.
IEC_STRING str(const std::string &t) { return string_from(t.data(), static_cast<uint32_t>(t.size())); }

TEST(StStrings, FunctionsWithTheStandardsPositions) {
    const IEC_STRING abc = str("ABC");
    const IEC_STRING hello = str("Hello");
    struct Case {
        const char *what;
        std::string got, expected;
    };
    // The length comes before the position: mid(hello, 3, 1) is three characters from the first.
    // In MID and DELETE a position names a character, so 0 is raised to 1. In INSERT it counts the
    // characters kept in front, so 0 is valid and -1 is raised to 0. Past the end, DELETE changes
    // nothing while REPLACE and INSERT still append their text.
    const Case cases[] = {
        {"LEFT 2", text(left(abc, 2)), "AB"},
        {"LEFT 0", text(left(abc, 0)), ""},
        {"LEFT -1", text(left(abc, -1)), ""},
        {"LEFT 9", text(left(abc, 9)), "ABC"},
        {"RIGHT 2", text(right(abc, 2)), "BC"},
        {"RIGHT 9", text(right(abc, IEC_ULINT{9})), "ABC"},
        {"RIGHT -3", text(right(abc, -3)), ""},
        {"MID 2 from 2", text(mid(hello, 2, 2)), "el"},
        {"MID from 1", text(mid(hello, 3, 1)), "Hel"},
        {"MID beyond the end", text(mid(hello, 9, 4)), "lo"},
        {"MID from 0 counts as 1", text(mid(abc, 2, 0)), "AB"},
        {"MID from after the end", text(mid(abc, 2, 9)), ""},
        {"MID from just after the end", text(mid(abc, 2, 4)), ""},
        {"MID of negative length", text(mid(abc, -2, 1)), ""},
        {"CONCAT", text(concat(abc, hello)), "ABCHello"},
        {"CONCAT of three", text(concat(abc, abc, abc)), "ABCABCABC"},
        {"INSERT after 1", text(insert(abc, str("xy"), 1)), "AxyBC"},
        {"INSERT after 0", text(insert(abc, str("xy"), 0)), "xyABC"},
        {"INSERT after the end", text(insert(abc, str("xy"), 3)), "ABCxy"},
        {"INSERT after -1 counts as 0", text(insert(abc, str("xy"), -1)), "xyABC"},
        {"INSERT beyond the end", text(insert(abc, str("xy"), 99)), "ABCxy"},
        {"DELETE 2 from 2", text(remove(hello, 2, 2)), "Hlo"},
        {"DELETE from 0 counts as 1", text(remove(abc, 1, 0)), "BC"},
        {"DELETE beyond the end", text(remove(abc, 5, 3)), "AB"},
        {"DELETE from after the end", text(remove(abc, 1, 4)), "ABC"},
        {"DELETE of negative length", text(remove(abc, -1, 1)), "ABC"},
        {"REPLACE 2 from 2", text(replace(hello, str("ipp"), 2, 2)), "Hipplo"},
        {"REPLACE 0: an insertion", text(replace(abc, str("x"), 0, 2)), "AxBC"},
        {"REPLACE beyond the end", text(replace(abc, str("xyz"), 9, 3)), "ABxyz"},
        {"REPLACE after the end appends", text(replace(abc, str("x"), 1, 4)), "ABCx"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.got, c.expected) << c.what;

    EXPECT_EQ(len(hello), 5);
    EXPECT_EQ(len(empty_string()), 0);
    // Positions are 1-based and the first match wins, so 0 is free to mean not found. An empty
    // pattern also gives 0.
    EXPECT_EQ(find(hello, str("l")), 3);
    EXPECT_EQ(find(hello, str("lo")), 4);
    EXPECT_EQ(find(hello, str("Hello!")), 0);
    EXPECT_EQ(find(hello, str("x")), 0);
    EXPECT_EQ(find(hello, empty_string()), 0);
    EXPECT_EQ(find(hello, hello), 1);
}

TEST(StStrings, ResultsAreCutToTheCapacity) {
    const std::string hundred(100, 'a');
    const IEC_STRING long_one = str(hundred);
    EXPECT_EQ(len(concat(long_one, long_one)), STRING_BODY_SIZE);
    // Indexes 98 and 99 are the last two of the hundred letters and xyz follows at 100 to 102. The
    // third string gets only the 23 characters left of 126.
    EXPECT_EQ(text(concat(long_one, str("xyz"), long_one)).substr(98, 5), "aaxyz");
    EXPECT_EQ(len(insert(long_one, long_one, 50)), STRING_BODY_SIZE);
    EXPECT_EQ(len(str(std::string(300, 'b'))), STRING_BODY_SIZE);
    // One character goes and a hundred come in, 199 in all, so the tail after the replacement is
    // lost.
    EXPECT_EQ(len(replace(long_one, long_one, 1, 1)), STRING_BODY_SIZE);

    // The view functions cut to any capacity, STRING[n] of either size.
    char small[4];
    // Four bytes take "abc" and the "d" of the second string. No NUL is added, so the result must
    // be read by out.len.
    StrOut out{small, sizeof small, 0};
    str_concat(out, StrIn{"abc", 3}, StrIn{"def", 3});
    EXPECT_EQ(std::string(small, out.len), "abcd");
    // Static, to keep over 100 KB off the stack. The two sources make 80000 bytes, and 65535 is
    // the largest length 16 bits can hold, so a wrapped length would show as a much smaller
    // number.
    static char big[65535];
    static char source[40000];
    memset(source, 'q', sizeof source);
    StrOut wide{big, sizeof big, 0};
    str_concat(wide, StrIn{source, sizeof source}, StrIn{source, sizeof source});
    EXPECT_EQ(wide.len, 65535u);
    EXPECT_EQ(str_find(StrIn{big, wide.len}, StrIn{"qq", 2}), 1u);

    // A length byte outside 0..126 (a forced value, a bad file) reads clamped.
    IEC_STRING odd = str("abc");
    // The length is a signed byte. Negative values read as 0, and 127, which the byte can hold,
    // reads as 126.
    odd.len = -5;
    EXPECT_EQ(len(odd), 0);
    odd.len = 127;
    EXPECT_EQ(len(odd), STRING_BODY_SIZE);
}

TEST(StStrings, ComparisonIsByUnsignedBytesWithPrefixesFirst) {
    struct Case {
        const char *a, *b;
        // Only the sign counts: each of the six operators is checked against it.
        int order;
    };
    // The first differing byte decides before the length does, so "b" follows "abc". Byte 0xE9 is
    // 233 unsigned and follows "z" (122); as a signed char it would be negative and come first.
    const Case cases[] = {
        {"abc", "abc", 0}, {"abc", "abd", -1}, {"ab", "abc", -1}, {"", "a", -1},
        {"b", "abc", 1},   {"\xe9", "z", 1},   {"ABC", "abc", -1}, {"", "", 0},
    };
    for (const Case &c : cases) {
        const IEC_STRING a = str(c.a), b = str(c.b);
        EXPECT_EQ(str_eq(a, b), c.order == 0) << c.a << " = " << c.b;
        EXPECT_EQ(str_ne(a, b), c.order != 0) << c.a << " <> " << c.b;
        EXPECT_EQ(str_lt(a, b), c.order < 0) << c.a << " < " << c.b;
        EXPECT_EQ(str_le(a, b), c.order <= 0) << c.a << " <= " << c.b;
        EXPECT_EQ(str_gt(a, b), c.order > 0) << c.a << " > " << c.b;
        EXPECT_EQ(str_ge(a, b), c.order >= 0) << c.a << " >= " << c.b;
    }
    // Bytes past the length take no part.
    IEC_STRING a = str("ab"), b = str("ab");
    // Index 5 lies behind the length of 2, so comparing whole records would wrongly see a
    // difference.
    a.body[5] = 'x';
    EXPECT_TRUE(str_eq(a, b));
}

}  // namespace
