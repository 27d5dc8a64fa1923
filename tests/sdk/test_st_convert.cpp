// The *_TO_* conversions of compiled ST between the numeric, BOOL and date
// and time types: rounding, saturation, NaN, wrapping, and the units of the
// time types (STRING ones: test_st_text.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "talvane/sdk.h"

namespace {

using namespace talvane::st;

// Pins down what numeric, BOOL, time and BCD conversions return, mostly by tables whose calls run
// while the array is built and whose results a loop then compares. Integer results share one
// int64_t column; an unsigned 64-bit result that does not fit is compared inside its row, which
// then holds 1 for a match. Time results have a table of their own, with seconds and nanoseconds
// apart. The tests cover both the form chosen by TYPE_BASE tags and the one chosen by C++ types,
// and one test runs a conversion through SET_VAR.
struct Case {
    const char *what;
    int64_t got, expected;
};

TEST(StConvert, RealToIntegerRoundsToNearestTiesAwayAndSaturates) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Rounding comes before the range check, and a half moves away from zero: 32767.5 becomes
    // 32768 and is clamped to 32767, and 255.5 becomes 256 and is clamped to 255. Unsigned targets
    // clamp negative values to 0. NaN has no nearest integer and gives 0. TRUNC only drops the
    // fraction, so -2.9 gives -2, but it clamps and treats NaN in the same way.
    const Case cases[] = {
        {"2.5 -> 3", convert<TYPE_BASE_INT, TYPE_BASE_REAL>(2.5f), 3},
        {"-2.5 -> -3", convert<TYPE_BASE_INT, TYPE_BASE_REAL>(-2.5f), -3},
        {"2.4999 -> 2", convert<TYPE_BASE_INT, TYPE_BASE_REAL>(2.4999f), 2},
        {"-0.5 -> -1", convert<TYPE_BASE_DINT, TYPE_BASE_LREAL>(-0.5), -1},
        {"0.5 -> 1", convert<TYPE_BASE_DINT, TYPE_BASE_LREAL>(0.5), 1},
        {"1e10 -> INT saturates", convert<TYPE_BASE_INT, TYPE_BASE_LREAL>(1e10), 32767},
        {"-1e10 -> INT saturates", convert<TYPE_BASE_INT, TYPE_BASE_LREAL>(-1e10), -32768},
        {"32767.4 -> 32767", convert<TYPE_BASE_INT, TYPE_BASE_LREAL>(32767.4), 32767},
        {"32767.5 -> saturates at 32767", convert<TYPE_BASE_INT, TYPE_BASE_LREAL>(32767.5), 32767},
        {"-32768.5 -> saturates", convert<TYPE_BASE_INT, TYPE_BASE_LREAL>(-32768.5), -32768},
        {"NaN -> 0", convert<TYPE_BASE_DINT, TYPE_BASE_REAL>(nan), 0},
        {"+inf -> LINT max", convert<TYPE_BASE_LINT, TYPE_BASE_LREAL>(inf), INT64_MAX},
        {"-inf -> LINT min", convert<TYPE_BASE_LINT, TYPE_BASE_LREAL>(-inf), INT64_MIN},
        {"9.3e18 -> LINT max", convert<TYPE_BASE_LINT, TYPE_BASE_LREAL>(9.3e18), INT64_MAX},
        {"-1.5 -> UINT 0", convert<TYPE_BASE_UINT, TYPE_BASE_REAL>(-1.5f), 0},
        {"-0.4 -> UDINT 0", convert<TYPE_BASE_UDINT, TYPE_BASE_REAL>(-0.4f), 0},
        {"70000 -> UINT saturates", convert<TYPE_BASE_UINT, TYPE_BASE_REAL>(70000.0f), 65535},
        {"1e20 -> ULINT saturates", static_cast<int64_t>(convert<TYPE_BASE_ULINT, TYPE_BASE_LREAL>(1e20) == UINT64_MAX),
         1},
        {"255.5 -> BYTE saturates", convert<TYPE_BASE_BYTE, TYPE_BASE_REAL>(255.5f), 255},
        {"TRUNC(2.9)", trunc<TYPE_BASE_INT>(2.9f), 2},
        {"TRUNC(-2.9)", trunc<TYPE_BASE_INT>(-2.9), -2},
        {"TRUNC(NaN)", trunc<TYPE_BASE_DINT>(nan), 0},
        {"TRUNC(1e10) -> DINT saturates", trunc<TYPE_BASE_DINT>(1e10), INT32_MAX},
    };
    for (const Case &c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(StConvert, IntegersWrapAndBoolIsZeroOrOne) {
    // Between integers the low bits are kept and nothing saturates: 300 - 256 = 44. To BOOL, the
    // whole value is tested for non-zero, so INT 256 gives 1 although its low byte is 0. The
    // source tag matters as well as the C++ type: the same byte 2 reads as 1 from a BOOL and as 2
    // from a USINT.
    const Case cases[] = {
        {"INT 300 -> SINT wraps", convert<TYPE_BASE_SINT, TYPE_BASE_INT>(300), 44},
        {"INT -1 -> UINT", convert<TYPE_BASE_UINT, TYPE_BASE_INT>(-1), 65535},
        {"UINT 65535 -> INT", convert<TYPE_BASE_INT, TYPE_BASE_UINT>(65535), -1},
        {"SINT -1 -> LWORD sign-extends",
         static_cast<int64_t>(convert<TYPE_BASE_LWORD, TYPE_BASE_SINT>(-1) == UINT64_MAX), 1},
        {"ULINT max -> LINT", convert<TYPE_BASE_LINT, TYPE_BASE_ULINT>(UINT64_MAX), -1},
        {"DINT -> BYTE keeps the low byte", convert<TYPE_BASE_BYTE, TYPE_BASE_DINT>(0x1234), 0x34},
        {"BOOL byte 2 -> INT", convert<TYPE_BASE_INT, TYPE_BASE_BOOL>(2), 1},
        {"USINT 2 -> INT (same bytes as BOOL)", convert<TYPE_BASE_INT, TYPE_BASE_USINT>(2), 2},
        {"INT 256 -> BOOL", convert<TYPE_BASE_BOOL, TYPE_BASE_INT>(256), 1},
        {"INT 0 -> BOOL", convert<TYPE_BASE_BOOL, TYPE_BASE_INT>(0), 0},
        {"REAL 0.1 -> BOOL", convert<TYPE_BASE_BOOL, TYPE_BASE_REAL>(0.1f), 1},
        {"REAL NaN -> BOOL", convert<TYPE_BASE_BOOL, TYPE_BASE_REAL>(NAN), 1},
        {"TIME T#0s -> BOOL", convert<TYPE_BASE_BOOL, TYPE_BASE_TIME>(IEC_TIME{0, 0}), 0},
        {"TIME 1 ns -> BOOL", convert<TYPE_BASE_BOOL, TYPE_BASE_TIME>(IEC_TIME{0, 1}), 1},
        {"BOOL -> WORD", convert<TYPE_BASE_WORD, TYPE_BASE_BOOL>(1), 1},
    };
    for (const Case &c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(StConvert, RealWidths) {
    // Narrowing to REAL overflows to infinity, unlike the conversions to integers, which saturate.
    // The extra parentheses around each call keep the comma of the template arguments from
    // splitting the macro's arguments.
    EXPECT_EQ((convert<TYPE_BASE_REAL, TYPE_BASE_LREAL>(1e300)), std::numeric_limits<float>::infinity());
    EXPECT_EQ((convert<TYPE_BASE_REAL, TYPE_BASE_LREAL>(-1e300)), -std::numeric_limits<float>::infinity());
    EXPECT_EQ((convert<TYPE_BASE_REAL, TYPE_BASE_LREAL>(0x1.fffffep127)), std::numeric_limits<float>::max());
    EXPECT_TRUE(std::isnan((convert<TYPE_BASE_REAL, TYPE_BASE_LREAL>(NAN))));
    EXPECT_EQ((convert<TYPE_BASE_REAL, TYPE_BASE_LREAL>(0.1)), 0.1f);
    EXPECT_EQ((convert<TYPE_BASE_LREAL, TYPE_BASE_REAL>(0.5f)), 0.5);
    // 16777217 is 2^24 + 1, one bit more than a REAL's significand holds. It lies halfway between
    // 16777216 and 16777218, and the tie goes to the even significand.
    EXPECT_EQ((convert<TYPE_BASE_REAL, TYPE_BASE_DINT>(16777217)), 16777216.0f) << "the nearest REAL";
    // An LREAL cannot hold 2^64 - 1 either; the nearest value is 2^64.
    EXPECT_EQ((convert<TYPE_BASE_LREAL, TYPE_BASE_ULINT>(UINT64_MAX)), 18446744073709551616.0);
}

TEST(StConvert, TimeAndDateUnits) {
    // The unit depends on the type: TIME and TOD convert in milliseconds, DATE and DT in seconds.
    // Parts smaller than the unit are cut off for integer targets, so 1.9 ms gives 1 and the 999
    // ms of the DT row vanish. The count then wraps like any integer: 40 s is 40000 ms, which an
    // INT holds as -25536.
    const Case cases[] = {
        {"TIME_TO_DINT(T#1.5s) in ms", convert<TYPE_BASE_DINT, TYPE_BASE_TIME>(IEC_TIME{1, 500000000}), 1500},
        {"TIME_TO_DINT(T#-1.5s)", convert<TYPE_BASE_DINT, TYPE_BASE_TIME>(IEC_TIME{-1, -500000000}), -1500},
        {"TIME_TO_DINT(T#1.9ms) truncates", convert<TYPE_BASE_DINT, TYPE_BASE_TIME>(IEC_TIME{0, 1900000}), 1},
        {"TIME_TO_INT of 40 s wraps", convert<TYPE_BASE_INT, TYPE_BASE_TIME>(IEC_TIME{40, 0}), 40000 - 65536},
        {"DT_TO_DINT: seconds since 1970", convert<TYPE_BASE_DINT, TYPE_BASE_DT>(IEC_DT{1700000000, 999000000}),
         1700000000},
        {"DATE_TO_UDINT", convert<TYPE_BASE_UDINT, TYPE_BASE_DATE>(IEC_DATE{86400, 0}), 86400},
        {"TOD_TO_DINT: ms since midnight", convert<TYPE_BASE_DINT, TYPE_BASE_TOD>(IEC_TOD{3661, 5000000}), 3661005},
        {"DT_TO_LREAL", static_cast<int64_t>(convert<TYPE_BASE_LREAL, TYPE_BASE_DT>(IEC_DT{100, 0})), 100},
    };
    for (const Case &c : cases) EXPECT_EQ(c.got, c.expected) << c.what;

    // DATE, TOD and DT results go into the same IEC_TIME column, as all of them carry a tv_sec and
    // a tv_nsec.
    struct TimeCase {
        const char *what;
        IEC_TIME got;
        int32_t sec, nsec;
    };
    // Both halves of a negative TIME are negative: -1500 ms is -1 s and -500000000 ns. Saturation
    // sets both halves to their limit. A DATE goes down to a midnight, not towards zero, so -1 s
    // gives -86400; at the limits it stays on the outermost midnights that fit 32 bits, 24855 days
    // either side of 1970. A TOD is taken modulo one day, so -1 ms gives 23:59:59.999. A REAL
    // source keeps fractions of a millisecond for TIME.
    const TimeCase times[] = {
        {"DINT_TO_TIME(1500)", convert<TYPE_BASE_TIME, TYPE_BASE_DINT>(1500), 1, 500000000},
        {"DINT_TO_TIME(-1500)", convert<TYPE_BASE_TIME, TYPE_BASE_DINT>(-1500), -1, -500000000},
        {"LINT_TO_TIME(max) saturates", convert<TYPE_BASE_TIME, TYPE_BASE_LINT>(INT64_MAX), INT32_MAX, 999999999},
        {"LINT_TO_TIME(min) saturates", convert<TYPE_BASE_TIME, TYPE_BASE_LINT>(INT64_MIN), INT32_MIN, -999999999},
        {"ULINT_TO_TIME(max) saturates", convert<TYPE_BASE_TIME, TYPE_BASE_ULINT>(UINT64_MAX), INT32_MAX, 999999999},
        {"REAL_TO_TIME(1.5) ms", convert<TYPE_BASE_TIME, TYPE_BASE_REAL>(1.5f), 0, 1500000},
        {"LREAL_TO_TIME(NaN)", convert<TYPE_BASE_TIME, TYPE_BASE_LREAL>(NAN), 0, 0},
        {"LREAL_TO_TIME(1e30) saturates", convert<TYPE_BASE_TIME, TYPE_BASE_LREAL>(1e30), INT32_MAX, 999999999},
        {"DINT_TO_DATE goes back to midnight", convert<TYPE_BASE_DATE, TYPE_BASE_DINT>(86400 + 3600), 86400, 0},
        {"DINT_TO_DATE before 1970", convert<TYPE_BASE_DATE, TYPE_BASE_DINT>(-1), -86400, 0},
        {"LINT_TO_DATE saturates at a midnight", convert<TYPE_BASE_DATE, TYPE_BASE_LINT>(INT64_MAX),
         2147472000, 0},
        {"LINT_TO_DATE saturates at the first midnight", convert<TYPE_BASE_DATE, TYPE_BASE_LINT>(INT64_MIN),
         -2147472000, 0},
        {"DINT_TO_DT", convert<TYPE_BASE_DT, TYPE_BASE_DINT>(1700000000), 1700000000, 0},
        {"DINT_TO_TOD", convert<TYPE_BASE_TOD, TYPE_BASE_DINT>(3661005), 3661, 5000000},
        {"DINT_TO_TOD wraps into a day", convert<TYPE_BASE_TOD, TYPE_BASE_DINT>(86400000 + 1000), 1, 0},
        {"DINT_TO_TOD of -1 ms", convert<TYPE_BASE_TOD, TYPE_BASE_DINT>(-1), 86399, 999000000},
        {"BOOL_TO_TIME", convert<TYPE_BASE_TIME, TYPE_BASE_BOOL>(1), 0, 1000000},
        {"TOD_TO_TIME", convert<TYPE_BASE_TIME, TYPE_BASE_TOD>(IEC_TOD{60, 0}), 60, 0},
        {"TIME_TO_TOD wraps", convert<TYPE_BASE_TOD, TYPE_BASE_TIME>(IEC_TIME{-60, 0}), 86340, 0},
        {"DT_TO_DATE", convert<TYPE_BASE_DATE, TYPE_BASE_DT>(IEC_DT{86400 * 2 + 5, 7}), 86400 * 2, 0},
        {"DT_TO_TOD", convert<TYPE_BASE_TOD, TYPE_BASE_DT>(IEC_DT{86400 * 2 + 5, 7}), 5, 7},
        {"DATE_TO_DT", convert<TYPE_BASE_DT, TYPE_BASE_DATE>(IEC_DATE{86400, 0}), 86400, 0},
        {"REAL_TO_DT through LINT", convert<TYPE_BASE_DT, TYPE_BASE_REAL>(100.4f), 100, 0},
    };
    // The halves are compared one by one, so the right total split differently, such as 0 s and
    // 1500000000 ns for 1.5 s, fails too.
    for (const TimeCase &c : times) {
        EXPECT_EQ(c.got.tv_sec, c.sec) << c.what;
        EXPECT_EQ(c.got.tv_nsec, c.nsec) << c.what;
    }
    // 1 s is 1000 ms and 500000 ns is 0.5 ms; an LREAL target keeps the fraction that an integer
    // target cuts off.
    EXPECT_DOUBLE_EQ((convert<TYPE_BASE_LREAL, TYPE_BASE_TIME>(IEC_TIME{1, 500000})), 1000.5) << "ms with a fraction";
}

// Generated code assigns conversions through the forced write; the
// template's comma must not split SET_VAR's arguments, and a forced cell
// still skips the right-hand side.
TEST(StConvert, TheForcedWriteTakesAConversion) {
    IntCell cell{0, 0};
    int evaluated = 0;
    // Counts its own calls, which shows whether SET_VAR evaluated the right-hand side at all; the
    // stored value alone could not tell.
    auto source = [&evaluated] {
        ++evaluated;
        return 2.5f;
    };
    SET_VAR(cell, convert<TYPE_BASE_INT, TYPE_BASE_REAL>(source()));
    EXPECT_EQ(cell.value, 3);
    // From here the cell counts as forced. The 7 differs from the 3 that the conversion yields, so
    // a write that got through would show.
    cell.flags = FORCE_FLAG;
    cell.value = 7;
    SET_VAR(cell, convert<TYPE_BASE_INT, TYPE_BASE_REAL>(source()));
    EXPECT_EQ(cell.value, 7);
    EXPECT_EQ(evaluated, 1) << "a forced cell's right-hand side is not evaluated";
}

TEST(StConvert, BinaryCodedDecimals) {
    // Each nibble holds one decimal digit: 0x42 is 4 * 10 + 2 = 42. One nibble above 9, as in
    // 0x4A, makes the whole result 0 and not just that digit. In the other direction, a number
    // with too many digits becomes the largest the target can show: 150 needs three digits, a BYTE
    // has two, so it gives 0x99.
    const Case cases[] = {
        {"BYTE_BCD_TO_USINT(16#42)", bcd_to_int<IEC_USINT>(IEC_BYTE{0x42}), 42},
        {"WORD_BCD_TO_UINT(16#9999)", bcd_to_int<IEC_UINT>(IEC_WORD{0x9999}), 9999},
        {"DWORD_BCD_TO_UDINT(16#12345678)", bcd_to_int<IEC_UDINT>(IEC_DWORD{0x12345678u}), 12345678},
        {"LWORD_BCD_TO_ULINT of 16 nines", static_cast<int64_t>(bcd_to_int<IEC_ULINT>(IEC_LWORD{0x9999999999999999ull})),
         static_cast<int64_t>(9999999999999999ull)},
        {"an invalid nibble gives 0", bcd_to_int<IEC_USINT>(IEC_BYTE{0x4A}), 0},
        {"USINT_TO_BCD_BYTE(42)", int_to_bcd<IEC_BYTE>(IEC_USINT{42}), 0x42},
        {"UINT_TO_BCD_WORD(9999)", int_to_bcd<IEC_WORD>(IEC_UINT{9999}), 0x9999},
        {"too many digits: all nines", int_to_bcd<IEC_BYTE>(IEC_UINT{150}), 0x99},
        {"negative: 0", int_to_bcd<IEC_WORD>(IEC_INT{-5}), 0},
        {"UDINT_TO_BCD_DWORD(12345678)", int_to_bcd<IEC_DWORD>(IEC_UDINT{12345678}), 0x12345678},
    };
    for (const Case &c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(StConvert, FormsNamedByTheCppTypes) {
    // Here the template argument is the C++ result type and the function's name says what the
    // source means, since the type alone does not. The rules are those of the tagged form: 70 s is
    // 70000 ms and wraps to 4464 in a UINT, and -1000 ms as a time of day is 86399 s. time_ns
    // turns a TIME into a single count of nanoseconds, which fits the integer column.
    const Case cases[] = {
        {"real_to_int<int16_t>(2.5)", real_to_int<IEC_INT>(2.5f), 3},
        {"real_to_int<uint8_t>(-3)", real_to_int<IEC_BYTE>(-3.0), 0},
        {"real_trunc<int32_t>(-2.9)", real_trunc<IEC_DINT>(-2.9), -2},
        {"time_to_ms<int32_t>", time_to_ms<IEC_DINT>(IEC_TIME{2, 5000000}), 2005},
        {"time_to_ms<uint16_t> wraps", time_to_ms<IEC_UINT>(IEC_TIME{70, 0}), 70000 - 65536},
        {"tod_to_ms", tod_to_ms<IEC_UDINT>(IEC_TOD{1, 0}), 1000},
        {"date_to_seconds of a DT", date_to_seconds<IEC_LINT>(IEC_DT{1700000000, 5}), 1700000000},
        {"time_from_ms(int)", time_ns(time_from_ms(IEC_INT{-5})), -5000000},
        {"time_from_ms(LREAL)", time_ns(time_from_ms(0.5)), 500000},
        {"tod_from_ms wraps", time_ns(tod_from_ms(IEC_DINT{-1000})), (86400 - 1) * kNsPerSecond},
        {"date_from_seconds", date_from_seconds(IEC_DINT{86401}).tv_sec, 86400},
        {"dt_from_seconds", dt_from_seconds(IEC_UDINT{86401}).tv_sec, 86401},
        {"expt of integers", expt(IEC_DINT{3}, IEC_DINT{4}), 81},
        {"expt of an integer wraps", expt(IEC_INT{2}, IEC_INT{16}), 0},
    };
    for (const Case &c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    EXPECT_EQ(real_to_real<IEC_REAL>(1e300), std::numeric_limits<float>::infinity());
    EXPECT_DOUBLE_EQ(time_to_ms<IEC_LREAL>(IEC_TIME{0, 1500000}), 1.5);
    // The name is qualified because the C library has a log of its own, the natural logarithm,
    // which would give about 4.6 here.
    EXPECT_DOUBLE_EQ(talvane::st::log(100.0), 2.0) << "LOG is base 10";
}

}  // namespace
