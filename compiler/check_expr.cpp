// Typing of expressions: literals (an untyped number takes the type its
// context wants when its value fits), names and their symbols, member, bit
// and element access, the operators with the standard's implicit widenings,
// and calls of standard functions, conversions and user functions.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "compiler/check_context.h"
#include "compiler/layout.h"

namespace talvane::compiler {

namespace u = universe;

// Null stands for an expression that failed to type, so a message can be built around one without
// a check at the caller; it then prints "?".
std::string type_name(const Type *t) { return t == nullptr ? "?" : t->name; }

// Decides the typing order in operands() and standard_function(): an expression this accepts waits
// until the typed one beside it is known, then takes that type. A prefixed literal such as INT#5
// has a type_name and so counts as typed.
bool is_untyped_number(const ast::Expr &e) {
    // SIZEOF(x) is a constant that takes its context's type, as a literal.
    if (is_sizeof_call(e)) return true;
    if (e.is<ast::Literal>()) {
        const auto &l = e.as<ast::Literal>();
        return (l.lit == ast::LiteralKind::integer || l.lit == ast::LiteralKind::real) && l.type_name.empty();
    }
    if (e.is<ast::Unary>()) {
        const auto &un = e.as<ast::Unary>();
        // Signs are looked through at any depth, so -5 and +(-5) are untyped as well. NOT is
        // excluded: its operand is typed on its own merits.
        return un.op != ast::UnaryOp::not_ && is_untyped_number(*un.operand);
    }
    // A sum of constants such as 1 + 2 is not untyped by this test, though both operands are. It
    // still adapts to its context, because binary() hands `expected` down to its operands.
    return false;
}

// Compares resolved types, first by identity and then by shape for arrays and strings. Two
// separately declared structures or enumerations with equal contents therefore stay different
// types, and null equals nothing, not even null.
bool same_type(const Type *a, const Type *b) {
    if (a == nullptr || b == nullptr) return false;
    a = a->resolved();
    b = b->resolved();
    if (a == b) return true;
    if (a->kind == TypeKind::Array && b->kind == TypeKind::Array) {
        // Two arrays written alike (ARRAY[0..3] OF INT twice) are one type.
        if (a->dimensions.size() != b->dimensions.size()) return false;
        // Bounds must match one by one, not just the number of elements: ARRAY[0..3] OF INT and
        // ARRAY[1..4] OF INT both hold four values but are different types.
        for (size_t i = 0; i < a->dimensions.size(); ++i) {
            if (a->dimensions[i].low != b->dimensions[i].low || a->dimensions[i].high != b->dimensions[i].high)
                return false;
        }
        const Type *ea = a->element->resolved(), *eb = b->element->resolved();
        // Inside arrays the string length counts, unlike for two plain strings below. STRING[10]
        // and STRING[20] are the same type, but ARRAY[0..3] OF STRING[10] and ARRAY[0..3] OF
        // STRING[20] are not, so a whole-array assignment is not accepted as one that truncates
        // its elements.
        if (ea->is_string() && eb->is_string()) return ea->length == eb->length;
        return same_type(ea, eb);
    }
    // Reached for pairs that are neither identical nor both arrays. The strings among them match
    // whatever their lengths.
    return a->is_string() && b->is_string();
}

namespace typing {

// Maps a type to the code the universe tables work with. A declared STRING[n] has its own kind and
// is folded into the plain string code here, so its length is lost; callers that care about length
// read it from the type. `out` is left untouched when the result is false.
bool base_of(const Type *t, u::Base &out) {
    if (t == nullptr) return false;
    const Type *r = t->resolved();
    if (r->kind == TypeKind::String) {
        out = TYPE_BASE_STRING;
        return true;
    }
    if (r->kind != TypeKind::Elementary) return false;
    out = static_cast<u::Base>(r->base_code);
    return true;
}

// Both the checker and standard_call() use this, so a change in the result changes what the
// emitter computes in as well as what is accepted. Null means the two types do not meet; the
// caller does the reporting.
const Type *meet(const Model &model, const Type *a, const Type *b) {
    if (a == nullptr || b == nullptr) return nullptr;
    if (same_type(a, b)) {
        if (!a->resolved()->is_string()) return a->resolved();
        // Two strings meet in the longer, so that nothing of either is cut:
        // the default STRING when both fit it.
        const Type *longer = a->resolved()->length >= b->resolved()->length ? a->resolved() : b->resolved();
        // A result within the default length is replaced by the one elementary STRING, so
        // STRING[5] with STRING[10] meets in the default STRING and not in STRING[10]. Only a
        // length above the default keeps its declared type.
        return longer->length > TypeTable::kDefaultStringLength ? longer : model.types.elementary(Elementary::STRING);
    }
    // From here the types differ, so only elementary ones can still meet. INT with DINT gives DINT
    // through common_type; a structure or an array has no base code and ends in null.
    u::Base ba, bb, c;
    if (!base_of(a, ba) || !base_of(b, bb)) return nullptr;
    if (!u::common_type(ba, bb, c)) return nullptr;
    return model.types.elementary(static_cast<Elementary>(c));
}

namespace {

bool is_arithmetic(ast::BinaryOp op) {
    switch (op) {
        case ast::BinaryOp::add:
        case ast::BinaryOp::sub:
        case ast::BinaryOp::mul:
        case ast::BinaryOp::div:
        case ast::BinaryOp::mod:
        case ast::BinaryOp::power: return true;
        default: return false;
    }
}

}  // namespace

// Reads the types already written on the two operand nodes, so both sides must have been through
// expr() first. Null comes back when either side has no type or when the two do not meet.
const Type *operand_type(const Model &model, const ast::Binary &b) {
    const Type *l = b.left->type, *r = b.right->type;
    if (l == nullptr || r == nullptr) return nullptr;
    // TIME and date arithmetic, and ** (the base's type), compute in the
    // left operand's type; the right one is converted by the operation.
    if (is_arithmetic(b.op) && (l->is_time() || l->is_date() || r->is_time() || b.op == ast::BinaryOp::power))
        return l->resolved();
    // The dialect of real libraries computes with bit strings as with the
    // unsigned integers of their width (pt^ - 32 on a BYTE, a UDINT sum of
    // BYTEs): arithmetic on two of one bit string stays in it, and a mix
    // computes in the common integer type.
    auto integral = [](const Type *t) { return t->is_integer() || t->is_bit_string(); };
    // A BYTE plus a BYTE stays BYTE. A BYTE plus a UDINT is looked up as USINT with UDINT and
    // computes in UDINT; a BYTE plus a WORD becomes USINT with UINT and computes in UINT.
    // Comparisons, AND, OR and XOR skip this branch and use the plain meeting of the two types.
    if (is_arithmetic(b.op) && (l->is_bit_string() || r->is_bit_string()) && integral(l) && integral(r)) {
        if (same_type(l, r)) return l->resolved();
        auto as_unsigned = [&](const Type *t) {
            if (!t->is_bit_string()) return t;
            switch (t->bit_width()) {
                case 8: return model.types.elementary(Elementary::USINT);
                case 16: return model.types.elementary(Elementary::UINT);
                case 32: return model.types.elementary(Elementary::UDINT);
                default: return model.types.elementary(Elementary::ULINT);
            }
        };
        return meet(model, as_unsigned(l), as_unsigned(r));
    }
    return meet(model, l, r);
}

// This order is what positional arguments are matched against, so reordering declarations changes
// the meaning of non-formal calls. Implicit variables are skipped, otherwise they would shift the
// positions.
std::vector<const Variable *> call_parameters(const Pou &pou) {
    std::vector<const Variable *> out;
    for (const auto &v : pou.variables) {
        if (v->implicit) continue;
        if (v->section == Section::Input || v->section == Section::InOut || v->section == Section::Output)
            out.push_back(v.get());
    }
    return out;
}

// Gives one entry per argument written, in the order written; a parameter that got no argument has
// no entry. Entries point into call.args, so enable_args(), which erases from that list, has to
// run before this and not after.
std::vector<Binding> bind_arguments(const Pou &pou, const ast::Call &call) {
    std::vector<Binding> out;
    std::vector<const Variable *> params = call_parameters(pou);
    if (call.formal) {
        for (const ast::Arg &a : call.args) {
            // The lookup covers all the variables of the POU, locals included. An unknown name
            // yields a null param, and a local yields a param of the wrong section;
            // check_binding_args() turns both into errors.
            const Variable *v = pou.find(a.name.name);
            out.push_back(Binding{v, &a});
        }
        return out;
    }
    // Non-formal: the parameters in declaration order.
    for (size_t i = 0; i < call.args.size(); ++i) {
        // Surplus arguments are kept with a null param rather than dropped, so that the checker
        // can report them as too many.
        out.push_back(Binding{i < params.size() ? params[i] : nullptr, &call.args[i]});
    }
    return out;
}

// On success `out` has no null slot for a formal call and holds at least the declared number of
// arguments, which is what lets the callers index it freely. On failure `out` may be partly filled
// and `why` holds the text without the call's position.
bool order_arguments(const u::Function &f, const ast::Call &call, std::vector<const ast::Expr *> &out,
                     std::string &why) {
    out.clear();
    if (!call.formal) {
        for (const ast::Arg &a : call.args) out.push_back(a.value.get());
    } else {
        for (const ast::Arg &a : call.args) {
            // SIZE_MAX marks a name not found yet. Names are compared with same_name, first
            // against the declared parameters and then against generated names of the extensible
            // tail.
            size_t position = SIZE_MAX;
            for (size_t i = 0; i < f.params.size(); ++i) {
                if (same_name(f.params[i].name, a.name.name)) position = i;
            }
            // The tail has no declared names, so candidates are generated and compared. The search
            // stops 64 positions past the declared parameters; a formal name beyond that is
            // reported as unknown.
            if (position == SIZE_MAX && f.extensible) {
                for (size_t i = f.params.size(); i < f.params.size() + 64; ++i) {
                    if (same_name(u::extensible_param_name(f, i), a.name.name)) position = i;
                }
            }
            if (position == SIZE_MAX || a.output) {
                why = std::string(f.name) + " has no input " + a.name.name;
                return false;
            }
            // Arguments may come in any order, so the list grows to the highest position seen,
            // with null in the gaps. Given positions 0 and 2, the list has three slots and slot 1
            // stays null until its argument turns up.
            if (out.size() <= position) out.resize(position + 1, nullptr);
            if (out[position] != nullptr) {
                why = a.name.name + " is given twice";
                return false;
            }
            out[position] = a.value.get();
        }
        // Finds gaps below the highest position given. Parameters missing after that position
        // leave no slot at all and are caught by the count below.
        for (size_t i = 0; i < out.size(); ++i) {
            if (out[i] == nullptr) {
                why = "missing input " +
                      (i < f.params.size() ? std::string(f.params[i].name) : u::extensible_param_name(f, i));
                return false;
            }
        }
    }
    // The count check serves both call forms. With two declared parameters and only the first one
    // given by name, `out` has size 1 and the message says the function takes 2 arguments, not 1.
    const size_t declared = f.params.size();
    if (out.size() < declared || (!f.extensible && out.size() > declared)) {
        why = std::string(f.name) + " takes " + (f.extensible ? "at least " : "") + std::to_string(declared) +
              " argument" + (declared == 1 ? "" : "s") + ", not " + std::to_string(out.size());
        return false;
    }
    return true;
}

// The parameter rule of position i (the extensible tail repeats the last).
const u::Param &param_at(const u::Function &f, size_t i) {
    // With two declared parameters, positions 0 and 1 map to themselves and position 5 maps to
    // parameter 1. The function needs at least one parameter, since the last index is computed as
    // size minus one.
    return f.params[i < f.params.size() ? i : f.params.size() - 1];
}

// Repeats the ordering and unification of the checker on an annotated tree, without reporting. The
// callee must be a plain name, and the generic arguments must carry types, because they are read
// without a null test. If the name is no standard function, `function` stays null.
StandardCall standard_call(const Model &model, const ast::Call &call) {
    StandardCall sc;
    sc.function = u::find_function(call.callee->as<ast::Name>().ident.name);
    std::string why;
    if (sc.function == nullptr || !order_arguments(*sc.function, call, sc.args, why)) return sc;
    for (size_t i = 0; i < sc.args.size(); ++i) {
        if (param_at(*sc.function, i).rule != u::ParamRule::Generic) continue;
        // Folds the types from left to right: INT, INT, DINT ends in DINT. For two operands that
        // do not meet, such as the TIME and DINT of a MUL, the fold gives null even though the
        // call itself is valid.
        sc.generic = sc.generic == nullptr ? sc.args[i]->type->resolved() : meet(model, sc.generic, sc.args[i]->type);
    }
    return sc;
}

// Works on a checked expression, since enumeration values and constants are recognised by the
// symbol the checker left on the node. `out` is meaningful only when the result is true. BOOL
// literals count as 1 and 0; operators other than a sign are not folded.
bool fold_integer(const ast::Expr &e, int64_t &out) {
    if (e.is<ast::Literal>()) {
        const auto &l = e.as<ast::Literal>();
        if (l.lit == ast::LiteralKind::boolean) {
            out = l.boolean ? 1 : 0;
            return true;
        }
        if (l.lit == ast::LiteralKind::enum_value && e.symbol != nullptr) {
            const auto *ev = static_cast<const EnumValue *>(e.symbol);
            out = ev->type->resolved()->enumerators[ev->index].value;
            return true;
        }
        if (l.lit != ast::LiteralKind::integer) return false;
        out = l.negative ? -static_cast<int64_t>(l.magnitude) : static_cast<int64_t>(l.magnitude);
        return true;
    }
    if (e.is<ast::Unary>()) {
        const auto &un = e.as<ast::Unary>();
        int64_t v = 0;
        if (un.op == ast::UnaryOp::not_ || !fold_integer(*un.operand, v)) return false;
        // The negation is done in unsigned arithmetic, where wrapping is defined. Negating the
        // smallest int64_t directly would overflow; this way it yields the same bit pattern again.
        out = un.op == ast::UnaryOp::neg ? static_cast<int64_t>(0u - static_cast<uint64_t>(v)) : v;
        return true;
    }
    if (e.is<ast::Name>() && e.symbol != nullptr) {
        if (e.symbol->symbol_kind == Symbol::Kind::EnumValue) {
            const auto *ev = static_cast<const EnumValue *>(e.symbol);
            out = ev->type->resolved()->enumerators[ev->index].value;
            return true;
        }
        if (e.symbol->symbol_kind == Symbol::Kind::Variable) {
            const auto *v = static_cast<const Variable *>(e.symbol);
            // Only a CONSTANT has a value that is known here. A plain variable with an initial
            // value may change at run time, and a constant with a real or string value has no
            // integer to give.
            if (!v->constant || v->initial == nullptr || v->initial->kind != Value::Kind::Integer) return false;
            out = v->initial->as_int64();
            return true;
        }
    }
    return false;
}

}  // namespace typing

// ---- literals ----------------------------------------------------------------

namespace {

// Tells whether a constant, held as a sign and a magnitude, is a value of `t`. The split form is
// needed because the range runs from the smallest LINT to the largest ULINT, which no single
// 64-bit integer type covers. `t` must not be null.
bool integer_fits(const Type *t, bool negative, uint64_t magnitude) {
    const Type *r = t->resolved();
    // BOOL takes 0 and 1, so an untyped 1 can stand where a BOOL is expected. A real type takes
    // any integer, with no test for lost digits.
    if (r->is_bool()) return !negative && magnitude <= 1;
    if (r->is_real()) return true;
    if (!r->is_integer() && !r->is_bit_string()) return false;
    if (negative) {
        // An unsigned type accepts -0 but no other negative constant.
        if (!r->is_signed()) return magnitude == 0;
        // The limit is computed without negating the minimum itself, which would overflow for the
        // smallest 64-bit value. For a minimum of -128: -128 + 1 is -127, negated 127, plus 1
        // gives 128, so -128 fits and -129 does not.
        return magnitude <= static_cast<uint64_t>(-(t->min_signed() + 1)) + 1u;
    }
    return magnitude <= t->max_unsigned();
}

}  // namespace

// Picks a type in this order: the literal's own prefix, then the type wanted by the context if the
// value fits it, then a default. An integer that does not fit the context is not an error here:
// 70000 where an INT is wanted becomes a DINT, and require_assignable() then reports that the
// constant does not fit INT.
const Type *BodyChecker::literal(const ast::Literal &l, const Type *expected) {
    const Type *t = nullptr;
    // Reports an unknown prefix itself, so the cases below simply return null.
    auto prefix_type = [&]() -> const Type * {
        const Type *p = model_.find_type(l.type_name.name);
        if (p == nullptr) {
            error(l.type_name.pos, "unknown type '" + l.type_name.name + "' in literal " + l.text);
        }
        return p;
    };
    switch (l.lit) {
        case ast::LiteralKind::integer: {
            if (!l.type_name.empty()) {
                t = prefix_type();
                if (t == nullptr) return nullptr;
                if (!integer_fits(t, l.negative, l.magnitude)) {
                    error(l.pos, "constant " + l.text + " does not fit " + type_name(t));
                    return nullptr;
                }
                break;
            }
            // The context is taken only from number and bit types. With a TIME, a string or a
            // structure expected, the constant keeps its default type and the caller decides
            // whether the two go together.
            if (expected != nullptr && (expected->is_numeric() || expected->is_any_bit()) &&
                integer_fits(expected, l.negative, l.magnitude)) {
                t = expected->resolved();
                break;
            }
            // Without a context: the smallest of DINT, LINT and ULINT that
            // holds the value (a choice: DINT is the natural integer).
            const Type *candidates[] = {elementary(Elementary::DINT), elementary(Elementary::LINT),
                                        elementary(Elementary::ULINT)};
            // Tried from small to large: 5 is a DINT, 3000000000 is above the DINT limit of
            // 2147483647 and becomes a LINT, and a value above the LINT range becomes a ULINT. A
            // negative value below the LINT range fits none of them and is refused.
            for (const Type *c : candidates) {
                if (integer_fits(c, l.negative, l.magnitude)) {
                    t = c;
                    break;
                }
            }
            if (t == nullptr) {
                error(l.pos, "constant " + l.text + " does not fit any integer type");
                return nullptr;
            }
            break;
        }
        case ast::LiteralKind::real:
            if (!l.type_name.empty()) {
                t = prefix_type();
                if (t == nullptr) return nullptr;
                if (!t->is_real()) {
                    error(l.pos, "real constant " + l.text + " cannot be " + type_name(t));
                    return nullptr;
                }
            } else {
                // Only an expected REAL lowers the constant to REAL. With an integer or nothing
                // expected, 1.5 is an LREAL, and the assignability check then decides.
                t = expected != nullptr && expected->is(Elementary::REAL) ? elementary(Elementary::REAL)
                                                                          : elementary(Elementary::LREAL);
            }
            break;
        case ast::LiteralKind::boolean: t = elementary(Elementary::BOOL); break;
        case ast::LiteralKind::string: {
            t = elementary(Elementary::STRING);
            if (l.bytes.size() > TypeTable::kMaxStringLength) {
                error(l.pos, "string constant longer than " + std::to_string(TypeTable::kMaxStringLength) +
                                 " characters");
                return nullptr;
            }
            // The declared type of the context is taken even when the constant has more characters
            // than it, so the constant is then typed as that shorter string. The next step
            // enlarges only the default STRING, which is elementary and so has a different kind
            // from a STRING[n].
            if (expected != nullptr && expected->is_string()) t = expected->resolved();
            // A constant longer than the default STRING keeps its characters
            // unless the context is a declared STRING[n].
            if (l.bytes.size() > TypeTable::kDefaultStringLength && t->kind != TypeKind::String) {
                t = model_.types.string(static_cast<uint32_t>(l.bytes.size()));
            }
            break;
        }
        case ast::LiteralKind::duration:
            if (l.is_long) {
                error(l.pos, "LTIME is not supported; use TIME");
                return nullptr;
            }
            t = elementary(Elementary::TIME);
            break;
        case ast::LiteralKind::date: t = elementary(Elementary::DATE); break;
        case ast::LiteralKind::time_of_day: t = elementary(Elementary::TOD); break;
        case ast::LiteralKind::date_and_time: t = elementary(Elementary::DT); break;
        case ast::LiteralKind::enum_value: {
            const Type *et = prefix_type();
            if (et == nullptr) return nullptr;
            const Type *r = et->resolved();
            if (r->kind != TypeKind::Enum) {
                error(l.type_name.pos, "'" + l.type_name.name + "' is not an enumeration");
                return nullptr;
            }
            // Values are matched by the resolved enumeration and by name, so a prefix that is an
            // alias finds the values of the type it stands for. The literal is annotated with the
            // type as written, and with the value's symbol, which fold_integer() reads later.
            for (const auto &ev : model_.enum_value_storage) {
                if (ev->type->resolved() == r && same_name(ev->name, l.enum_value.name)) {
                    annotate(l, et, ev.get());
                    return et;
                }
            }
            std::vector<std::string> names;
            for (const Enumerator &e : r->enumerators) names.push_back(e.name);
            std::string hint = did_you_mean(l.enum_value.name, names);
            error(l.enum_value.pos, "enumeration " + type_name(et) + " has no value '" + l.enum_value.name + "'" +
                                        (hint.empty() ? "" : "; did you mean '" + hint + "'?"));
            return nullptr;
        }
        case ast::LiteralKind::wstring: error(l.pos, "WSTRING is not supported"); return nullptr;
        case ast::LiteralKind::null:
            // NULL has no type of its own. This is why binary() types the other operand first and
            // passes its type in as `expected`.
            if (expected != nullptr && expected->is_reference()) {
                annotate(l, expected->resolved());
                return expected->resolved();
            }
            error(l.pos, "NULL needs a reference type here (assign it to a REF_TO or compare a reference with it)");
            return nullptr;
    }
    // Checked once after the switch for the date and time-of-day kinds, which set `t` and break. A
    // long duration has already returned with its own message.
    if (l.is_long && l.lit != ast::LiteralKind::duration) {
        error(l.pos, "the long date and time types are not supported");
        return nullptr;
    }
    annotate(l, t);
    return t;
}

// ---- names -------------------------------------------------------------------

std::vector<std::string> BodyChecker::visible_names() const {
    // Used for spelling hints only. It gathers names of several kinds, so a name in this list is
    // not necessarily a value that name() would accept.
    std::vector<std::string> out;
    for (const auto &v : pou_.variables) out.push_back(v->name);
    for (const Variable *g : model_.all_globals()) out.push_back(g->name);
    for (const auto &e : model_.enum_value_storage) out.push_back(e->name);
    for (const auto &p : model_.pous) out.push_back(p->name);
    for (const u::Function &f : u::functions()) out.push_back(f.name);
    return out;
}

// The POU's own variables come first, so a local hides a global of the same name. name() follows
// the same order; the two have to agree, because call() relies on this one to decide whether a
// variable hides a function.
const Variable *BodyChecker::visible_variable(const std::string &name) const {
    if (const Variable *v = pou_.find(name)) return v;
    for (const auto &g : model_.globals) {
        if (same_name(g->name, name)) return g.get();
    }
    return nullptr;
}

// Resolves in a fixed order: the POU's own variables, the globals of the files, enumeration
// values, then POUs, which are found only to give a better message. The first match wins, so a
// local variable may reuse the name of an enumeration value.
const Type *BodyChecker::name(const ast::Name &n) {
    if (const Variable *v = pou_.find(n.ident.name)) {
        const Variable *target = v;
        if (!supported_type(n.pos, v->type)) return nullptr;
        annotate(n, v->type, target);
        // The symbol is written on the identifier as well as on the expression node, which
        // annotate() has just done. Both have to name the same variable.
        const_cast<ast::Ident &>(n.ident).symbol = target;
        return v->type;
    }
    // Globals of the files are visible to every POU (a configuration's or a
    // resource's only through VAR_EXTERNAL).
    for (const auto &g : model_.globals) {
        if (same_name(g->name, n.ident.name)) {
            if (!supported_type(n.pos, g->type)) return nullptr;
            annotate(n, g->type, g.get());
            const_cast<ast::Ident &>(n.ident).symbol = g.get();
            return g->type;
        }
    }
    // The table is keyed by upper-case names, so the lookup must convert first; the other lookups
    // here compare with same_name instead.
    auto it = model_.enum_values.find(upper(n.ident.name));
    if (it != model_.enum_values.end()) {
        annotate(n, it->second->type, it->second);
        return it->second->type;
    }
    if (const Pou *p = model_.find_pou(n.ident.name)) {
        error(n.pos, std::string(pou_kind_name(p->kind)) + " " + p->name + " is not a value here");
        return nullptr;
    }
    std::string hint = did_you_mean(n.ident.name, visible_names());
    error(n.pos, "unknown name '" + n.ident.name + "'" + (hint.empty() ? "" : "; did you mean '" + hint + "'?"));
    return nullptr;
}

// The base is typed first, and a base that failed has been reported, so nothing more is said about
// the member. Members of blocks are annotated with their Variable as symbol, members of structures
// with a type alone; require_writable() depends on that difference.
const Type *BodyChecker::member(const ast::Member &m) {
    const Type *base = expr(*m.base);
    if (base == nullptr) return nullptr;
    const Type *r = base->resolved();
    if (r->kind == TypeKind::FunctionBlock) {
        // The search includes the block's locals so that naming one gets the message that it is
        // local rather than that it does not exist.
        const Variable *v = r->pou->find(m.member.name);
        if (v == nullptr) {
            std::vector<std::string> names;
            for (const auto &var : r->pou->variables) names.push_back(var->name);
            std::string hint = did_you_mean(m.member.name, names);
            error(m.member.pos, type_name(base) + " has no member '" + m.member.name + "'" +
                                    (hint.empty() ? "" : "; did you mean '" + hint + "'?"));
            return nullptr;
        }
        if (v->section != Section::Input && v->section != Section::Output && v->section != Section::InOut) {
            error(m.member.pos, m.member.name + " is a local variable of " + type_name(base) +
                                    ", not an input or output");
            return nullptr;
        }
        if (!supported_type(m.member.pos, v->type)) return nullptr;
        annotate(m, v->type, v);
        const_cast<ast::Ident &>(m.member).symbol = v;
        return v->type;
    }
    if (r->kind == TypeKind::Struct) {
        for (const Member &mem : r->members) {
            if (same_name(mem.name, m.member.name)) {
                if (!supported_type(m.member.pos, mem.type)) return nullptr;
                // No symbol is set, so in require_writable() the output test does not apply to a
                // structure's field; whether it may be written follows from its base alone.
                annotate(m, mem.type);
                return mem.type;
            }
        }
        std::vector<std::string> names;
        for (const Member &mem : r->members) names.push_back(mem.name);
        std::string hint = did_you_mean(m.member.name, names);
        error(m.member.pos, type_name(base) + " has no member '" + m.member.name + "'" +
                                (hint.empty() ? "" : "; did you mean '" + hint + "'?"));
        return nullptr;
    }
    error(m.pos, "'." + m.member.name + "' needs a function block instance or a structure; found " + type_name(base));
    return nullptr;
}

const Type *BodyChecker::bit_access(const ast::BitAccess &b) {
    const Type *base = expr(*b.base);
    if (base == nullptr) return nullptr;
    if (!(base->is_bit_string() || base->is_integer())) {
        error(b.pos, "bit access needs an integer or a bit string; found " + type_name(base));
        return nullptr;
    }
    // Bits count from 0, so a 16-bit WORD has bits 0 to 15 and .16 is refused. The test also keeps
    // the upper bound in the message at the width minus one.
    if (b.bit >= base->bit_width()) {
        error(b.pos, "bit " + std::to_string(b.bit) + " is out of range for " + type_name(base) + " (bits 0.." +
                         std::to_string(base->bit_width() - 1) + ")");
        return nullptr;
    }
    const Type *t = elementary(Elementary::BOOL);
    annotate(b, t);
    return t;
}

const Type *BodyChecker::index(const ast::Index &x) {
    const Type *base = expr(*x.base);
    if (base == nullptr) return nullptr;
    const Type *r = base->resolved();
    if (r->kind != TypeKind::Array) {
        error(x.pos, "indexing needs an array; found " + type_name(base));
        return nullptr;
    }
    // Errors in the indices are collected rather than returned at once, so that a[x, y] with two
    // bad indices reports both and the number of indices is still checked.
    bool ok = true;
    for (const auto &i : x.indices) {
        // DINT is passed as the context, so a plain constant index is a DINT. The result may still
        // be any integer type, since a variable index keeps its own.
        const Type *it = expr(*i, elementary(Elementary::DINT));
        if (it != nullptr && !it->is_integer()) {
            error(i->pos, "an array index must be an integer; found " + type_name(it));
            ok = false;
        }
        ok = ok && it != nullptr;
    }
    if (x.indices.size() != r->dimensions.size()) {
        error(x.pos, type_name(base) + " has " + std::to_string(r->dimensions.size()) + " dimension" +
                         (r->dimensions.size() == 1 ? "" : "s") + "; found " + std::to_string(x.indices.size()) +
                         " index" + (x.indices.size() == 1 ? "" : "es"));
        return nullptr;
    }
    if (!ok) return nullptr;
    // Every index is checked against its bounds where it is used (through
    // a reference: against the object the reference was taken of).
    // (A function's array result is indexed at once: `F(x)[2]`.)
    if (!(x.base->is<ast::Name>() || x.base->is<ast::Member>() || x.base->is<ast::Index>() || x.base->is<ast::Call>() ||
          x.base->is<ast::Deref>())) {
        error(x.pos, "indexing needs an array variable");
        return nullptr;
    }
    // The result is the element type as declared. For an array whose element is itself an array
    // this is again an array type, which a further index can be applied to.
    annotate(x, r->element);
    return r->element;
}

// ---- operators ---------------------------------------------------------------

void BodyChecker::operands(const ast::Expr &l, const ast::Expr &r, const Type *expected, const Type *&tl,
                           const Type *&tr) {
    // For x + 1 and for 1 + x with x an INT, x is typed first and the 1 then becomes an INT.
    // Typing the constant first would make it a DINT when nothing is expected, and the sum with
    // it. With two constants or two typed operands there is nothing to borrow, so both get the
    // outer context.
    const bool lu = is_untyped_number(l), ru = is_untyped_number(r);
    if (lu && !ru) {
        tr = expr(r, expected);
        tl = expr(l, tr);
    } else if (ru && !lu) {
        tl = expr(l, expected);
        tr = expr(r, tl);
    } else {
        tl = expr(l, expected);
        tr = expr(r, expected);
    }
}

// A sign in front of a plain integer is folded into the constant for typing; the other cases type
// the operand and then test whether the operator applies to it. The outer context goes down to the
// operand unchanged.
const Type *BodyChecker::unary(const ast::Unary &un, const Type *expected) {
    if (un.op == ast::UnaryOp::neg && un.operand->is<ast::Literal>() && is_untyped_number(*un.operand)) {
        // -5 is one constant: its value decides which types it fits.
        const auto &l = un.operand->as<ast::Literal>();
        if (l.lit == ast::LiteralKind::integer) {
            auto &lit = const_cast<ast::Literal &>(l);
            // The literal is negated for the length of one call, so that range checks see the
            // signed value. -2147483648 is a DINT this way, while its magnitude alone would be too
            // large for DINT and would become a LINT.
            lit.negative = !lit.negative;
            const Type *t = literal(lit, expected);
            // The flag has to be put back: the tree still has the minus as a node of its own
            // around the literal, and fold_integer() applies both. Left set, the constant would be
            // negated twice.
            lit.negative = !lit.negative;
            annotate(un, t);
            return t;
        }
    }
    const Type *t = expr(*un.operand, expected);
    if (t == nullptr) return nullptr;
    switch (un.op) {
        case ast::UnaryOp::neg:
            // Unsigned integers and bit strings cannot be negated, as they have no value for the
            // result. An untyped constant has been handled above by its value, so this concerns
            // typed operands.
            if (!(t->is_signed() || t->is_real() || t->is_time())) {
                error(un.pos, "cannot negate a value of type " + type_name(t));
                return nullptr;
            }
            break;
        case ast::UnaryOp::plus:
            if (!(t->is_numeric() || t->is_time())) {
                error(un.pos, "unary + needs a number; found " + type_name(t));
                return nullptr;
            }
            break;
        case ast::UnaryOp::not_:
            if (!(t->is_any_bit() || t->is_integer())) {
                error(un.pos, "NOT needs BOOL, a bit string or an integer; found " + type_name(t));
                return nullptr;
            }
            break;
    }
    // The result has the underlying type, not the alias the operand was declared with.
    t = t->resolved();
    annotate(un, t);
    return t;
}

namespace {

const char *operator_text(ast::BinaryOp op) {
    switch (op) {
        case ast::BinaryOp::or_: return "OR";
        case ast::BinaryOp::xor_: return "XOR";
        case ast::BinaryOp::and_: return "AND";
        case ast::BinaryOp::eq: return "=";
        case ast::BinaryOp::ne: return "<>";
        case ast::BinaryOp::lt: return "<";
        case ast::BinaryOp::gt: return ">";
        case ast::BinaryOp::le: return "<=";
        case ast::BinaryOp::ge: return ">=";
        case ast::BinaryOp::add: return "+";
        case ast::BinaryOp::sub: return "-";
        case ast::BinaryOp::mul: return "*";
        case ast::BinaryOp::div: return "/";
        case ast::BinaryOp::mod: return "MOD";
        case ast::BinaryOp::power: return "**";
    }
    return "?";
}

}  // namespace

// Types both operands first, in an order that lets a constant or NULL borrow the other side's
// type, and then picks the result type per operator. A null operand type means the error has been
// reported, so nothing is added for it.
const Type *BodyChecker::binary(const ast::Binary &b, const Type *expected) {
    const bool comparison = b.op == ast::BinaryOp::eq || b.op == ast::BinaryOp::ne || b.op == ast::BinaryOp::lt ||
                            b.op == ast::BinaryOp::gt || b.op == ast::BinaryOp::le || b.op == ast::BinaryOp::ge;
    const Type *tl = nullptr, *tr = nullptr;
    if (b.op == ast::BinaryOp::power) {
        // The base is real: an untyped constant base becomes LREAL.
        tl = expr(*b.left, expected != nullptr && expected->is_real() ? expected : elementary(Elementary::LREAL));
        // The exponent gets no context, so that a constant exponent stays an integer: in x ** 2
        // the 2 is a DINT and does not become a real like the base.
        tr = expr(*b.right, nullptr);
    } else if (is_null_literal(*b.right) && !is_null_literal(*b.left)) {
        // NULL is typed after its partner because it needs the partner's reference type. If the
        // partner failed, NULL is left untyped, which avoids a second message about it. NULL =
        // NULL does not come here: neither side has a type to lend, so the general case reports
        // it.
        tl = expr(*b.left, nullptr);
        tr = tl != nullptr ? expr(*b.right, tl) : nullptr;
    } else if (is_null_literal(*b.left) && !is_null_literal(*b.right)) {
        tr = expr(*b.right, nullptr);
        tl = tr != nullptr ? expr(*b.left, tr) : nullptr;
    } else {
        // A comparison yields BOOL, and that says nothing about what is compared, so the outer
        // context is withheld. In b := x > 1 the 1 must take the type of x, not BOOL.
        operands(*b.left, *b.right, comparison ? nullptr : expected, tl, tr);
    }
    if (tl == nullptr || tr == nullptr) return nullptr;
    // References have their own rules and must leave before the elementary ones are applied.
    if (tl->is_reference() || tr->is_reference()) return reference_binary(b, tl, tr);
    auto mismatch = [&]() -> const Type * {
        error(b.pos, std::string("operator ") + operator_text(b.op) + " cannot combine " + type_name(tl) + " and " +
                         type_name(tr));
        return nullptr;
    };
    const Type *result = nullptr;
    // Reads the types from the two operand nodes, so it can be called only after both have been
    // typed. It may be null, which each case below has to allow for.
    const Type *common = typing::operand_type(model_, b);
    switch (b.op) {
        case ast::BinaryOp::or_:
        case ast::BinaryOp::xor_:
        case ast::BinaryOp::and_:
            if (common == nullptr || !(common->is_any_bit() || common->is_integer())) return mismatch();
            result = common;
            break;
        case ast::BinaryOp::eq:
        case ast::BinaryOp::ne:
        case ast::BinaryOp::lt:
        case ast::BinaryOp::gt:
        case ast::BinaryOp::le:
        case ast::BinaryOp::ge: {
            // Enumerations are compared only with their own type, and only for equality. Two
            // values of different enumerations do not meet, so they end as a mismatch.
            const bool enum_pair = tl->is_enum() && same_type(tl, tr);
            if (!enum_pair && (common == nullptr || !common->is_scalar())) return mismatch();
            if (enum_pair && b.op != ast::BinaryOp::eq && b.op != ast::BinaryOp::ne) {
                error(b.pos, std::string("operator ") + operator_text(b.op) + " does not order enumeration values");
                return nullptr;
            }
            result = elementary(Elementary::BOOL);
            break;
        }
        case ast::BinaryOp::add:
        case ast::BinaryOp::sub:
            // TIME and dates are settled before `common` is looked at. TIME + TIME is TIME, TOD +
            // TIME is TOD, and DT - DT is TIME. TOD + TOD matches none of these; its common type
            // is TOD, which is neither a number nor a bit string, so it is a mismatch.
            if (tl->is_time() && tr->is_time()) {
                result = tl->resolved();
            } else if ((tl->is(Elementary::TOD) || tl->is(Elementary::DT)) && tr->is_time()) {
                result = tl->resolved();
            } else if (b.op == ast::BinaryOp::sub && tl->is_date() && same_type(tl, tr)) {
                result = elementary(Elementary::TIME);  // DATE - DATE, TOD - TOD, DT - DT
            } else if (common != nullptr && (common->is_numeric() || common->is_bit_string())) {
                result = common;
            } else {
                return mismatch();
            }
            break;
        case ast::BinaryOp::mul:
        case ast::BinaryOp::div:
            // A duration can be scaled by a number and stays a TIME, as in T#2s * 3. The right
            // operand may be an integer or a real.
            if (tl->is_time() && tr->is_numeric()) {
                result = tl->resolved();
            } else if (common != nullptr && (common->is_numeric() || common->is_bit_string())) {
                result = common;
            } else {
                return mismatch();
            }
            break;
        case ast::BinaryOp::mod:
            if (common == nullptr || !(common->is_integer() || common->is_bit_string())) return mismatch();
            result = common;
            break;
        case ast::BinaryOp::power:
            // An INT variable as base is refused here and needs a conversion first. A constant
            // base such as 2 has already been typed as a real through the context given above, so
            // 2 ** n passes.
            if (!tl->is_real()) {
                error(b.left->pos, "the base of ** must be REAL or LREAL; found " + type_name(tl));
                return nullptr;
            }
            if (!tr->is_numeric()) return mismatch();
            result = tl->resolved();
            break;
    }
    annotate(b, result);
    return result;
}

// ---- calls -------------------------------------------------------------------

const Type *BodyChecker::call(const ast::Call &c, bool as_statement, const Type *expected) {
    // Returns null without a message in one more case than errors: a statement that calls a block
    // instance, here through an expression such as an array element and further down through a
    // plain name. With as_statement set, null therefore does not prove that an error was reported.
    if (!c.callee->is<ast::Name>()) {
        if (!as_statement) error(c.pos, "a function block is called as a statement, not in an expression");
        return nullptr;
    }
    const ast::Name &callee = c.callee->as<ast::Name>();
    const std::string &n = callee.ident.name;
    // Found before the name is looked up as a function, since a visible variable changes what the
    // name means. It takes part in three decisions below: hiding a standard function, naming a
    // block instance, and letting the standard lookup go ahead.
    const Variable *shadow = visible_variable(n);
    u::ConversionName conversion_name;
    const bool standard = u::find_function(n) != nullptr || u::parse_conversion_name(n, conversion_name) ||
                          same_name(n, "TIME");
    const bool is_function = (model_.find_pou(n) != nullptr && model_.find_pou(n)->kind == PouKind::Function) ||
                             (shadow == nullptr && standard);
    // A block instance is exempt: an instance named like a standard function can still be called,
    // as the block it is.
    if (shadow != nullptr && standard && !shadow->type->is_block()) {
        // A variable named like a standard function hides the function
        // where the variable is visible (a declared name wins over the
        // library's): say so rather than "unknown function".
        error(callee.pos, n + " is a variable here (" + type_name(shadow->type) + "), not the standard function");
        diag_.note(shadow->where, "the variable " + shadow->name + " is declared here");
        return nullptr;
    }
    // Done for functions only. EN and ENO of a block instance stay in its argument list, where
    // check_binding_args() recognises them by name.
    if (is_function && !enable_args(c)) return nullptr;
    if (is_reference_builtin(n) && model_.find_pou(n) == nullptr && pou_.find(n) == nullptr) {
        return reference_builtin(c, expected);
    }
    // A FUNCTION of the model is tried before the standard ones, so a user function with a
    // standard name is the one that gets called.
    if (const Pou *p = model_.find_pou(n); p != nullptr && p->kind == PouKind::Function) {
        annotate(callee, nullptr, p);
        const_cast<ast::Ident &>(callee.ident).symbol = p;
        // Recorded before the arguments are checked, so a call with wrong arguments still counts
        // in the recursion check. Calls nested in the arguments add their own entries after this
        // one.
        if (calls_ != nullptr) calls_->push_back({p, c.pos});
        return user_function(c, *p, as_statement);
    }
    // The order matters for names that fit more than one rule: the table of standard functions
    // comes first, then TIME, then the names built from a conversion pattern.
    if (shadow == nullptr) {
        if (const u::Function *f = u::find_function(n)) return standard_function(c, *f, expected);
        if (same_name(n, "TIME")) return time_since_start(c);
        if (u::parse_conversion_name(n, conversion_name)) return conversion(c, conversion_name);
    }
    if (const Variable *v = shadow; v != nullptr && v->type->is_block()) {
        if (!as_statement) {
            error(c.pos, "a function block is called as a statement, not in an expression: " + n + "(...); then read " +
                             n + ".<output>");
        }
        return nullptr;
    }
    // The hint is drawn only from names that can be called: standard functions, user functions and
    // visible block instances.
    std::vector<std::string> names;
    for (const u::Function &f : u::functions()) names.push_back(f.name);
    for (const auto &p : model_.pous) {
        if (p->kind == PouKind::Function) names.push_back(p->name);
    }
    for (const auto &v : pou_.variables) {
        if (v->type->is_block()) names.push_back(v->name);
    }
    for (const auto &g : model_.globals) {
        if (g->type->is_block()) names.push_back(g->name);
    }
    std::string hint = did_you_mean(n, names);
    error(callee.pos, "unknown function '" + n + "'" + (hint.empty() ? "" : "; did you mean '" + hint + "'?"));
    return nullptr;
}

// A function call's EN (an input, BOOL) and ENO (an output binding to a
// writable BOOL) are taken out of its arguments, checked here, and kept on
// the call for the emitter; the rest of the call is checked as without them.
bool BodyChecker::enable_args(const ast::Call &c) {
    // The call node is changed for good: the two arguments move from the list to call.en and
    // call.eno. Later steps match arguments by position or count them, and would otherwise treat
    // EN and ENO as surplus.
    auto &call = const_cast<ast::Call &>(c);
    bool ok = true;
    for (auto it = call.args.begin(); it != call.args.end();) {
        const bool en = it->name.key == "EN", eno = it->name.key == "ENO";
        if (!call.formal || (!en && !eno)) {
            ++it;
            continue;
        }
        // A slot that is already filled means the name came twice. The argument is erased in the
        // error cases too, so that the remaining checks do not report it again as an unknown
        // parameter.
        std::unique_ptr<ast::Arg> &slot = en ? call.en : call.eno;
        if (slot != nullptr) {
            error(it->pos, it->name.name + " is given twice");
            ok = false;
        } else if (en == it->output) {
            error(it->pos, en ? "EN is an input: assign it with :=" : "ENO is an output: bind it with =>");
            ok = false;
        } else {
            slot = std::make_unique<ast::Arg>(std::move(*it));
        }
        // erase() returns the next element, so the loop advances here and must not increment as
        // well.
        it = call.args.erase(it);
    }
    const Type *bool_type = model_.types.elementary(Elementary::BOOL);
    if (call.en != nullptr && call.en->value != nullptr) {
        const Type *t = expr(*call.en->value, bool_type);
        if (t == nullptr || !require_assignable(*call.en->value, t, bool_type, "EN")) ok = false;
    }
    // An ENO with no target is accepted and binds nothing, while an EN with no value is refused
    // below. The target must be BOOL itself; nothing is converted on the way out.
    if (call.eno != nullptr && call.eno->value != nullptr) {
        const Type *t = expr(*call.eno->value);
        if (t == nullptr || !require_writable(*call.eno->value, "ENO target")) {
            ok = false;
        } else if (!t->is_bool()) {
            error(call.eno->value->pos, "ENO is BOOL; found " + type_name(t));
            ok = false;
        }
    }
    if (call.en != nullptr && call.en->value == nullptr) {
        error(call.en->pos, "EN needs a value");
        ok = false;
    }
    return ok;
}

// Works in stages that depend on one another: order the arguments, type them, then either apply
// the operator rules or unify the generic types, and last work out the result. The first stage
// leaves no gaps in `args`, and the second guarantees a type on each of them.
const Type *BodyChecker::standard_function(const ast::Call &c, const u::Function &f, const Type *expected) {
    std::vector<const ast::Expr *> args;
    std::string why;
    if (!typing::order_arguments(f, c, args, why)) {
        error(c.pos, "in call of " + std::string(f.name) + ": " + why);
        return nullptr;
    }
    // ADD, SUB, MUL and DIV of two operands are the operators, with their
    // TIME and date rules.
    const bool operator_like = (f.impl == u::Impl::Add || f.impl == u::Impl::Sub || f.impl == u::Impl::Mul ||
                                f.impl == u::Impl::Div) &&
                               args.size() == 2;
    // Type the generic arguments: typed ones first, so that an untyped
    // constant takes their type.
    const Type *generic = nullptr;
    bool ok = true;
    // For MAX(1, x) with x an INT, the first pass types x and the second gives the 1 the type INT.
    // Arguments of a fixed family wait for the second pass, where they are typed once against
    // their own family.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < args.size(); ++i) {
            const u::Param &p = typing::param_at(f, i);
            const bool untyped = is_untyped_number(*args[i]);
            if (p.rule == u::ParamRule::Generic) {
                // In pass 0 untyped constants are skipped, in pass 1 the typed arguments are, so
                // each generic argument is typed exactly once.
                if ((pass == 0) == untyped) continue;
                // Only constants: they take the type the context wants,
                // when the result is of the generic type.
                if (generic == nullptr && f.result_rule == u::ResultRule::Generic && expected != nullptr &&
                    expected->is_elementary()) {
                    generic = expected->resolved();
                }
                const Type *t = expr(*args[i], generic);
                if (t == nullptr) {
                    ok = false;
                    continue;
                }
                // This is just a hint for the constants, taken from the first argument typed, and
                // not yet the unified type. With an INT, a DINT and the constant 1, the 1 becomes
                // an INT here and the unification further down arrives at DINT.
                generic = generic == nullptr ? t->resolved() : generic;
            } else if (pass == 1) {
                // Supplies a context for constants from the parameter's family: the first of DINT,
                // BOOL, STRING and TIME that belongs to it. A selector that must be BOOL can so be
                // written as 1, which is then typed as BOOL.
                u::Base own_default = TYPE_BASE_DINT;
                for (u::Base cand : {TYPE_BASE_DINT, TYPE_BASE_BOOL, TYPE_BASE_STRING, TYPE_BASE_TIME}) {
                    if (u::in(p.types, cand)) {
                        own_default = cand;
                        break;
                    }
                }
                const Type *t = expr(*args[i], from_base(own_default));
                u::Base b;
                if (t == nullptr) {
                    ok = false;
                } else if (!typing::base_of(t, b) || !u::in(p.types, b)) {
                    error(args[i]->pos, "argument " + std::to_string(i + 1) + " of " + f.name + " must be " +
                                            u::family_name(p.types) + "; found " + type_name(t));
                    ok = false;
                }
            }
        }
    }
    // Tested after both passes, so that one call reports the errors of several arguments together.
    // Past this point the types on the arguments can be read without a null test.
    if (!ok) return nullptr;
    if (operator_like) {
        // Typed through the operator's rules on a stand-in node.
        ast::BinaryOp op = f.impl == u::Impl::Add   ? ast::BinaryOp::add
                           : f.impl == u::Impl::Sub ? ast::BinaryOp::sub
                           : f.impl == u::Impl::Mul ? ast::BinaryOp::mul
                                                    : ast::BinaryOp::div;
        // Read from the nodes rather than from `generic`, because the two operands may rightly
        // differ: in MUL(T#1s, 3) the left is TIME, the 3 is a DINT, and the result is TIME.
        // Unification would refuse that pair, which is why this branch returns before it.
        const Type *l = args[0]->type, *r = args[1]->type;
        const Type *result = nullptr;
        if (l->is_time() || l->is_date()) {
            if ((op == ast::BinaryOp::add || op == ast::BinaryOp::sub) && r->is_time() &&
                (l->is_time() || l->is(Elementary::TOD) || l->is(Elementary::DT)))
                result = l->resolved();
            else if (op == ast::BinaryOp::sub && l->is_date() && same_type(l, r))
                result = elementary(Elementary::TIME);
            else if ((op == ast::BinaryOp::mul || op == ast::BinaryOp::div) && l->is_time() && r->is_numeric())
                result = l->resolved();
        } else {
            u::Base bl, br, cb;
            if (typing::base_of(l, bl) && typing::base_of(r, br) && u::common_type(bl, br, cb) &&
                u::in(u::kAnyNum, cb))
                result = from_base(cb);
        }
        if (result == nullptr) {
            error(c.pos, std::string(f.name) + " cannot combine " + type_name(l) + " and " + type_name(r));
            return nullptr;
        }
        annotate(c, result);
        return result;
    }
    // Unify the generic arguments.
    const Type *unified = nullptr;
    for (size_t i = 0; i < args.size(); ++i) {
        const u::Param &p = typing::param_at(f, i);
        if (p.rule != u::ParamRule::Generic) continue;
        const Type *t = args[i]->type;
        // The unified type can grow with each argument, and it is tested against the parameter's
        // family at each step. So the argument named in a message is the first one at which the
        // types stopped fitting.
        const Type *next = unified == nullptr ? t->resolved() : typing::meet(model_, unified, t);
        if (next == nullptr) {
            error(args[i]->pos, "in call of " + std::string(f.name) + ": " + type_name(t) + " does not match " +
                                    type_name(unified));
            return nullptr;
        }
        unified = next;
        u::Base b;
        // Enumerations have no base code and would fail the family test. They are let through for
        // the functions that only select, copy or compare for equality, which need no arithmetic
        // or ordering.
        const bool enum_ok = unified->is_enum() && (f.impl == u::Impl::Sel || f.impl == u::Impl::Mux ||
                                                    f.impl == u::Impl::Move || f.impl == u::Impl::Eq ||
                                                    f.impl == u::Impl::Ne);
        if (!enum_ok && (!typing::base_of(unified, b) || !u::in(p.types, b))) {
            error(args[i]->pos, "argument " + std::to_string(i + 1) + " of " + f.name + " must be " +
                                    u::family_name(p.types) + "; found " + type_name(t));
            return nullptr;
        }
    }
    const Type *result = f.result_rule == u::ResultRule::Generic ? unified : from_base(f.result);
    if (result != nullptr && result->is_string()) {
        // A string function's result is as long as its longest string
        // operand (the default STRING when they all fit it), so that nothing
        // of a long operand is lost; CONCAT, INSERT and REPLACE with a long
        // operand hold all their operands' characters (up to 65535). An
        // assignment cuts the result to its target.
        uint64_t total = 0;
        // Goes over all the arguments, not just the generic ones, so that a string in a parameter
        // of a fixed family also counts towards the length. `total` adds the capacities of the
        // types, not the characters of the values.
        for (const ast::Expr *a : args) {
            if (a->type == nullptr || !a->type->is_string()) continue;
            result = typing::meet(model_, result, a->type);
            total += a->type->resolved()->length;
        }
        const bool joins = f.impl == u::Impl::Concat || f.impl == u::Impl::Insert || f.impl == u::Impl::Replace;
        // Two operands of 300 characters, when that is above the default, give a CONCAT result of
        // STRING[600]. When no operand is longer than the default the result stays the default
        // STRING, even if the sum of the capacities is greater.
        if (joins && result->resolved()->length > TypeTable::kDefaultStringLength) {
            result = model_.types.string(static_cast<uint32_t>(std::min<uint64_t>(total, TypeTable::kMaxStringLength)));
        }
        // Must come before the annotation below, and gets the result type as an argument because
        // the node does not carry it yet.
        if (!within_stack(c, result)) return nullptr;
    }
    annotate(c, result);
    return result;
}

