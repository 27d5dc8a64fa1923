// Typing of references: REF(x), ADR(x), SIZEOF(x), p^ (and p^[i], p^.m),
// NULL, comparison of references and their arithmetic in bytes, and which
// reference a REF_TO takes (one of another target with a warning: the bytes
// are read as the new target's type).
#include "compiler/check_context.h"
#include "compiler/layout.h"

namespace talvane::compiler {

bool is_null_literal(const ast::Expr &e) {
    return e.is<ast::Literal>() && e.as<ast::Literal>().lit == ast::LiteralKind::null;
}

bool is_reference_builtin(const std::string &name) {
    const std::string n = upper(name);
    return n == "REF" || n == "ADR" || n == "SIZEOF";
}

bool is_sizeof_call(const ast::Expr &e) {
    if (!e.is<ast::Call>()) return false;
    const auto &c = e.as<ast::Call>();
    return c.callee->is<ast::Name>() && upper(c.callee->as<ast::Name>().ident.name) == "SIZEOF";
}

namespace {

// Elements a reference's view cannot hold as the program sees them.
bool walkable_array_element(const Type *t) {
    const Type *r = t->resolved();
    while (r->kind == TypeKind::Array) r = r->element->resolved();
    return !(r->is_string() || r->kind == TypeKind::Reference);
}

}  // namespace

const Type *BodyChecker::deref(const ast::Deref &d) {
    const Type *base = expr(*d.base);
    if (base == nullptr) return nullptr;
    if (!base->is_reference()) {
        error(d.pos, "'^' needs a reference; found " + type_name(base));
        return nullptr;
    }
    const Type *target = base->resolved()->base;
    if (target->is_reference()) {
        error(d.pos, "a reference to a reference is not supported");
        return nullptr;
    }
    if (!supported_type(d.pos, target)) return nullptr;
    annotate(d, target);
    return target;
}

// The storage `e` designates may be the target of a reference: a variable
// (not a constant), a member, an element or a dereference.
bool BodyChecker::require_addressable(const ast::Expr &e, const char *fn) {
    const std::string f = fn;
    switch (e.kind) {
        case ast::ExprKind::name: {
            if (e.symbol == nullptr || e.symbol->symbol_kind != Symbol::Kind::Variable) {
                error(e.pos, f + " needs a variable");
                return false;
            }
            const auto *v = static_cast<const Variable *>(e.symbol);
            if (v->constant || (v->global != nullptr && v->global->constant)) {
                // A reference could write it.
                error(e.pos, f + " of the constant " + v->name + " is not supported: a reference could write it");
                return false;
            }
            break;
        }
        case ast::ExprKind::member:
        case ast::ExprKind::index:
        case ast::ExprKind::deref: break;
        case ast::ExprKind::bit: error(e.pos, f + " of a single bit is not possible"); return false;
        default: error(e.pos, f + " needs a variable"); return false;
    }
    // A function's result (F(x)[2], F(x).m) lives only in its expression.
    const ast::Expr *root = &e;
    while (root->is<ast::Index>() || root->is<ast::Member>()) {
        root = root->is<ast::Index>() ? root->as<ast::Index>().base.get() : root->as<ast::Member>().base.get();
    }
    if (root->is<ast::Call>()) {
        error(e.pos, f + " of a function's result is not possible: it exists only while its expression is computed");
        return false;
    }
    const Type *t = e.type->resolved();
    if (t->kind == TypeKind::Reference) {
        error(e.pos, f + " of a reference is not supported (a reference to a reference)");
        return false;
    }
    if (t->kind == TypeKind::Array && !walkable_array_element(t)) {
        error(e.pos, f + " of a whole array of strings or references is not supported; take one element's");
        return false;
    }
    return true;
}

const Type *BodyChecker::reference_builtin(const ast::Call &c, const Type *expected) {
    const std::string n = upper(c.callee->as<ast::Name>().ident.name);
    if (c.args.size() != 1 || c.args[0].output || !c.args[0].name.name.empty() || c.args[0].value == nullptr) {
        error(c.pos, n + " takes one argument");
        return nullptr;
    }
    const ast::Expr &arg = *c.args[0].value;
    const Type *t = expr(arg);
    if (t == nullptr) return nullptr;
    if (n == "SIZEOF") {
        const Type *r = t->resolved();
        if (r->kind == TypeKind::Function) {
            error(arg.pos, "SIZEOF needs a variable");
            return nullptr;
        }
        // An untyped constant: the type its context wants when the size
        // fits (SIZEOF(x) / 2 in a UINT expression is UINT), else UDINT.
        // A pointer counts as 8 bytes for the fit, its widest.
        const StorageSize s = view_size(t);
        const uint64_t bytes = s.bytes + 8u * s.pointers;
        const Type *out = elementary(Elementary::UDINT);
        if (expected != nullptr && (expected->is_integer() || expected->is_bit_string()) &&
            bytes <= expected->max_unsigned()) {
            out = expected->resolved();
        } else if (bytes > 0xFFFFFFFFu) {
            error(c.pos, "SIZEOF(" + type_name(t) + ") does not fit UDINT");
            return nullptr;
        }
        annotate(c, out);
        return out;
    }
    if (!require_addressable(arg, n.c_str())) return nullptr;
    const Type *out = n == "ADR" ? model_.types.address() : model_.types.reference_to(t);
    annotate(c, out);
    return out;
}

bool BodyChecker::reference_assignable(const ast::Expr &value, const Type *from, const Type *to, const char *what) {
    const Type *f = from->resolved(), *t = to->resolved();
    if (!t->is_reference()) {
        error(value.pos, std::string("cannot use ") + type_name(from) + " as " + type_name(to) + " in " + what);
        return false;
    }
    if (!f->is_reference()) {
        error(value.pos, std::string("cannot use ") + type_name(from) + " as " + type_name(to) + " in " + what +
                             "; a reference is made by REF() or ADR()");
        return false;
    }
    if (f->address || t->address || is_null_literal(value)) return true;
    const Type *ft = f->base, *tt = t->base;
    if (same_type(ft, tt) && (!ft->is_string() || ft->resolved()->length == tt->resolved()->length)) return true;
    diag_.warning(value.pos, "a reference to " + type_name(ft) + " used as " + type_name(to) +
                                 ": the bytes it designates are read as " + type_name(tt));
    return true;
}

// p + n, n + p, p - n (bytes), p - q (bytes between two references into
// one object), p = q, p <> q, and p < q ... (their order within one
// object). Null when the operation is not one of these (reported).
const Type *BodyChecker::reference_binary(const ast::Binary &b, const Type *tl, const Type *tr) {
    const bool lref = tl->is_reference(), rref = tr->is_reference();
    switch (b.op) {
        case ast::BinaryOp::sub:
            if (lref && rref) {
                annotate(b, elementary(Elementary::DINT));
                return elementary(Elementary::DINT);
            }
            [[fallthrough]];
        case ast::BinaryOp::add: {
            const Type *ref = lref ? tl : tr;
            const Type *other = lref ? tr : tl;
            if ((lref && rref) || !other->is_integer() || (b.op == ast::BinaryOp::sub && !lref)) break;
            const Type *out = ref->resolved();
            annotate(b, out);
            return out;
        }
        case ast::BinaryOp::eq:
        case ast::BinaryOp::ne:
        case ast::BinaryOp::lt:
        case ast::BinaryOp::gt:
        case ast::BinaryOp::le:
        case ast::BinaryOp::ge:
            if (!(lref && rref)) break;
            annotate(b, elementary(Elementary::BOOL));
            return elementary(Elementary::BOOL);
        default: break;
    }
    error(b.pos, "operator cannot combine " + type_name(tl) + " and " + type_name(tr) +
                     ": references compare with references and take + or - with an integer (bytes)");
    return nullptr;
}

}  // namespace talvane::compiler
