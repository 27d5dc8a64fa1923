// TIME, DATE, TOD and DT arithmetic of compiled ST: products and quotients
// with their saturation and division by zero, wrapping around midnight, the
// differences, the calendar.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "talvane/sdk.h"

namespace {

using namespace talvane::st;

// Checks arithmetic on times and dates, and the calendar functions below it, against results
// written as seconds and nanoseconds. The first two tests fill tables through t(), whose calls run
// while the array is built, and hand them to check(). The calendar test uses day numbers relative
// to 1970-01-01 and converts them in both directions.
struct Case {
    const char *what;
    IEC_TIME got;
    int32_t sec, nsec;
};

// Compares the raw halves, not the total, so a row also fixes how a result is normalised.
void check(const Case *cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(cases[i].got.tv_sec, cases[i].sec) << cases[i].what;
        EXPECT_EQ(cases[i].got.tv_nsec, cases[i].nsec) << cases[i].what;
    }
}

constexpr IEC_TIME t(int32_t sec, int32_t nsec) { return IEC_TIME{sec, nsec}; }

TEST(StDateTime, TimeArithmetic) {
    TalvaneStSite site = TALVANE_ST_SITE("P", 9, "division by zero");
    // Must be read before the table: its rows divide by zero while the array is being initialised,
    // and the log may already hold records from other tests.
    const uint32_t before = GetLogCount(LOG_CRITICAL);
    // Products and quotients that leave the range stop at its limits with both halves at their
    // extreme, while NaN and a zero divisor give T#0s. Quotients are cut towards zero: 1 s / 3 is
    // 333333333 ns. time_add leaves exactly 1000000000 ns uncarried, so its result is 0 s and
    // 1000000000 ns, not 1 s.
    const Case cases[] = {
        {"T#1.5s * 3", time_mul(t(1, 500000000), 3), 4, 500000000},
        {"T#1.5s * -2", time_mul(t(1, 500000000), IEC_SINT{-2}), -3, 0},
        {"T#1s * 0.5", time_mul(t(1, 0), 0.5), 0, 500000000},
        {"T#1s * 1.5 (REAL)", time_mul(t(1, 0), 1.5f), 1, 500000000},
        {"T#1s * NaN", time_mul(t(1, 0), NAN), 0, 0},
        {"T#1000s * 1e9 saturates", time_mul(t(1000, 0), 1000000000), INT32_MAX, 999999999},
        {"T#-1000s * 1e9 saturates", time_mul(t(-1000, 0), 1000000000), INT32_MIN, -999999999},
        {"T#1s * LINT max saturates", time_mul(t(1, 0), INT64_MAX), INT32_MAX, 999999999},
        {"T#-1s * ULINT max saturates", time_mul(t(-1, 0), UINT64_MAX), INT32_MIN, -999999999},
        {"T#1s * 1e300", time_mul(t(1, 0), 1e300), INT32_MAX, 999999999},
        {"T#3s / 2", time_div(t(3, 0), 2, &site), 1, 500000000},
        {"T#-3s / 2", time_div(t(-3, 0), 2, &site), -1, -500000000},
        {"T#1s / 3 truncates", time_div(t(1, 0), 3, &site), 0, 333333333},
        {"T#1s / 0.5", time_div(t(1, 0), 0.5, &site), 2, 0},
        {"T#1s / 0", time_div(t(1, 0), 0, &site), 0, 0},
        {"T#1s / 0.0", time_div(t(1, 0), 0.0, &site), 0, 0},
        {"T#1s / ULINT max", time_div(t(1, 0), UINT64_MAX, &site), 0, 0},
        {"T#500ms + T#500ms (the runtime's rule)", time_add(t(0, 500000000), t(0, 500000000)), 0, 1000000000},
        {"T#1s - T#1.5s", time_sub(t(1, 0), t(1, 500000000)), 0, -500000000},
    };
    check(cases, std::size(cases));
    EXPECT_EQ(GetLogCount(LOG_CRITICAL) - before, 1u) << "one place divided by zero twice: one record";

    // Equality has to go by the total, because time_add can return this second form.
    EXPECT_TRUE(time_eq(t(1, 0), t(0, 1000000000))) << "same value, normalised differently";
    EXPECT_TRUE(time_lt(t(-1, 0), t(0, -1)));
    EXPECT_TRUE(time_ge(t(2, 0), t(1, 999999999)));
    EXPECT_FALSE(time_gt(t(1, 0), t(1, 0)));
    EXPECT_TRUE(time_ne(t(0, 1), t(0, 0)));
}

