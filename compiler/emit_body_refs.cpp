// C++ for references: REF(x) and ADR(x) (the TalvaneRef of x's object, at
// x's byte of its view), SIZEOF(x), reads and writes through p^, p^[i] and
// p^.m, reference arithmetic and comparison. Every dereference is checked
// by the SDK (talvane/sdk/references.h): NULL or bytes outside the object
// read 0, write nothing, and log once per place.
#include "compiler/emit_body_context.h"
#include "compiler/layout.h"

namespace talvane::compiler {

namespace {

std::string rt(const std::string &name) { return "talvane::st::" + name; }

constexpr const char *kBadDeref = "dereference of NULL, outside the object it was taken of, or after its call";

bool is_record(const Type *t) {
    const Type *r = t->resolved();
    return r->kind == TypeKind::Struct || r->kind == TypeKind::FunctionBlock || r->kind == TypeKind::Program;
}

std::string u32(const std::string &e) { return "static_cast<uint32_t>(" + e + ")"; }

// The value bytes of one element of a scalar type (its holder's width).
uint32_t scalar_width(const Type *t) { return cell_holder(t)->value_size; }

// Whether the storage of `e` is the program's cells (a program's, a
// block's, a global, anything inside a record) or a function's plain values.
bool root_is_cell(const ast::Expr &e) {
    switch (e.kind) {
        case ast::ExprKind::name: return is_cell(*static_cast<const Variable *>(e.symbol));
        case ast::ExprKind::member: {
            const auto &m = e.as<ast::Member>();
            // A member of a record: records hold cells.
            if (is_record(m.base->type)) return true;
            return root_is_cell(*m.base);
        }
        case ast::ExprKind::index: return root_is_cell(*e.as<ast::Index>().base);
        default: return true;  // through a reference: records hold cells
    }
}

// The variable whose storage holds `e` (null when `e` is reached through a
// reference).
const Variable *root_variable(const ast::Expr &e) {
    switch (e.kind) {
        case ast::ExprKind::name: return static_cast<const Variable *>(e.symbol);
        case ast::ExprKind::member: {
            const auto &m = e.as<ast::Member>();
            return root_variable(*m.base);
        }
        case ast::ExprKind::index: return root_variable(*e.as<ast::Index>().base);
        default: return nullptr;
    }
}

}  // namespace

bool through_reference(const ast::Expr &e) {
    if (e.is<ast::Deref>()) return true;
    if (e.is<ast::Index>()) return through_reference(*e.as<ast::Index>().base);
    return false;
}

bool via_reference(const ast::Expr &e) { return through_reference(e) && !is_record(e.type); }

std::string BodyEmitter::ref_place(const ast::Expr &e) {
    if (e.is<ast::Deref>()) return value(*e.as<ast::Deref>().base);
    const auto &x = e.as<ast::Index>();
    // The element's byte in the view: row-major, the last index fastest,
    // relative to the declared low bounds; the object decides what exists.
    const Type *at = x.base->type->resolved();
    std::string flat;
    for (size_t d = 0; d < x.indices.size(); ++d) {
        const Dimension &dim = at->dimensions[d];
        const std::string rel = "(static_cast<int64_t>(" + value(*x.indices[d]) + ") - INT64_C(" +
                                std::to_string(dim.low) + "))";
        flat = flat.empty() ? rel : "(" + flat + " * INT64_C(" + std::to_string(dim.count()) + ") + " + rel + ")";
    }
    const std::string bytes = "(" + flat + " * static_cast<int64_t>(" + view_size(at->element).cpp() + "))";
    return rt("ref_add") + "(" + ref_place(*x.base) + ", " + bytes + ")";
}

std::string BodyEmitter::record_through_ref(const ast::Expr &e) {
    const std::string record = cpp_storage_type(e.type);
    return "(*" + rt("ref_record") + "<" + record + ">(" + ref_place(e) + ", " + u32(view_size(e.type).cpp()) + ", " +
           fault_site(e.pos, kBadDeref) + "))";
}

std::string BodyEmitter::ref_load(const ast::Expr &e) {
    const Type *t = e.type->resolved();
    if (t->is_string()) {
        return rt("ref_load_string") + "<" + cpp_value_type(t) + ">(" + ref_place(e) + ", " +
               std::to_string(t->length) + "u, " + fault_site(e.pos, kBadDeref) + ")";
    }
    return rt("ref_load") + "<" + cpp_value_type(t) + ">(" + ref_place(e) + ", " + fault_site(e.pos, kBadDeref) + ")";
}

void BodyEmitter::ref_assign(const ast::Expr &target, const std::string &rhs) {
    const Type *t = target.type->resolved();
    const std::string r = temp("ref");
    line("{");
    ++indent_;
    line("const TalvaneRef " + r + " = " + ref_place(target) + ";");
    const std::string site = fault_site(target.pos, kBadDeref);
    if (t->is_string()) {
        const std::string vt = cpp_value_type(t);
        line("if (" + rt("ref_can_store_string") + "<" + vt + ">(" + r + ", " + std::to_string(t->length) + "u, " +
             site + ")) " + rt("ref_store_string") + "<" + vt + ">(" + r + ", " + rhs + ");");
    } else {
        const std::string vt = cpp_value_type(t);
        line("if (" + rt("ref_can_store") + "(" + r + ", " + u32("sizeof(" + vt + ")") + ", " + site + ")) " +
             rt("ref_store") + "<" + vt + ">(" + r + ", " + rhs + ");");
    }
    --indent_;
    line("}");
}

std::string BodyEmitter::ref_of(const ast::Expr &x) {
    if (through_reference(x)) return ref_place(x);
    const Type *t = x.type->resolved();
    const Path p = path(x);
    const bool cells = root_is_cell(x);
    // An element of a flat array: the array is the object, the element its
    // byte in the view (so that arithmetic walks on to its neighbours).
    const bool element = x.is<ast::Index>() && !p.array.empty();
    std::string object;
    if (t->kind == TypeKind::Array || element) {
        const Type *el = t;
        while (el->is_array()) el = el->resolved()->element;
        const std::string flat_array = element ? p.array : p.cpp;
        const std::string first = "&" + flat_array + "[0]";
        const std::string count = std::to_string(p.count != 0 ? p.count : element_count(t));
        const std::string width = u32(view_size(el).cpp());
        if (is_record(el)) {
            object = rt("ref_records") + "(" + first + ", " + count + "u, " + width + ", " +
                     u32("sizeof(" + flat_array + "[0])") + ")";
        } else {
            object = rt(cells ? "ref_cells" : "ref_values") + "(" + first + ", " + count + "u, " + width + ")";
        }
        std::string at = element ? p.flat : p.open;
        if (!at.empty()) object = rt("ref_add") + "(" + object + ", (" + at + ") * static_cast<int64_t>(" + width + "))";
    } else if (t->is_string()) {
        object = rt(cells ? "ref_string_cell" : "ref_string_value") + "(&" + p.cpp + ", " + std::to_string(t->length) +
                 "u)";
    } else if (is_record(t)) {
        object = rt("ref_records") + "(&" + p.cpp + ", 1u, " + u32(view_size(t).cpp()) + ", " +
                 u32("sizeof(" + p.cpp + ")") + ")";
    } else {
        object = rt(cells ? "ref_cells" : "ref_values") + "(&" + p.cpp + ", 1u, " + std::to_string(scalar_width(t)) +
                 "u)";
    }
    // A FUNCTION's own variable lives as long as the call: the reference
    // carries the call (its frame__, opened by emit_pou_body when used).
    const Variable *root = root_variable(x);
    if (root != nullptr && root->owner != nullptr && root->owner->kind == PouKind::Function) {
        object = std::string(kCallFrame) + ".own(" + object + ")";
    }
    if (p.in_range.empty()) return object;
    // An element out of its array's range: NULL, and the place logs once.
    return "[&]() -> TalvaneRef { " + p.decls + "if (!(" + p.in_range + ")) { talvane_st_fault(" +
           fault_site(x.pos, "array index out of range") + "); return " + rt("ref_null") + "(); } return " + object +
           "; }()";
}

std::string BodyEmitter::reference_builtin_call(const ast::Call &c) {
    const std::string n = upper(c.callee->as<ast::Name>().ident.name);
    const ast::Expr &arg = *c.args[0].value;
    if (n == "SIZEOF") return "static_cast<" + cpp_value_type(c.type) + ">(" + view_size(arg.type).cpp() + ")";
    return ref_of(arg);
}

std::string BodyEmitter::reference_binary(const ast::Binary &b) {
    const bool lref = b.left->type->is_reference();
    const bool both = lref && b.right->type->is_reference();
    // p > q is q < p.
    auto order = [&](bool swap, bool or_equal) {
        const std::string l = value(swap ? *b.right : *b.left), r = value(swap ? *b.left : *b.right);
        return "IEC_BOOL(" + rt("ref_before") + "(" + l + ", " + r + ", " + (or_equal ? "true" : "false") + ", " +
               fault_site(b.pos, "references into different objects compared") + "))";
    };
    switch (b.op) {
        case ast::BinaryOp::sub:
            if (both) {
                return rt("ref_diff") + "(" + value(*b.left) + ", " + value(*b.right) + ", " +
                       fault_site(b.pos, "references into different objects subtracted") + ")";
            }
            [[fallthrough]];
        case ast::BinaryOp::add: {
            const ast::Expr &ref = lref ? *b.left : *b.right;
            const ast::Expr &n = lref ? *b.right : *b.left;
            return rt(b.op == ast::BinaryOp::add ? "ref_add" : "ref_sub") + "(" + value(ref) + ", " + value(n) + ")";
        }
        case ast::BinaryOp::ne: return "IEC_BOOL(!" + rt("ref_eq") + "(" + value(*b.left) + ", " + value(*b.right) + "))";
        case ast::BinaryOp::lt: return order(false, false);
        case ast::BinaryOp::gt: return order(true, false);
        case ast::BinaryOp::le: return order(false, true);
        case ast::BinaryOp::ge: return order(true, true);
        default: return "IEC_BOOL(" + rt("ref_eq") + "(" + value(*b.left) + ", " + value(*b.right) + "))";
    }
}

}  // namespace talvane::compiler
