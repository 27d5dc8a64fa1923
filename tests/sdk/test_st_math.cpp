// Numeric and selection functions of compiled ST: the IEEE results out of
// the domain, EXPT with REAL and integer exponents, MUX out of range.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "talvane/sdk.h"

namespace {

using namespace talvane::st;

// Compares the real functions, inside and outside their domains, with the IEEE results: NaN where
// no real value exists, infinity at a pole or on overflow. The results are stored as double, so
// those of REAL operands are widened after they have been computed. The test after it checks the
// selection functions directly, without a table.
TEST(StMath, RealFunctionsAndTheirDomains) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *what;
        double got, expected;  // NaN expected: the result is NaN
    };
    // 10 ** 39 is above the largest REAL, about 3.4e38, but well within a double. The infinity
    // therefore shows that the power is formed as a REAL before the table widens it.
    const Case cases[] = {
        {"SQRT(2.25)", sqrt(2.25), 1.5},
        {"SQRT(-1)", sqrt(-1.0), NAN},
        {"SQRT of a REAL stays REAL", sqrt(4.0f), 2.0},
        {"LN(0)", ln(0.0), -inf},
        {"LN(-1)", ln(-1.0), NAN},
        {"LOG(1000)", log10(1000.0), 3.0},
        {"EXP(0)", exp(0.0), 1.0},
        {"EXP(1000) overflows", exp(1000.0), inf},
        {"ASIN(2)", asin(2.0), NAN},
        {"ACOS(1)", acos(1.0), 0.0},
        {"ATAN(0)", atan(0.0), 0.0},
        {"COS(0)", cos(0.0), 1.0},
        {"2.0 ** 3", expt(2.0, 3), 8.0},
        {"2.0 ** -1", expt(2.0, IEC_SINT{-1}), 0.5},
        {"2.0 ** 0.5", expt(2.0, 0.5), std::sqrt(2.0)},
        {"0.0 ** -1.0", expt(0.0, -1.0), inf},
        {"(-8.0) ** (1/3)", expt(-8.0, 1.0 / 3.0), NAN},
        {"REAL 10 ** 39 overflows to infinity", expt(10.0f, 39), inf},
    };
    for (const Case &c : cases) {
        // NaN equals nothing, not even itself, so these rows need a test of their own.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(c.got)) << c.what;
        } else {
            EXPECT_DOUBLE_EQ(c.got, c.expected) << c.what;
        }
    }
}

TEST(StMath, SelectionFunctions) {
    EXPECT_EQ(sel<IEC_INT>(0, 1, 2), 1);
    EXPECT_EQ(sel<IEC_INT>(2, 1, 2), 2) << "a BOOL byte of 2 is TRUE";
    EXPECT_EQ(max<IEC_DINT>(3, -1, 7, 2), 7);
    EXPECT_EQ(min<IEC_DINT>(3, -1, 7, 2), -1);
    EXPECT_EQ(max<IEC_SINT>(-128, -127), -127);
    // The order is lower bound, value, upper bound.
    EXPECT_EQ(limit<IEC_INT>(0, 150, 100), 100);
    EXPECT_EQ(limit<IEC_INT>(0, -5, 100), 0);
    EXPECT_EQ(limit<IEC_INT>(0, 50, 100), 50);
    EXPECT_EQ(max<IEC_REAL>(1.0f, NAN), 1.0f) << "a comparison with NaN keeps the earlier operand";
    // The selector counts from 0, so 1 picks the second value; outside the list it is clamped to
    // the nearest end.
    EXPECT_EQ(mux(1, 10, 20, 30), 20);
    EXPECT_EQ(mux(0, 10, 20, 30), 10);
    EXPECT_EQ(mux(3, 10, 20, 30), 30) << "beyond the end: the last";
    EXPECT_EQ(mux(-1, 10, 20, 30), 10) << "below 0: the first";
    EXPECT_EQ(mux(UINT64_MAX, 10, 20), 20);
}

}  // namespace
