// The standard functions table and the elementary type relations of
// universe.h.
#include "compiler/universe.h"

#include <cctype>

#include "talvane/types.hpp"

namespace talvane::compiler::universe {

namespace {

// Answers two kinds of question about Structured Text: what a standard function looks like, and
// how two elementary types relate. Function names are looked up without regard to case in a
// constant table that is built on first use. Conversion names such as INT_TO_REAL take another
// path: their text is split into two type names, and separate calls then tell whether the pair
// exists and how it is computed. The latter does not check existence, so its answer means
// something only for a pair that exists. Implicit widening rests on ranks within ordered chains of
// types, and the common type of two operands is found by trying candidates against that widening
// rule.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char above 127 can have.
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Each group's members from narrow to wide; widening moves right inside a
// group.
constexpr Base kSignedChain[] = {TYPE_BASE_SINT, TYPE_BASE_INT, TYPE_BASE_DINT, TYPE_BASE_LINT};
// Keep this in step with the signed chain: the same position must mean the same width, because
// widens compares positions across the two chains.
constexpr Base kUnsignedChain[] = {TYPE_BASE_USINT, TYPE_BASE_UINT, TYPE_BASE_UDINT, TYPE_BASE_ULINT};
// BOOL takes position 0 here, so BYTE is at 1 while SINT and USINT are at 0. Positions in this
// chain can therefore be compared only with each other.
constexpr Base kBitChain[] = {TYPE_BASE_BOOL, TYPE_BASE_BYTE, TYPE_BASE_WORD, TYPE_BASE_DWORD, TYPE_BASE_LWORD};

// Returns the rank of a type in its chain, or -1 when it is not a member. Callers test for >= 0
// before they compare ranks, since -1 would otherwise rank below every member.
template <size_t N>
int chain_position(const Base (&chain)[N], Base b) {
    for (size_t i = 0; i < N; ++i) {
        if (chain[i] == b) return static_cast<int>(i);
    }
    return -1;
}

// The candidates of common_type, narrowest first, so that the first type
// both operands widen to is the smallest.
constexpr Base kByWidth[] = {TYPE_BASE_BOOL,  TYPE_BASE_SINT,  TYPE_BASE_USINT, TYPE_BASE_BYTE,  TYPE_BASE_INT,
                             TYPE_BASE_UINT,  TYPE_BASE_WORD,  TYPE_BASE_DINT,  TYPE_BASE_UDINT, TYPE_BASE_DWORD,
                             TYPE_BASE_REAL,  TYPE_BASE_LINT,  TYPE_BASE_ULINT, TYPE_BASE_LWORD, TYPE_BASE_LREAL,
                             TYPE_BASE_TIME,  TYPE_BASE_DATE,  TYPE_BASE_TOD,   TYPE_BASE_DT,    TYPE_BASE_STRING};

// A parameter built here takes part in the call's unification: in ADD, IN1 as INT and IN2 as DINT
// have to agree on one type.
Param generic(const char *name, TypeSet types) { return Param{name, ParamRule::Generic, types}; }
// Left out of the unification, so the type of a shift count N or of MUX's selector K has no
// influence on the result type.
Param own(const char *name, TypeSet types) { return Param{name, ParamRule::Own, types}; }
// A fixed type is expressed as a set with a single bit under the Own rule, so no third parameter
// rule is needed.
Param fixed(const char *name, Base b) { return Param{name, ParamRule::Own, bit(b)}; }

// The BOOL passed as the result only fills the field; with ResultRule::Generic the result is the
// unified type of the Generic parameters.
Function generic_fn(const char *name, std::vector<Param> params, bool extensible, Impl impl) {
    return Function{name, std::move(params), ResultRule::Generic, TYPE_BASE_BOOL, extensible, impl};
}
// Only the result is fixed; the parameters may still be Generic. GT unifies its operands with each
// other, yet yields BOOL whatever type they meet in.
Function fixed_fn(const char *name, std::vector<Param> params, Base result, bool extensible, Impl impl) {
    return Function{name, std::move(params), ResultRule::Fixed, result, extensible, impl};
}

// Comparable types: every elementary type (strings compare by their bytes,
// BOOL as 0 < 1, TIME and dates by value).
constexpr TypeSet kComparable = kAnyElementary;

// Each row gives name, parameters, result type if fixed, whether the last parameter repeats, and
// the Impl. A repeated argument is described by that last parameter, so its type set must suit all
// further ones too: ADD takes a date in IN1 only, and IN2, IN3 and so on are limited to
// magnitudes. Names must be unique without regard to case, because find_function returns the first
// match.
std::vector<Function> make_table() {
    const TypeSet in_any = kAnyElementary;
    // ADD and SUB also take TIME and the date types: the checker types them
    // exactly like the operators + and - (see check_expr.cpp), whose rules
    // also give TOD + TIME = TOD and DT - DT = TIME.
    return {
        generic_fn("ADD", {generic("IN1", kAnyMagnitude | kAnyDate), generic("IN2", kAnyMagnitude)}, true, Impl::Add),
        generic_fn("SUB", {generic("IN1", kAnyMagnitude | kAnyDate), generic("IN2", kAnyMagnitude | kAnyDate)}, false,
                   Impl::Sub),
        generic_fn("MUL", {generic("IN1", kAnyNum), generic("IN2", kAnyNum)}, true, Impl::Mul),
        generic_fn("DIV", {generic("IN1", kAnyNum), generic("IN2", kAnyNum)}, false, Impl::Div),
        generic_fn("MOD", {generic("IN1", kAnyInt), generic("IN2", kAnyInt)}, false, Impl::Mod),
        // EXPT: a real base to a real or integer power, the base's type.
        generic_fn("EXPT", {generic("IN1", kAnyReal), own("IN2", kAnyNum)}, false, Impl::Expt),
        generic_fn("MOVE", {generic("IN", in_any)}, false, Impl::Move),
        generic_fn("ABS", {generic("IN", kAnyNum)}, false, Impl::Abs),
        generic_fn("SQRT", {generic("IN", kAnyReal)}, false, Impl::Sqrt),
        generic_fn("LN", {generic("IN", kAnyReal)}, false, Impl::Ln),
        generic_fn("LOG", {generic("IN", kAnyReal)}, false, Impl::Log),
        generic_fn("EXP", {generic("IN", kAnyReal)}, false, Impl::Exp),
        generic_fn("SIN", {generic("IN", kAnyReal)}, false, Impl::Sin),
        generic_fn("COS", {generic("IN", kAnyReal)}, false, Impl::Cos),
        generic_fn("TAN", {generic("IN", kAnyReal)}, false, Impl::Tan),
        generic_fn("ASIN", {generic("IN", kAnyReal)}, false, Impl::Asin),
        generic_fn("ACOS", {generic("IN", kAnyReal)}, false, Impl::Acos),
        generic_fn("ATAN", {generic("IN", kAnyReal)}, false, Impl::Atan),
        // Shifts and rotations: IN's type, by N bits (any integer).
        generic_fn("SHL", {generic("IN", kAnyBit | kAnyInt), own("N", kAnyInt)}, false, Impl::Shl),
        generic_fn("SHR", {generic("IN", kAnyBit | kAnyInt), own("N", kAnyInt)}, false, Impl::Shr),
        generic_fn("ROL", {generic("IN", kAnyBit | kAnyInt), own("N", kAnyInt)}, false, Impl::Rol),
        generic_fn("ROR", {generic("IN", kAnyBit | kAnyInt), own("N", kAnyInt)}, false, Impl::Ror),
        generic_fn("AND", {generic("IN1", kAnyBit | kAnyInt), generic("IN2", kAnyBit | kAnyInt)}, true, Impl::And),
        generic_fn("OR", {generic("IN1", kAnyBit | kAnyInt), generic("IN2", kAnyBit | kAnyInt)}, true, Impl::Or),
        generic_fn("XOR", {generic("IN1", kAnyBit | kAnyInt), generic("IN2", kAnyBit | kAnyInt)}, true, Impl::Xor),
        generic_fn("NOT", {generic("IN", kAnyBit | kAnyInt)}, false, Impl::Not),
        generic_fn("SEL", {fixed("G", TYPE_BASE_BOOL), generic("IN0", in_any), generic("IN1", in_any)}, false,
                   Impl::Sel),
        generic_fn("MAX", {generic("IN1", kComparable), generic("IN2", kComparable)}, true, Impl::Max),
        generic_fn("MIN", {generic("IN1", kComparable), generic("IN2", kComparable)}, true, Impl::Min),
        generic_fn("LIMIT", {generic("MN", kComparable), generic("IN", kComparable), generic("MX", kComparable)},
                   false, Impl::Limit),
        generic_fn("MUX", {own("K", kAnyInt), generic("IN0", in_any), generic("IN1", in_any)}, true, Impl::Mux),
        fixed_fn("GT", {generic("IN1", kComparable), generic("IN2", kComparable)}, TYPE_BASE_BOOL, true, Impl::Gt),
        fixed_fn("GE", {generic("IN1", kComparable), generic("IN2", kComparable)}, TYPE_BASE_BOOL, true, Impl::Ge),
        fixed_fn("EQ", {generic("IN1", kComparable), generic("IN2", kComparable)}, TYPE_BASE_BOOL, true, Impl::Eq),
        fixed_fn("LE", {generic("IN1", kComparable), generic("IN2", kComparable)}, TYPE_BASE_BOOL, true, Impl::Le),
        fixed_fn("LT", {generic("IN1", kComparable), generic("IN2", kComparable)}, TYPE_BASE_BOOL, true, Impl::Lt),
        fixed_fn("NE", {generic("IN1", kComparable), generic("IN2", kComparable)}, TYPE_BASE_BOOL, false, Impl::Ne),
        // Strings: lengths and positions are 1-based character counts of
        // any integer type; results are INT as the standard gives them.
        fixed_fn("LEN", {fixed("IN", TYPE_BASE_STRING)}, TYPE_BASE_INT, false, Impl::Len),
        fixed_fn("LEFT", {fixed("IN", TYPE_BASE_STRING), own("L", kAnyInt)}, TYPE_BASE_STRING, false, Impl::Left),
        fixed_fn("RIGHT", {fixed("IN", TYPE_BASE_STRING), own("L", kAnyInt)}, TYPE_BASE_STRING, false, Impl::Right),
        fixed_fn("MID", {fixed("IN", TYPE_BASE_STRING), own("L", kAnyInt), own("P", kAnyInt)}, TYPE_BASE_STRING,
                 false, Impl::Mid),
        fixed_fn("CONCAT", {fixed("IN1", TYPE_BASE_STRING), fixed("IN2", TYPE_BASE_STRING)}, TYPE_BASE_STRING, true,
                 Impl::Concat),
        fixed_fn("INSERT", {fixed("IN1", TYPE_BASE_STRING), fixed("IN2", TYPE_BASE_STRING), own("P", kAnyInt)},
                 TYPE_BASE_STRING, false, Impl::Insert),
        fixed_fn("DELETE", {fixed("IN", TYPE_BASE_STRING), own("L", kAnyInt), own("P", kAnyInt)}, TYPE_BASE_STRING,
                 false, Impl::Delete),
        fixed_fn("REPLACE",
                 {fixed("IN1", TYPE_BASE_STRING), fixed("IN2", TYPE_BASE_STRING), own("L", kAnyInt), own("P", kAnyInt)},
                 TYPE_BASE_STRING, false, Impl::Replace),
        fixed_fn("FIND", {fixed("IN1", TYPE_BASE_STRING), fixed("IN2", TYPE_BASE_STRING)}, TYPE_BASE_INT, false,
                 Impl::Find),
        // Time and date arithmetic under their own names.
        fixed_fn("ADD_TIME", {fixed("IN1", TYPE_BASE_TIME), fixed("IN2", TYPE_BASE_TIME)}, TYPE_BASE_TIME, false,
                 Impl::AddTime),
        fixed_fn("SUB_TIME", {fixed("IN1", TYPE_BASE_TIME), fixed("IN2", TYPE_BASE_TIME)}, TYPE_BASE_TIME, false,
                 Impl::SubTime),
        fixed_fn("MUL_TIME", {fixed("IN1", TYPE_BASE_TIME), own("IN2", kAnyNum)}, TYPE_BASE_TIME, false,
                 Impl::MulTime),
        fixed_fn("DIV_TIME", {fixed("IN1", TYPE_BASE_TIME), own("IN2", kAnyNum)}, TYPE_BASE_TIME, false,
                 Impl::DivTime),
        fixed_fn("ADD_TOD_TIME", {fixed("IN1", TYPE_BASE_TOD), fixed("IN2", TYPE_BASE_TIME)}, TYPE_BASE_TOD, false,
                 Impl::AddTodTime),
        fixed_fn("ADD_DT_TIME", {fixed("IN1", TYPE_BASE_DT), fixed("IN2", TYPE_BASE_TIME)}, TYPE_BASE_DT, false,
                 Impl::AddDtTime),
        fixed_fn("SUB_TOD_TIME", {fixed("IN1", TYPE_BASE_TOD), fixed("IN2", TYPE_BASE_TIME)}, TYPE_BASE_TOD, false,
                 Impl::SubTodTime),
        fixed_fn("SUB_DT_TIME", {fixed("IN1", TYPE_BASE_DT), fixed("IN2", TYPE_BASE_TIME)}, TYPE_BASE_DT, false,
                 Impl::SubDtTime),
        fixed_fn("SUB_DATE_DATE", {fixed("IN1", TYPE_BASE_DATE), fixed("IN2", TYPE_BASE_DATE)}, TYPE_BASE_TIME, false,
                 Impl::SubDateDate),
        fixed_fn("SUB_TOD_TOD", {fixed("IN1", TYPE_BASE_TOD), fixed("IN2", TYPE_BASE_TOD)}, TYPE_BASE_TIME, false,
                 Impl::SubTodTod),
        fixed_fn("SUB_DT_DT", {fixed("IN1", TYPE_BASE_DT), fixed("IN2", TYPE_BASE_DT)}, TYPE_BASE_TIME, false,
                 Impl::SubDtDt),
        fixed_fn("CONCAT_DATE_TOD", {fixed("IN1", TYPE_BASE_DATE), fixed("IN2", TYPE_BASE_TOD)}, TYPE_BASE_DT, false,
                 Impl::ConcatDateTod),
        // TRUNC without a target type gives DINT, the integer type that every
        // IEC implementation has: a choice the standard leaves open.
        fixed_fn("TRUNC", {own("IN", kAnyReal)}, TYPE_BASE_DINT, false, Impl::Trunc),
    };
}

}  // namespace

// Indexes by the base code itself, so the rows of kTypeRows must stand in the order of their
// codes; bit_width depends on the same order.
const char *base_name(Base b) { return kTypeRows[b].name; }

bool base_of_name(std::string_view name, Base &out) {
    // The long spellings are mapped to the short ones before the search, since the rows are
    // compared with the short names TOD and DT. On failure out keeps its old value.
    if (iequals(name, "TIME_OF_DAY")) name = "TOD";
    if (iequals(name, "DATE_AND_TIME")) name = "DT";
    for (const TypeRow &row : kTypeRows) {
        if (iequals(name, row.name)) {
            out = static_cast<Base>(row.base);
            return true;
        }
    }
    return false;
}

unsigned bit_width(Base b) {
    if (b == TYPE_BASE_BOOL) return 1;
    // The row's size is in bytes, so a 4-byte DINT gives 32. BOOL is handled earlier because its
    // width of 1 does not follow from its storage size.
    if (in(kAnyInt | kAnyBit, b)) return 8 * kTypeRows[b].size;
    return 0;
}

// Base codes must stay below 32, the number of bits in a TypeSet; a larger code would make the
// shift in bit undefined.
bool in(TypeSet set, Base b) { return (set & bit(b)) != 0; }

// A set matching one of the named families exactly gets that name. Any other set is spelled out
// member by member, so the set of DATE and DT gives both names joined by \" or \", in row order,
// and an empty set gives an empty string.
std::string family_name(TypeSet set) {
    struct Named {
        TypeSet set;
        const char *name;
    };
    static const Named kNames[] = {
        {kAnyElementary, "ANY_ELEMENTARY"}, {kAnyMagnitude, "ANY_MAGNITUDE"}, {kAnyNum, "ANY_NUM"},
        {kAnyInt, "ANY_INT"},               {kAnySigned, "ANY_SIGNED"},      {kAnyUnsigned, "ANY_UNSIGNED"},
        {kAnyReal, "ANY_REAL"},             {kAnyBit, "ANY_BIT"},            {kAnyDate, "ANY_DATE"},
        {kAnyBit | kAnyInt, "ANY_BIT or ANY_INT"},
        {kAnyMagnitude | kAnyDate, "ANY_MAGNITUDE or ANY_DATE"},
    };
    for (const Named &n : kNames) {
        // Equality, not overlap: a set that merely contains ANY_INT must not be reported as
        // ANY_INT.
        if (n.set == set) return n.name;
    }
    std::string out;
    for (const TypeRow &row : kTypeRows) {
        if (!in(set, static_cast<Base>(row.base))) continue;
        if (!out.empty()) out += " or ";
        out += row.name;
    }
    return out;
}

// Tries the groups in turn. A rule returns only when both types fit it; when just the source fits,
// control falls through, which is how INT to REAL gets past the signed chain down to the
// integer-to-real rules.
bool widens(Base from, Base to) {
    if (from == to) return true;
    int f = 0, t = 0;
    if ((f = chain_position(kSignedChain, from)) >= 0 && (t = chain_position(kSignedChain, to)) >= 0) return f < t;
    // The target is looked up in two chains, so this test stands alone. With equal positions
    // meaning equal widths, USINT (0) reaches INT (1) but not SINT (0), and ULINT (3) reaches no
    // signed type.
    if ((f = chain_position(kUnsignedChain, from)) >= 0) {
        if ((t = chain_position(kUnsignedChain, to)) >= 0) return f < t;
        // An unsigned integer fits every strictly wider signed one.
        if ((t = chain_position(kSignedChain, to)) >= 0) return f < t;
    }
    // BOOL widens to every bit string by this rule, but a bit string does not widen to an integer
    // of any width, nor an integer to a bit string.
    if ((f = chain_position(kBitChain, from)) >= 0 && (t = chain_position(kBitChain, to)) >= 0) return f < t;
    if (from == TYPE_BASE_REAL && to == TYPE_BASE_LREAL) return true;
    // Integers to reals whose mantissa holds every value exactly: 24 bits
    // for REAL, 53 for LREAL.
    if (in(kAnyInt, from) && to == TYPE_BASE_REAL) return bit_width(from) <= 16;
    // LINT and ULINT fail here with 64 bits, so they widen to neither real type and need an
    // explicit conversion.
    if (in(kAnyInt, from) && to == TYPE_BASE_LREAL) return bit_width(from) <= 32;
    return false;
}

// Takes the first candidate that both operands widen to. For INT and UINT the scan passes INT,
// UINT and WORD, each refused by at least one operand, and stops at DINT. LINT and ULINT find
// nothing, and out is then left unchanged. Since widening includes a type to itself, two equal
// operands give that same type, provided it is listed in kByWidth.
bool common_type(Base a, Base b, Base &out) {
    for (Base c : kByWidth) {
        if (widens(a, c) && widens(b, c)) {
            out = c;
            return true;
        }
    }
    return false;
}

// The relation is not symmetric: DT converts to DATE and to TOD, but neither converts to DT. TIME
// and the date types do not convert into one another either, as neither side is in the set of
// quantities.
bool conversion_exists(Base from, Base to) {
    const TypeSet numbers = kAnyNum | kAnyBit;  // BOOL and the bit strings count as numbers here
    if (from == to) return true;
    // STRING converts to and from every type, BOOL and the dates included, so it is settled before
    // the narrower rules.
    if (from == TYPE_BASE_STRING || to == TYPE_BASE_STRING) return true;
    if (in(numbers, from) && in(numbers, to)) return true;
    // TIME and the date types convert to and from integers, bit strings and
    // reals (milliseconds, seconds since 1970, ms since midnight), not BOOL.
    const TypeSet quantities = kAnyNum | (kAnyBit & ~bit(TYPE_BASE_BOOL));
    if (in(kAnyDuration | kAnyDate, from) && in(quantities, to)) return true;
    if (in(quantities, from) && in(kAnyDuration | kAnyDate, to)) return true;
    // Between the date types only the parts of a DT.
    return from == TYPE_BASE_DT && (to == TYPE_BASE_DATE || to == TYPE_BASE_TOD);
}

// The order of the tests decides, as many pairs fit several of them. STRING comes before TIME and
// the dates, so TIME to STRING is ToString and not TimeToNumber. TruncToInteger is not returned
// from here, because a pair of types alone cannot tell truncation from rounding; that is in
// ConversionName::trunc.
ConversionKind conversion_kind(Base from, Base to) {
    if (from == to) return ConversionKind::Same;
    if (to == TYPE_BASE_STRING) return ConversionKind::ToString;
    if (from == TYPE_BASE_STRING) return ConversionKind::FromString;
    if (from == TYPE_BASE_TIME) return ConversionKind::TimeToNumber;
    if (to == TYPE_BASE_TIME) return ConversionKind::NumberToTime;
    // Must precede the two single-sided date tests, or DT to DATE would be taken for DateToNumber.
    if (in(kAnyDate, from) && in(kAnyDate, to)) return ConversionKind::DateToDate;
    if (in(kAnyDate, from)) return ConversionKind::DateToNumber;
    if (in(kAnyDate, to)) return ConversionKind::NumberToDate;
    // Tested before the real types, so REAL to BOOL is a test for non-zero and not a rounding to
    // an integer.
    if (to == TYPE_BASE_BOOL) return ConversionKind::ToBool;
    // Comes before the test of the source, so REAL to LREAL is ToReal and only a real going to an
    // integer or bit string is left for RealToInteger.
    if (in(kAnyReal, to)) return ConversionKind::ToReal;
    if (in(kAnyReal, from)) return ConversionKind::RealToInteger;
    return ConversionKind::Integer;
}

const std::vector<Function> &functions() {
    // Built on the first call, with initialization that C++ makes thread-safe, and not changed
    // afterwards. The pointers that find_function hands out therefore stay valid until static
    // objects are destroyed at exit.
    static const std::vector<Function> table = make_table();
    return table;
}

const Function *find_function(std::string_view name) {
    for (const Function &f : functions()) {
        if (iequals(name, f.name)) return &f;
    }
    return nullptr;
}

// Works on a local ConversionName and copies it to out only on success, so a failed parse that had
// already recognised the left type leaves the caller's value unchanged.
bool parse_conversion_name(std::string_view name, ConversionName &out) {
    ConversionName c;
    auto split = [&](std::string_view sep, std::string_view &left, std::string_view &right) {
        // The sum on the left avoids the wrap-around that name.size() - sep.size() would have for
        // a name shorter than the separator.
        for (size_t i = 0; i + sep.size() <= name.size(); ++i) {
            if (iequals(name.substr(i, sep.size()), sep)) {
                left = name.substr(0, i);
                right = name.substr(i + sep.size());
                // Both sides must be type names, otherwise the search goes on to the next
                // separator. For INT_TO_REAL the match is at 3, giving INT on the left and REAL
                // from position 7.
                if (base_of_name(left, c.from) && base_of_name(right, c.to)) return true;
            }
        }
        return false;
    };
    std::string_view left, right;
    // The short form has no source type, so from_given stays false and from keeps its default,
    // which callers must not take for a real BOOL.
    if (name.size() > 3 && iequals(name.substr(0, 3), "TO_") && base_of_name(name.substr(3), c.to)) {
        out = c;
        return true;
    }
    if (split("_TRUNC_", left, right)) {
        c.from_given = true;
        c.trunc = true;
        out = c;
        return true;
    }
    if (split("_TO_", left, right)) {
        c.from_given = true;
        out = c;
        return true;
    }
    return false;
}

std::string extensible_param_name(const Function &f, size_t index) {
    // MUX numbers its inputs from IN0 after K; the others from IN1.
    const bool from_zero = f.impl == Impl::Mux;
    // Index counts all arguments, K included: index 2 of ADD gives IN3, while index 3 of MUX gives
    // IN2. For MUX the index must be at least 1, as 0 is K itself and the unsigned subtraction
    // would wrap.
    const size_t number = from_zero ? index - 1 : index + 1;
    return "IN" + std::to_string(number);
}

}  // namespace talvane::compiler::universe