// TIME() is the IDE dialect's, outside the standard (where TIME names only
// a type): the time since the runtime's start. A call with arguments is a
// mistake for a conversion, which TO_TIME or *_TO_TIME make.
const Type *BodyChecker::time_since_start(const ast::Call &c) {
    if (!c.args.empty()) {
        error(c.pos, "TIME() takes no argument (the time since the start); convert with TO_TIME");
        return nullptr;
    }
    const Type *t = elementary(Elementary::TIME);
    annotate(c, t);
    return t;
}

// Handles names with a source type, such as INT_TO_REAL, names with a target alone, such as
// TO_INT, and truncations. The source type named by the function, when there is one, decides over
// the type of the argument.
const Type *BodyChecker::conversion(const ast::Call &c, const u::ConversionName &conv) {
    const std::string &n = c.callee->as<ast::Name>().ident.name;
    if (c.args.size() != 1 || (c.formal && c.args[0].name.key != "IN") || c.args[0].output) {
        error(c.pos, n + " takes one argument (IN)");
        return nullptr;
    }
    if (c.args[0].value == nullptr) {
        error(c.pos, n + " needs its argument");
        return nullptr;
    }
    const ast::Expr &arg = *c.args[0].value;
    // A named source type becomes the context, so that in INT_TO_REAL(5) the constant is an INT.
    // Without one, the argument is typed by its own default.
    const Type *t = expr(arg, conv.from_given ? from_base(conv.from) : nullptr);
    if (t == nullptr) return nullptr;
    u::Base from;
    if (t->is_enum() && !conv.from_given && !conv.trunc) {
        // The IDE's dialect: TO_INT(state) gives an enumeration value's
        // integer, to any integer or bit string but BOOL (the value as
        // declared, wrapped to the target's width like any conversion). There
        // is no conversion back: an integer is no value of the enumeration.
        if (conv.to == TYPE_BASE_BOOL || !(u::in(u::kAnyInt, conv.to) || u::in(u::kAnyBit, conv.to))) {
            error(c.callee->pos, n + " of an enumeration (" + type_name(t) +
                                     ") needs an integer or bit string result; use TO_INT");
            return nullptr;
        }
        const Type *result = from_base(conv.to);
        annotate(c, result);
        return result;
    }
    if (!typing::base_of(t, from)) {
        error(arg.pos, n + " converts an elementary value; found " + type_name(t));
        return nullptr;
    }
    // The argument may be narrower than the named source: INT_TO_REAL takes a SINT, which widens
    // to INT, but not a DINT.
    if (conv.from_given && !u::widens(from, conv.from)) {
        error(arg.pos, n + " needs " + u::base_name(conv.from) + "; found " + type_name(t));
        return nullptr;
    }
    // The table is asked about the conversion the name describes. For INT_TO_REAL of a SINT that
    // is INT to REAL, since the SINT has been widened first.
    const u::Base src = conv.from_given ? conv.from : from;
    // Truncation is its own rule, from a real to an integer; the general table is not asked for
    // it.
    if (conv.trunc ? !(u::in(u::kAnyReal, src) && u::in(u::kAnyInt, conv.to)) : !u::conversion_exists(src, conv.to)) {
        error(c.callee->pos, std::string("there is no conversion from ") + u::base_name(src) + " to " +
                                 u::base_name(conv.to));
        return nullptr;
    }
    const Type *result = from_base(conv.to);
    annotate(c, result);
    return result;
}

