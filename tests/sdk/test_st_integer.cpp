// Integer arithmetic of compiled ST: wrapping in every width, the minimum
// values, DIV and MOD by zero (0 and one report), integer powers.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "talvane/sdk.h"

namespace {

using namespace talvane::st;

// Checks integer arithmetic where plain C++ would promote, overflow or trap. Each table is typed
// by its operand width, so a result is stored in that width before check() compares it with the
// expected value. Division and modulo take a site as their last argument: a null one gives the
// same result without a record, a real one logs once however often its place fails. The log
// counter is shared by the whole process, so the test of the reports compares differences.
template <typename T>
struct Case {
    const char *what;
    T got;
    T expected;
};

template <typename T>
void check(const Case<T> *cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // The unary plus promotes 8-bit values to int, so a failure prints a number and not a
        // character.
        EXPECT_EQ(+cases[i].got, +cases[i].expected) << cases[i].what;
    }
}

TEST(StInteger, WrapsInEveryWidth) {
    constexpr auto sint_min = std::numeric_limits<IEC_SINT>::min();
    constexpr auto int_min = std::numeric_limits<IEC_INT>::min();
    constexpr auto dint_min = std::numeric_limits<IEC_DINT>::min();
    constexpr auto lint_min = std::numeric_limits<IEC_LINT>::min();
    constexpr auto lint_max = std::numeric_limits<IEC_LINT>::max();
    // The minimum has no positive counterpart: 128 wraps back to -128, so negation, ABS and
    // division by -1 return the minimum itself. The quotient is cut towards zero and the remainder
    // takes the dividend's sign: -7 = -3 * 2 - 1.
    const Case<IEC_SINT> sint[] = {
        {"127 + 1", add<IEC_SINT>(127, 1), sint_min},
        {"-128 - 1", sub<IEC_SINT>(sint_min, 1), 127},
        {"16 * 16", mul<IEC_SINT>(16, 16), 0},
        {"-(-128)", neg<IEC_SINT>(sint_min), sint_min},
        {"ABS(-128)", abs<IEC_SINT>(sint_min), sint_min},
        {"ABS(-5)", abs<IEC_SINT>(-5), 5},
        {"-128 / -1", div<IEC_SINT>(sint_min, -1, nullptr), sint_min},
        {"-7 / 2 truncates", div<IEC_SINT>(-7, 2, nullptr), -3},
        {"-7 MOD 2 has the dividend's sign", mod<IEC_SINT>(-7, 2, nullptr), -1},
        {"7 MOD -2", mod<IEC_SINT>(7, -2, nullptr), 1},
        {"-128 MOD -1", mod<IEC_SINT>(sint_min, -1, nullptr), 0},
    };
    check(sint, std::size(sint));
    const Case<IEC_INT> int16[] = {
        {"32767 + 1", add<IEC_INT>(32767, 1), int_min},
        {"300 * 300", mul<IEC_INT>(300, 300), static_cast<IEC_INT>(90000 - 65536 * 1)},
        {"-32768 * -1", mul<IEC_INT>(int_min, -1), int_min},
        {"-32768 / -1", div<IEC_INT>(int_min, -1, nullptr), int_min},
    };
    check(int16, std::size(int16));
    // uint16_t operands promote to a signed int, in which 65535 * 65535 = 4294836225 would
    // overflow, and that is undefined. Wrapped to 16 bits the product is 0xFFFE0001 without its
    // upper half, which is 1.
    const Case<IEC_UINT> uint16[] = {
        {"65535 * 65535 (no signed promotion)", mul<IEC_UINT>(65535, 65535), 1},
        {"0 - 1", sub<IEC_UINT>(0, 1), 65535},
        {"-1 as UINT", neg<IEC_UINT>(1), 65535},
        {"65535 / 2", div<IEC_UINT>(65535, 2, nullptr), 32767},
    };
    check(uint16, std::size(uint16));
    const Case<IEC_DINT> dint[] = {
        {"MIN - 1", sub<IEC_DINT>(dint_min, 1), std::numeric_limits<IEC_DINT>::max()},
        {"MIN / -1", div<IEC_DINT>(dint_min, -1, nullptr), dint_min},
        {"65536 * 65536", mul<IEC_DINT>(65536, 65536), 0},
    };
    check(dint, std::size(dint));
    // In plain C++ both MIN / -1 and MIN % -1 are undefined, as the quotient 2^63 does not fit;
    // here they give MIN and 0. MAX * 2 is 2^64 - 2, which reads as -2.
    const Case<IEC_LINT> lint[] = {
        {"MAX + 1", add<IEC_LINT>(lint_max, 1), lint_min},
        {"MIN / -1", div<IEC_LINT>(lint_min, -1, nullptr), lint_min},
        {"MIN MOD -1", mod<IEC_LINT>(lint_min, -1, nullptr), 0},
        {"ABS(MIN)", abs<IEC_LINT>(lint_min), lint_min},
        {"MAX * 2", mul<IEC_LINT>(lint_max, 2), -2},
    };
    check(lint, std::size(lint));
    const Case<IEC_ULINT> ulint[] = {
        {"MAX + 1", add<IEC_ULINT>(UINT64_MAX, 1), 0},
        {"2^32 * 2^32", mul<IEC_ULINT>(1ull << 32, 1ull << 32), 0},
    };
    check(ulint, std::size(ulint));
    // REAL goes through the same templates but follows IEEE: a zero divisor gives infinity, not
    // the 0 of the integer types.
    const Case<IEC_REAL> real[] = {
        {"REAL adds as IEEE", add<IEC_REAL>(1.5f, 2.25f), 3.75f},
        {"ABS of a REAL", abs<IEC_REAL>(-2.5f), 2.5f},
        {"REAL / 0 is infinity", div<IEC_REAL>(1.0f, 0.0f, nullptr), std::numeric_limits<float>::infinity()},
    };
    check(real, std::size(real));
}

