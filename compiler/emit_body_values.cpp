// C++ that sets an array or a structure to its initial value at run time:
// every cell written under the forced-write rule (a forced element keeps the
// debugger's value), defaults from the types, then the values written in
// the declaration. A VAR_TEMP array or structure starts so at every
// execution, a function's at every call.
#include "compiler/emit.h"
#include "compiler/emit_body_context.h"
#include "compiler/layout.h"

namespace talvane::compiler {

void BodyEmitter::reset(const std::string &access, const Type *t, const Value *value) {
    if (value != nullptr && value->type == nullptr) value = nullptr;  // "default" element
    if (value == nullptr) value = declared_default(t);
    const Type *r = t->resolved();
    switch (r->kind) {
        case TypeKind::Struct:
            for (size_t i = 0; i < r->members.size(); ++i) {
                const Member &m = r->members[i];
                const Value *given = value != nullptr && value->kind == Value::Kind::Struct && i < value->elements.size() &&
                                             value->elements[i].type != nullptr
                                         ? &value->elements[i]
                                         : m.initial;
                reset(access + "." + m.cpp_name, m.type, given);
            }
            return;
        case TypeKind::Array: reset_elements(access, "", t, value); return;
        case TypeKind::FunctionBlock:
        case TypeKind::Program:
        case TypeKind::Function:
        case TypeKind::Reference:
            // An instance keeps its state (the checker refuses instances in
            // functions); references are not written by bodies yet.
            return;
        default: break;
    }
    const std::string v = value != nullptr ? cpp_constant(*value, t) : value_cpp(nullptr, t);
    line("SET_VAR(" + access + ", " + v + ");");
}

void BodyEmitter::reset_elements(const std::string &base, const std::string &offset, const Type *t,
                                 const Value *value) {
    const Type *r = t->resolved();
    const uint64_t count = element_count(r) / element_count(r->element);
    const uint64_t inner = element_count(r->element);
    if (value != nullptr && value->kind != Value::Kind::Array) value = nullptr;
    auto at = [&](const std::string &k) {
        const std::string scaled = inner == 1 ? k : k + " * UINT64_C(" + std::to_string(inner) + ")";
        return offset.empty() ? scaled : offset + " + " + scaled;
    };
    auto element = [&](const std::string &off, const Value *v) {
        if (r->element->is_array()) {
            reset_elements(base, off, r->element, v);
        } else {
            reset(base + "[" + off + "]", r->element, v);
        }
    };
    const bool all_written = value != nullptr && value->elements.size() == count;
    if (!all_written) {
        // Every element to the element type's default, then those written.
        const std::string k = temp("k");
        line("for (uint64_t " + k + " = 0; " + k + " < UINT64_C(" + std::to_string(count) + "); ++" + k + ") {");
        ++indent_;
        element(at(k), nullptr);
        --indent_;
        line("}");
    }
    if (value == nullptr) return;
    for (size_t k = 0; k < value->elements.size(); ++k) {
        if (value->elements[k].type == nullptr && !all_written) continue;
        element(at("UINT64_C(" + std::to_string(k) + ")"), &value->elements[k]);
    }
}

}  // namespace talvane::compiler