// Checks what bind_arguments() paired up, for functions and for blocks. An argument stops at its
// first error and the loop goes on with the next, so one call can report several arguments.
// Missing in-outs are looked for at the end.
void BodyChecker::check_binding_args(const ast::Call &c, const Pou &callee,
                                     const std::vector<typing::Binding> &bindings) {
    // Counts how often each parameter was given. The count also feeds the final check, so a
    // parameter that was given but rejected is not reported a second time as missing.
    std::map<const Variable *, int> seen;
    for (const typing::Binding &b : bindings) {
        const ast::Arg &a = *b.arg;
        if (b.param == nullptr) {
            if (c.formal) {
                std::vector<std::string> names;
                for (const Variable *p : typing::call_parameters(callee)) names.push_back(p->name);
                std::string hint = did_you_mean(a.name.name, names);
                error(a.pos, callee.name + " has no parameter '" + a.name.name + "'" +
                                 (hint.empty() ? "" : "; did you mean '" + hint + "'?"));
            } else {
                error(a.pos, "too many arguments for " + callee.name);
            }
            continue;
        }
        const Variable &p = *b.param;
        if (seen[&p]++ > 0) {
            error(a.pos, p.name + " is given twice");
            continue;
        }
        if (a.value == nullptr && p.section == Section::InOut) {
            seen[&p] = 0;  // reported below: an in-out needs its argument
            continue;
        }
        // Lets the two names past the section test that follows, and makes ENO count as an output
        // whatever section it was declared in.
        const bool is_en = same_name(p.name, "EN"), is_eno = same_name(p.name, "ENO");
        if (!is_en && !is_eno && p.section != Section::Input && p.section != Section::Output &&
            p.section != Section::InOut) {
            error(a.pos, p.name + " is a local variable of " + callee.name + ", not a parameter");
            continue;
        }
        if (a.value == nullptr) continue;  // `Q =>` binds nothing
        const bool output = p.section == Section::Output || is_eno;
        // The direction is written only in a formal call, by := or =>. In a positional call there
        // is no such sign to compare, so it is not tested there.
        if (c.formal && output != a.output) {
            error(a.pos, output ? p.name + " is an output: bind it with =>" : p.name + " is an input: assign it with :=");
            continue;
        }
        if (output) {
            // The output is copied into the target after the call.
            const Type *t = expr(*a.value);
            if (t == nullptr || !require_writable(*a.value, "output target")) continue;
            if (a.negated && !t->is_bool()) {
                error(a.pos, "NOT on an output binding needs BOOL");
                continue;
            }
            // Arrays, structures and other non-scalars are copied whole, so they have to be of the
            // same type; no widening applies to them.
            if (!p.type->is_scalar() || !t->is_scalar()) {
                if (!same_type(p.type, t)) {
                    error(a.value->pos, "output " + p.name + " of " + callee.name + " is " + type_name(p.type) +
                                            "; found " + type_name(t));
                }
                continue;
            }
            // The direction is reversed here: the value flows from the parameter to the target. An
            // INT output may go to a DINT variable, while a DINT output may not go to an INT
            // variable.
            if (!same_type(p.type, t) && !require_assignable(*a.value, p.type, t, "output binding")) continue;
        } else if (p.section == Section::InOut) {
            const Type *t = expr(*a.value, p.type);
            if (t == nullptr) continue;
            // A CONSTANT in-out is only read: a constant may be given, and a
            // function's (which reads a copy) takes any value of its type.
            if (!p.constant && !require_writable(*a.value, "in-out argument")) continue;
            // A block keeps the address of its in-out: a variable, a member
            // or an element (its index taken at the call), not a bit.
            if (callee.kind != PouKind::Function &&
                !(a.value->is<ast::Name>() || a.value->is<ast::Member>() || a.value->is<ast::Index>())) {
                error(a.value->pos, "in-out " + p.name + " of " + callee.name + " must be a variable, a member or an element");
                continue;
            }
            // An in-out shares the caller's storage, so widening cannot help: an INT variable is
            // refused for a DINT in-out although an INT value could be assigned to a DINT.
            if (!same_type(p.type, t)) {
                error(a.value->pos, "in-out " + p.name + " of " + callee.name + " needs " + type_name(p.type) +
                                        "; found " + type_name(t));
            }
        } else {
            const Type *t = expr(*a.value, p.type);
            if (t != nullptr && !p.type->is_scalar()) {
                // A variable, a member or an element; a function takes the
                // address of another function's result too.
                const bool function = callee.kind == PouKind::Function;
                const bool storage = a.value->is<ast::Name>() || a.value->is<ast::Member>() ||
                                     a.value->is<ast::Index>() || (function && a.value->is<ast::Call>());
                if (!same_type(t, p.type) || !storage) {
                    error(a.value->pos, "input " + p.name + " of " + callee.name + " needs a variable of type " +
                                            type_name(p.type));
                }
                continue;
            }
            // Only a scalar input is a plain assignment with the usual widenings, so a SINT may be
            // given to an INT input. The call is left to report its own error, and the loop simply
            // goes on.
            if (t != nullptr) require_assignable(*a.value, t, p.type, "argument");
        }
    }
    // An in-out must be bound: it has no storage of its own.
    for (const Variable *p : typing::call_parameters(callee)) {
        // Also catches `x :=` with no value, for which the count was set back to zero above.
        // Inputs and outputs may be left out without a message.
        if (p->section == Section::InOut && seen[p] == 0) {
            error(c.pos, "in-out " + p->name + " of " + callee.name + " must be given");
        }
    }
}

