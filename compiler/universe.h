// The predeclared world of Structured Text: the elementary types as the
// checker sees them (their generic families and the implicit widenings
// between them) and ONE table of the standard functions (name, parameters
// over the ANY families, result rule, how generated C++ computes it). The
// checker types calls from this table and the emitter writes them from it,
// so the two can never disagree about a function.
//
// Elementary types are named by their base code of talvane/types.h
// (TALVANE_TYPE_MAP), the one vocabulary the runtime, the debugger and the
// compiler share; the model's Type of an elementary type carries that code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "talvane/types.h"

namespace talvane::compiler::universe {

using Base = TalvaneTypeBase;

// A set of elementary types, one bit per base code.
using TypeSet = uint32_t;
constexpr TypeSet bit(Base b) { return TypeSet{1} << static_cast<unsigned>(b); }

// The generic families of the standard's type hierarchy.
constexpr TypeSet kAnySigned = bit(TYPE_BASE_SINT) | bit(TYPE_BASE_INT) | bit(TYPE_BASE_DINT) | bit(TYPE_BASE_LINT);
constexpr TypeSet kAnyUnsigned =
    bit(TYPE_BASE_USINT) | bit(TYPE_BASE_UINT) | bit(TYPE_BASE_UDINT) | bit(TYPE_BASE_ULINT);
constexpr TypeSet kAnyInt = kAnySigned | kAnyUnsigned;
constexpr TypeSet kAnyReal = bit(TYPE_BASE_REAL) | bit(TYPE_BASE_LREAL);
constexpr TypeSet kAnyNum = kAnyInt | kAnyReal;
constexpr TypeSet kAnyDuration = bit(TYPE_BASE_TIME);
constexpr TypeSet kAnyMagnitude = kAnyNum | kAnyDuration;
constexpr TypeSet kAnyBit =
    bit(TYPE_BASE_BOOL) | bit(TYPE_BASE_BYTE) | bit(TYPE_BASE_WORD) | bit(TYPE_BASE_DWORD) | bit(TYPE_BASE_LWORD);
constexpr TypeSet kAnyDate = bit(TYPE_BASE_DATE) | bit(TYPE_BASE_TOD) | bit(TYPE_BASE_DT);
constexpr TypeSet kAnyString = bit(TYPE_BASE_STRING);
constexpr TypeSet kAnyElementary = kAnyMagnitude | kAnyBit | kAnyDate | kAnyString;

// The IEC name of a base code ("DINT").
const char *base_name(Base b);
// The base code of an elementary type name, case-insensitively; false for
// any other name. Accepts the long spellings TIME_OF_DAY and DATE_AND_TIME.
bool base_of_name(std::string_view name, Base &out);
// The width of an integer or bit string type in bits (BOOL 1, SINT 8, ...);
// 0 for every other type.
unsigned bit_width(Base b);
bool in(TypeSet set, Base b);
// The name of a family for messages ("ANY_INT"), or the type's name when
// the set holds one type.
std::string family_name(TypeSet set);

// Implicit widening, as the standard allows it without a conversion
// function: within the signed integers, the unsigned integers and the bit
// strings to a wider type of the same group, an unsigned integer to a wider
// signed one, REAL to LREAL, and integers to a real type that holds every
// value exactly (up to INT/UINT to REAL, up to DINT/UDINT to LREAL). A type
// widens to itself.
bool widens(Base from, Base to);

// The smallest type both operands widen to, if any (SINT and USINT meet in
// INT; DINT and REAL in LREAL). False when the pair mixes groups that never
// meet implicitly (INT with WORD, TIME with DINT, ...).
bool common_type(Base a, Base b, Base &out);

// ---- conversion functions --------------------------------------------------

// The conversion FROM_TO_TO exists in the standard (every pair of numeric,
// bit string, BOOL, TIME, date and STRING types the standard lists; not, for
// example, TOD_TO_DATE).
bool conversion_exists(Base from, Base to);

// How generated C++ computes a conversion.
enum class ConversionKind {
    Same,            // the same type: the value as it is
    Integer,         // between integers, bit strings and BOOL: wraps to the target width
    RealToInteger,   // rounds to nearest, ties away from zero; saturates out of range
    TruncToInteger,  // TRUNC: rounds towards zero; saturates out of range
    ToReal,          // from an integer or a real
    ToBool,          // non-zero is TRUE
    TimeToNumber,    // milliseconds
    NumberToTime,    // milliseconds
    DateToNumber,    // seconds since 1970 (DATE, DT) or ms since midnight (TOD)
    NumberToDate,
    DateToDate,      // DT_TO_DATE, DT_TO_TOD
    ToString,
    FromString,
};
ConversionKind conversion_kind(Base from, Base to);

// ---- the standard functions ------------------------------------------------

// How a parameter's type is decided.
enum class ParamRule {
    Generic,  // one of `types`, unified with every other Generic parameter of the call
    Own,      // any of `types`, independently of the others
};

struct Param {
    const char *name;  // its formal name (IN1, G, MN, ...)
    ParamRule rule;
    TypeSet types;
};

enum class ResultRule {
    Generic,  // the unified type of the Generic parameters
    Fixed,    // `result` below
};

// How generated C++ computes the function.
enum class Impl {
    Add, Sub, Mul, Div, Mod, Expt, Move, Abs,          // arithmetic (Add/Mul extensible)
    Sqrt, Ln, Log, Exp, Sin, Cos, Tan, Asin, Acos, Atan,
    Shl, Shr, Rol, Ror, And, Or, Xor, Not,             // bit strings (And/Or/Xor extensible)
    Sel, Max, Min, Limit, Mux,                         // selection (Max/Min/Mux extensible)
    Gt, Ge, Eq, Le, Lt, Ne,                            // comparison (all but Ne extensible)
    Len, Left, Right, Mid, Concat, Insert, Delete, Replace, Find,
    AddTime, SubTime, MulTime, DivTime,                // TIME and date arithmetic
    AddTodTime, AddDtTime, SubTodTime, SubDtTime, SubDateDate, SubTodTod, SubDtDt, ConcatDateTod,
    Trunc,
};

struct Function {
    const char *name;
    std::vector<Param> params;
    ResultRule result_rule;
    Base result;      // for ResultRule::Fixed
    bool extensible;  // the last parameter repeats: IN2, IN3, ... (MUX: IN0, IN1, ...)
    Impl impl;
};

// The standard function of that name, case-insensitively, or nullptr. The
// *_TO_* conversions are not in this table: see conversion_exists.
const Function *find_function(std::string_view name);
// Every function of the table, for did-you-mean and tests.
const std::vector<Function> &functions();

// Parses "INT_TO_REAL" (also "TO_REAL" with from_given false, and the
// standard's typed truncation "REAL_TRUNC_INT"); true when the name has that
// shape with elementary type names. Whether the pair exists is
// conversion_exists's answer, so that a misspelt pair gets its own message.
struct ConversionName {
    bool from_given = false;
    bool trunc = false;
    Base from = TYPE_BASE_BOOL;
    Base to = TYPE_BASE_BOOL;
};
bool parse_conversion_name(std::string_view name, ConversionName &out);

// The formal name of the index-th argument (0-based) of an extensible
// function beyond its declared parameters: IN3, IN4, ... (MUX: IN2, ...).
std::string extensible_param_name(const Function &f, size_t index);

}  // namespace talvane::compiler::universe
