// The STRING conversions of compiled ST: every type to its literal, every
// literal form back, round trips, and texts that are no literal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "talvane/sdk.h"

namespace {

using namespace talvane::st;

// Reads by length, so a NUL inside the string is kept; the string_literal check at the end of the
// last test depends on it.
std::string text(const IEC_STRING &s) { return std::string(s.body, static_cast<size_t>(s.len)); }

// strlen stops at the first NUL, so a text that contains one cannot be built here.
IEC_STRING str(const char *t) { return string_from(t, static_cast<uint32_t>(strlen(t))); }

template <TalvaneTypeBase From>
std::string to_text(value_t<From> v) {
    return text(convert<TYPE_BASE_STRING, From>(v));
}

TEST(StText, ValuesToLiterals) {
    struct Case {
        std::string got;
        const char *expected;
    };
    // Reals get the shortest digits that identify the value in their own width, so 1/3 has 8
    // digits as REAL and 16 as LREAL, and a finite one keeps a decimal point (100.0, 1.0E20). A
    // TIME drops its zero units and carries full seconds out of the nanoseconds: {0, 1000000000}
    // is T#1s. One minus stands for both fields. Dates count seconds from 1970, so 45296 = 12*3600
    // + 34*60 + 56, and -1 must fall on the day before, not on day 0.
    const Case cases[] = {
        {to_text<TYPE_BASE_BOOL>(1), "TRUE"},
        {to_text<TYPE_BASE_BOOL>(2), "TRUE"},
        {to_text<TYPE_BASE_BOOL>(0), "FALSE"},
        {to_text<TYPE_BASE_SINT>(-128), "-128"},
        {to_text<TYPE_BASE_INT>(0), "0"},
        {to_text<TYPE_BASE_LINT>(INT64_MIN), "-9223372036854775808"},
        {to_text<TYPE_BASE_ULINT>(UINT64_MAX), "18446744073709551615"},
        {to_text<TYPE_BASE_BYTE>(255), "255"},
        {to_text<TYPE_BASE_REAL>(1.5f), "1.5"},
        {to_text<TYPE_BASE_REAL>(0.1f), "0.1"},
        {to_text<TYPE_BASE_REAL>(100.0f), "100.0"},
        {to_text<TYPE_BASE_REAL>(-0.5f), "-0.5"},
        {to_text<TYPE_BASE_REAL>(1e20f), "1.0E20"},
        {to_text<TYPE_BASE_REAL>(1.5e-7f), "1.5E-7"},
        {to_text<TYPE_BASE_LREAL>(0.1), "0.1"},
        {to_text<TYPE_BASE_LREAL>(1.0 / 3.0), "0.3333333333333333"},
        {to_text<TYPE_BASE_REAL>(1.0f / 3.0f), "0.33333334"},
        {to_text<TYPE_BASE_LREAL>(std::numeric_limits<double>::infinity()), "INF"},
        {to_text<TYPE_BASE_LREAL>(-std::numeric_limits<double>::infinity()), "-INF"},
        {to_text<TYPE_BASE_REAL>(NAN), "NAN"},
        {to_text<TYPE_BASE_TIME>(IEC_TIME{3723, 4000000}), "T#1h2m3s4ms"},
        {to_text<TYPE_BASE_TIME>(IEC_TIME{-1, -500000000}), "T#-1s500ms"},
        {to_text<TYPE_BASE_TIME>(IEC_TIME{0, 0}), "T#0s"},
        {to_text<TYPE_BASE_TIME>(IEC_TIME{90061, 1001}), "T#1d1h1m1s1us1ns"},
        {to_text<TYPE_BASE_TIME>(IEC_TIME{0, 1000000000}), "T#1s"},
        {to_text<TYPE_BASE_DATE>(IEC_DATE{0, 0}), "D#1970-01-01"},
        {to_text<TYPE_BASE_DATE>(IEC_DATE{1706659200, 0}), "D#2024-01-31"},
        {to_text<TYPE_BASE_DATE>(IEC_DATE{-86400, 0}), "D#1969-12-31"},
        {to_text<TYPE_BASE_TOD>(IEC_TOD{45296, 0}), "TOD#12:34:56"},
        {to_text<TYPE_BASE_TOD>(IEC_TOD{45296, 500000000}), "TOD#12:34:56.5"},
        {to_text<TYPE_BASE_DT>(IEC_DT{1709210096, 0}), "DT#2024-02-29-12:34:56"},
        {to_text<TYPE_BASE_DT>(IEC_DT{INT32_MAX, 0}), "DT#2038-01-19-03:14:07"},
        {to_text<TYPE_BASE_DT>(IEC_DT{-1, 0}), "DT#1969-12-31-23:59:59"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(StText, LiteralsToValues) {
    struct Case {
        const char *what;
        // Results of different widths are widened to 64 bits, so one table serves them all. The -1
        // for UINT shows as 0 and not as a wrapped 65535.
        int64_t got, expected;
    };
    // The whole text must be a literal: "12abc" gives 0, not 12. An underscore is accepted only
    // singly and between digits. Values out of range stop at the nearest limit, and 2.5 becomes 3,
    // where rounding to even would give 2. A BOOL takes TRUE, FALSE or a typed BOOL#1, but no bare
    // number such as 10.
    const Case cases[] = {
        {"'42'", convert<TYPE_BASE_INT, TYPE_BASE_STRING>(str("42")), 42},
        {"' -42 ' with spaces", convert<TYPE_BASE_INT, TYPE_BASE_STRING>(str(" -42 ")), -42},
        {"'+7'", convert<TYPE_BASE_INT, TYPE_BASE_STRING>(str("+7")), 7},
        {"'1_000'", convert<TYPE_BASE_DINT, TYPE_BASE_STRING>(str("1_000")), 1000},
        {"'16#FF'", convert<TYPE_BASE_INT, TYPE_BASE_STRING>(str("16#FF")), 255},
        {"'16#ff'", convert<TYPE_BASE_INT, TYPE_BASE_STRING>(str("16#ff")), 255},
        {"'8#17'", convert<TYPE_BASE_INT, TYPE_BASE_STRING>(str("8#17")), 15},
        {"'2#1010_1010'", convert<TYPE_BASE_BYTE, TYPE_BASE_STRING>(str("2#1010_1010")), 170},
        {"'INT#-5'", convert<TYPE_BASE_INT, TYPE_BASE_STRING>(str("INT#-5")), -5},
        {"'DWORD#16#FF'", convert<TYPE_BASE_DWORD, TYPE_BASE_STRING>(str("DWORD#16#FF")), 255},
        {"'70000' to INT saturates", convert<TYPE_BASE_INT, TYPE_BASE_STRING>(str("70000")), 32767},
        {"'-70000' to INT saturates", convert<TYPE_BASE_INT, TYPE_BASE_STRING>(str("-70000")), -32768},
        {"'-32768'", convert<TYPE_BASE_INT, TYPE_BASE_STRING>(str("-32768")), -32768},
        {"'-1' to UINT", convert<TYPE_BASE_UINT, TYPE_BASE_STRING>(str("-1")), 0},
        {"a huge number to LINT", convert<TYPE_BASE_LINT, TYPE_BASE_STRING>(str("99999999999999999999999")),
         INT64_MAX},
        {"'2.5' to INT rounds", convert<TYPE_BASE_INT, TYPE_BASE_STRING>(str("2.5")), 3},
        {"'abc'", convert<TYPE_BASE_INT, TYPE_BASE_STRING>(str("abc")), 0},
        {"''", convert<TYPE_BASE_INT, TYPE_BASE_STRING>(str("")), 0},
        {"'1__0'", convert<TYPE_BASE_INT, TYPE_BASE_STRING>(str("1__0")), 0},
        {"'_1'", convert<TYPE_BASE_INT, TYPE_BASE_STRING>(str("_1")), 0},
        {"'16#FG'", convert<TYPE_BASE_INT, TYPE_BASE_STRING>(str("16#FG")), 0},
        {"'12abc'", convert<TYPE_BASE_INT, TYPE_BASE_STRING>(str("12abc")), 0},
        {"'TRUE'", convert<TYPE_BASE_BOOL, TYPE_BASE_STRING>(str("TRUE")), 1},
        {"'false'", convert<TYPE_BASE_BOOL, TYPE_BASE_STRING>(str("false")), 0},
        {"'BOOL#1'", convert<TYPE_BASE_BOOL, TYPE_BASE_STRING>(str("BOOL#1")), 1},
        {"'yes'", convert<TYPE_BASE_BOOL, TYPE_BASE_STRING>(str("yes")), 0},
        {"'10' is no BOOL", convert<TYPE_BASE_BOOL, TYPE_BASE_STRING>(str("10")), 0},
    };
    for (const Case &c : cases) EXPECT_EQ(c.got, c.expected) << c.what;

    struct RealCase {
        const char *text;
        double expected;  // NaN: 0 expected and the text is no literal
    };
    // Too large becomes infinity and too small becomes 0, which looks the same as the 0 of a text
    // that is no literal. Digits are required on both sides of the point and after E. INF is
    // accepted in either case, but the longer INFINITY, which strtod would take, is not.
    const RealCase reals[] = {
        {"1.5", 1.5}, {"-0.25", -0.25}, {"1.5E3", 1500.0}, {"1.5e-3", 0.0015}, {"1_000.5", 1000.5},
        {"REAL#2.0", 2.0}, {"16#10", 16.0}, {"7", 7.0}, {"1E999", std::numeric_limits<double>::infinity()},
        {"-1E999", -std::numeric_limits<double>::infinity()}, {"1E-999", 0.0},
        {".5", 0.0}, {"5.", 0.0}, {"1.5E", 0.0}, {"1.2.3", 0.0}, {"INFINITY", 0.0},
        {"inf", std::numeric_limits<double>::infinity()}, {" -INF ", -std::numeric_limits<double>::infinity()},
    };
    for (const RealCase &c : reals) {
        // The comparison is exact, so the parser must round as the compiler does for the same
        // digits. The inner parentheses keep the comma between the template arguments from
        // splitting the macro's arguments.
        EXPECT_EQ((convert<TYPE_BASE_LREAL, TYPE_BASE_STRING>(str(c.text))), c.expected) << c.text;
    }
    // 1E300 fits an LREAL but exceeds the largest REAL, about 3.4E38, so narrowing gives infinity.
    // 1E-300 is below the smallest one and gives 0.
    EXPECT_EQ((convert<TYPE_BASE_REAL, TYPE_BASE_STRING>(str("1E300"))), std::numeric_limits<float>::infinity());
    EXPECT_EQ((convert<TYPE_BASE_REAL, TYPE_BASE_STRING>(str("1E-300"))), 0.0f);
    // NaN is unequal to itself, so it needs isnan and cannot be a row in the table above.
    EXPECT_TRUE(std::isnan((convert<TYPE_BASE_REAL, TYPE_BASE_STRING>(str("NAN")))));

    struct TimeCase {
        TalvaneTypeBase type;
        const char *text;
        int32_t sec, nsec;
    };
    // A fraction scales its unit, so 1.5m is 90 seconds. The prefix may be missing, but a number
    // without a unit gives zero, as do impossible dates and clock times such as 2023-02-29 or
    // 24:00:00. TIME and DT stop at the 32-bit limit with full nanoseconds. A DATE stops at the
    // last whole day that fits: 24855 * 86400 = 2147472000.
    const TimeCase times[] = {
        {TYPE_BASE_TIME, "T#1h2m3s4ms", 3723, 4000000},
        {TYPE_BASE_TIME, "t#1H2M3S4MS", 3723, 4000000},
        {TYPE_BASE_TIME, "TIME#-5s", -5, 0},
        {TYPE_BASE_TIME, "T#1.5s", 1, 500000000},
        {TYPE_BASE_TIME, "T#1h_30m", 5400, 0},
        {TYPE_BASE_TIME, "T#2d", 172800, 0},
        {TYPE_BASE_TIME, "T#1us1ns", 0, 1001},
        {TYPE_BASE_TIME, "250ms", 0, 250000000},
        {TYPE_BASE_TIME, "T#1.5m", 90, 0},
        {TYPE_BASE_TIME, "T#99999999999d", INT32_MAX, 999999999},
        {TYPE_BASE_TIME, "T#", 0, 0},
        {TYPE_BASE_TIME, "T#5", 0, 0},
        {TYPE_BASE_TIME, "T#5x", 0, 0},
        {TYPE_BASE_DATE, "D#2024-01-31", 1706659200, 0},
        {TYPE_BASE_DATE, "DATE#1969-12-31", -86400, 0},
        {TYPE_BASE_DATE, "2024-02-29", 1709164800, 0},
        {TYPE_BASE_DATE, "D#2023-02-29", 0, 0},
        {TYPE_BASE_DATE, "D#2024-04-31", 0, 0},
        {TYPE_BASE_DATE, "D#2024-13-01", 0, 0},
        {TYPE_BASE_DATE, "D#0708-10-02", -2147472000, 0},
        {TYPE_BASE_DATE, "D#9999-12-31", 2147472000, 0},
        {TYPE_BASE_TOD, "TOD#12:34:56", 45296, 0},
        {TYPE_BASE_TOD, "TIME_OF_DAY#12:34:56.5", 45296, 500000000},
        {TYPE_BASE_TOD, "TOD#8:05", 29100, 0},
        {TYPE_BASE_TOD, "TOD#24:00:00", 0, 0},
        {TYPE_BASE_TOD, "TOD#12:60", 0, 0},
        {TYPE_BASE_DT, "DT#2024-02-29-12:34:56", 1709210096, 0},
        {TYPE_BASE_DT, "DATE_AND_TIME#1970-01-01-00:00:01.25", 1, 250000000},
        {TYPE_BASE_DT, "DT#2024-02-29 12:34:56", 0, 0},
        {TYPE_BASE_DT, "DT#9999-12-31-23:59:59", INT32_MAX, 999999999},
        {TYPE_BASE_DT, "DT#-9999-01-01-00:00:00", INT32_MIN, -999999999},
    };
    for (const TimeCase &c : times) {
        IEC_TIME got{};
        // convert takes the type as a template argument, so a type known only at run time needs
        // one call per case. A row with any type not listed would be read as a DT.
        switch (c.type) {
            case TYPE_BASE_TIME: got = convert<TYPE_BASE_TIME, TYPE_BASE_STRING>(str(c.text)); break;
            case TYPE_BASE_DATE: got = convert<TYPE_BASE_DATE, TYPE_BASE_STRING>(str(c.text)); break;
            case TYPE_BASE_TOD: got = convert<TYPE_BASE_TOD, TYPE_BASE_STRING>(str(c.text)); break;
            default: got = convert<TYPE_BASE_DT, TYPE_BASE_STRING>(str(c.text)); break;
        }
        EXPECT_EQ(got.tv_sec, c.sec) << c.text;
        EXPECT_EQ(got.tv_nsec, c.nsec) << c.text;
    }
}

TEST(StText, LiteralsReadBackAsTheSameValue) {
    // The edges of REAL: the largest finite value, the smallest normal one and 1e-45, the smallest
    // of all. Each must come back exactly, so too few digits in the text would fail here.
    const float reals[] = {0.1f, 1.0f / 3.0f, 3.4028235e38f, 1.17549435e-38f, 1e-45f, -123456.789f,
                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (float r : reals) {
        EXPECT_EQ((convert<TYPE_BASE_REAL, TYPE_BASE_STRING>(convert<TYPE_BASE_STRING, TYPE_BASE_REAL>(r))), r);
    }
    // The same edges for LREAL, from the largest finite value down to 5e-324, the smallest above
    // zero.
    const double lreals[] = {0.1, 1.0 / 3.0, 1.7976931348623157e308, 5e-324, -2.5e-100};
    for (double r : lreals) {
        EXPECT_EQ((convert<TYPE_BASE_LREAL, TYPE_BASE_STRING>(convert<TYPE_BASE_STRING, TYPE_BASE_LREAL>(r))), r);
    }
    // Both fields carry the sign. INT32_MIN seconds has a magnitude of 2147483648, one more than
    // an int32_t can hold, so the units have to be added up in a wider type.
    const IEC_TIME times[] = {{3723, 4000000}, {-90061, -1001}, {INT32_MAX, 999999999}, {INT32_MIN, -999999999}};
    for (IEC_TIME t : times) {
        IEC_TIME back = convert<TYPE_BASE_TIME, TYPE_BASE_STRING>(convert<TYPE_BASE_STRING, TYPE_BASE_TIME>(t));
        EXPECT_EQ(back.tv_sec, t.tv_sec);
        EXPECT_EQ(back.tv_nsec, t.tv_nsec);
    }
    // 951782400 is 2000-02-29, a leap day in a century year, and its fraction needs all nine
    // digits. INT32_MIN lies in 1901, before the epoch.
    const IEC_DT instants[] = {{0, 0}, {INT32_MAX, 0}, {INT32_MIN, 0}, {951782400, 123456789}};
    for (IEC_DT t : instants) {
        IEC_DT back = convert<TYPE_BASE_DT, TYPE_BASE_STRING>(convert<TYPE_BASE_STRING, TYPE_BASE_DT>(t));
        EXPECT_EQ(back.tv_sec, t.tv_sec);
        EXPECT_EQ(back.tv_nsec, t.tv_nsec);
    }
    // The digits of INT64_MIN without the sign exceed INT64_MAX by one, so reading them as a
    // positive LINT and then negating would lose the value.
    EXPECT_EQ((convert<TYPE_BASE_LINT, TYPE_BASE_STRING>(convert<TYPE_BASE_STRING, TYPE_BASE_LINT>(INT64_MIN))),
              INT64_MIN);
}

TEST(StText, FormsNamedByTheCppTypes) {
    EXPECT_EQ(text(string_from_int(IEC_SINT{-5})), "-5");
    EXPECT_EQ(text(string_from_int(IEC_ULINT{UINT64_MAX})), "18446744073709551615");
    EXPECT_EQ(text(string_from_bool(1)), "TRUE");
    // The argument's C++ type selects the precision. A float widened to double first would print
    // the digits of its rounding error instead of 0.1.
    EXPECT_EQ(text(string_from_real(0.1f)), "0.1");
    EXPECT_EQ(text(string_from_real(0.1)), "0.1");
    StrOut out{nullptr, 0, 0};
    char buf[16];
    out.body = buf;
    out.capacity = sizeof buf;
    // The flag asks for REAL formatting of a double. 1e300 is finite as an LREAL, so only the
    // narrowing makes it INF.
    text_of_real(out, 1e300, true);
    EXPECT_EQ(std::string(buf, out.len), "INF") << "beyond REAL's range, as a REAL";
    EXPECT_EQ(text(string_from_time(IEC_TIME{1, 0})), "T#1s");
    EXPECT_EQ(text(string_from_date(IEC_DATE{0, 0})), "D#1970-01-01");
    EXPECT_EQ(text(string_from_tod(IEC_TOD{1, 0})), "TOD#00:00:01");
    EXPECT_EQ(text(string_from_dt(IEC_DT{0, 0})), "DT#1970-01-01-00:00:00");
    // Stops at the limit of SINT, where keeping the low 8 bits of -129 would give 127.
    EXPECT_EQ(string_to_int<IEC_SINT>(str("-129")), -128);
    EXPECT_EQ(string_to_int<IEC_WORD>(str("16#FFFF")), 65535);
    EXPECT_EQ(string_to_bool<IEC_BOOL>(str("TRUE")), 1);
    EXPECT_EQ(string_to_real<IEC_REAL>(str("0.5")), 0.5f);
    EXPECT_EQ(string_to_time<IEC_TIME>(str("T#2s")).tv_sec, 2);
    EXPECT_EQ(string_to_date<IEC_DATE>(str("D#1970-01-02")).tv_sec, 86400);
    // Two fields are hours and minutes, so 00:01 is 60 seconds and not 1.
    EXPECT_EQ(string_to_tod<IEC_TOD>(str("TOD#00:01")).tv_sec, 60);
    EXPECT_EQ(string_to_dt<IEC_DT>(str("DT#1970-01-01-00:00:02")).tv_sec, 2);
    EXPECT_EQ(compare_strings(str("a"), str("b")), -1);
    // Length before position again: one character from the second, which is B.
    EXPECT_EQ(text(delete_(str("ABC"), 1, 2)), "AC");
    // The size is given on both sides, since a plain C string would end at the inner NUL and
    // compare only "a".
    EXPECT_EQ(text(string_literal("a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