namespace {

// The stack the cycle thread's bodies may give the long string values of
// one expression: its stack is 256 KiB, and the bodies, the calls and the
// runtime's own frames need the rest.
constexpr uint64_t kLongStringStack = 192 * 1024;

// Bytes of long string values that evaluating `e` holds on the stack at
// once: every call and constant of a long string type makes a value of its
// own, which lives while the values of its arguments do.
uint64_t long_string_bytes(const Type *t) {
    // A string within the default length counts as nothing; only the longer ones are weighed
    // against the limit. Null, as for a function without a result, gives 0.
    const Type *r = t != nullptr ? t->resolved() : nullptr;
    return r != nullptr && r->kind == TypeKind::String && r->length > TypeTable::kDefaultStringLength ? r->value_size
                                                                                                     : 0;
}

// Adds up the whole tree below `e`, using the types already annotated. For CONCAT(CONCAT(a, b), c)
// with long variables the variables count nothing, the inner call counts one value and the outer
// one more.
uint64_t long_string_values(const ast::Expr &e) {
    uint64_t inner = 0;
    switch (e.kind) {
        case ast::ExprKind::call:
            for (const ast::Arg &a : e.as<ast::Call>().args) {
                if (a.value != nullptr) inner += long_string_values(*a.value);
            }
            break;
        case ast::ExprKind::binary:
            inner = long_string_values(*e.as<ast::Binary>().left) + long_string_values(*e.as<ast::Binary>().right);
            break;
        case ast::ExprKind::unary: inner = long_string_values(*e.as<ast::Unary>().operand); break;
        case ast::ExprKind::literal: break;
        default: return 0;  // a variable is read where it lies
    }
    return inner + long_string_bytes(e.type);
}

}  // namespace

