// TIME arithmetic of generated code: normalisation, addition, subtraction,
// comparison and the LE_TIME standard function.
#include <gtest/gtest.h>

#include "application/iec_types.h"

namespace {

// Both fields are compared as stored, so {0, 1000000000} and {1, 0} count as different although
// they are the same length of time. The cases that expect a full second to stay in nanoseconds
// depend on that.
bool same(TimeSpec a, TimeSpec b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

std::string show(TimeSpec t) {
    return "{" + std::to_string(t.tv_sec) + ", " + std::to_string(t.tv_nsec) + "}";
}

struct ArithCase {
    const char *what;
    char op;  // 'n' normalise a, '+' a + b, '-' a - b
    TimeSpec a, b, expected;
};

const ArithCase arith_cases[] = {
    {"borrow into positive seconds", 'n', {1, -1}, {}, {0, 999999999}},
    {"carry out of negative seconds", 'n', {-1, 1}, {}, {0, -999999999}},
    {"below minus one second", 'n', {0, -1500000000}, {}, {-1, -500000000}},
    {"above one second", 'n', {2, 1500000000}, {}, {3, 500000000}},
    {"exactly one second stays in nanoseconds", 'n', {0, 1000000000}, {}, {0, 1000000000}},
    {"exactly minus one second stays", 'n', {0, -1000000000}, {}, {0, -1000000000}},
    {"already normalised", 'n', {-1, -500000000}, {}, {-1, -500000000}},
    {"500ms + 500ms", '+', {0, 500000000}, {0, 500000000}, {0, 1000000000}},
    {"1.6s + 0.6s carries", '+', {1, 600000000}, {0, 600000000}, {2, 200000000}},
    {"1s - 1.5s is negative", '-', {1, 0}, {1, 500000000}, {0, -500000000}},
    {"1s - 100ms borrows", '-', {1, 0}, {0, 100000000}, {0, 900000000}},
    {"0 - 1.5s", '-', {0, 0}, {1, 500000000}, {-1, -500000000}},
    {"seconds wrap in 32 bits", '+', {INT32_MAX, 0}, {1, 0}, {INT32_MIN, 0}},
};

TEST(TimeArithmetic, TableOfCases) {
    for (const ArithCase &c : arith_cases) {
        // Any op other than 'n' and '+' is taken as a subtraction, so a new kind of row needs its
        // own branch here.
        TimeSpec got = c.op == 'n' ? time_normalise(c.a) : c.op == '+' ? time_add(c.a, c.b) : time_sub(c.a, c.b);
        EXPECT_TRUE(same(got, c.expected)) << c.what << ": got " << show(got) << ", want " << show(c.expected);
    }
}

struct CompareCase {
    TimeSpec a, b;
    bool le;
};

const CompareCase compare_cases[] = {
    {{0, 1000000000}, {1, 0}, true},  // 500ms + 500ms compares <= T#1s ...
    {{1, 0}, {0, 1000000000}, false}, // ... and T#1s does not compare <= it: seconds decide first
    {{1, 5}, {1, 5}, true},
    {{1, 6}, {1, 5}, false},
    {{-1, 0}, {0, -999999999}, true},
    {{2, -1}, {1, 999999999}, false},  // compared as stored, not normalised
};

TEST(TimeArithmetic, ComparisonSecondsFirst) {
    for (const CompareCase &c : compare_cases) {
        EXPECT_EQ(time_le(c.a, c.b), c.le) << show(c.a) << " <= " << show(c.b);
    }
}

// The third argument is the number of times that follow. Equal neighbours pass, and with one value
// or none there is no pair out of order, so the result is TRUE.
TEST(LeTime, ChecksNonDecreasingSequence) {
    TimeSpec t1{1, 0}, t2{2, 0}, t3{3, 0};
    EXPECT_TRUE(LE_TIME(1, nullptr, 2, t1, t1));
    EXPECT_TRUE(LE_TIME(1, nullptr, 3, t1, t2, t3));
    EXPECT_FALSE(LE_TIME(1, nullptr, 3, t1, t3, t2));
    EXPECT_TRUE(LE_TIME(1, nullptr, 0));
    EXPECT_TRUE(LE_TIME(1, nullptr, 1, t3));
}

TEST(LeTime, EnableAndEno) {
    TimeSpec t1{1, 0};
    // Starts at 7, neither FALSE nor TRUE, so the 0 expected below has to be written by LE_TIME.
    IEC_BOOL eno = 7;
    // t1 <= t1 holds, so FALSE here comes from the enable input being 0, not from the comparison.
    EXPECT_FALSE(LE_TIME(0, &eno, 2, t1, t1));
    EXPECT_EQ(eno, 0);
    EXPECT_TRUE(LE_TIME(1, &eno, 2, t1, t1));
    EXPECT_EQ(eno, 1);
    EXPECT_FALSE(LE_TIME(0, nullptr, 2, t1, t1));
}

}  // namespace
