// C++ for expressions: constants, variable reads (a cell's value, a
// function's plain value), member, bit and element access, the operators
// (integers wrap in their width, computed in unsigned arithmetic), and calls
// of standard functions, conversions and user functions. Whatever needs
// more than one C++ operator is a helper of the SDK (talvane::st).
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "compiler/emit_body_context.h"
#include "compiler/layout.h"

namespace talvane::compiler {

namespace u = universe;

namespace {

// The SDK helper `name`.
std::string rt(const std::string &name) { return "talvane::st::" + name; }

// Wraps the text of `e` in a C++ conversion. The parentheses it adds let a caller pass a compound
// expression without bracketing it first.
std::string cast(const std::string &type, const std::string &e) { return "static_cast<" + type + ">(" + e + ")"; }

bool is_int_like(const Type *t) { return t->is_integer() || t->is_any_bit(); }

}  // namespace

// Tells the emitter how a variable must be read: where this is true, value() appends `.value`,
// otherwise the name itself is the value. A variable without an owner counts as a cell.
bool is_cell(const Variable &v) {
    // A function's scalars are plain C++ values; its arrays and structures
    // are cells like everyone else's (their copy and forced-write code is
    // the same as a record's).
    return v.owner == nullptr || v.owner->kind != PouKind::Function || !v.type->is_scalar();
}

// The return type written for a function. A scalar comes back as its plain value and a structure
// as its storage type.
std::string cpp_result_type(const Type *t) {
    if (t->is_scalar()) return cpp_value_type(t);
    if (t->is_array()) {
        // C++ functions cannot return arrays, so the elements travel inside a wrapper object. Code
        // that reads such a result must go through the wrapper's `.v`, as path() and
        // user_function_call() do.
        return "talvane::st::ArrayResult<" + cpp_storage_type(t) + ", " + std::to_string(element_count(t)) + ">";
    }
    return cpp_storage_type(t);
}

// The C++ type a value has outside its cell. The tests run on the resolved type, so an alias gives
// the same answer as the type it names.
std::string cpp_value_type(const Type *t) {
    const Type *r = t->resolved();
    // Must come before the general string test: a long string is a string too and would otherwise
    // be given the record of the default length.
    if (is_long_string(r)) return long_string_value_name(r);
    if (r->is_string()) return "IEC_STRING";
    if (r->kind == TypeKind::Reference) return "TalvaneRef";
    // cell_holder() turns a type such as an enumeration into the integer type that holds its
    // values, and the value is then named after that type.
    return value_type_name(cell_holder(r));
}

// The comparison is strict: a string of exactly the default length still uses the ordinary string
// record, and one character more moves it to a record of its own.
bool is_long_string(const Type *t) {
    const Type *r = t->resolved();
    return r->kind == TypeKind::String && r->length > TypeTable::kDefaultStringLength;
}

// Writes an integer constant converted to the value type of `t`. Sign and magnitude arrive apart
// so that the whole signed and unsigned 64-bit ranges fit. With T as that type, -5 gives
// `T(-INT64_C(5))` and 3000000000 gives `T(UINT64_C(3000000000))`. A negative zero skips the sign
// branch and comes out as `T(0)`.
std::string cpp_integer(const Type *t, bool negative, uint64_t magnitude) {
    const std::string vt = cpp_value_type(t);
    if (negative && magnitude != 0) {
        // The most negative 64-bit value has no positive literal.
        if (magnitude == (uint64_t{1} << 63)) return vt + "(INT64_MIN)";
        return vt + "(-INT64_C(" + std::to_string(magnitude) + "))";
    }
    // Above the largest 32-bit signed value the literal gets an explicit 64-bit unsigned type, so
    // its meaning does not depend on the width of `int` on the target.
    if (magnitude > 0x7fffffffu) return vt + "(UINT64_C(" + std::to_string(magnitude) + "))";
    return vt + "(" + std::to_string(magnitude) + ")";
}

namespace {

// Seventeen significant digits are enough to read the same double back, so 0.1 becomes
// `0.10000000000000001`.
std::string real_text(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    std::string s = buf;
    // A whole number prints without a point: 3 comes out as `3` and would be an integer literal in
    // C++, so it is made `3.0`. Text with an exponent, such as `1e+20`, is already a floating
    // literal and stays as it is.
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

}  // namespace

std::string cpp_time(int64_t ns) {
    // Whole seconds and the remaining nanoseconds, both of the value's sign:
    // the normalised form.
    const int64_t sec = ns / 1000000000, rest = ns % 1000000000;
    // C++ division truncates toward zero, so quotient and remainder share the sign of `ns`:
    // -1500000000 gives -1 second and -500000000 nanoseconds.
    return "time_literal(" + std::to_string(static_cast<int32_t>(sec)) + ", " + std::to_string(rest) + ")";
}

// Writes the bytes as a C++ string literal and passes their count beside it, so a zero byte inside
// the text does not end it early. The result is a call that builds the default string value.
std::string cpp_string(const std::string &bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            // The `?` is left out of the plain characters because two of them in a row can start a
            // trigraph in older C++ dialects.
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f && c != '?') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            // An octal escape ends after three digits, so a digit that follows in the text is not
            // swallowed: byte 10 and then `1` gives `\0121`, read as two characters. A hexadecimal
            // escape would run on into that digit. The `unsigned char` loop variable keeps bytes
            // above 127 positive here.
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    out += "\"";
    return rt("string_from") + "(" + out + ", " + std::to_string(bytes.size()) + ")";
}

// A constant of a long string type: its characters into a value of that type.
std::string long_string(const std::string &bytes, const Type *t) {
    std::string text = cpp_string(bytes);
    // Reuses the escaping of cpp_string and swaps the function in front. The first `(` is the one
    // that opens the argument list, since the helper's name holds none, so literal and length are
    // kept together with their parentheses.
    text = text.substr(text.find('('));
    return rt("long_literal<" + long_string_value_name(t) + ">") + text;
}

// Writes a constant the compiler has already evaluated, in the form type `t` needs. The kind of
// the value and the type may differ: an integer value for a real type is written as a real
// literal.
std::string cpp_constant(const Value &v, const Type *t) {
    const Type *r = t->resolved();
    switch (v.kind) {
        case Value::Kind::Integer:
            if (r->is_real()) {
                const double d = v.negative ? -static_cast<double>(v.magnitude) : static_cast<double>(v.magnitude);
                return cpp_value_type(r) + "(" + real_text(d) + ")";
            }
            return cpp_integer(r, v.negative, v.magnitude);
        case Value::Kind::Real: return cpp_value_type(r) + "(" + real_text(v.real) + ")";
        case Value::Kind::Time: return cpp_time(v.nanoseconds);
        case Value::Kind::String: return is_long_string(r) ? long_string(v.bytes, r) : cpp_string(v.bytes);
        case Value::Kind::Array:
        case Value::Kind::Struct: break;
    }
    // Arrays and structures have no literal form here and end as a value-initialised object.
    return cpp_value_type(r) + "{}";
}

// Declares a static record for one place that can fail at run time and returns the text of its
// address. Every call adds a declaration, so the returned text should go into the output once.
// `what` is put between quotes unescaped and must hold no quote or backslash.
std::string BodyEmitter::fault_site(Pos pos, const char *what) {
    const LineCol lc = sources_.line_col(pos);
    // The counter is reached through a pointer that nested emitters share, which keeps the site
    // names distinct across all of them.
    const std::string name = "site" + std::to_string(++*site_count_) + "__";
    sites_->push_back("static TalvaneStSite " + name + " = TALVANE_ST_SITE(\"" + pou_.name + "\", " +
                      std::to_string(lc.line) + ", \"" + what + "\");");
    return "&" + name;
}

// ---- reads -------------------------------------------------------------------

BodyEmitter::Path BodyEmitter::path(const ast::Expr &e) {
    // Builds the C++ text that designates a variable or a part of it, working from the innermost
    // base outward. Indices do not get checked here: their temporaries collect in `decls` and
    // their bounds tests in `in_range`. Whoever uses `cpp` must first emit `decls` and then test
    // `in_range`, because the text names those temporaries.
    switch (e.kind) {
        case ast::ExprKind::name: {
            Path p;
            const auto *v = static_cast<const Variable *>(e.symbol);
            p.cpp = v->cpp;
            // An in-out array is a pointer to its first element: indexed as such.
            if (v->section == Section::InOut && v->type->is_array()) p.cpp = "(&" + v->cpp + ")";
            return p;
        }
        case ast::ExprKind::member: {
            const auto &m = e.as<ast::Member>();
            // The path of the base is extended, not replaced, so index temporaries and tests
            // gathered further in stay with it: `A[i].B[j]` ends with the tests of both indices.
            Path p = path(*m.base);
            const auto *v = static_cast<const Variable *>(e.symbol);
            if (v == nullptr) {
                // A structure's member.
                for (const Member &mem : m.base->type->resolved()->members) {
                    if (same_name(mem.name, m.member.name)) p.cpp += "." + mem.cpp_name;
                }
            } else if (v->section == Section::InOut) {
                // An in-out member is a pointer. The parentheses are needed because `.` and `[]`
                // bind tighter than `*`. An array stays undereferenced, since the pointer to its
                // first element can be subscripted directly.
                p.cpp = v->type->is_array() ? p.cpp + "." + v->cpp_name : "(*" + p.cpp + "." + v->cpp_name + ")";
            } else {
                p.cpp += "." + v->cpp_name;
            }
            return p;
        }
        case ast::ExprKind::deref: {
            // A record a reference designates (values go through ref_load
            // and ref_assign).
            Path p;
            p.cpp = record_through_ref(e);
            return p;
        }
        case ast::ExprKind::index: {
            const auto &x = e.as<ast::Index>();
            // Once a reference lies on the way to the element, the whole access is left to
            // record_through_ref(), and the returned path carries no bounds test of its own.
            if (through_reference(*x.base)) {
                Path p;
                p.cpp = record_through_ref(e);
                return p;
            }
            Path p = path(*x.base);
            const Type *at = x.base->type->resolved();
            // An empty `open` means that indexing starts on a new array. For the inner levels of
            // an array of arrays the count of the outermost one is kept.
            if (p.open.empty()) p.count = element_count(at);
            // Continues from the offset of the outer array, if one is pending, so `A[2][3]` and
            // `A[2, 3]` reach the same element by the same arithmetic.
            std::string offset = p.open;
            for (size_t d = 0; d < x.indices.size(); ++d) {
                const Dimension &dim = at->dimensions[d];
                const std::string i = temp("ix");
                // The index expression is evaluated once into a temporary, because its value is
                // needed in both bounds tests and in the offset. Widening to 64 bits before the
                // comparison keeps an index of a narrow type from wrapping.
                p.decls += "const int64_t " + i + " = static_cast<int64_t>(" + value(*x.indices[d]) + "); ";
                p.in_range += std::string(p.in_range.empty() ? "" : " && ") + i + " >= INT64_C(" +
                              std::to_string(dim.low) + ") && " + i + " <= INT64_C(" + std::to_string(dim.high) + ")";
                // Makes the index zero-based. For an array [1..3, 0..4] and the indices 2, 3 the
                // relative values are 1 and 3, and the offset is 1 * 5 + 3 = 8.
                const std::string rel = "(" + i + " - INT64_C(" + std::to_string(dim.low) + "))";
                // Row-major: the last index fastest.
                offset = offset.empty() ? rel
                                        : "(" + offset + " * INT64_C(" + std::to_string(dim.count()) + ") + " + rel + ")";
            }
            // Arrays of arrays are stored as one flat C array. While the element is itself an
            // array no subscript is written, and the offset stays in `open` for the next index, or
            // for whole() if none follows.
            if (at->element->is_array()) {
                p.open = offset;
            } else {
                // The text before the subscript and the flat offset are kept apart as well as
                // joined in `cpp`. Clearing `open` marks the element as complete, so an array
                // found further inside starts its own offset.
                p.array = p.cpp;
                p.flat = offset;
                p.cpp += "[" + offset + "]";
                p.open.clear();
            }
            return p;
        }
        case ast::ExprKind::call: {
            // A structure a function returns, read at once (`F(x).Y`).
            Path p;
            // The parentheses let a member access or subscript follow whatever form the call
            // takes, including an immediately invoked lambda.
            p.cpp = "(" + value(e) + ")" + (e.type->is_array() ? ".v" : "");
            return p;
        }
        default: break;
    }
    return Path{};
}

// Text for the whole object a path stands for. With an `open` offset that is a pointer to the
// first element of the inner array: for [1..3] OF [0..4], index 2 leaves the offset 1, times 5
// elements, so element 5 of the flat array.
std::string BodyEmitter::whole(const Path &p, const Type *t) {
    if (p.open.empty()) return p.cpp;
    return "(&" + p.cpp + "[static_cast<uint64_t>(" + p.open + ") * UINT64_C(" + std::to_string(element_count(t)) + ")])";
}

// Returns the designation alone and drops `decls` and `in_range`. It suits expressions whose path
// has no index test; with one, the text would name temporaries nobody declares, and guarded() is
// the way to go.
std::string BodyEmitter::cell(const ast::Expr &e) { return whole(path(e), e.type); }

// Emits the statements of `code` under the bounds test of `p`. `code` runs once in either case and
// writes to this same emitter, so it can use the path's text freely.
void BodyEmitter::guarded(const Path &p, Pos pos, const std::function<void()> &code) {
    if (p.in_range.empty()) {
        code();
        return;
    }
    // The extra block limits the index temporaries to this statement.
    line("{");
    ++indent_;
    line(p.decls);
    line("if (" + p.in_range + ") {");
    ++indent_;
    code();
    --indent_;
    line("} else {");
    line("    talvane_st_fault(" + fault_site(pos, "array index out of range") + ");");
    line("}");
    --indent_;
    line("}");
}

// Emits statements that copy a value of any type cell by cell, so that every scalar passes through
// SET_VAR. A plain assignment of the whole structure would go around the forced-write rule. Both
// texts must designate cells, because the source is read through `.value`.
void BodyEmitter::copy(const std::string &dst, const std::string &src, const Type *t) {
    const Type *r = t->resolved();
    if (r->kind == TypeKind::Struct) {
        for (const Member &m : r->members) copy(dst + "." + m.cpp_name, src + "." + m.cpp_name, m.type);
        return;
    }
    if (r->kind == TypeKind::Array) {
        // The flat C array of every element (arrays of arrays included).
        uint64_t n = 1;
        const Type *el = r;
        while (el->is_array()) {
            // Multiplies the dimensions of every level: [1..3] OF [0..4] gives 3 * 5 = 15 passes
            // of a single loop. `el` ends as the first type that is not an array, which may be a
            // structure and is then copied member by member.
            for (const Dimension &d : el->resolved()->dimensions) n *= d.count();
            el = el->resolved()->element;
        }
        const std::string k = temp("k");
        line("for (uint64_t " + k + " = 0; " + k + " < UINT64_C(" + std::to_string(n) + "); ++" + k + ") {");
        ++indent_;
        copy(dst + "[" + k + "]", src + "[" + k + "]", el);
        --indent_;
        line("}");
        return;
    }
    // Reached for a scalar, where the recursion through structures and arrays ends.
    line("SET_VAR(" + dst + ", " + src + ".value);");
}

// Text of an expression's value, in the C++ value type of its own IEC type. It must be usable
// inside a larger expression, so whatever needs statements, such as a bounds test, is packed into
// a lambda called on the spot.
std::string BodyEmitter::value(const ast::Expr &e) {
    const Type *t = e.type;
    // Tested before the kinds below, because a member or index expression that passes through a
    // reference would otherwise be taken for direct access to a cell.
    if (via_reference(e)) return ref_load(e);
    switch (e.kind) {
        case ast::ExprKind::literal: return literal(e.as<ast::Literal>());
        case ast::ExprKind::name: {
            if (e.symbol->symbol_kind == Symbol::Kind::EnumValue) {
                const auto *ev = static_cast<const EnumValue *>(e.symbol);
                const int64_t n = ev->type->resolved()->enumerators[ev->index].value;
                // The magnitude is computed in unsigned arithmetic, where negating the lowest
                // 64-bit value is defined: -3 gives 3, and -2^63 gives 2^63, which cpp_integer()
                // has a form for.
                return cpp_integer(ev->type, n < 0, n < 0 ? 0u - static_cast<uint64_t>(n) : static_cast<uint64_t>(n));
            }
            const auto *v = static_cast<const Variable *>(e.symbol);
            return is_cell(*v) ? v->cpp + ".value" : v->cpp;
        }
        case ast::ExprKind::member:
        case ast::ExprKind::index: {
            const Path p = path(e);
            // Without an index on the way there is nothing to test, and the read stays a plain
            // member access.
            if (p.in_range.empty()) return p.cpp + ".value";
            // Out of range: 0, and the place logs once; never a read outside
            // the array.
            const std::string vt = cpp_value_type(t);
            // The temporaries come first, then the test, then the read, so the subscript is
            // evaluated after its bounds are known. The written return type makes both `return`
            // statements agree. `[&]` gives the index expressions access to the surrounding
            // locals.
            return "[&]() -> " + vt + " { " + p.decls + "if (!(" + p.in_range + ")) { talvane_st_fault(" +
                   fault_site(e.pos, "array index out of range") + "); return " + vt + "{}; } return " + p.cpp +
                   ".value; }()";
        }
        case ast::ExprKind::bit: {
            const auto &b = e.as<ast::BitAccess>();
            return rt("bit_get") + "<" + cpp_value_type(b.base->type) + ">(" + value(*b.base) + ", " +
                   std::to_string(b.bit) + ")";
        }
        case ast::ExprKind::unary: return unary(e.as<ast::Unary>());
        case ast::ExprKind::binary: return binary(e.as<ast::Binary>());
        case ast::ExprKind::call: return call(e.as<ast::Call>());
        case ast::ExprKind::deref:
        case ast::ExprKind::direct: break;
    }
    return cpp_value_type(t) + "{}";
}

// Cuts text to the capacity of a string type shorter than the default, which shares the default
// record and so cannot limit the length by its C++ type. For STRING[10] the result is `left(rhs,
// 10)` in the SDK's namespace. Other types pass unchanged.
std::string BodyEmitter::fit(const Type *to, const std::string &rhs) {
    const Type *r = to->resolved();
    if (r->kind == TypeKind::String && r->length < TypeTable::kDefaultStringLength) {
        return rt("left") + "(" + rhs + ", " + std::to_string(r->length) + ")";
    }
    return rhs;
}

// Value of `e` converted to type `to`. Operators and calls use it to bring operands to a common
// type before a helper sees them. A null `to` means no conversion is wanted.
std::string BodyEmitter::as(const ast::Expr &e, const Type *to) {
    const Type *from = e.type;
    if (to == nullptr) return value(e);
    if (from->is_string() && to->is_string()) {
        // Between string types of other records (STRING and a long one, two
        // long ones): a copy cut to the target's capacity.
        const std::string vt = cpp_value_type(to);
        // Equal C++ types need no copy even when the declared lengths differ. Cutting to a shorter
        // declared length is then the task of fit().
        return vt == cpp_value_type(from) ? value(e) : rt("string_as<" + vt + ">") + "(" + value(e) + ")";
    }
    if (same_type(from, to)) return value(e);
    const Type *rt_ = to->resolved();
    if (rt_->is_real() && !from->is_real()) return cast(cpp_value_type(rt_), value(e));
    // Covers conversions between real types and into integers and bit strings. What remains after
    // this line is returned in its own type.
    if (rt_->is_real() || is_int_like(rt_)) return cast(cpp_value_type(rt_), value(e));
    return value(e);
}

std::string BodyEmitter::literal(const ast::Literal &l) {
    const Type *t = l.type;
    switch (l.lit) {
        case ast::LiteralKind::integer:
            // The type checker may give an integer literal a real type; it is then written with a
            // decimal point, 3 as `3.0`, so that no integer enters real arithmetic.
            if (t->is_real()) {
                const double d = l.negative ? -static_cast<double>(l.magnitude) : static_cast<double>(l.magnitude);
                return cpp_value_type(t) + "(" + real_text(d) + ")";
            }
            return cpp_integer(t, l.negative, l.magnitude);
        case ast::LiteralKind::real: return cpp_value_type(t) + "(" + real_text(l.real) + ")";
        case ast::LiteralKind::boolean: return std::string("IEC_BOOL(") + (l.boolean ? "1" : "0") + ")";
        case ast::LiteralKind::string: return is_long_string(t) ? long_string(l.bytes, t) : cpp_string(l.bytes);
        case ast::LiteralKind::duration:
        case ast::LiteralKind::date:
        case ast::LiteralKind::time_of_day:
        case ast::LiteralKind::date_and_time: return cpp_time(l.nanoseconds);
        case ast::LiteralKind::enum_value: {
            const auto *ev = static_cast<const EnumValue *>(l.symbol);
            // An enumeration literal is written as the number of its enumerator, in the type that
            // holds the enumeration.
            const int64_t n = ev->type->resolved()->enumerators[ev->index].value;
            return cpp_integer(ev->type, n < 0, n < 0 ? 0u - static_cast<uint64_t>(n) : static_cast<uint64_t>(n));
        }
        case ast::LiteralKind::null: return rt("ref_null") + "()";
        case ast::LiteralKind::wstring: break;
    }
    return "0";
}

// ---- operators ---------------------------------------------------------------

std::string BodyEmitter::truth(const ast::Expr &e) {
    // Text of a BOOL expression as a C++ condition, for use where no IEC_BOOL is needed.
    // Connectives are handled by recursion, so a nested condition stays free of casts; whatever
    // has no form of its own here is compared with zero at the end.
    if (e.is<ast::Binary>()) {
        const auto &b = e.as<ast::Binary>();
        if (b.type->is_bool() && (b.op == ast::BinaryOp::and_ || b.op == ast::BinaryOp::or_ || b.op == ast::BinaryOp::xor_)) {
            // The operands are conditions that yield 0 or 1, so the bitwise operators give the
            // logical result.
            const char *op = b.op == ast::BinaryOp::and_ ? " & " : b.op == ast::BinaryOp::or_ ? " | " : " ^ ";
            // Both sides are evaluated (no short circuit), as the standard's
            // AND and OR are.
            std::string l = truth(*b.left), r = truth(*b.right);
            // The left text has the shape `(x & y)` when its operator is the same, because this
            // very branch wrote it. Removing that outer pair is therefore sound: `(a & b)` and `c`
            // become `(a & b & c)`. With a different operator the pair is needed and stays.
            if (b.left->is<ast::Binary>() && b.left->as<ast::Binary>().op == b.op && l.size() > 2) {
                l = l.substr(1, l.size() - 2);  // a AND b AND c: one level
            }
            return "(" + l + op + r + ")";
        }
    }
    if (e.is<ast::Binary>()) {
        const auto &b = e.as<ast::Binary>();
        // Relies on the six comparison operators standing together in the enumeration, from `eq`
        // to `ge`. Comparisons of references are left out and reach reference_binary() through
        // value().
        if (b.op >= ast::BinaryOp::eq && b.op <= ast::BinaryOp::ge && !b.left->type->is_reference() &&
            !b.right->type->is_reference()) {
            const Type *ot = typing::operand_type(model_, b);
            return "(" + compare(b.op, ot, as(*b.left, ot), as(*b.right, ot)) + ")";
        }
    }
    // Has to be answered here without asking for the value of the same expression: unary() sends a
    // BOOL NOT back to truth(), and the two would call each other without end.
    if (e.is<ast::Unary>() && e.as<ast::Unary>().op == ast::UnaryOp::not_ && e.type->is_bool()) {
        const ast::Expr &x = *e.as<ast::Unary>().operand;
        return "(" + value(x) + " == 0)";
    }
    if (e.is<ast::Literal>() && e.as<ast::Literal>().lit == ast::LiteralKind::boolean) {
        return e.as<ast::Literal>().boolean ? "1" : "0";
    }
    // Any nonzero value counts as TRUE, which also turns an IEC_BOOL into a C++ condition.
    return "(" + value(e) + " != 0)";
}

std::string BodyEmitter::unary(const ast::Unary &un) {
    const Type *t = un.type;
    // A negated untyped constant was typed as one constant.
    if (un.op == ast::UnaryOp::neg && un.operand->is<ast::Literal>() && is_untyped_number(*un.operand) &&
        un.operand->as<ast::Literal>().lit == ast::LiteralKind::integer) {
        const auto &l = un.operand->as<ast::Literal>();
        if (t->is_real()) {
            const double d = l.negative ? static_cast<double>(l.magnitude) : -static_cast<double>(l.magnitude);
            return cpp_value_type(t) + "(" + real_text(d) + ")";
        }
        // Flips the sign of the constant in place of emitting a negation. This matters at the
        // lower limit: 9223372036854775808 has no positive signed 64-bit form, but as a negative
        // magnitude cpp_integer() writes it as INT64_MIN.
        return cpp_integer(t, !l.negative, l.magnitude);
    }
    // The operand is emitted once: each emission of an index or a division
    // declares its fault site, and a site of a discarded text stays unused.
    if (un.op == ast::UnaryOp::not_ && t->is_bool()) return cast("IEC_BOOL", truth(un));
    const std::string x = as(*un.operand, t);
    const std::string vt = cpp_value_type(t);
    switch (un.op) {
        case ast::UnaryOp::plus: return x;
        case ast::UnaryOp::neg:
            // Durations are a pair of seconds and nanoseconds, so there is no negation to apply
            // directly; the value is subtracted from zero.
            if (t->is_time()) return "time_sub(time_literal(0, 0), " + x + ")";
            return rt("neg") + "<" + vt + ">(" + x + ")";
        case ast::UnaryOp::not_:
            return rt("bit_not") + "<" + vt + ">(" + x + ")";
    }
    return x;
}

// Chooses the helper for an operator. Operands are normally brought to the common type `ot` first,
// while the helper is instantiated with the result type, and comparisons give a BOOL whatever `ot`
// is.
std::string BodyEmitter::binary(const ast::Binary &b) {
    // References have no common operand type to convert to, so they leave before operand_type() is
    // asked.
    if (b.left->type->is_reference() || b.right->type->is_reference()) return reference_binary(b);
    const Type *ot = typing::operand_type(model_, b);
    const Type *rt_ = b.type;
    const std::string vt = cpp_value_type(rt_), ovt = cpp_value_type(ot);
    const bool time_arith = ot->is_time() || ot->is_date();
    // Each operand is emitted once (see unary): the logic of BOOLs, time
    // arithmetic and powers take theirs in forms of their own.
    const bool logic = b.op == ast::BinaryOp::and_ || b.op == ast::BinaryOp::or_ || b.op == ast::BinaryOp::xor_;
    // truth() handles BOOL connectives itself and does not come back here for the same node, so
    // the mutual recursion ends.
    if (logic && rt_->is_bool()) return cast("IEC_BOOL", truth(b));
    // These operators keep each operand in its own type: in a duration times a number, converting
    // both sides to one type would lose the meaning of the number.
    const bool by_value = b.op == ast::BinaryOp::power ||
                          (time_arith && (b.op == ast::BinaryOp::add || b.op == ast::BinaryOp::sub ||
                                          b.op == ast::BinaryOp::mul || b.op == ast::BinaryOp::div));
    // The two strings stay empty for `by_value` operators, whose cases below emit the operands
    // themselves. Such a case must not use `l` or `r`.
    const std::string l = by_value ? std::string() : as(*b.left, ot), r = by_value ? std::string() : as(*b.right, ot);
    switch (b.op) {
        case ast::BinaryOp::and_:
        case ast::BinaryOp::or_:
        case ast::BinaryOp::xor_: {
            const char *fn = b.op == ast::BinaryOp::and_ ? "bit_and" : b.op == ast::BinaryOp::or_ ? "bit_or" : "bit_xor";
            return rt(fn) + "<" + vt + ">(" + l + ", " + r + ")";
        }
        case ast::BinaryOp::eq:
        case ast::BinaryOp::ne:
        case ast::BinaryOp::lt:
        case ast::BinaryOp::gt:
        case ast::BinaryOp::le:
        case ast::BinaryOp::ge: return cast("IEC_BOOL", compare(b.op, ot, l, r));
        case ast::BinaryOp::add:
        case ast::BinaryOp::sub:
            if (time_arith) return time_arithmetic(b.op, b.left->type, b.right->type, value(*b.left), value(*b.right), b.pos);
            return rt(b.op == ast::BinaryOp::add ? "add" : "sub") + "<" + vt + ">(" + l + ", " + r + ")";
        case ast::BinaryOp::mul:
            if (time_arith) return rt("time_mul") + "(" + value(*b.left) + ", " + value(*b.right) + ")";
            return rt("mul") + "<" + vt + ">(" + l + ", " + r + ")";
        case ast::BinaryOp::div:
            if (time_arith) {
                // The address of the fault site goes along as the last argument, so the helper can
                // name the place in the program when the divisor is zero.
                return rt("time_div") + "(" + value(*b.left) + ", " + value(*b.right) + ", " +
                       fault_site(b.pos, "division by zero") + ")";
            }
            return rt("div") + "<" + vt + ">(" + l + ", " + r + ", " + fault_site(b.pos, "division by zero") + ")";
        case ast::BinaryOp::mod:
            return rt("mod") + "<" + vt + ">(" + l + ", " + r + ", " + fault_site(b.pos, "MOD by zero") + ")";
        case ast::BinaryOp::power: return rt("expt") + "(" + value(*b.left) + ", " + value(*b.right) + ")";
    }
    return l;
}

// Text of one comparison, from operands already emitted in type `ot`. The result may be a bare `l
// < r`, so a caller that puts it into a larger expression has to add parentheses or a cast.
std::string BodyEmitter::compare(ast::BinaryOp op, const Type *ot, const std::string &l, const std::string &r) {
    // Turns the operator into an index into both tables. Their order must match the enumeration:
    // eq, ne, lt, gt, le, ge.
    const int i = static_cast<int>(op) - static_cast<int>(ast::BinaryOp::eq);
    static const char *const kOps[] = {" == ", " != ", " < ", " > ", " <= ", " >= "};
    static const char *const kNames[] = {"eq", "ne", "lt", "gt", "le", "ge"};
    if (ot->is_string()) return rt(std::string("str_") + kNames[i]) + "(" + l + ", " + r + ")";
    if (ot->is_time() || ot->is_date()) {
        // By value (nanoseconds), whatever the normalisation of the operands.
        if (op == ast::BinaryOp::le) return "!" + rt("time_gt") + "(" + l + ", " + r + ")";
        // `le` has been dealt with above as "not greater", so the name `time_le` is not produced.
        return rt(std::string("time_") + kNames[i]) + "(" + l + ", " + r + ")";
    }
    // Both sides are reduced to 0 or 1 first, so two TRUE values compare equal even if their
    // stored numbers differ.
    if (ot->is_bool()) return "(" + l + " != 0)" + kOps[i] + "(" + r + " != 0)";
    return l + kOps[i] + r;
}

// Chooses the helper for adding or subtracting times and dates by the types of the operands, which
// arrive unconverted. Both the `+` and `-` operators and the ADD and SUB functions come through
// here.
std::string BodyEmitter::time_arithmetic(ast::BinaryOp op, const Type *lt, const Type *rt_, const std::string &l,
                                         const std::string &r, Pos pos) {
    (void)pos;
    const bool add = op == ast::BinaryOp::add;
    // The tests with a duration on the right must precede those on the left type alone. A time of
    // day minus a duration is a time of day, while a time of day minus another falls through to
    // `tod_diff`.
    if (lt->is(Elementary::TOD) && rt_->is_time()) return rt(add ? "tod_add" : "tod_sub") + "(" + l + ", " + r + ")";
    if (lt->is(Elementary::DT) && rt_->is_time()) return rt(add ? "dt_add" : "dt_sub") + "(" + l + ", " + r + ")";
    if (lt->is(Elementary::DATE)) return rt("date_diff") + "(" + l + ", " + r + ")";
    if (lt->is(Elementary::TOD)) return rt("tod_diff") + "(" + l + ", " + r + ")";
    if (lt->is(Elementary::DT)) return rt("dt_diff") + "(" + l + ", " + r + ")";
    // What is left is a duration on both sides.
    return std::string(add ? "time_add(" : "time_sub(") + l + ", " + r + ")";
}

// ---- calls -------------------------------------------------------------------

std::string BodyEmitter::call(const ast::Call &c) {
    // Either of the two implicit parameters is enough to need the conditional form; a call without
    // them stays a simple expression.
    if (c.en != nullptr || c.eno != nullptr) return enabled_call(c);
    return plain_call(c);
}

// F(EN := c, ..., ENO => ok): the function runs only while EN is TRUE. The
// call's value is then its result, otherwise the result type's default (a
// choice: the standard leaves the value of a function that did not run
// open, and a fixed one keeps a program deterministic); ENO receives
// whether the function ran, under the forced-write rule.
std::string BodyEmitter::enabled_call(const ast::Call &c) {
    const std::string en = temp("en");
    const Type *bool_type = model_.types.elementary(Elementary::BOOL);
    // A call with ENO but no EN counts as enabled, so ENO then reports TRUE.
    const std::string enable = c.en != nullptr ? as(*c.en->value, bool_type) : "IEC_BOOL{1}";
    std::string eno;
    if (c.eno != nullptr && c.eno->value != nullptr) {
        // The write to ENO consists of statements, while this function returns an expression. A
        // second emitter collects them in its own `out_`, and sharing the site list and counter
        // makes its fault sites part of the same output.
        BodyEmitter sub(model_, sources_, pou_);
        sub.indent_ = 0;
        sub.temps_ = temps_ + 200000;  // names apart from this emitter's and the call's
        sub.sites_ = sites_;
        sub.site_count_ = site_count_;
        sub.assign(*c.eno->value, c.eno->negated ? cast("IEC_BOOL", "!" + en) : en);
        eno = sub.out_;
    }
    const std::string inner = plain_call(c);
    const std::string rtype = c.type != nullptr ? cpp_result_type(c.type) : "void";
    // EN is evaluated first and stored. The arguments of the function are part of the `inner` text
    // behind the `if`, so they are not evaluated when EN is FALSE.
    std::string body = "[&]() -> " + rtype + " { const IEC_BOOL " + en + " = " + enable + "; ";
    if (c.type != nullptr) {
        const std::string r = temp("result");
        // The result starts value-initialised and is overwritten if the call runs. The ENO
        // statements stand outside the `if`, so the target is written in both cases, before the
        // lambda returns.
        body += rtype + " " + r + "{}; if (" + en + ") " + r + " = " + inner + "; " + eno + " return " + r + "; }()";
    } else {
        body += "if (" + en + ") " + inner + "; " + eno + " }()";
    }
    // The collected statements end in line breaks; replacing them lets the lambda stand inside a
    // single line of output.
    for (char &ch : body) {
        if (ch == '\n') ch = ' ';
    }
    return body;
}

std::string BodyEmitter::plain_call(const ast::Call &c) {
    const ast::Name &callee = c.callee->as<ast::Name>();
    // The order of the tests sets the precedence: a name resolved to a function of the program
    // wins over a standard function of the same name.
    if (callee.symbol != nullptr && callee.symbol->symbol_kind == Symbol::Kind::Pou) {
        return user_function_call(c, *static_cast<const Pou *>(callee.symbol));
    }
    if (callee.symbol == nullptr && is_reference_builtin(callee.ident.name)) return reference_builtin_call(c);
    if (u::find_function(callee.ident.name) != nullptr) return standard_call(c);
    // TIME(): the cycle's stamp less the start's (talvane/sdk/clock.h).
    if (same_name(callee.ident.name, "TIME")) return "talvane_st_time_since_start()";
    // Whatever is left is taken for a conversion such as INT_TO_REAL. The result of parsing the
    // name is not tested there, so earlier analysis must have rejected unknown names.
    return conversion(c);
}

std::string BodyEmitter::conversion(const ast::Call &c) {
    u::ConversionName conv;
    u::parse_conversion_name(c.callee->as<ast::Name>().ident.name, conv);
    const ast::Expr &arg = *c.args[0].value;
    u::Base from = TYPE_BASE_BOOL;
    typing::base_of(arg.type, from);
    // A source type given in the name takes precedence over the argument's own, and the argument
    // is first converted to it below. Without one, the type of the argument decides.
    if (conv.from_given) from = conv.from;
    // An enumeration converts from the integer type that holds its values.
    if (arg.type->is_enum()) typing::base_of(cell_holder(arg.type), from);
    // The cast from Base to Elementary relies on both enumerations numbering the elementary types
    // alike. An enumeration's value is already in its holder type and is passed as it stands.
    const std::string x = arg.type->is_enum() ? value(arg) : as(arg, model_.types.elementary(static_cast<Elementary>(from)));
    const std::string to = std::string("TYPE_BASE_") + u::base_name(conv.to);
    if (conv.trunc) return rt("trunc") + "<" + to + ">(" + x + ")";
    // Source and target agree, so the argument is the result. Truncation is tested before this and
    // keeps its helper in any case.
    if (from == conv.to) return x;
    return rt("convert") + "<" + to + ", TYPE_BASE_" + u::base_name(from) + ">(" + x + ")";
}

// Emits a call of a standard function. typing::standard_call() supplies the arguments in parameter
// order and the generic type they share; the switch then picks the helper, mostly by joining the
// prepared argument texts.
std::string BodyEmitter::standard_call(const ast::Call &c) {
    const typing::StandardCall sc = typing::standard_call(model_, c);
    const u::Function &f = *sc.function;
    const Type *g = sc.generic;
    std::vector<std::string> a;
    for (size_t i = 0; i < sc.args.size(); ++i) {
        const u::Param &p = typing::param_at(f, i);
        // Parameters under the generic rule are converted to the common type. The others, for
        // example a shift count beside the shifted value, keep their own.
        a.push_back(p.rule == u::ParamRule::Generic ? as(*sc.args[i], g) : value(*sc.args[i]));
    }
    auto list = [&](size_t from) {
        std::string s;
        for (size_t i = from; i < a.size(); ++i) s += (i > from ? ", " : "") + a[i];
        return s;
    };
    // Folds an extensible operation left to right: f(f(a, b), c).
    auto fold = [&](const std::string &fn) {
        // A single argument is returned without a call. The accumulated text is the first operand,
        // which keeps the grouping of a subtraction right: (a - b) - c.
        std::string acc = a[0];
        for (size_t i = 1; i < a.size(); ++i) acc = fn + "(" + acc + ", " + a[i] + ")";
        return acc;
    };
    auto call1 = [&](const char *fn) { return rt(fn) + "(" + list(0) + ")"; };
    const bool long_result = c.type != nullptr && is_long_string(c.type);
    // The long forms take the result's value type as a template argument, since it cannot be told
    // from the operands.
    auto long_call = [&](const char *fn) {
        return rt(std::string(fn) + "<" + cpp_value_type(c.type) + ">") + "(" + list(0) + ")";
    };
    const std::string gt = g != nullptr ? cpp_value_type(g) : "void";
    switch (f.impl) {
        case u::Impl::Add:
        case u::Impl::Sub:
        case u::Impl::Mul:
        case u::Impl::Div: {
            // With a time or date as the result the operands may differ in type, as in a duration
            // divided by a number, so both are emitted unconverted and handled like the operators
            // in binary().
            if (sc.args.size() == 2 && (c.type->is_time() || c.type->is_date())) {
                const std::string l = value(*sc.args[0]), r = value(*sc.args[1]);
                if (f.impl == u::Impl::Mul) return rt("time_mul") + "(" + l + ", " + r + ")";
                if (f.impl == u::Impl::Div)
                    return rt("time_div") + "(" + l + ", " + r + ", " + fault_site(c.pos, "division by zero") + ")";
                return time_arithmetic(f.impl == u::Impl::Add ? ast::BinaryOp::add : ast::BinaryOp::sub,
                                       sc.args[0]->type, sc.args[1]->type, l, r, c.pos);
            }
            // Every operand in the result type.
            a.clear();
            for (const ast::Expr *e : sc.args) a.push_back(as(*e, c.type));
            const std::string vt = cpp_value_type(c.type);
            if (f.impl == u::Impl::Div)
                return rt("div") + "<" + vt + ">(" + a[0] + ", " + a[1] + ", " + fault_site(c.pos, "division by zero") + ")";
            const char *name = f.impl == u::Impl::Add ? "add" : f.impl == u::Impl::Sub ? "sub" : "mul";
            return fold(rt(name) + "<" + vt + ">");
        }
        case u::Impl::Mod:
            return rt("mod") + "<" + gt + ">(" + a[0] + ", " + a[1] + ", " + fault_site(c.pos, "MOD by zero") + ")";
        case u::Impl::Expt:
            // Real powers go to the same helper as the power operator; an integer base has a
            // separate one, instantiated with its type so that the result keeps that type.
            if (g->is_real()) return rt("expt") + "(" + a[0] + ", " + a[1] + ")";
            return rt("expt_int") + "<" + gt + ">(" + a[0] + ", " + a[1] + ")";
        case u::Impl::Move: return a[0];
        case u::Impl::Abs: return rt("abs") + "<" + gt + ">(" + a[0] + ")";
        case u::Impl::Sqrt: return call1("sqrt");
        case u::Impl::Ln: return call1("ln");
        case u::Impl::Log: return call1("log10");
        case u::Impl::Exp: return call1("exp");
        case u::Impl::Sin: return call1("sin");
        case u::Impl::Cos: return call1("cos");
        case u::Impl::Tan: return call1("tan");
        case u::Impl::Asin: return call1("asin");
        case u::Impl::Acos: return call1("acos");
        case u::Impl::Atan: return call1("atan");
        case u::Impl::Shl: return rt("shl") + "<" + gt + ">(" + list(0) + ")";
        case u::Impl::Shr: return rt("shr") + "<" + gt + ">(" + list(0) + ")";
        case u::Impl::Rol: return rt("rol") + "<" + gt + ">(" + list(0) + ")";
        case u::Impl::Ror: return rt("ror") + "<" + gt + ">(" + list(0) + ")";
        case u::Impl::And:
        case u::Impl::Or:
        case u::Impl::Xor: {
            // BOOLs take the logical helpers, which work on truth values; bit strings are combined
            // bit by bit in their own width.
            if (g->is_bool()) {
                const char *fn = f.impl == u::Impl::And ? "logical_and" : f.impl == u::Impl::Or ? "logical_or" : "logical_xor";
                return fold(rt(fn));
            }
            const char *fn = f.impl == u::Impl::And ? "bit_and" : f.impl == u::Impl::Or ? "bit_or" : "bit_xor";
            return fold(rt(fn) + "<" + gt + ">");
        }
        case u::Impl::Not:
            if (g->is_bool()) return rt("logical_not") + "(" + a[0] + ")";
            return rt("bit_not") + "<" + gt + ">(" + a[0] + ")";
        case u::Impl::Sel: return rt("sel") + "<" + gt + ">(" + list(0) + ")";
        case u::Impl::Max:
        case u::Impl::Min:
        case u::Impl::Limit: {
            if (!(g->is_string() || g->is_time() || g->is_date())) {
                const char *fn = f.impl == u::Impl::Max ? "max" : f.impl == u::Impl::Min ? "min" : "limit";
                return rt(fn) + "<" + gt + ">(" + list(0) + ")";
            }
            // Strings, times and dates have no C++ order: the pairwise
            // choice, the earlier operand kept on a tie.
            auto pick = [&](ast::BinaryOp later_wins_if, const std::string &x, const std::string &y) {
                // The operands become arguments of a small lambda, so each is evaluated once
                // although the chosen one is named twice. It captures nothing because its body
                // uses the parameters alone. For MAX the test is `y > x ? y : x`, which keeps x
                // when both are equal. Nested picks do not clash, since the inner one stands in
                // the argument list of the outer.
                return "[](" + gt + " x__, " + gt + " y__) { return " + compare(later_wins_if, g, "y__", "x__") +
                       " ? y__ : x__; }(" + x + ", " + y + ")";
            };
            // Arguments are lower limit, input, upper limit. The inner pick takes the smaller of
            // input and upper limit, the outer one the larger of that and the lower limit: 2 s, 9
            // s, 5 s gives 5 s, then 5 s. If the limits are crossed, the lower one wins.
            if (f.impl == u::Impl::Limit) return pick(ast::BinaryOp::gt, a[0], pick(ast::BinaryOp::lt, a[1], a[2]));
            const ast::BinaryOp op = f.impl == u::Impl::Max ? ast::BinaryOp::gt : ast::BinaryOp::lt;
            std::string acc = a[0];
            for (size_t i = 1; i < a.size(); ++i) acc = pick(op, acc, a[i]);
            return acc;
        }
        case u::Impl::Mux: return rt("mux") + "(" + list(0) + ")";
        case u::Impl::Gt:
        case u::Impl::Ge:
        case u::Impl::Eq:
        case u::Impl::Le:
        case u::Impl::Lt:
        case u::Impl::Ne: {
            const ast::BinaryOp ops[] = {ast::BinaryOp::gt, ast::BinaryOp::ge, ast::BinaryOp::eq,
                                         ast::BinaryOp::le, ast::BinaryOp::lt, ast::BinaryOp::ne};
            // The table repeats the order of these six in `Impl`, which differs from that of the
            // operators, so a direct cast between the two enumerations would pick the wrong
            // comparison. Both have to change together.
            const ast::BinaryOp op = ops[static_cast<int>(f.impl) - static_cast<int>(u::Impl::Gt)];
            // GT(a, b, c): a > b AND b > c.
            std::string acc;
            // Compares neighbours, so n operands give n - 1 tests. The parentheses keep each
            // comparison whole between the `&&` signs.
            for (size_t i = 0; i + 1 < a.size(); ++i) acc += (i ? " && " : "") + ("(" + compare(op, g, a[i], a[i + 1]) + ")");
            return cast("IEC_BOOL", acc);
        }
        case u::Impl::Len: return call1("len");
        // A long result: the forms that build a value of the result's record.
        case u::Impl::Left: return long_result ? long_call("long_left") : call1("left");
        case u::Impl::Right: return long_result ? long_call("long_right") : call1("right");
        case u::Impl::Mid: return long_result ? long_call("long_mid") : call1("mid");
        case u::Impl::Concat: return long_result ? long_call("long_concat") : call1("concat");
        case u::Impl::Insert: return long_result ? long_call("long_insert") : call1("insert");
        // `delete` is a C++ keyword and cannot name a helper, hence `remove`.
        case u::Impl::Delete: return long_result ? long_call("long_delete") : call1("remove");
        case u::Impl::Replace: return long_result ? long_call("long_replace") : call1("replace");
        case u::Impl::Find: return call1("find");
        case u::Impl::AddTime: return "time_add(" + list(0) + ")";
        case u::Impl::SubTime: return "time_sub(" + list(0) + ")";
        case u::Impl::AddTodTime: return call1("tod_add");
        case u::Impl::AddDtTime: return call1("dt_add");
        case u::Impl::SubTodTime: return call1("tod_sub");
        case u::Impl::SubDtTime: return call1("dt_sub");
        case u::Impl::SubDateDate: return call1("date_diff");
        case u::Impl::SubTodTod: return call1("tod_diff");
        case u::Impl::SubDtDt: return call1("dt_diff");
        case u::Impl::MulTime: return call1("time_mul");
        // The fault site is no argument of the source call and is appended by hand after the
        // listed ones.
        case u::Impl::DivTime: return rt("time_div") + "(" + list(0) + ", " + fault_site(c.pos, "division by zero") + ")";
        case u::Impl::ConcatDateTod: return call1("concat_date_tod");
        case u::Impl::Trunc: return rt("trunc") + "<TYPE_BASE_DINT>(" + a[0] + ")";
    }
    return a.empty() ? "0" : a[0];
}

// Emits a call of a function written in the program. Every parameter contributes one argument,
// while `pre` and `post` collect what must happen before and after the call. If neither these nor
// bounds tests are needed, the result is a plain C++ call; otherwise everything is wrapped in a
// lambda, so that it can still be used as an expression.
std::string BodyEmitter::user_function_call(const ast::Call &c, const Pou &f) {
    std::vector<typing::Binding> bindings = typing::bind_arguments(f, c);
    // The order of this list is the order of the C++ arguments. The call may name its arguments in
    // another order, so the binding is looked up for each parameter.
    std::vector<const Variable *> params = typing::call_parameters(f);
    // Arguments by parameter; an input not given takes its default.
    std::string pre, post, args;
    // The index temporaries and bounds test of the arrays and structures
    // passed by address: out of range, no call (the result's default), and
    // the place logs once.
    std::string guard_decls, guard_range;
    bool needs_lambda = false;
    for (size_t i = 0; i < params.size(); ++i) {
        const Variable *p = params[i];
        const ast::Arg *given = nullptr;
        for (const typing::Binding &b : bindings) {
            if (b.param == p) given = b.arg;
        }
        std::string arg;
        // Arrays and structures that are inputs or in-outs are passed by address, without a copy
        // in the caller.
        if (!p->type->is_scalar() && p->section != Section::Output) {
            if (given == nullptr || given->value == nullptr) {
                arg = "nullptr";  // an input not given: the function takes its initial value
            } else if (given->value->is<ast::Call>()) {
                // A structure a function returns: the address of the
                // temporary, which lives to the end of the call's statement.
                const std::string s = cpp_storage_type(p->type);
                // The address operator does not apply to a returned temporary, but a const
                // reference parameter binds to it, and the small lambda hands back its address.
                // For an array that is the address of the first element in the wrapper.
                arg = "[](const " + cpp_result_type(p->type) + " &x__) { return &x__" +
                      (p->type->is_array() ? ".v[0]" : "") + "; }(" + value(*given->value) + ")";
                // An in-out parameter is a pointer to a writable object. The temporary itself is
                // not const, so writing through the pointer is defined, and what is written
                // vanishes with it.
                if (p->section == Section::InOut) arg = "const_cast<" + s + " *>(" + arg + ")";
            } else {
                const Path a = path(*given->value);
                guard_decls += a.decls;
                // `&&` is inserted where both sides have text. Tests from all arguments join into
                // one condition, so a single bad index prevents the call.
                guard_range += (guard_range.empty() || a.in_range.empty() ? "" : " && ") + a.in_range;
                // Subscripts bind tighter than `&`, so the array form gives the address of the
                // first element, for a whole array and for an inner array alike.
                arg = p->type->is_array() ? "&" + whole(a, p->type) + "[0]" : "&" + a.cpp;
            }
        } else if (!p->type->is_scalar()) {
            // An output array or structure: the caller's temporary, copied
            // into the target after the call under the forced-write rule.
            needs_lambda = true;
            const std::string t = temp("arg");
            const std::string s = cpp_storage_type(p->type);
            // The braces value-initialise the temporary, so elements the function leaves alone are
            // copied back as zero values and not as leftovers.
            pre += p->type->is_array() ? s + " " + t + "[" + std::to_string(element_count(p->type)) + "]{}; "
                                       : s + " " + t + "{}; ";
            arg = t;
            if (given != nullptr && given->value != nullptr) {
                // Write-backs are collected as statements by a second emitter, with the shared
                // site list and counter, and land in `post`.
                BodyEmitter sub(model_, sources_, pou_);
                sub.indent_ = 0;
                sub.temps_ = temps_ + 100000;  // names apart from this emitter's
                sub.sites_ = sites_;
                sub.site_count_ = site_count_;
                const Path dst = sub.path(*given->value);
                // The target's own indices are tested here, after the call. A bad index in an
                // output target therefore logs a fault and skips the copy, but the function has
                // already run.
                sub.guarded(dst, given->pos, [&] { sub.copy(whole(dst, p->type), t, p->type); });
                post += sub.out_;
            }
        } else if (p->section == Section::Input) {
            if (given != nullptr && given->value != nullptr) {
                // Conversion comes first, the cut to a short string's capacity second, because
                // fit() expects text already in the target's C++ type.
                arg = fit(p->type, as(*given->value, p->type));
            } else {
                arg = p->initial != nullptr ? cpp_constant(*p->initial, p->type) : cpp_value_type(p->type) + "{}";
            }
        } else {
            // Outputs and in-outs go through a temporary of the
            // parameter's type: the target may be a packed cell, which C++
            // cannot bind, and is written back under the forced-write rule.
            needs_lambda = true;
            const std::string t = temp("arg");
            std::string init = cpp_value_type(p->type) + "{}";
            // An in-out starts from the current value of its argument. There is no test for a
            // missing one, so analysis has to guarantee that an in-out is given.
            if (p->section == Section::InOut) init = value(*given->value);
            pre += cpp_value_type(p->type) + " " + t + " = " + init + "; ";
            // The function receives a scalar in-out as a pointer and an output as the variable
            // itself.
            arg = p->section == Section::InOut ? "&" + t : t;
            // A CONSTANT in-out is not written back: the body cannot write it.
            if (given != nullptr && given->value != nullptr && !p->constant) {
                BodyEmitter sub(model_, sources_, pou_);
                sub.indent_ = 0;
                sub.temps_ = temps_ + 100000;  // names apart from this emitter's
                sub.sites_ = sites_;
                sub.site_count_ = site_count_;
                std::string v = t;
                if (given->negated) v = cast("IEC_BOOL", "!" + t);
                // A negated output is inverted as a BOOL first; the conversion to the target's
                // type comes after, so that the negation works on the parameter's value and not on
                // a converted one.
                if (!same_type(p->type, given->value->type)) v = cast(cpp_value_type(given->value->type), v);
                sub.assign(*given->value, v);
                post += sub.out_;
            }
        }
        args += (i ? ", " : "") + arg;
    }
    const std::string callee = f.cpp_name + "(" + args + ")";
    // Without temporaries and tests the call needs no wrapper.
    if (!needs_lambda && guard_range.empty()) return callee;
    const std::string rtype = f.result != nullptr ? cpp_result_type(f.result) : "void";
    std::string body = "[&]() -> " + rtype + " { " + pre;
    if (!guard_range.empty()) {
        // The test stands before the call and returns at once, so on a bad index neither the
        // function nor the write-backs run and the caller gets a value-initialised result. The
        // index temporaries are declared just ahead of it and remain visible to the call below.
        body += guard_decls + "if (!(" + guard_range + ")) { talvane_st_fault(" +
                fault_site(c.pos, "array index out of range") + "); return" + (f.result != nullptr ? " " + rtype + "{}" : "") +
                "; } ";
    }
    if (f.result != nullptr) {
        // Names of their own: a call in an argument nests one lambda in
        // another, and no name may shadow.
        const std::string r = temp("result");
        // The result is held in a variable because the write-backs must follow the call and
        // precede the return.
        body += rtype + " " + r + " = " + callee + "; " + post + " return " + r + "; }()";
    } else {
        body += callee + "; " + post + " }()";
    }
    // The write-backs are statements of their own lines; one line here.
    for (char &ch : body) {
        if (ch == '\n') ch = ' ';
    }
    return body;
}

}  // namespace talvane::compiler