// Wrong arguments are reported but do not stop the typing: the result type is returned all the
// same, so the expression around the call is still checked. For a function without a result called
// as a statement the return is null with no error.
const Type *BodyChecker::user_function(const ast::Call &c, const Pou &f, bool as_statement) {
    std::vector<typing::Binding> bindings = typing::bind_arguments(f, c);
    check_binding_args(c, f, bindings);
    if (f.result == nullptr && !as_statement) {
        error(c.pos, "function " + f.name + " has no result");
        return nullptr;
    }
    // The function's own long strings (its inputs, locals and result: plain
    // values of its frame) live while the call runs.
    uint64_t frame = 0;
    // In-outs are left out because they refer to the caller's storage and take no room in the
    // frame.
    for (const auto &v : f.variables) {
        if (v->section != Section::InOut && v->type != nullptr) frame += long_string_bytes(v->type);
    }
    if (!within_stack(c, f.result, frame)) return nullptr;
    annotate(c, f.result);
    return f.result;
}


// Sums the result, the frame of the callee and the values held by the arguments. Each call in a
// nested expression is checked when it is typed, from the inside out, so the error falls on the
// first call that passes the limit.
bool BodyChecker::within_stack(const ast::Call &c, const Type *result, uint64_t frame) {
    uint64_t total = long_string_bytes(result) + frame;
    for (const ast::Arg &a : c.args) {
        if (a.value != nullptr) total += long_string_values(*a.value);
    }
    if (total <= kLongStringStack) return true;
    // The size is rounded up so that the message never shows the limit itself as too much: 196608
    // bytes are exactly 192 KiB and pass, while 196609 bytes are reported as 193 KiB.
    error(c.pos, "this call holds " + std::to_string((total + 1023) / 1024) +
                     " KiB of long strings on the stack at once (at most " + std::to_string(kLongStringStack / 1024) +
                     " KiB): assign a part of the expression to a variable first");
    return false;
}

