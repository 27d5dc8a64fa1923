// TIME, DATE, TIME_OF_DAY and DATE_AND_TIME arithmetic of compiled
// Structured Text.
//
// All four types are TimeSpec values (talvane/types.h): TIME a duration,
// DATE the instant of a day's midnight (seconds since 1970-01-01 00:00 UTC,
// no nanoseconds), TOD the time since midnight (0 <= TOD < 24 h), DT an
// instant. The calendar is the proleptic Gregorian one, in UTC.
//
// What it offers, in namespace talvane::st:
//
//   ST                              call
//   ADD(t1, t2), t1 + t2 (TIME)     time_add(t1, t2)     (sdk/values.h) field by field,
//   SUB(t1, t2), t1 - t2 (TIME)     time_sub(t1, t2)     wrapping in 32 bits, normalised
//   t * n, MUL(t, n)                time_mul(t, n)       n any integer or REAL
//   t / n, DIV(t, n)                time_div(t, n, &site) n = 0: T#0s, the site logs once
//   TOD + TIME, ADD_TOD_TIME        tod_add(tod, t)      wraps around midnight
//   TOD - TIME, SUB_TOD_TIME        tod_sub(tod, t)      wraps around midnight
//   DT + TIME, ADD_DT_TIME          dt_add(dt, t)
//   DT - TIME, SUB_DT_TIME          dt_sub(dt, t)
//   DATE - DATE, SUB_DATE_DATE      date_diff(d1, d2)    a TIME
//   TOD - TOD, SUB_TOD_TOD          tod_diff(t1, t2)     a TIME, negative when t1 < t2
//   DT - DT, SUB_DT_DT              dt_diff(dt1, dt2)    a TIME
//   CONCAT_DATE_TOD(d, tod)         concat_date_tod(d, tod)
//   DT_TO_DATE(dt), DT_TO_TOD(dt)   dt_to_date(dt), dt_to_tod(dt)
//   comparisons of any of the four  time_eq / time_ne / time_lt / time_le / time_gt / time_ge
//
// TOD + TIME and DT + TIME are tod_add and dt_add, not time_add: a TOD wraps
// at midnight (TOD#23:00 + T#2h = TOD#01:00) and an instant saturates, where
// time_add would carry a TOD past 24 h.
//
// Results computed in nanoseconds that leave the range of a TimeSpec
// (about +-68 years around 0 for a TIME, 1901..2038 for an instant) saturate
// at its ends: a duration or an instant has no meaningful wrapped value. The
// additions and subtractions of two TIMEs keep the runtime's own rule
// (time_add, time_sub), the one hand-written blocks have always used.
//
// Calendar helpers for the conversions: days_from_civil, civil_from_days.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "talvane/sdk/fault.h"
#include "talvane/sdk/values.h"

