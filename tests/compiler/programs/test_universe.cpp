// The predeclared world's relations: implicit widening, the common type of
// two operands, which conversions exist, and the lookup of standard
// functions and conversion names.
#include <gtest/gtest.h>

#include "compiler/universe.h"

namespace u = talvane::compiler::universe;

namespace {

// Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. After a
// failed lookup the caller gets the preset BOOL, not an indeterminate value.
u::Base named(const char *name) {
    u::Base b = TYPE_BASE_BOOL;
    EXPECT_TRUE(u::base_of_name(name, b)) << name;
    return b;
}

TEST(Universe, ImplicitWidening) {
    struct Case {
        const char *from, *to;
        bool widens;
    };
    // A pair widens when the target holds every source value. USINT reaches 255 and fits INT, but
    // UINT reaches 65535 and INT stops at 32767. REAL has 24 significant bits, enough for INT but
    // not DINT; LREAL has 53, enough for DINT but not LINT.
    const Case cases[] = {
        {"SINT", "INT", true},     {"SINT", "LINT", true},   {"INT", "SINT", false},  {"USINT", "UDINT", true},
        {"USINT", "INT", true},    {"UINT", "INT", false},   {"UDINT", "LINT", true}, {"ULINT", "LINT", false},
        {"INT", "UINT", false},    {"BYTE", "LWORD", true},  {"WORD", "BYTE", false}, {"BOOL", "BYTE", true},
        {"REAL", "LREAL", true},   {"LREAL", "REAL", false}, {"INT", "REAL", true},   {"DINT", "REAL", false},
        {"DINT", "LREAL", true},   {"LINT", "LREAL", false}, {"INT", "WORD", false},  {"WORD", "INT", false},
        {"TIME", "DINT", false},   {"DINT", "TIME", false},  {"DATE", "DT", false},   {"TIME", "TIME", true},
        {"STRING", "STRING", true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(u::widens(named(c.from), named(c.to)), c.widens) << c.from << " -> " << c.to;
    }
}

TEST(Universe, CommonTypeOfTwoOperands) {
    struct Case {
        const char *a, *b, *common;  // common null: no common type
    };
    // The common type may be neither operand: SINT and USINT meet in INT, and UDINT and DINT in
    // LINT. ULINT and LINT have no wider integer to meet in. DINT with REAL goes up to LREAL, the
    // smallest real that holds each DINT exactly.
    const Case cases[] = {
        {"INT", "DINT", "DINT"},   {"SINT", "USINT", "INT"},   {"UDINT", "DINT", "LINT"},
        {"INT", "REAL", "REAL"},   {"DINT", "REAL", "LREAL"},  {"BYTE", "WORD", "WORD"},
        {"ULINT", "LINT", nullptr}, {"INT", "WORD", nullptr},   {"TIME", "DINT", nullptr},
        {"BOOL", "INT", nullptr},  {"STRING", "INT", nullptr}, {"LINT", "REAL", nullptr},
    };
    for (const Case &c : cases) {
        u::Base out = TYPE_BASE_BOOL;
        const bool found = u::common_type(named(c.a), named(c.b), out);
        EXPECT_EQ(found, c.common != nullptr) << c.a << ", " << c.b;
        // The name is compared only when both sides agree that a type exists; a disagreement has
        // already been reported above, and out would mean nothing then.
        if (found && c.common) {
            EXPECT_STREQ(u::base_name(out), c.common) << c.a << ", " << c.b;
        }
    }
}

TEST(Universe, ConversionsThatExist) {
    struct Case {
        const char *from, *to;
        bool exists;
        u::ConversionKind kind;
    };
    using K = u::ConversionKind;
    // In rows marked false the kind is only a filler that is never compared. DT splits into DATE
    // and TOD because it carries both, while TOD has no day from which to make a DATE.
    const Case cases[] = {
        {"INT", "REAL", true, K::ToReal},          {"REAL", "INT", true, K::RealToInteger},
        {"DWORD", "INT", true, K::Integer},        {"INT", "BOOL", true, K::ToBool},
        {"TIME", "DINT", true, K::TimeToNumber},   {"UDINT", "TIME", true, K::NumberToTime},
        {"DT", "DATE", true, K::DateToDate},       {"DT", "TOD", true, K::DateToDate},
        {"TOD", "DATE", false, K::DateToDate},     {"TIME", "DATE", false, K::DateToDate},
        {"DATE", "UDINT", true, K::DateToNumber},  {"BOOL", "TIME", false, K::NumberToTime},
        {"STRING", "TOD", true, K::FromString},    {"LREAL", "STRING", true, K::ToString},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(u::conversion_exists(named(c.from), named(c.to)), c.exists) << c.from << "_TO_" << c.to;
        if (c.exists) {
            EXPECT_EQ(u::conversion_kind(named(c.from), named(c.to)), c.kind) << c.from << "_TO_" << c.to;
        }
    }
}

TEST(Universe, ConversionNames) {
    // One object serves all the parses, so each successful call must set the fields afresh:
    // from_given has to go from true back to false for TO_LWORD.
    u::ConversionName c;
    ASSERT_TRUE(u::parse_conversion_name("int_to_real", c));
    EXPECT_TRUE(c.from_given);
    EXPECT_EQ(c.from, TYPE_BASE_INT);
    EXPECT_EQ(c.to, TYPE_BASE_REAL);
    ASSERT_TRUE(u::parse_conversion_name("TO_LWORD", c));
    EXPECT_FALSE(c.from_given);
    EXPECT_EQ(c.to, TYPE_BASE_LWORD);
    // The source name contains underscores itself and begins with TIME, another type, so the
    // parser must not settle for the first word.
    ASSERT_TRUE(u::parse_conversion_name("TIME_OF_DAY_TO_DINT", c));
    EXPECT_EQ(c.from, TYPE_BASE_TOD);
    ASSERT_TRUE(u::parse_conversion_name("LREAL_TRUNC_DINT", c));
    EXPECT_TRUE(c.trunc);
    EXPECT_FALSE(u::parse_conversion_name("INT_TO_FOO", c));
    // Starting with TO is not enough without the underscore and a type name after it.
    EXPECT_FALSE(u::parse_conversion_name("TONIGHT", c));
}

TEST(Universe, StandardFunctionsAreFoundInAnyCase) {
    const u::Function *f = u::find_function("concat");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->extensible);
    // The position counts from 0 while CONCAT numbers its inputs from IN1, so position 2 is IN3.
    EXPECT_EQ(u::extensible_param_name(*f, 2), "IN3");
    const u::Function *mux = u::find_function("MUX");
    ASSERT_NE(mux, nullptr);
    // MUX has its selector at position 0 and numbers its inputs from IN0, so position 3 is IN2.
    EXPECT_EQ(u::extensible_param_name(*mux, 3), "IN2");
    EXPECT_EQ(u::find_function("INT_TO_REAL"), nullptr);  // conversions are not in the table
    EXPECT_EQ(u::find_function("NOPE"), nullptr);
}

}  // namespace