// ---- dispatch ----------------------------------------------------------------

const Type *BodyChecker::expr(const ast::Expr &e, const Type *expected) {
    // Each kind of node goes to one method, which types its children by calling back into this
    // one. The context is handed on to literals, unary and binary operators and calls; a variable,
    // member, element or bit has a type of its own, which no context changes.
    switch (e.kind) {
        case ast::ExprKind::literal: return literal(e.as<ast::Literal>(), expected);
        case ast::ExprKind::name: return name(e.as<ast::Name>());
        case ast::ExprKind::member: return member(e.as<ast::Member>());
        case ast::ExprKind::bit: return bit_access(e.as<ast::BitAccess>());
        case ast::ExprKind::index: return index(e.as<ast::Index>());
        case ast::ExprKind::unary: return unary(e.as<ast::Unary>(), expected);
        case ast::ExprKind::binary: return binary(e.as<ast::Binary>(), expected);
        case ast::ExprKind::call: return call(e.as<ast::Call>(), false, expected);
        case ast::ExprKind::deref: return deref(e.as<ast::Deref>());
        case ast::ExprKind::direct:
            error(e.pos, "a direct address in a body is not supported: declare a located variable (AT " +
                             e.as<ast::DirectVar>().location.text + ")");
            return nullptr;
    }
    return nullptr;
}

