// The model's lookups and orders: case-insensitive finds, POUs in the order
// their records depend on each other, and the configuration's lists flattened.
#include "compiler/model.h"

#include <functional>
#include <set>

namespace talvane::compiler {

// Answers name lookups over the model and flattens or orders its lists. Names are compared with
// ASCII case folded, either pairwise by same_name or through upper for the keys of named_types.
// The find functions return pointers to what the model owns, or null when nothing matches, and the
// first match wins. find_global walks the flattened list of globals, so table order decides there
// too. The dependency order comes from a depth-first walk in which the POUs and the types of their
// variables lead to each other.
std::string upper(const std::string &s) {
    std::string out = s;
    for (char &c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

bool same_name(const std::string &a, const std::string &b) {
    // Folding never changes a length, so names of different sizes are rejected without reading a
    // character.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

Value Value::integer(int64_t v, const Type *t) {
    Value out;
    out.kind = Kind::Integer;
    out.type = t;
    out.negative = v < 0;
    // Negating in unsigned arithmetic keeps INT64_MIN defined: -5 gives magnitude 5, and INT64_MIN
    // gives 2^63, which int64_t could not hold as a positive number.
    out.magnitude = v < 0 ? 0u - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    return out;
}

Value Value::unsigned_integer(uint64_t v, const Type *t) {
    Value out;
    out.kind = Kind::Integer;
    out.type = t;
    out.magnitude = v;
    return out;
}

int64_t Value::as_int64() const {
    uint64_t bits = negative ? 0u - magnitude : magnitude;
    return static_cast<int64_t>(bits);
}

const char *section_name(Section s) {
    switch (s) {
        case Section::Input: return "VAR_INPUT";
        case Section::Output: return "VAR_OUTPUT";
        case Section::InOut: return "VAR_IN_OUT";
        case Section::Var: return "VAR";
        case Section::Temp: return "VAR_TEMP";
        case Section::Global: return "VAR_GLOBAL";
        case Section::External: return "VAR_EXTERNAL";
    }
    return "VAR";
}

const char *pou_kind_name(PouKind k) {
    switch (k) {
        case PouKind::Program: return "PROGRAM";
        case PouKind::FunctionBlock: return "FUNCTION_BLOCK";
        case PouKind::Function: return "FUNCTION";
    }
    return "PROGRAM";
}

uint32_t Location::bits() const {
    switch (size) {
        case 'B': return 8;
        case 'W': return 16;
        case 'D': return 32;
        case 'L': return 64;
        default: return 1;
    }
}

const Variable *Pou::find(const std::string &n) const {
    for (const auto &v : variables) {
        if (same_name(v->name, n)) return v.get();
    }
    return nullptr;
}

const Pou *Model::find_pou(const std::string &n) const {
    for (const auto &p : pous) {
        if (same_name(p->name, n)) return p.get();
    }
    return nullptr;
}

const Type *Model::find_type(const std::string &n) const {
    // Elementary types win over derived ones, and derived ones over a POU's type, so the order of
    // these three steps settles a shared name.
    if (const Type *t = types.elementary_named(n)) return t;
    auto it = named_types.find(upper(n));
    if (it != named_types.end()) return it->second;
    const Pou *p = find_pou(n);
    return p != nullptr ? p->type : nullptr;
}

std::vector<const Variable *> Model::all_globals() const {
    std::vector<const Variable *> out;
    for (const auto &v : globals) out.push_back(v.get());
    for (const auto &v : configuration.globals) out.push_back(v.get());
    for (const auto &r : configuration.resources) {
        for (const auto &v : r->globals) out.push_back(v.get());
    }
    return out;
}

const Variable *Model::find_global(const std::string &n) const {
    for (const Variable *v : all_globals()) {
        if (same_name(v->name, n)) return v;
    }
    return nullptr;
}

std::vector<const ProgramInstance *> Model::all_instances() const {
    std::vector<const ProgramInstance *> out;
    for (const auto &r : configuration.resources) {
        for (const auto &i : r->instances) out.push_back(i.get());
    }
    return out;
}

std::vector<const Task *> Model::all_tasks() const {
    std::vector<const Task *> out;
    for (const auto &r : configuration.resources) {
        for (const auto &t : r->tasks) out.push_back(t.get());
    }
    return out;
}

// Depth first over the block instances each POU holds; the resolver has
// refused a block that contains itself, so the walk ends.
static void collect_blocks_of(const Type *t, const std::function<void(const Pou *)> &visit) {
    if (t == nullptr) return;
    const Type *r = t->resolved();
    switch (r->kind) {
        case TypeKind::FunctionBlock:
        case TypeKind::Program:
            // Only the block itself is reported here; its own variables are walked by the visitor,
            // which calls back into this function.
            if (r->pou != nullptr) visit(r->pou);
            break;
        case TypeKind::Array: collect_blocks_of(r->element, visit); break;
        case TypeKind::Struct:
            for (const Member &m : r->members) collect_blocks_of(m.type, visit);
            break;
        default: break;
    }
}

std::vector<const Pou *> Model::pous_in_dependency_order() const {
    std::vector<const Pou *> out;
    std::set<const Pou *> done;
    std::function<void(const Pou *)> visit = [&](const Pou *p) {
        // Marking p on entry lists a POU once, however many others hold it.
        if (!done.insert(p).second) return;
        for (const auto &v : p->variables) {
            // A VAR_IN_OUT is a pointer in the record and a VAR_EXTERNAL names a global, so
            // neither needs the other record to be complete first.
            if (v->section != Section::InOut && v->section != Section::External) collect_blocks_of(v->type, visit);
        }
        // Appending after the walk puts contained blocks first: if A holds B and B holds C,
        // visiting A yields C, B, A.
        out.push_back(p);
    };
    for (const auto &p : pous) visit(p.get());
    return out;
}

const Value *Model::keep(Value v) {
    // Each value has its own allocation, so pointers handed out earlier stay valid when the vector
    // grows.
    values.push_back(std::make_unique<Value>(std::move(v)));
    return values.back().get();
}

}  // namespace talvane::compiler
