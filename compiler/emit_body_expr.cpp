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

// The unsigned type integer arithmetic of `t` is computed in: at least 32
// bits, so that C++'s promotion to int never happens (a uint16_t product
// would overflow int).
std::string unsigned_work_type(const Type *t) { return t->bit_width() > 32 ? "uint64_t" : "uint32_t"; }

std::string cast(const std::string &type, const std::string &e) { return "static_cast<" + type + ">(" + e + ")"; }

bool is_int_like(const Type *t) { return t->is_integer() || t->is_any_bit(); }

}  // namespace

bool is_cell(const Variable &v) { return v.owner == nullptr || v.owner->kind != PouKind::Function; }

std::string cpp_value_type(const Type *t) {
    const Type *r = t->resolved();
    if (r->is_string()) return "IEC_STRING";
    return value_type_name(cell_holder(r));
}

std::string cpp_integer(const Type *t, bool negative, uint64_t magnitude) {
    const std::string vt = cpp_value_type(t);
    if (negative && magnitude != 0) {
        // The most negative 64-bit value has no positive literal.
        if (magnitude == (uint64_t{1} << 63)) return vt + "(INT64_MIN)";
        return vt + "(-INT64_C(" + std::to_string(magnitude) + "))";
    }
    if (magnitude > 0x7fffffffu) return vt + "(UINT64_C(" + std::to_string(magnitude) + "))";
    return vt + "(" + std::to_string(magnitude) + ")";
}

namespace {

std::string real_text(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    std::string s = buf;
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

}  // namespace

std::string cpp_time(int64_t ns) {
    // Whole seconds and the remaining nanoseconds, both of the value's sign:
    // the normalised form.
    const int64_t sec = ns / 1000000000, rest = ns % 1000000000;
    return "time_literal(" + std::to_string(static_cast<int32_t>(sec)) + ", " + std::to_string(rest) + ")";
}

std::string cpp_string(const std::string &bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f && c != '?') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    out += "\"";
    return rt("string_literal") + "(" + out + ", " + std::to_string(bytes.size()) + ")";
}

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
        case Value::Kind::String: return cpp_string(v.bytes);
        case Value::Kind::Array:
        case Value::Kind::Struct: break;
    }
    return cpp_value_type(r) + "{}";
}

std::string BodyEmitter::fault_site(Pos pos) {
    const LineCol lc = sources_.line_col(pos);
    return "TALVANE_ST_FAULT_SITE(\"" + pou_.name + "\", " + std::to_string(lc.line) + ")";
}

// ---- reads -------------------------------------------------------------------

std::string BodyEmitter::cell(const ast::Expr &e) {
    switch (e.kind) {
        case ast::ExprKind::name: return static_cast<const Variable *>(e.symbol)->cpp;
        case ast::ExprKind::member: {
            const auto &m = e.as<ast::Member>();
            const auto *v = static_cast<const Variable *>(e.symbol);
            std::string base = cell(*m.base);
            if (v == nullptr) {
                // A structure's member.
                for (const Member &mem : m.base->type->resolved()->members) {
                    if (same_name(mem.name, m.member.name)) return base + "." + mem.cpp_name;
                }
            }
            if (v->section == Section::InOut) return "(*" + base + "." + v->cpp_name + ")";
            return base + "." + v->cpp_name;
        }
        default: return "/* not a cell */";
    }
}

std::string BodyEmitter::value(const ast::Expr &e) {
    const Type *t = e.type;
    switch (e.kind) {
        case ast::ExprKind::literal: return literal(e.as<ast::Literal>());
        case ast::ExprKind::name: {
            if (e.symbol->symbol_kind == Symbol::Kind::EnumValue) {
                const auto *ev = static_cast<const EnumValue *>(e.symbol);
                const int64_t n = ev->type->resolved()->enumerators[ev->index].value;
                return cpp_integer(ev->type, n < 0, n < 0 ? 0u - static_cast<uint64_t>(n) : static_cast<uint64_t>(n));
            }
            const auto *v = static_cast<const Variable *>(e.symbol);
            return is_cell(*v) ? v->cpp + ".value" : v->cpp;
        }
        case ast::ExprKind::member: return cell(e) + ".value";
        case ast::ExprKind::bit: {
            const auto &b = e.as<ast::BitAccess>();
            return cast("IEC_BOOL", "(" + cast(unsigned_work_type(b.base->type), value(*b.base)) + " >> " +
                                        std::to_string(b.bit) + ") & 1u");
        }
        case ast::ExprKind::unary: return unary(e.as<ast::Unary>());
        case ast::ExprKind::binary: return binary(e.as<ast::Binary>());
        case ast::ExprKind::call: return call(e.as<ast::Call>());
        case ast::ExprKind::index:
        case ast::ExprKind::deref:
        case ast::ExprKind::direct: break;
    }
    return cpp_value_type(t) + "{}";
}