// Whether every value of the enumeration `e` is within the integer type `to`.
static bool enum_fits(const Type *e, const Type *to) {
    // Negative values are compared as signed and the others as unsigned, so that large values can
    // be held against the full range of an unsigned target. An enumeration with a value of 300
    // does not fit a SINT, whose largest value is 127, but fits an INT.
    for (const Enumerator &x : e->resolved()->enumerators) {
        if (x.value < 0 ? x.value < to->min_signed() : static_cast<uint64_t>(x.value) > to->max_unsigned()) return false;
    }
    return true;
}

// The tests go from accepting to explaining: same type, widening and enumeration values are let
// through, and what remains is reported with the most helpful message. A null type returns false
// silently, because its error has been given where the type was lost.
bool BodyChecker::require_assignable(const ast::Expr &value, const Type *from, const Type *to, const char *what) {
    if (from == nullptr || to == nullptr) return false;
    if (from->is_reference() || to->is_reference()) return reference_assignable(value, from, to, what);
    if (same_type(from, to)) return true;
    u::Base bf, bt;
    if (typing::base_of(from, bf) && typing::base_of(to, bt) && u::widens(bf, bt)) return true;
    if (from->is_enum() && to->resolved()->is_integer() && enum_fits(from, to)) {
        // The IDE's dialect assigns an enumeration's value to an integer;
        // the standard refuses it, so it is said.
        diag_.warning(value.pos, "an enumeration's value (" + type_name(from) + ") used as " + type_name(to) +
                                     ": the standard has no such conversion; write TO_" + type_name(to->resolved()) +
                                     "(...)");
        return true;
    }
    // Reached when literal() could not give the constant the wanted type and fell back to a
    // default. Naming the constant is clearer than saying that a DINT is no INT. A negative
    // constant is a unary node, so it gets the general message instead.
    if (is_untyped_number(value) && value.is<ast::Literal>() && value.as<ast::Literal>().lit == ast::LiteralKind::integer &&
        (to->is_numeric() || to->is_any_bit())) {
        error(value.pos, "constant " + value.as<ast::Literal>().text + " does not fit " + type_name(to));
        return false;
    }
    std::string hint;
    // A conversion is suggested only if the table has it: an LREAL used as an INT gets the hint
    // LREAL_TO_INT, while a structure has no base code and gets none.
    if (typing::base_of(from, bf) && typing::base_of(to, bt) && u::conversion_exists(bf, bt)) {
        hint = std::string("; convert with ") + u::base_name(bf) + "_TO_" + u::base_name(bt);
    }
    error(value.pos, std::string("cannot use ") + type_name(from) + " as " + type_name(to) + " in " + what + hint);
    return false;
}

