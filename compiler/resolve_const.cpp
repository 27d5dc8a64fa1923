// Constant expressions of declarations (initial values, array bounds,
// string lengths, task settings) and their conversion to a variable's
// type, with the message that names both types when a value does not fit.
//
// Integers are computed in 64 bits with overflow checks: a constant that
// leaves the range of LINT (or ULINT, for a plain literal) is an error, not
// a wrapped value. An untyped integer literal takes the type it is assigned
// to; a typed one (INT#5) may initialise any integer type it fits, since a
// constant's value, not its spelling, decides whether it can be stored.
#include <cmath>
#include <limits>

#include "compiler/names.h"
#include "compiler/resolver.h"

namespace talvane::compiler {

// Tells whether a number held as sign and magnitude lies in low..high. The split form lets one
// Value carry both the least LINT and the greatest ULINT, which no single 64-bit integer type
// could.
bool fits_signed(bool negative, uint64_t magnitude, int64_t low, int64_t high) {
    if (negative) {
        if (low >= 0) return magnitude == 0;
        // Negates in unsigned arithmetic, because -low would overflow for INT64_MIN. For low =
        // -128 the limit is 128, so -128 fits and -129 does not.
        uint64_t limit = 0u - static_cast<uint64_t>(low);
        return magnitude <= limit;
    }
    // The test of high comes first: a negative high cast to unsigned would become a huge limit and
    // let every positive value in.
    return high >= 0 && magnitude <= static_cast<uint64_t>(high);
}

namespace {

// Gives null for a typed value, which tells describe to use the type's name instead.
const char *kind_name(const Value &v) {
    if (v.type != nullptr) return nullptr;
    switch (v.kind) {
        case Value::Kind::Integer: return "integer";
        case Value::Kind::Real: return "real";
        case Value::Kind::Time: return "TIME";
        case Value::Kind::String: return "STRING";
        case Value::Kind::Array: return "array";
        case Value::Kind::Struct: return "structure";
    }
    return "value";
}

// Wording for error messages: an untyped literal reads "an integer value" or "a real value", a
// typed one reads like "a TIME value".
std::string describe(const Value &v) {
    if (const char *k = kind_name(v)) return std::string("a") + (k[0] == 'i' || k[0] == 'a' ? "n " : " ") + k + " value";
    return "a " + v.type->name + " value";
}

// A zero never prints a minus sign, even when the negative flag is set.
std::string integer_text(const Value &v) {
    return (v.negative && v.magnitude != 0 ? "-" : "") + std::to_string(v.magnitude);
}

// BOOL and enumeration values are stored with Kind::Integer too, so the type is tested as well as
// the kind; an untyped literal passes.
bool is_integer_value(const Value &v) {
    return v.kind == Value::Kind::Integer && (v.type == nullptr || v.type->is_integer() || v.type->is_bit_string());
}

// Turns an overflow flag into a success flag: true means the result can be used, false means the
// error has been reported.
bool checked(bool overflow, Diagnostics &d, Pos pos) {
    if (overflow) d.error(pos, "constant expression overflows 64 bits");
    return !overflow;
}

}  // namespace

// Gives the value of a constant named in an expression, completing its declaration first if need
// be, so constants may be used before the place where they are declared. Null means the value
// cannot be had. Evaluation and this method call each other through complete_variable.
const Value *Resolver::constant_value(Variable &v, Pos use) {
    auto it = pending_.find(&v);
    // A constant still being valued has come back to itself, as with A := B + 1 and B := A.
    // Without this stop the recursion would not end.
    if (it != pending_.end() && it->second.state == PendingVariable::State::valuing) {
        diag_.error(use, "the value of constant '" + v.name + "' depends on itself");
        return nullptr;
    }
    // leave() is called only after a successful enter(), so the two stay balanced on every path.
    if (!enter(use)) return nullptr;
    complete_variable(v);
    leave();
    if (v.initial != nullptr) return v.initial;
    if (v.type == nullptr) return nullptr;
    // A constant without an initial value is its type's default.
    if (v.type->is_integer() || v.type->is_bit_string() || v.type->is_bool()) {
        // The method returns a pointer, so the new value is handed to the model rather than left
        // in a local variable.
        return model_.keep(Value::integer(0, v.type));
    }
    diag_.error(use, "constant '" + v.name + "' has no value that a constant expression can use");
    return nullptr;
}

// Computes a constant expression bottom-up into out. On false out holds nothing usable. Names are
// looked up in scope first, if there is one, then among the globals and the enumeration values.
// Results are not held to the range of their type here; fit does that once the target is known.
bool Resolver::evaluate(const ast::Expr &e, const Pou *scope, Value &out) {
    switch (e.kind) {
        case ast::ExprKind::literal: {
            const auto &lit = e.as<ast::Literal>();
            const Type *prefix = nullptr;
            // Durations, dates and times take their type from the kind of literal further down, so
            // their prefix is not looked up as a type name.
            if (!lit.type_name.empty() && lit.lit != ast::LiteralKind::duration && lit.lit != ast::LiteralKind::date &&
                lit.lit != ast::LiteralKind::time_of_day && lit.lit != ast::LiteralKind::date_and_time) {
                prefix = named_type(lit.type_name);
                if (prefix == nullptr) return false;
            }
            out = Value{};
            switch (lit.lit) {
                case ast::LiteralKind::integer:
                    out.kind = Value::Kind::Integer;
                    out.magnitude = lit.magnitude;
                    out.negative = lit.negative && lit.magnitude != 0;
                    out.type = prefix;
                    // An integer literal with a real prefix, such as REAL#5, is turned into 5.0
                    // before fit is called. The value already carries the type REAL, and fit
                    // converts only integers that are untyped or have an integer or bit-string
                    // type.
                    if (prefix != nullptr && prefix->is_real()) {
                        out.kind = Value::Kind::Real;
                        out.real = static_cast<double>(lit.magnitude) * (lit.negative ? -1.0 : 1.0);
                    }
                    // The prefix is checked as if it were a variable's type: INT#40000 fails here,
                    // because INT ends at 32767, even if the variable to be set is a DINT.
                    if (prefix != nullptr) return fit(out, prefix, e.pos, lit.text);
                    return true;
                case ast::LiteralKind::real:
                    out.kind = Value::Kind::Real;
                    out.real = lit.real;
                    if (prefix != nullptr) return fit(out, prefix, e.pos, lit.text);
                    return true;
                case ast::LiteralKind::boolean:
                    // BOOL has no kind of its own: TRUE and FALSE are the integers 1 and 0 with
                    // the type BOOL.
                    out = Value::integer(lit.boolean ? 1 : 0, model_.types.elementary(Elementary::BOOL));
                    return true;
                case ast::LiteralKind::string:
                    // Without a prefix a string stays untyped, and its length is checked only when
                    // fit sees the variable's type.
                    out.kind = Value::Kind::String;
                    out.bytes = lit.bytes;
                    if (prefix != nullptr) return fit(out, prefix, e.pos, lit.text);
                    return true;
                case ast::LiteralKind::duration:
                    out.kind = Value::Kind::Time;
                    out.nanoseconds = lit.nanoseconds;
                    out.type = model_.types.elementary(Elementary::TIME);
                    if (lit.is_long) {
                        diag_.error(e.pos, "LTIME is not supported: use TIME");
                        return false;
                    }
                    return true;
                case ast::LiteralKind::date:
                case ast::LiteralKind::time_of_day:
                case ast::LiteralKind::date_and_time:
                    out.kind = Value::Kind::Time;
                    out.nanoseconds = lit.nanoseconds;
                    out.type = model_.types.elementary(lit.lit == ast::LiteralKind::date          ? Elementary::DATE
                                                       : lit.lit == ast::LiteralKind::time_of_day ? Elementary::TOD
                                                                                                  : Elementary::DT);
                    if (lit.is_long) {
                        diag_.error(e.pos, "the long date and time types are not supported");
                        return false;
                    }
                    return true;
                case ast::LiteralKind::enum_value: {
                    if (prefix == nullptr || !prefix->is_enum()) {
                        diag_.error(e.pos, "'" + lit.type_name.name + "' is not an enumeration");
                        return false;
                    }
                    // The enumerators are read from the resolved type, so a prefix that is an
                    // alias works, while the value keeps the type as it was written.
                    const Type *en = prefix->resolved();
                    for (const Enumerator &en_value : en->enumerators) {
                        if (same_name(en_value.name, lit.enum_value.name)) {
                            out = Value::integer(en_value.value, prefix);
                            return true;
                        }
                    }
                    std::vector<std::string> names;
                    for (const Enumerator &x : en->enumerators) names.push_back(x.name);
                    std::string hint = did_you_mean(lit.enum_value.name, names);
                    diag_.error(lit.enum_value.pos, "'" + lit.enum_value.name + "' is not a value of " + en->name +
                                                        (hint.empty() ? "" : "; did you mean '" + hint + "'?"));
                    return false;
                }
                case ast::LiteralKind::wstring:
                    diag_.error(e.pos, "WSTRING is not supported: use STRING");
                    return false;
                case ast::LiteralKind::null:
                    diag_.error(e.pos, "NULL is not a constant initial value here");
                    return false;
            }
            return false;
        }
        case ast::ExprKind::name: {
            const auto &name = e.as<ast::Name>().ident;
            Variable *found = nullptr;
            // Variables of the POU are searched before the globals, so a local name hides a global
            // one.
            if (scope != nullptr) {
                for (const auto &v : scope->variables) {
                    if (same_name(v->name, name.name)) found = v.get();
                }
            }
            // The const is cast away because constant_value may still have to complete the
            // variable, which changes it.
            if (found == nullptr) found = const_cast<Variable *>(model_.find_global(name.name));
            if (found != nullptr) {
                // A variable with an initial value is refused as well: only CONSTANT makes the
                // value usable at compile time.
                if (!found->constant) {
                    diag_.error(name.pos, "'" + name.name + "' is a variable, not a constant: declare it CONSTANT to use it here");
                    return false;
                }
                const Value *v = constant_value(*found, name.pos);
                if (v == nullptr) return false;
                out = *v;
                return true;
            }
            // Enumeration values come last, so a variable of the same name hides them. A name
            // without its type is enough here because the map is keyed by the value's name.
            auto en = model_.enum_values.find(name.key);
            if (en != model_.enum_values.end()) {
                const EnumValue &ev = *en->second;
                out = Value::integer(ev.type->resolved()->enumerators[ev.index].value, ev.type);
                return true;
            }
            std::string hint = did_you_mean(name.name, constant_names(scope));
            diag_.error(name.pos, "unknown constant '" + name.name + "'" + (hint.empty() ? "" : "; did you mean '" + hint + "'?"));
            return false;
        }
        case ast::ExprKind::unary: {
            const auto &u = e.as<ast::Unary>();
            // The operand is evaluated straight into out and then changed in place, so the result
            // keeps the operand's type.
            if (!evaluate(*u.operand, scope, out)) return false;
            if (u.op == ast::UnaryOp::plus) return true;
            if (u.op == ast::UnaryOp::neg) {
                if (out.kind == Value::Kind::Integer && is_integer_value(out)) {
                    // Flips the sign and keeps zero free of one: 5 becomes -5, -5 becomes 5, 0
                    // stays 0. The magnitude does not change, so there is nothing to overflow.
                    out.negative = !out.negative && out.magnitude != 0;
                    return true;
                }
                if (out.kind == Value::Kind::Real) {
                    out.real = -out.real;
                    return true;
                }
                // Only a TIME can be negated; the date types share the kind but fail the is_time
                // test.
                if (out.kind == Value::Kind::Time && out.type->is_time()) {
                    out.nanoseconds = -out.nanoseconds;
                    return true;
                }
                diag_.error(e.pos, "cannot negate " + describe(out));
                return false;
            }
            // NOT
            if (out.kind == Value::Kind::Integer && out.type != nullptr && out.type->is_bool()) {
                out.magnitude = out.magnitude ? 0 : 1;
                return true;
            }
            if (out.kind == Value::Kind::Integer && out.type != nullptr && out.type->is_any_bit()) {
                uint32_t bits = out.type->bit_width();
                // Limits the result to the width of the type: for a BYTE of 15 the mask is 255 and
                // NOT gives 240. Width 64 is handled apart, since shifting a 64-bit number by 64
                // is undefined in C++.
                uint64_t mask = bits >= 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1u;
                out.magnitude = ~out.magnitude & mask;
                return true;
            }
            // An untyped integer ends here, because without a width there is no telling how many
            // bits to invert.
            diag_.error(e.pos, "NOT of " + describe(out) + " in a constant: give the operand a bit-string type");
            return false;
        }
        case ast::ExprKind::binary: {
            const auto &b = e.as<ast::Binary>();
            Value l, r;
            if (!evaluate(*b.left, scope, l) || !evaluate(*b.right, scope, r)) return false;
            using Op = ast::BinaryOp;
            bool comparison = b.op == Op::eq || b.op == Op::ne || b.op == Op::lt || b.op == Op::gt || b.op == Op::le ||
                              b.op == Op::ge;
            // A typed operand gives its type to an untyped one; two untyped literals give an
            // untyped result.
            const Type *result_type = l.type != nullptr ? l.type : r.type;
            if (l.type != nullptr && r.type != nullptr && l.type != r.type && l.kind == Value::Kind::Integer &&
                r.kind == Value::Kind::Integer) {
                // Between two integer types the wider one wins, and at equal width the left one:
                // INT#1 + DINT#2 is a DINT.
                result_type = l.type->bit_width() >= r.type->bit_width() ? l.type : r.type;
            }
            if (l.kind == Value::Kind::Integer && r.kind == Value::Kind::Integer) {
                bool boolean = l.type != nullptr && l.type->is_bool() && r.type != nullptr && r.type->is_bool();
                // Arithmetic below runs in int64_t, so an operand above INT64_MAX is turned away
                // before it could change sign in as_int64. The bitwise operators work on the
                // magnitudes and can take all 64 bits.
                bool big = (!l.negative && l.magnitude > static_cast<uint64_t>(INT64_MAX)) ||
                           (!r.negative && r.magnitude > static_cast<uint64_t>(INT64_MAX));
                if (big && b.op != Op::and_ && b.op != Op::or_ && b.op != Op::xor_ && !comparison) {
                    diag_.error(e.pos, "constant expression overflows 64 bits");
                    return false;
                }
                int64_t x = l.as_int64(), y = r.as_int64(), z = 0;
                bool ok = true;
                switch (b.op) {
                    // The builtins return true when the exact result does not fit in z, which
                    // checked reports.
                    case Op::add: ok = checked(__builtin_add_overflow(x, y, &z), diag_, e.pos); break;
                    case Op::sub: ok = checked(__builtin_sub_overflow(x, y, &z), diag_, e.pos); break;
                    case Op::mul: ok = checked(__builtin_mul_overflow(x, y, &z), diag_, e.pos); break;
                    case Op::div:
                    case Op::mod:
                        if (y == 0) {
                            diag_.error(e.pos, "division by zero in a constant expression");
                            return false;
                        }
                        // The quotient would be 2^63, one more than int64_t holds, and C++ leaves
                        // both / and % undefined for this pair.
                        if (x == INT64_MIN && y == -1) return checked(true, diag_, e.pos);
                        // C++ division truncates toward zero and the remainder takes the sign of
                        // the dividend: -7 / 2 is -3 and -7 MOD 2 is -1.
                        z = b.op == Op::div ? x / y : x % y;
                        break;
                    case Op::power: {
                        if (y < 0) {
                            diag_.error(e.pos, "negative exponent in an integer constant expression");
                            return false;
                        }
                        // Starting from 1 makes an exponent of zero give 1. The loop stops at the
                        // first overflow: 2 ** 62 still fits, 2 ** 63 fails on its last
                        // multiplication.
                        z = 1;
                        for (int64_t i = 0; i < y && ok; ++i) ok = checked(__builtin_mul_overflow(z, x, &z), diag_, e.pos);
                        break;
                    }
                    case Op::and_:
                    case Op::or_:
                    case Op::xor_: {
                        // A negative number is held as a sign and a magnitude, so its magnitude is
                        // not the bit pattern an operator would have to work on.
                        if (l.negative || r.negative) {
                            diag_.error(e.pos, "bitwise operation on a negative constant");
                            return false;
                        }
                        uint64_t m = b.op == Op::and_ ? (l.magnitude & r.magnitude)
                                     : b.op == Op::or_ ? (l.magnitude | r.magnitude)
                                                       : (l.magnitude ^ r.magnitude);
                        // Built as an unsigned value, so a result with the top bit set stays
                        // positive.
                        out = Value::unsigned_integer(m, result_type);
                        return true;
                    }
                    case Op::eq: z = x == y; break;
                    case Op::ne: z = x != y; break;
                    case Op::lt: z = x < y; break;
                    case Op::gt: z = x > y; break;
                    case Op::le: z = x <= y; break;
                    case Op::ge: z = x >= y; break;
                }
                if (!ok) return false;
                // Two BOOL operands may be compared or combined bitwise; sums, products, quotients
                // and powers of them are refused.
                if (boolean && !comparison && b.op != Op::and_ && b.op != Op::or_ && b.op != Op::xor_) {
                    diag_.error(e.pos, "arithmetic on BOOL constants");
                    return false;
                }
                // The result may lie outside its own type at this point. INT#30000 + INT#30000
                // gives 60000 marked INT; fit then refuses it for an INT variable and accepts it
                // for a DINT.
                out = Value::integer(z, comparison ? model_.types.elementary(Elementary::BOOL) : result_type);
                return true;
            }
            // Two Integer kinds have returned above, so at least one side is not an integer here.
            // A mix such as 2 * 1.5 is computed in double and gives 3.0.
            bool numeric_l = l.kind == Value::Kind::Real || is_integer_value(l);
            bool numeric_r = r.kind == Value::Kind::Real || is_integer_value(r);
            if (numeric_l && numeric_r) {
                auto as_real = [](const Value &v) {
                    return v.kind == Value::Kind::Real ? v.real : static_cast<double>(v.magnitude) * (v.negative ? -1.0 : 1.0);
                };
                double x = as_real(l), y = as_real(r), z = 0;
                switch (b.op) {
                    case Op::add: z = x + y; break;
                    case Op::sub: z = x - y; break;
                    case Op::mul: z = x * y; break;
                    case Op::div:
                        // Refused as for integers, instead of letting an infinity into the model.
                        if (y == 0) {
                            diag_.error(e.pos, "division by zero in a constant expression");
                            return false;
                        }
                        z = x / y;
                        break;
                    // Negative exponents are allowed here, unlike in the integer branch: 2.0 ** -1
                    // is 0.5.
                    case Op::power: z = std::pow(x, y); break;
                    case Op::eq: out = Value::integer(x == y, model_.types.elementary(Elementary::BOOL)); return true;
                    case Op::ne: out = Value::integer(x != y, model_.types.elementary(Elementary::BOOL)); return true;
                    case Op::lt: out = Value::integer(x < y, model_.types.elementary(Elementary::BOOL)); return true;
                    case Op::gt: out = Value::integer(x > y, model_.types.elementary(Elementary::BOOL)); return true;
                    case Op::le: out = Value::integer(x <= y, model_.types.elementary(Elementary::BOOL)); return true;
                    case Op::ge: out = Value::integer(x >= y, model_.types.elementary(Elementary::BOOL)); return true;
                    // MOD and the bitwise operators end here.
                    default:
                        diag_.error(e.pos, "this operator does not apply to REAL constants");
                        return false;
                }
                out = Value{};
                out.kind = Value::Kind::Real;
                out.real = z;
                // The type comes from a real operand, the left one if both are real; an integer
                // operand's type is not taken over.
                out.type = l.kind == Value::Kind::Real ? l.type : r.type;
                return true;
            }
            // The only arithmetic on times is the sum or difference of two TIME values: T#1s +
            // T#500ms gives 1.5 s. Dates and a TIME multiplied by a number fall through to the
            // error below.
            if (l.kind == Value::Kind::Time && r.kind == Value::Kind::Time && l.type == r.type && l.type->is_time() &&
                (b.op == Op::add || b.op == Op::sub)) {
                int64_t z = 0;
                bool overflow = b.op == Op::add ? __builtin_add_overflow(l.nanoseconds, r.nanoseconds, &z)
                                                : __builtin_sub_overflow(l.nanoseconds, r.nanoseconds, &z);
                if (!checked(overflow, diag_, e.pos)) return false;
                out = l;
                out.nanoseconds = z;
                return true;
            }
            diag_.error(e.pos, "this constant expression combines " + describe(l) + " and " + describe(r));
            return false;
        }
        // Whatever is not a literal, a name, or a unary or binary operation cannot be computed at
        // compile time.
        default:
            diag_.error(e.pos, "expected a constant expression");
            return false;
    }
}

// Evaluates an expression that has to be a whole number, such as a repeat count or a PRIORITY. The
// text in what opens the error messages. On false out is left untouched.
bool Resolver::integer(const ast::Expr &e, const Pou *scope, const char *what, int64_t &out) {
    Value v;
    if (!evaluate(e, scope, v)) return false;
    if (!is_integer_value(v) || v.kind != Value::Kind::Integer) {
        diag_.error(e.pos, std::string(what) + " must be an integer constant, found " + describe(v));
        return false;
    }
    // Must come before as_int64: an untyped literal may be as large as 2^64 - 1, which int64_t
    // cannot hold.
    if (!fits_signed(v.negative, v.magnitude, INT64_MIN, INT64_MAX)) {
        diag_.error(e.pos, std::string(what) + " is out of range");
        return false;
    }
    out = v.as_int64();
    return true;
}

// Checks a computed value against the type it is stored in and, on success, marks it with that
// type. The tests use the resolved type r, while the value and the messages keep t, so that an
// alias or a subrange appears under its own name. The text in what names the target in messages.
bool Resolver::fit(Value &v, const Type *t, Pos pos, const std::string &what) {
    const Type *r = t->resolved();
    // Returns false itself, so each branch can report and leave in one statement.
    auto mismatch = [&]() {
        diag_.error(pos, "cannot initialise '" + what + "' of type " + t->name + " with " + describe(v));
        return false;
    };
    if (r->kind == TypeKind::Enum) {
        // An enumeration takes only values of the same enumeration, never a plain integer.
        // Comparing the resolved types lets an alias of the enumeration match.
        if (v.kind != Value::Kind::Integer || v.type == nullptr || v.type->resolved() != r) return mismatch();
        v.type = t;
        return true;
    }
    // The type the value had before does not matter, only its size: DINT#5 fits an INT variable,
    // INT#300 does not fit a SINT.
    if (t->kind == TypeKind::Subrange || r->is_integer() || r->is_bit_string()) {
        if (v.kind != Value::Kind::Integer || !is_integer_value(v)) return mismatch();
        // A signed type is tested on both ends, an INT for example on -32768..32767. An unsigned
        // or bit-string type refuses everything below zero but takes a zero with the negative
        // flag.
        bool ok = r->is_signed() ? fits_signed(v.negative, v.magnitude, r->min_signed(), static_cast<int64_t>(r->max_unsigned()))
                                 : (!v.negative || v.magnitude == 0) && v.magnitude <= r->max_unsigned();
        // A subrange must satisfy both its base type and its own bounds.
        if (t->kind == TypeKind::Subrange) ok = ok && fits_signed(v.negative, v.magnitude, t->low, t->high);
        if (!ok) {
            std::string range = t->kind == TypeKind::Subrange
                                    ? std::to_string(t->low) + ".." + std::to_string(t->high)
                                    : (r->is_signed() ? std::to_string(r->min_signed()) : std::string("0")) + ".." +
                                          std::to_string(r->max_unsigned());
            diag_.error(pos, "initial value " + integer_text(v) + " of '" + what + "' is outside " + t->name +
                                 "'s range " + range);
            return false;
        }
        v.type = t;
        v.negative = v.negative && v.magnitude != 0;
        return true;
    }
    if (r->is_bool()) {
        if (v.kind != Value::Kind::Integer) return mismatch();
        // An integer literal 0 or 1 initialises a BOOL, as the vendors'
        // dialect allows; a typed integer does not.
        if (v.type != nullptr && !v.type->is_bool()) return mismatch();
        if (v.negative || v.magnitude > 1) {
            diag_.error(pos, "initial value " + integer_text(v) + " of '" + what + "' is not a BOOL (0 or 1)");
            return false;
        }
        v.type = t;
        return true;
    }
    if (r->is_real()) {
        // An integer may initialise a REAL: 5 becomes 5.0. The integer fields are cleared so that
        // only the real field holds the number.
        if (v.kind == Value::Kind::Integer && is_integer_value(v)) {
            v.real = static_cast<double>(v.magnitude) * (v.negative ? -1.0 : 1.0);
            v.kind = Value::Kind::Real;
            v.negative = false;
            v.magnitude = 0;
        } else if (v.kind != Value::Kind::Real) {
            return mismatch();
        }
        // Values are kept as double, so only the narrower REAL needs a limit, the greatest finite
        // float. Rounding is accepted: 0.1 passes although no float equals it.
        if (r->elementary == Elementary::REAL && std::isfinite(v.real) &&
            std::fabs(v.real) > static_cast<double>(std::numeric_limits<float>::max())) {
            diag_.error(pos, "initial value of '" + what + "' is outside REAL's range");
            return false;
        }
        v.type = t;
        return true;
    }
    if (r->is_time() || r->is_date()) {
        // The resolved types must be the same, so a TIME cannot set a DATE although both are
        // counted in nanoseconds.
        if (v.kind != Value::Kind::Time || v.type == nullptr || v.type->resolved() != r) return mismatch();
        // A TIME cell holds seconds in 32 bits.
        int64_t seconds = v.nanoseconds / 1000000000;
        if (seconds < INT32_MIN || seconds > INT32_MAX) {
            diag_.error(pos, "initial value of '" + what + "' is outside " + r->name + "'s range");
            return false;
        }
        v.type = t;
        return true;
    }
    if (r->is_string()) {
        if (v.kind != Value::Kind::String) return mismatch();
        // Counts bytes; a string exactly as long as the type allows fits.
        if (v.bytes.size() > r->length) {
            diag_.error(pos, "initial value of '" + what + "' has " + std::to_string(v.bytes.size()) +
                                 " characters, more than " + t->name + " holds (" + std::to_string(r->length) + ")");
            return false;
        }
        v.type = t;
        return true;
    }
    // Arrays, structures and function blocks have no single value that could fit and end here.
    return mismatch();
}

// Turns a written initializer into a Value of type t. Single expressions go through evaluate and
// fit; array and structure initializers call this method again for each part. The text in what
// grows on the way down, as in LINE.SPEED[], so that a message names the exact part.
bool Resolver::initial_value(const ast::Initializer &init, const Type *t, const Pou *scope, const std::string &what,
                             Value &out) {
    const Type *r = t->resolved();
    if (r->kind == TypeKind::Reference) {
        // A reference starts as NULL, its default: `:= NULL` leaves it so
        // (no value of its own, so false without an error). An address is no
        // constant: the body takes it.
        const bool null = init.kind == ast::Initializer::Kind::expr && init.expr->is<ast::Literal>() &&
                          init.expr->as<ast::Literal>().lit == ast::LiteralKind::null;
        if (!null) diag_.error(init.pos, "'" + what + "' of type " + t->name + " starts as NULL; assign REF() or ADR() in the body");
        return false;
    }
    if (init.kind == ast::Initializer::Kind::expr) {
        if (r->kind == TypeKind::Array || r->kind == TypeKind::Struct || r->kind == TypeKind::FunctionBlock) {
            // The expression is evaluated only so that the message can say what was found; if that
            // fails, its own error is enough.
            Value probe;
            if (!evaluate(*init.expr, scope, probe)) return false;
            diag_.error(init.pos, "cannot initialise '" + what + "' of type " + t->name + " with " + describe(probe));
            return false;
        }
        // A bare value name of the enumeration initialised: its own value,
        // even when another enumeration has a value of that name too.
        if (r->kind == TypeKind::Enum && init.expr->is<ast::Name>()) {
            const ast::Ident &name = init.expr->as<ast::Name>().ident;
            for (const Enumerator &e : r->enumerators) {
                // Since evaluate is not reached on a match, the enumeration's own value also wins
                // over a constant of the same name.
                if (same_name(e.name, name.name)) {
                    out = Value::integer(e.value, t);
                    return true;
                }
            }
        }
        if (!evaluate(*init.expr, scope, out)) return false;
        return fit(out, t, init.pos, what);
    }
    if (init.kind == ast::Initializer::Kind::array) {
        if (r->kind != TypeKind::Array) {
            diag_.error(init.pos, "an array initializer for '" + what + "' of type " + t->name);
            return false;
        }
        uint64_t total = 1;
        // Arrays of several dimensions are filled as one flat list: [1..3, 0..1] has 3 * 2 = 6
        // elements.
        for (const Dimension &d : r->dimensions) total *= d.count();
        out = Value{};
        out.kind = Value::Kind::Array;
        out.type = t;
        bool ok = true;
        for (const ast::ArrayInitItem &item : init.items) {
            // An item without a repeat count stands for one element.
            int64_t count = 1;
            if (item.count != nullptr) {
                if (!integer(*item.count, scope, "a repeat count", count)) {
                    ok = false;
                    continue;
                }
                if (count < 0) {
                    diag_.error(item.count->pos, "a repeat count must not be negative");
                    ok = false;
                    continue;
                }
            }
            // Compares with the room left instead of adding, which could overflow. With 10
            // elements and 8 already given, 3(0) fails because 3 is greater than 2. The test comes
            // before the copies are made, so a huge count does not fill memory.
            if (static_cast<uint64_t>(count) > total - std::min<uint64_t>(total, out.elements.size())) {
                diag_.error(item.pos, "too many initial values for '" + what + "': " + t->name + " has " +
                                          std::to_string(total) + " elements");
                return false;
            }
            Value element;
            element.kind = Value::Kind::Integer;  // the element type's default
            element.type = nullptr;
            bool has_value = item.value != nullptr;
            // The value is worked out once and then copied count times, so a bad value in a long
            // repeat gives one error and not hundreds. The loop goes on to the next item to find
            // further errors.
            if (has_value && !initial_value(*item.value, r->element, scope, what + "[]", element)) {
                ok = false;
                continue;
            }
            for (int64_t i = 0; i < count; ++i) {
                out.elements.push_back(element);
                if (!has_value) out.elements.back().type = nullptr;
            }
        }
        // Elements not written keep the element type's default: an element
        // of type null stands for "default" (the emitter's business).
        return ok;
    }
    if (r->kind == TypeKind::FunctionBlock && init.kind == ast::Initializer::Kind::structure) {
        // TON := (PT := T#1s): initial values of an instance's variables,
        // one element per variable of the block, in storage order.
        Pou &block = const_cast<Pou &>(*r->pou);
        out = Value{};
        out.kind = Value::Kind::Struct;
        out.type = t;
        // One slot for every variable of the block, including those that cannot be set, so that a
        // slot's index equals the variable's index. Slots left with a null type mean the default.
        out.elements.resize(block.variables.size());
        for (Value &m : out.elements) m.type = nullptr;
        bool ok = true;
        for (const ast::StructInitItem &item : init.members) {
            size_t index = block.variables.size();
            for (size_t i = 0; i < block.variables.size(); ++i) {
                const Variable &bv = *block.variables[i];
                // Implicit, in-out and external variables are passed over, so naming one gives the
                // same error as an unknown name.
                if (!bv.implicit && bv.section != Section::InOut && bv.section != Section::External &&
                    same_name(bv.name, item.member.name)) {
                    index = i;
                }
            }
            if (index == block.variables.size()) {
                std::vector<std::string> names;
                for (const auto &bv : block.variables) names.push_back(bv->name);
                std::string hint = did_you_mean(item.member.name, names);
                diag_.error(item.member.pos, "'" + item.member.name + "' is not a variable of " + t->name +
                                                 " that an initial value can set" +
                                                 (hint.empty() ? "" : "; did you mean '" + hint + "'?"));
                ok = false;
                continue;
            }
            Variable &bv = *block.variables[index];
            // The block may be declared later than the instance, so the variable's type is settled
            // before it is read in the next lines.
            complete_variable(bv);
            if (item.value == nullptr || bv.type == nullptr) continue;
            // The scope stays that of the declaration being initialised: in TON := (PT := LIMIT),
            // LIMIT is looked up where the instance is declared, not inside the block.
            if (!initial_value(*item.value, bv.type, scope, what + "." + bv.name, out.elements[index])) ok = false;
        }
        return ok;
    }
    // Only structure initializers get this far, since the other two kinds have returned above, so
    // any type but a structure is an error.
    if (r->kind != TypeKind::Struct) {
        diag_.error(init.pos, "a structure initializer for '" + what + "' of type " + t->name);
        return false;
    }
    out = Value{};
    out.kind = Value::Kind::Struct;
    out.type = t;
    // One slot per member in the order of the type, whatever order the initializer uses: for
    // members X and Y, (Y := 2) fills slot 1 and leaves slot 0 at the default.
    out.elements.resize(r->members.size());
    for (Value &m : out.elements) m.type = nullptr;
    bool ok = true;
    for (const ast::StructInitItem &item : init.members) {
        size_t index = r->members.size();
        for (size_t i = 0; i < r->members.size(); ++i) {
            if (same_name(r->members[i].name, item.member.name)) index = i;
        }
        // An index equal to the member count means that no name matched.
        if (index == r->members.size()) {
            std::vector<std::string> names;
            for (const Member &m : r->members) names.push_back(m.name);
            std::string hint = did_you_mean(item.member.name, names);
            diag_.error(item.member.pos, "'" + item.member.name + "' is not a member of " + t->name +
                                             (hint.empty() ? "" : "; did you mean '" + hint + "'?"));
            ok = false;
            continue;
        }
        if (item.value == nullptr) continue;
        // Members may be structures or arrays themselves; the recursion writes straight into the
        // member's slot. A failure is remembered while the remaining members are still checked.
        if (!initial_value(*item.value, r->members[index].type, scope, what + "." + r->members[index].name,
                           out.elements[index])) {
            ok = false;
        }
    }
    return ok;
}

}  // namespace talvane::compiler