std::string BodyEmitter::as(const ast::Expr &e, const Type *to) {
    const Type *from = e.type;
    if (to == nullptr || same_type(from, to)) return value(e);
    const Type *rt_ = to->resolved();
    if (rt_->is_real() && !from->is_real()) return cast(cpp_value_type(rt_), value(e));
    if (rt_->is_real() || is_int_like(rt_)) return cast(cpp_value_type(rt_), value(e));
    return value(e);
}

std::string BodyEmitter::literal(const ast::Literal &l) {
    const Type *t = l.type;
    switch (l.lit) {
        case ast::LiteralKind::integer:
            if (t->is_real()) {
                const double d = l.negative ? -static_cast<double>(l.magnitude) : static_cast<double>(l.magnitude);
                return cpp_value_type(t) + "(" + real_text(d) + ")";
            }
            return cpp_integer(t, l.negative, l.magnitude);
        case ast::LiteralKind::real: return cpp_value_type(t) + "(" + real_text(l.real) + ")";
        case ast::LiteralKind::boolean: return std::string("IEC_BOOL(") + (l.boolean ? "1" : "0") + ")";
        case ast::LiteralKind::string: return cpp_string(l.bytes);
        case ast::LiteralKind::duration:
        case ast::LiteralKind::date:
        case ast::LiteralKind::time_of_day:
        case ast::LiteralKind::date_and_time: return cpp_time(l.nanoseconds);
        case ast::LiteralKind::enum_value: {
            const auto *ev = static_cast<const EnumValue *>(l.symbol);
            const int64_t n = ev->type->resolved()->enumerators[ev->index].value;
            return cpp_integer(ev->type, n < 0, n < 0 ? 0u - static_cast<uint64_t>(n) : static_cast<uint64_t>(n));
        }
        case ast::LiteralKind::wstring:
        case ast::LiteralKind::null: break;
    }
    return "0";
}

// ---- operators ---------------------------------------------------------------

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
        return cpp_integer(t, !l.negative, l.magnitude);
    }
    const std::string x = as(*un.operand, t);
    const std::string vt = cpp_value_type(t);
    switch (un.op) {
        case ast::UnaryOp::plus: return x;
        case ast::UnaryOp::neg:
            if (t->is_real()) return "(-" + x + ")";
            if (t->is_time()) return "time_sub(time_literal(0, 0), " + x + ")";
            return cast(vt, "0u - " + cast(unsigned_work_type(t), x));
        case ast::UnaryOp::not_:
            if (t->is_bool()) return cast("IEC_BOOL", "!" + x);
            return cast(vt, "~" + cast(unsigned_work_type(t), x));
    }
    return x;
}