namespace talvane::st {

constexpr int64_t kNsPerSecond = 1000000000;
constexpr int64_t kNsPerMs = 1000000;
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kNsPerDay = kSecondsPerDay * kNsPerSecond;

// The nanoseconds of a TimeSpec, exact: |tv_sec| <= 2^31 and
// |tv_nsec| <= 10^9 keep the result far inside 64 bits.
constexpr int64_t time_ns(IEC_TIME t) { return int64_t{t.tv_sec} * kNsPerSecond + t.tv_nsec; }

// The representable durations, normalised: seconds within 32 bits, and
// nanoseconds below a second of the same sign.
constexpr int64_t kTimeNsMax = int64_t{INT32_MAX} * kNsPerSecond + (kNsPerSecond - 1);
constexpr int64_t kTimeNsMin = int64_t{INT32_MIN} * kNsPerSecond - (kNsPerSecond - 1);

// A TimeSpec of `ns` nanoseconds, normalised; saturated at the range's ends.
constexpr IEC_TIME time_from_ns(int64_t ns) {
    if (ns > kTimeNsMax) ns = kTimeNsMax;
    if (ns < kTimeNsMin) ns = kTimeNsMin;
    return IEC_TIME{static_cast<int32_t>(ns / kNsPerSecond), static_cast<int32_t>(ns % kNsPerSecond)};
}

// Saturating addition of nanosecond counts that are each within a few
// TimeSpec ranges (so the sum itself cannot overflow 64 bits).
constexpr IEC_TIME time_from_ns_sum(int64_t a, int64_t b) { return time_from_ns(a + b); }

// x mod m with a result in [0, m), for m > 0.
constexpr int64_t floor_mod(int64_t x, int64_t m) {
    int64_t r = x % m;
    return r < 0 ? r + m : r;
}

// x / m rounded toward minus infinity, for m > 0; no overflow for any x.
constexpr int64_t floor_div(int64_t x, int64_t m) { return x / m - (x % m < 0 ? 1 : 0); }

// A TOD of `ns` since midnight, taken modulo a day.
constexpr IEC_TOD tod_from_ns(int64_t ns) { return time_from_ns(floor_mod(ns, kNsPerDay)); }

// TIME * n: n an integer (the product saturates) or a REAL (rounded to the
// nearest nanosecond, saturated; NaN gives T#0s).
template <typename N>
inline IEC_TIME time_mul(IEC_TIME t, N n) {
    static_assert(std::is_arithmetic_v<N>, "a numeric factor");
    const int64_t ns = time_ns(t);
    if constexpr (std::is_floating_point_v<N>) {
        const double product = static_cast<double>(ns) * static_cast<double>(n);
        if (std::isnan(product)) return IEC_TIME{0, 0};
        if (product >= static_cast<double>(kTimeNsMax)) return time_from_ns(kTimeNsMax);
        if (product <= static_cast<double>(kTimeNsMin)) return time_from_ns(kTimeNsMin);
        return time_from_ns(static_cast<int64_t>(std::round(product)));
    } else {
        int64_t product = 0;
        if constexpr (std::is_unsigned_v<N> && sizeof(N) == 8) {
            if (n > static_cast<N>(INT64_MAX)) return time_from_ns(ns == 0 ? 0 : (ns > 0 ? kTimeNsMax : kTimeNsMin));
        }
        if (__builtin_mul_overflow(ns, static_cast<int64_t>(n), &product)) {
            const bool negative = (ns < 0) != (static_cast<int64_t>(n) < 0);
            return time_from_ns(negative ? kTimeNsMin : kTimeNsMax);
        }
        return time_from_ns(product);
    }
}

// TIME / n: n an integer (truncates toward zero; n = 0 gives T#0s and the
// site logs once) or a REAL (rounded to the nearest nanosecond, saturated;
// a zero, NaN or infinite quotient follows the IEEE result, NaN giving T#0s).
template <typename N>
inline IEC_TIME time_div(IEC_TIME t, N n, TalvaneStSite *site) {
    static_assert(std::is_arithmetic_v<N>, "a numeric divisor");
    const int64_t ns = time_ns(t);
    if constexpr (std::is_floating_point_v<N>) {
        if (n == 0) {
            talvane_st_fault(site);
            return IEC_TIME{0, 0};
        }
        return time_mul(t, 1.0 / static_cast<double>(n));
    } else {
        if (n == 0) {
            talvane_st_fault(site);
            return IEC_TIME{0, 0};
        }
        if constexpr (std::is_unsigned_v<N> && sizeof(N) == 8) {
            if (n > static_cast<N>(INT64_MAX)) return IEC_TIME{0, 0};
        }
        return time_from_ns(ns / static_cast<int64_t>(n));  // |ns| < 2^62: no overflow, also for n = -1
    }
}

constexpr IEC_TOD tod_add(IEC_TOD tod, IEC_TIME t) { return tod_from_ns(time_ns(tod) + time_ns(t)); }
constexpr IEC_TOD tod_sub(IEC_TOD tod, IEC_TIME t) { return tod_from_ns(time_ns(tod) - time_ns(t)); }
constexpr IEC_DT dt_add(IEC_DT dt, IEC_TIME t) { return time_from_ns_sum(time_ns(dt), time_ns(t)); }
constexpr IEC_DT dt_sub(IEC_DT dt, IEC_TIME t) { return time_from_ns_sum(time_ns(dt), -time_ns(t)); }
constexpr IEC_TIME date_diff(IEC_DATE a, IEC_DATE b) { return time_from_ns_sum(time_ns(a), -time_ns(b)); }
constexpr IEC_TIME tod_diff(IEC_TOD a, IEC_TOD b) { return time_from_ns_sum(time_ns(a), -time_ns(b)); }
constexpr IEC_TIME dt_diff(IEC_DT a, IEC_DT b) { return time_from_ns_sum(time_ns(a), -time_ns(b)); }

// The DATE of an instant: its day's midnight.
constexpr IEC_DATE dt_to_date(IEC_DT dt) {
    return time_from_ns(floor_div(time_ns(dt), kNsPerDay) * kNsPerDay);
}

constexpr IEC_TOD dt_to_tod(IEC_DT dt) { return tod_from_ns(time_ns(dt)); }

// The instant of a date's day at a time of day. The date is taken to its
// midnight and the time of day modulo a day, whatever bytes a forced
// variable holds.
constexpr IEC_DT concat_date_tod(IEC_DATE date, IEC_TOD tod) {
    return time_from_ns_sum(time_ns(dt_to_date(date)), floor_mod(time_ns(tod), kNsPerDay));
}

// Comparisons of durations or instants by their value: two TimeSpecs of the
// same value compare equal however they are normalised.
constexpr bool time_eq(IEC_TIME a, IEC_TIME b) { return time_ns(a) == time_ns(b); }
constexpr bool time_ne(IEC_TIME a, IEC_TIME b) { return time_ns(a) != time_ns(b); }
constexpr bool time_lt(IEC_TIME a, IEC_TIME b) { return time_ns(a) < time_ns(b); }
constexpr bool time_gt(IEC_TIME a, IEC_TIME b) { return time_ns(a) > time_ns(b); }
constexpr bool time_ge(IEC_TIME a, IEC_TIME b) { return time_ns(a) >= time_ns(b); }
// time_le: sdk/values.h's (seconds first, as stored), the runtime's own rule;
// for normalised values it agrees with the value order.

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12, day 1..31).
constexpr int64_t days_from_civil(int64_t year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t year_of_era = year - era * 400;
    const int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

struct CivilDate {
    int64_t year;
    unsigned month;  // 1..12
    unsigned day;    // 1..31
};

// The date of a day counted from 1970-01-01.
constexpr CivilDate civil_from_days(int64_t days) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t day_of_era = days - era * 146097;
    const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t mp = (5 * day_of_year + 2) / 153;
    const unsigned day = static_cast<unsigned>(day_of_year - (153 * mp + 2) / 5 + 1);
    const unsigned month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    return CivilDate{year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

}  // namespace talvane::st
