// Records in dependency order (see record_order.h).
#include "compiler/record_order.h"

#include <functional>
#include <set>

namespace talvane::compiler {

std::vector<Record> records_in_order(const Model &model) {
    std::vector<Record> out;
    std::set<const void *> done;
    std::function<void(const Type *)> type;
    std::function<void(const Pou *)> pou = [&](const Pou *p) {
        if (p->kind == PouKind::Function || !done.insert(p).second) return;
        for (const auto &v : p->variables) {
            if (v->section != Section::External && v->type != nullptr) type(v->type);
        }
        out.push_back({p, nullptr});
    };
    type = [&](const Type *t) {
        const Type *r = t->resolved();
        switch (r->kind) {
            case TypeKind::FunctionBlock:
            case TypeKind::Program: pou(r->pou); return;
            case TypeKind::Array: type(r->element); return;
            case TypeKind::Struct:
                if (!done.insert(r).second) return;
                for (const Member &m : r->members) type(m.type);
                out.push_back({nullptr, r});
                return;
            case TypeKind::String:
                if (r->length > TypeTable::kDefaultStringLength && done.insert(r).second) out.push_back({nullptr, r});
                return;
            // A reference is a TalvaneRefCell whatever its target: no
            // record of its own, and its target's is declared where used.
            default: return;
        }
    };
    for (const auto &p : model.pous) pou(p.get());
    for (const Variable *g : model.all_globals()) {
        if (g->type != nullptr) type(g->type);
    }
    // Every other long string: those of functions' variables and results
    // and those that only expressions have (a long literal's).
    for (const Type *s : model.types.strings()) type(s);
    return out;
}

}  // namespace talvane::compiler