std::string BodyEmitter::binary(const ast::Binary &b) {
    const Type *ot = typing::operand_type(model_, b);
    const Type *rt_ = b.type;
    const std::string vt = cpp_value_type(rt_);
    std::string l = as(*b.left, ot), r = as(*b.right, ot);
    const bool time_arith = ot->is_time() || ot->is_date();
    switch (b.op) {
        case ast::BinaryOp::and_:
        case ast::BinaryOp::or_:
        case ast::BinaryOp::xor_: {
            const char *op = b.op == ast::BinaryOp::and_ ? " & " : b.op == ast::BinaryOp::or_ ? " | " : " ^ ";
            if (rt_->is_bool()) return cast("IEC_BOOL", "(" + l + " != 0)" + op + "(" + r + " != 0)");
            const std::string w = unsigned_work_type(rt_);
            return cast(vt, cast(w, l) + op + cast(w, r));
        }
        case ast::BinaryOp::eq:
        case ast::BinaryOp::ne:
        case ast::BinaryOp::lt:
        case ast::BinaryOp::gt:
        case ast::BinaryOp::le:
        case ast::BinaryOp::ge: {
            const char *ops[] = {" == ", " != ", " < ", " > ", " <= ", " >= "};
            const char *op = ops[static_cast<int>(b.op) - static_cast<int>(ast::BinaryOp::eq)];
            if (ot->is_string()) return cast("IEC_BOOL", rt("compare_strings") + "(" + l + ", " + r + ")" + op + "0");
            if (ot->is_time() || ot->is_date()) {
                return cast("IEC_BOOL", rt("time_ns") + "(" + l + ")" + op + rt("time_ns") + "(" + r + ")");
            }
            if (ot->is_bool()) return cast("IEC_BOOL", "(" + l + " != 0)" + op + "(" + r + " != 0)");
            return cast("IEC_BOOL", l + op + r);
        }
        case ast::BinaryOp::add:
        case ast::BinaryOp::sub:
            if (time_arith) {
                // TIME + TIME, TOD/DT + TIME, and the differences: the
                // normalised field-wise operations.
                const std::string right = value(*b.right);
                return std::string(b.op == ast::BinaryOp::add ? "time_add(" : "time_sub(") + value(*b.left) + ", " +
                       right + ")";
            }
            [[fallthrough]];
        case ast::BinaryOp::mul:
            if (time_arith) {
                return rt("time_mul") + "(" + value(*b.left) + ", " + value(*b.right) + ")";
            }
            if (rt_->is_real()) {
                const char *op = b.op == ast::BinaryOp::add ? " + " : b.op == ast::BinaryOp::sub ? " - " : " * ";
                return "(" + l + op + r + ")";
            } else {
                const char *op = b.op == ast::BinaryOp::add ? " + " : b.op == ast::BinaryOp::sub ? " - " : " * ";
                const std::string w = unsigned_work_type(rt_);
                return cast(vt, cast(w, l) + op + cast(w, r));
            }
        case ast::BinaryOp::div:
            if (time_arith) return rt("time_div") + "(" + value(*b.left) + ", " + value(*b.right) + ", " + fault_site(b.pos) + ")";
            return rt("div") + "(" + l + ", " + r + ", " + fault_site(b.pos) + ")";
        case ast::BinaryOp::mod: return rt("mod") + "(" + l + ", " + r + ", " + fault_site(b.pos) + ")";
        case ast::BinaryOp::power: return rt("expt") + "(" + value(*b.left) + ", " + value(*b.right) + ")";
    }
    return l;
}

// ---- calls -------------------------------------------------------------------

std::string BodyEmitter::call(const ast::Call &c) {
    const ast::Name &callee = c.callee->as<ast::Name>();
    if (callee.symbol != nullptr && callee.symbol->symbol_kind == Symbol::Kind::Pou) {
        return user_function_call(c, *static_cast<const Pou *>(callee.symbol));
    }
    if (u::find_function(callee.ident.name) != nullptr) return standard_call(c);
    return conversion(c);
}