TEST(StInteger, DivisionByZeroGivesZeroAndReportsOncePerPlace) {
    TalvaneStSite div_site = TALVANE_ST_SITE("P", 3, "division by zero");
    TalvaneStSite mod_site = TALVANE_ST_SITE("P", 4, "division by zero");
    const uint32_t before = GetLogCount(LOG_CRITICAL);
    EXPECT_EQ(div<IEC_DINT>(10, 0, &div_site), 0);
    EXPECT_EQ(div<IEC_DINT>(-10, 0, &div_site), 0);
    EXPECT_EQ(mod<IEC_UINT>(10, 0, &mod_site), 0);
    EXPECT_EQ(mod<IEC_SINT>(-10, 0, nullptr), 0);  // no site: no report, same result
    // This place has already logged through the MOD above, so the DIV adds no record; the site
    // counts, not the operation.
    EXPECT_EQ(div<IEC_ULINT>(10, 0, &mod_site), 0u);
    EXPECT_EQ(GetLogCount(LOG_CRITICAL) - before, 2u) << "one record per place";
    EXPECT_EQ(div<IEC_DINT>(10, 3, &div_site), 3) << "a non-zero divisor is an ordinary division";
}

TEST(StInteger, IntegerPowers) {
    struct PowerCase {
        const char *what;
        int64_t got, expected;
    };
    // Powers wrap to the width of the base: 243 - 256 = -13 in SINT. A negative exponent means 1 /
    // base ** n cut to an integer, so only 1 and -1 leave something other than 0, and 0 ** -1
    // gives 0 as well. 3 ** 40 exceeds the LINT range, so the expected value is written unsigned
    // and cast to the same bits.
    const PowerCase cases[] = {
        {"2 ** 10", expt_int<IEC_DINT>(2, 10), 1024},
        {"0 ** 0", expt_int<IEC_DINT>(0, 0), 1},
        {"(-2) ** 3", expt_int<IEC_DINT>(-2, 3), -8},
        {"2 ** 31 wraps", expt_int<IEC_DINT>(2, 31), std::numeric_limits<IEC_DINT>::min()},
        {"2 ** 32 wraps to 0", expt_int<IEC_DINT>(2, 32), 0},
        {"3 ** 5 in SINT wraps (243)", expt_int<IEC_SINT>(3, 5), -13},
        {"2 ** -1 truncates to 0", expt_int<IEC_DINT>(2, -1), 0},
        {"1 ** -5", expt_int<IEC_DINT>(1, -5), 1},
        {"(-1) ** -3", expt_int<IEC_DINT>(-1, -3), -1},
        {"(-1) ** -4", expt_int<IEC_DINT>(-1, -4), 1},
        {"0 ** -1", expt_int<IEC_DINT>(0, -1), 0},
        {"UINT 2 ** 16", expt_int<IEC_UINT>(2, IEC_ULINT{16}), 0},
        {"LINT 3 ** 40", expt_int<IEC_LINT>(3, 40), static_cast<int64_t>(12157665459056928801ull)},
    };
    for (const PowerCase &c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

}  // namespace