TEST(StDateTime, DatesAndTimesOfDay) {
    constexpr int32_t day = 86400;
    const IEC_DATE d2024 = IEC_DATE{1706659200, 0};  // 2024-01-31
    // Times of day wrap: 23:00 + 2 h is 25 h, less 24 h gives 3600 s. Their differences do not, so
    // an earlier minus a later one is negative. A DT saturates instead. Splitting a DT goes down
    // to the midnight before it: -1.5 s belongs to the day that starts at -86400 and is 86398.5 s
    // into it. CONCAT_DATE_TOD drops the time within its DATE and whole days within its TOD.
    const Case cases[] = {
        {"TOD#23:00 + T#2h wraps", tod_add(t(23 * 3600, 0), t(7200, 0)), 3600, 0},
        {"TOD#01:00 - T#2h wraps", tod_sub(t(3600, 0), t(7200, 0)), 23 * 3600, 0},
        {"TOD + T#-1ns", tod_add(t(0, 0), t(0, -1)), day - 1, 999999999},
        {"TOD + 3 days", tod_add(t(10, 0), t(3 * day, 0)), 10, 0},
        {"DT + T#1.5s", dt_add(t(1000, 600000000), t(1, 500000000)), 1002, 100000000},
        {"DT - T#1d", dt_sub(t(day * 10, 0), t(day, 0)), day * 9, 0},
        {"DT near its end + T#10s saturates", dt_add(t(INT32_MAX - 5, 0), t(10, 0)), INT32_MAX, 999999999},
        {"DATE - DATE", date_diff(IEC_DATE{day * 3, 0}, IEC_DATE{day, 0}), 2 * day, 0},
        {"DATE - a later DATE", date_diff(IEC_DATE{day, 0}, IEC_DATE{day * 3, 0}), -2 * day, 0},
        {"TOD - TOD", tod_diff(t(3600, 0), t(1800, 500000000)), 1799, 500000000},
        {"TOD - a later TOD", tod_diff(t(1800, 0), t(3600, 0)), -1800, 0},
        {"DT - DT", dt_diff(t(INT32_MAX, 0), t(INT32_MIN, 0)), INT32_MAX, 999999999},
        {"CONCAT_DATE_TOD", concat_date_tod(d2024, t(45296, 5)), 1706659200 + 45296, 5},
        {"CONCAT_DATE_TOD before 1970", concat_date_tod(IEC_DATE{-day, 0}, t(60, 0)), -day + 60, 0},
        {"CONCAT with a non-midnight DATE", concat_date_tod(IEC_DATE{day + 7, 0}, t(60, 0)), day + 60, 0},
        {"CONCAT with a TOD beyond a day", concat_date_tod(IEC_DATE{day, 0}, t(day + 60, 0)), day + 60, 0},
        {"DT_TO_DATE", dt_to_date(t(1706659200 + 45296, 5)), 1706659200, 0},
        {"DT_TO_DATE before 1970", dt_to_date(t(-1, 0)), -day, 0},
        {"DT_TO_TOD", dt_to_tod(t(1706659200 + 45296, 5)), 45296, 5},
        {"DT_TO_TOD before 1970", dt_to_tod(t(-1, -500000000)), day - 2, 500000000},
    };
    check(cases, std::size(cases));
}

TEST(StDateTime, CalendarRoundTrips) {
    struct Date {
        int64_t year;
        unsigned month, day;
        int64_t days;
    };
    // 2000 has a 29 February and 1900 has none, which the rows of 1 March check. Days 24855 and
    // -24856 are those in which a signed 32-bit count of seconds ends and begins.
    const Date dates[] = {
        {1970, 1, 1, 0},       {1969, 12, 31, -1},   {2000, 2, 29, 11016}, {2000, 3, 1, 11017},
        {1900, 3, 1, -25508},  {2038, 1, 19, 24855}, {1901, 12, 13, -24856}, {2024, 12, 31, 20088},
    };
    for (const Date &d : dates) {
        EXPECT_EQ(days_from_civil(d.year, d.month, d.day), d.days) << d.year << "-" << d.month << "-" << d.day;
        CivilDate back = civil_from_days(d.days);
        EXPECT_EQ(back.year, d.year);
        EXPECT_EQ(back.month, d.month);
        EXPECT_EQ(back.day, d.day);
    }
    // Covers about 2190 years on either side of 1970, into negative year numbers. The step of 997
    // days is no whole number of weeks or years, so the samples drift through the calendar. ASSERT
    // stops at the first mismatch rather than reporting up to 1600 of them.
    for (int64_t days = -800000; days <= 800000; days += 997) {
        CivilDate c = civil_from_days(days);
        ASSERT_EQ(days_from_civil(c.year, c.month, c.day), days);
    }
}

}  // namespace