std::string BodyEmitter::conversion(const ast::Call &c) {
    u::ConversionName conv;
    u::parse_conversion_name(c.callee->as<ast::Name>().ident.name, conv);
    const ast::Expr &arg = *c.args[0].value;
    u::Base from;
    typing::base_of(arg.type, from);
    if (conv.from_given) from = conv.from;
    const std::string x = conv.from_given ? as(arg, model_.types.elementary(static_cast<Elementary>(from))) : value(arg);
    const Type *to = c.type;
    const std::string vt = cpp_value_type(to);
    if (conv.trunc) return rt("real_trunc") + "<" + vt + ">(" + x + ")";
    switch (u::conversion_kind(from, conv.to)) {
        case u::ConversionKind::Same: return x;
        case u::ConversionKind::Integer: return cast(vt, x);
        case u::ConversionKind::ToBool: return cast("IEC_BOOL", x + " != 0");
        case u::ConversionKind::ToReal: return cast(vt, x);
        case u::ConversionKind::RealToInteger: return rt("real_to_int") + "<" + vt + ">(" + x + ")";
        case u::ConversionKind::TruncToInteger: return rt("real_trunc") + "<" + vt + ">(" + x + ")";
        case u::ConversionKind::TimeToNumber: return rt("time_to_ms") + "<" + vt + ">(" + x + ")";
        case u::ConversionKind::NumberToTime: return rt("time_from_ms") + "(" + x + ")";
        case u::ConversionKind::DateToNumber:
            return rt(conv.from == TYPE_BASE_TOD || from == TYPE_BASE_TOD ? "tod_to_ms" : "date_to_seconds") + "<" +
                   vt + ">(" + x + ")";
        case u::ConversionKind::NumberToDate:
            return rt(conv.to == TYPE_BASE_TOD ? "tod_from_ms" : conv.to == TYPE_BASE_DATE ? "date_from_seconds"
                                                                                           : "dt_from_seconds") +
                   "(" + x + ")";
        case u::ConversionKind::DateToDate: return rt(conv.to == TYPE_BASE_TOD ? "dt_to_tod" : "dt_to_date") + "(" + x + ")";
        case u::ConversionKind::ToString: {
            const char *kind = "int";
            if (from == TYPE_BASE_BOOL) kind = "bool";
            else if (u::in(u::kAnyReal, from)) kind = "real";
            else if (from == TYPE_BASE_TIME) kind = "time";
            else if (from == TYPE_BASE_DATE) kind = "date";
            else if (from == TYPE_BASE_TOD) kind = "tod";
            else if (from == TYPE_BASE_DT) kind = "dt";
            return rt(std::string("string_from_") + kind) + "(" + x + ")";
        }
        case u::ConversionKind::FromString: {
            const char *kind = "int";
            if (conv.to == TYPE_BASE_BOOL) kind = "bool";
            else if (u::in(u::kAnyReal, conv.to)) kind = "real";
            else if (conv.to == TYPE_BASE_TIME) kind = "time";
            else if (conv.to == TYPE_BASE_DATE) kind = "date";
            else if (conv.to == TYPE_BASE_TOD) kind = "tod";
            else if (conv.to == TYPE_BASE_DT) kind = "dt";
            return rt(std::string("string_to_") + kind) + "<" + vt + ">(" + x + ")";
        }
    }
    return x;
}