// Follows the expression down to the variable that holds the storage. It reads the symbols and
// types that expr() left on the nodes, so the expression must have been typed first.
bool BodyChecker::require_writable(const ast::Expr &e, const char *what) {
    switch (e.kind) {
        case ast::ExprKind::name: {
            // An enumeration value is also a plain name with a symbol, but of another kind, and
            // has no storage to write.
            if (e.symbol == nullptr || e.symbol->symbol_kind != Symbol::Kind::Variable) {
                error(e.pos, std::string("the ") + what + " must be a variable");
                return false;
            }
            const auto *v = static_cast<const Variable *>(e.symbol);
            // The second test follows a variable that stands for a global to that global, so a
            // constant stays constant even when the local declaration does not say so.
            if (v->constant || (v->global != nullptr && v->global->constant)) {
                error(e.pos, "cannot assign to the constant " + v->name);
                return false;
            }
            // An instance as a whole cannot be assigned, but it may be the base of a member:
            // `timer.PT := x` reaches this case for `timer` with the flag set, while `timer :=
            // other` reaches it without.
            if (v->type->is_block() && !writing_member_) {
                error(e.pos, "cannot assign to the function block instance " + v->name);
                return false;
            }
            return true;
        }
        case ast::ExprKind::member: {
            const auto &m = e.as<ast::Member>();
            // The base holds the member: an instance or a structure, itself
            // writable storage.
            const bool outer = writing_member_;
            // The old value is saved and put back, as members can nest: in a.b.c the inner member
            // sets the flag again, and a plain reset to false would clear it for the outer one.
            writing_member_ = true;
            const bool base_ok = require_writable(*m.base, what);
            writing_member_ = outer;
            if (!base_ok) return false;
            // The symbol is present on the members of a block only. Its inputs may be written from
            // outside, its outputs may not.
            if (e.symbol != nullptr && e.symbol->symbol_kind == Symbol::Kind::Variable) {
                const auto *v = static_cast<const Variable *>(e.symbol);
                if (v->section == Section::Output) {
                    error(e.pos, "cannot assign to " + v->name + ", an output of " + type_name(m.base->type));
                    return false;
                }
            }
            return true;
        }
        // Writing one bit or one element changes the variable that holds it, so the answer is that
        // of the base. A bit of a constant is refused for the same reason as the constant.
        case ast::ExprKind::bit: return require_writable(*e.as<ast::BitAccess>().base, what);
        case ast::ExprKind::index: return require_writable(*e.as<ast::Index>().base, what);
        case ast::ExprKind::deref: return true;  // what a reference designates is storage
        default: error(e.pos, std::string("the ") + what + " must be a variable"); return false;
    }
}

bool BodyChecker::supported_type(Pos pos, const Type *t) {
    // Every type a declaration takes is one bodies take too (the seam stays
    // for what a body may not use yet).
    (void)pos;
    (void)t;
    return true;
}

// ---- entry -------------------------------------------------------------------

namespace {

// A FUNCTION keeps nothing between calls: it holds no block instance (the
// standard's rule; an instance has state). Its arrays and structures are
// its own for the call.
bool holds_instance(const Type *t) {
    // Looks inside arrays and structures at any depth, so an array of structures with a timer in
    // them is found as well. Other kinds, references among them, are not followed and count as
    // holding none.
    const Type *r = t->resolved();
    if (r->kind == TypeKind::FunctionBlock || r->kind == TypeKind::Program) return true;
    if (r->kind == TypeKind::Array) return holds_instance(r->element);
    if (r->kind == TypeKind::Struct) {
        for (const Member &m : r->members) {
            if (holds_instance(m.type)) return true;
        }
    }
    return false;
}

// What a call may put on the cycle thread's stack for a function's arrays
// and structures (its locals, its inputs' copies, its result, its caller's
// temporaries for the outputs): the cycle thread runs on a small stack
// (256 KiB), and calls nest. Bigger storage belongs in a block's instance.
constexpr uint64_t kFunctionStorageBytes = 32 * 1024;

// Runs on the declarations alone, before the body is checked. The two loops are separate because
// the first stops at the variable that passes the limit, while the second has to see them all.
void check_function_variables(const Pou &f, Diagnostics &diagnostics) {
    uint64_t on_stack = 0;
    for (const auto &v : f.variables) {
        if (v->type != nullptr && !v->type->is_scalar() && v->section != Section::InOut) {
            const uint64_t bytes = storage_bytes(v->type);
            // The sum stops at the largest value instead of wrapping round, since a wrapped total
            // could look small again. Within range it simply adds up: 20 KiB and then 13 KiB make
            // 33 KiB, and the error is placed on the second variable.
            on_stack = bytes > UINT64_MAX - on_stack ? UINT64_MAX : on_stack + bytes;
            if (on_stack > kFunctionStorageBytes) {
                diagnostics.error(v->where, "FUNCTION " + f.name + ": its arrays and structures take more than " +
                                                std::to_string(kFunctionStorageBytes / 1024) + " KiB with " + v->name +
                                                " (they live on the cycle's stack at each call); pass it as VAR_IN_OUT "
                                                "or use a FUNCTION_BLOCK");
                break;
            }
        }
    }
    for (const auto &v : f.variables) {
        if (v->type == nullptr) continue;
        if (holds_instance(v->type)) {
            diagnostics.error(v->where, "variable " + v->name + " of FUNCTION " + f.name + ": " + type_name(v->type) +
                                            " holds a function block instance, which a function cannot (it keeps "
                                            "nothing between calls); use a FUNCTION_BLOCK");
        }
    }
}

// Functions may not call themselves, directly or through others: the
// standard forbids recursion, and the cycle's stack must stay bounded.
void check_recursion(const Model &model, const std::map<const Pou *, std::vector<std::pair<const Pou *, Pos>>> &calls,
                     Diagnostics &diagnostics) {
    // A depth-first walk over the recorded calls. If A calls B and B calls A, visiting A marks it
    // 1, then B is marked 1, and B's call finds A still on the path, so the error is placed at
    // that call. A function reached twice by separate ways is marked 2 by then and gives no error.
    std::map<const Pou *, int> state;  // 0 new, 1 on the path, 2 done
    std::function<void(const Pou *)> visit = [&](const Pou *p) {
        state[p] = 1;
        auto it = calls.find(p);
        if (it != calls.end()) {
            for (const auto &[callee, pos] : it->second) {
                if (state[callee] == 1) {
                    diagnostics.error(pos, "recursive call of " + callee->name + ": functions may not call themselves");
                } else if (state[callee] == 0) {
                    visit(callee);
                }
            }
        }
        state[p] = 2;
    };
    for (const auto &p : model.pous) {
        // Starts from each POU not reached yet, so a cycle that no program calls is found too.
        // Finished functions are not walked again, so a cycle is not reported once per caller.
        if (state[p.get()] == 0) visit(p.get());
    }
}

}  // namespace

// Two stages: the bodies are checked one by one while their calls are collected, then the
// collected calls are searched for recursion. The second stage needs the complete picture, because
// a cycle can run through functions declared later in the model.
void check_bodies(Model &model, Diagnostics &diagnostics) {
    std::map<const Pou *, std::vector<std::pair<const Pou *, Pos>>> calls;
    for (const auto &p : model.pous) {
        if (p->library || p->native || p->syntax == nullptr) continue;
        if (p->kind == PouKind::Function) check_function_variables(*p, diagnostics);
        // A new checker for each POU, so the loop depth and the member flag start clean and
        // nothing carries over from the body before.
        BodyChecker checker(model, diagnostics, *p);
        // The address stays valid while entries for further POUs are added, because a std::map
        // does not move its elements. A container that relocates them would leave the pointer
        // dangling.
        checker.calls_ = &calls[p.get()];
        checker.check_list(p->syntax->body);
        // Once the diagnostics have stopped, the list of calls is incomplete, so the recursion
        // check is skipped along with the remaining bodies.
        if (diagnostics.stopped()) return;
    }
    check_recursion(model, calls, diagnostics);
}

}  // namespace talvane::compiler