std::string BodyEmitter::standard_call(const ast::Call &c) {
    const typing::StandardCall sc = typing::standard_call(model_, c);
    const u::Function &f = *sc.function;
    const Type *g = sc.generic;
    std::vector<std::string> a;
    for (size_t i = 0; i < sc.args.size(); ++i) {
        const u::Param &p = typing::param_at(f, i);
        a.push_back(p.rule == u::ParamRule::Generic ? as(*sc.args[i], g) : value(*sc.args[i]));
    }
    auto joined = [&](size_t from) {
        std::string s;
        for (size_t i = from; i < a.size(); ++i) s += (i > from ? ", " : "") + a[i];
        return s;
    };
    // Folds an extensible operation left to right: f(f(a, b), c).
    auto fold = [&](const std::string &fn) {
        std::string acc = a[0];
        for (size_t i = 1; i < a.size(); ++i) acc = fn + "(" + acc + ", " + a[i] + ")";
        return acc;
    };
    const std::string vt = c.type != nullptr ? cpp_value_type(c.type) : "void";
    const std::string gt = g != nullptr ? cpp_value_type(g) : "void";
    switch (f.impl) {
        case u::Impl::Add:
        case u::Impl::Sub:
        case u::Impl::Mul:
        case u::Impl::Div: {
            if (sc.args.size() == 2 && (c.type->is_time() || c.type->is_date())) {
                const std::string l = value(*sc.args[0]), r = value(*sc.args[1]);
                if (f.impl == u::Impl::Add) return "time_add(" + l + ", " + r + ")";
                if (f.impl == u::Impl::Sub) return "time_sub(" + l + ", " + r + ")";
                if (f.impl == u::Impl::Mul) return rt("time_mul") + "(" + l + ", " + r + ")";
                return rt("time_div") + "(" + l + ", " + r + ", " + fault_site(c.pos) + ")";
            }
            // Every operand in the result type.
            a.clear();
            for (const ast::Expr *e : sc.args) a.push_back(as(*e, c.type));
            if (f.impl == u::Impl::Div) return rt("div") + "(" + a[0] + ", " + a[1] + ", " + fault_site(c.pos) + ")";
            const char *name = f.impl == u::Impl::Add ? "add" : f.impl == u::Impl::Sub ? "sub" : "mul";
            return fold(rt(name));
        }
        case u::Impl::Mod: return rt("mod") + "(" + a[0] + ", " + a[1] + ", " + fault_site(c.pos) + ")";
        case u::Impl::Expt: return rt("expt") + "(" + a[0] + ", " + a[1] + ")";
        case u::Impl::Move: return a[0];
        case u::Impl::Abs: return rt("abs") + "(" + a[0] + ")";
        case u::Impl::Sqrt: return rt("sqrt") + "(" + a[0] + ")";
        case u::Impl::Ln: return rt("ln") + "(" + a[0] + ")";
        case u::Impl::Log: return rt("log") + "(" + a[0] + ")";
        case u::Impl::Exp: return rt("exp") + "(" + a[0] + ")";
        case u::Impl::Sin: return rt("sin") + "(" + a[0] + ")";
        case u::Impl::Cos: return rt("cos") + "(" + a[0] + ")";
        case u::Impl::Tan: return rt("tan") + "(" + a[0] + ")";
        case u::Impl::Asin: return rt("asin") + "(" + a[0] + ")";
        case u::Impl::Acos: return rt("acos") + "(" + a[0] + ")";
        case u::Impl::Atan: return rt("atan") + "(" + a[0] + ")";
        case u::Impl::Shl: return rt("shl") + "(" + a[0] + ", " + a[1] + ")";
        case u::Impl::Shr: return rt("shr") + "(" + a[0] + ", " + a[1] + ")";
        case u::Impl::Rol: return rt("rol") + "(" + a[0] + ", " + a[1] + ")";
        case u::Impl::Ror: return rt("ror") + "(" + a[0] + ", " + a[1] + ")";
        case u::Impl::And:
        case u::Impl::Or:
        case u::Impl::Xor: {
            const char *op = f.impl == u::Impl::And ? " & " : f.impl == u::Impl::Or ? " | " : " ^ ";
            const bool is_bool = g->is_bool();
            const std::string w = is_bool ? "unsigned" : unsigned_work_type(g);
            std::string acc;
            for (size_t i = 0; i < a.size(); ++i) {
                acc += (i ? op : "") + (is_bool ? "(" + a[i] + " != 0)" : cast(w, a[i]));
            }
            return cast(gt, acc);
        }
        case u::Impl::Not:
            if (g->is_bool()) return cast("IEC_BOOL", "!" + a[0]);
            return cast(gt, "~" + cast(unsigned_work_type(g), a[0]));
        case u::Impl::Sel: return "(" + a[0] + " ? " + a[2] + " : " + a[1] + ")";
        case u::Impl::Max:
        case u::Impl::Min: {
            const std::string fn = rt(f.impl == u::Impl::Max ? "max" : "min");
            return fold(fn);
        }
        case u::Impl::Limit: return rt("limit") + "(" + a[0] + ", " + a[1] + ", " + a[2] + ")";
        case u::Impl::Mux: {
            // K selects IN0..INn; out of range: the last input, as most
            // implementations do (the standard leaves it open), and logged.
            std::string acc = a.back();
            for (size_t i = a.size() - 1; i-- > 1;) {
                acc = "(k__ == " + std::to_string(i - 1) + " ? " + a[i] + " : " + acc + ")";
            }
            return "[&](int64_t k__) -> " + gt + " { return " + acc + "; }(static_cast<int64_t>(" + a[0] + "))";
        }
        case u::Impl::Gt:
        case u::Impl::Ge:
        case u::Impl::Eq:
        case u::Impl::Le:
        case u::Impl::Lt:
        case u::Impl::Ne: {
            const char *ops[] = {" > ", " >= ", " == ", " <= ", " < ", " != "};
            const char *op = ops[static_cast<int>(f.impl) - static_cast<int>(u::Impl::Gt)];
            auto cmp = [&](const std::string &l, const std::string &r) {
                if (g->is_string()) return rt("compare_strings") + "(" + l + ", " + r + ")" + op + "0";
                if (g->is_time() || g->is_date()) return rt("time_ns") + "(" + l + ")" + op + rt("time_ns") + "(" + r + ")";
                return "(" + l + op + r + ")";
            };
            std::string acc;
            for (size_t i = 0; i + 1 < a.size(); ++i) acc += (i ? " && " : "") + cmp(a[i], a[i + 1]);
            return cast("IEC_BOOL", acc);
        }
        case u::Impl::Len: return cast("IEC_INT", a[0] + ".len");
        case u::Impl::Left: return rt("left") + "(" + joined(0) + ")";
        case u::Impl::Right: return rt("right") + "(" + joined(0) + ")";
        case u::Impl::Mid: return rt("mid") + "(" + joined(0) + ")";
        case u::Impl::Concat: return fold(rt("concat"));
        case u::Impl::Insert: return rt("insert") + "(" + joined(0) + ")";
        case u::Impl::Delete: return rt("delete_") + "(" + joined(0) + ")";
        case u::Impl::Replace: return rt("replace") + "(" + joined(0) + ")";
        case u::Impl::Find: return rt("find") + "(" + joined(0) + ")";
        case u::Impl::AddTime:
        case u::Impl::AddTodTime:
        case u::Impl::AddDtTime: return "time_add(" + a[0] + ", " + a[1] + ")";
        case u::Impl::SubTime:
        case u::Impl::SubTodTime:
        case u::Impl::SubDtTime:
        case u::Impl::SubDateDate:
        case u::Impl::SubTodTod:
        case u::Impl::SubDtDt: return "time_sub(" + a[0] + ", " + a[1] + ")";
        case u::Impl::MulTime: return rt("time_mul") + "(" + a[0] + ", " + a[1] + ")";
        case u::Impl::DivTime: return rt("time_div") + "(" + a[0] + ", " + a[1] + ", " + fault_site(c.pos) + ")";
        case u::Impl::ConcatDateTod: return rt("concat_date_tod") + "(" + a[0] + ", " + a[1] + ")";
        case u::Impl::Trunc: return rt("real_trunc") + "<IEC_DINT>(" + a[0] + ")";
    }
    return a.empty() ? "0" : a[0];
}

std::string BodyEmitter::user_function_call(const ast::Call &c, const Pou &f) {
    std::vector<typing::Binding> bindings = typing::bind_arguments(f, c);
    std::vector<const Variable *> params = typing::call_parameters(f);
    // Arguments by parameter; an input not given takes its default.
    std::string pre, post, args;
    bool needs_lambda = false;
    for (size_t i = 0; i < params.size(); ++i) {
        const Variable *p = params[i];
        const ast::Arg *given = nullptr;
        for (const typing::Binding &b : bindings) {
            if (b.param == p) given = b.arg;
        }
        std::string arg;
        if (p->section == Section::Input) {
            if (given != nullptr && given->value != nullptr) {
                arg = as(*given->value, p->type);
            } else {
                arg = p->initial != nullptr ? cpp_constant(*p->initial, p->type) : cpp_value_type(p->type) + "{}";
            }
        } else {
            // Outputs and in-outs go through a temporary of the
            // parameter's type: the target may be a packed cell, which C++
            // cannot bind, and is written back under the forced-write rule.
            needs_lambda = true;
            const std::string t = "p" + std::to_string(i) + "__";
            std::string init = cpp_value_type(p->type) + "{}";
            if (p->section == Section::InOut) init = value(*given->value);
            pre += cpp_value_type(p->type) + " " + t + " = " + init + "; ";
            arg = p->section == Section::InOut ? "&" + t : t;
            if (given != nullptr && given->value != nullptr) {
                BodyEmitter sub(model_, sources_, pou_);
                sub.indent_ = 0;
                sub.temps_ = temps_ + 1000;
                std::string v = t;
                if (given->negated) v = cast("IEC_BOOL", "!" + t);
                if (!same_type(p->type, given->value->type)) v = cast(cpp_value_type(given->value->type), v);
                sub.assign(*given->value, v);
                post += sub.out_;
            }
        }
        args += (i ? ", " : "") + arg;
    }
    const std::string callee = f.cpp_name + "(" + args + ")";
    if (!needs_lambda) return callee;
    const std::string rtype = f.result != nullptr ? cpp_value_type(f.result) : "void";
    std::string body = "[&]() -> " + rtype + " { " + pre;
    if (f.result != nullptr) {
        body += rtype + " r__ = " + callee + "; " + post + " return r__; }()";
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
