// Written types to types: names (elementary, TYPE declarations,
// blocks), STRING[n], arrays, structures, enumerations, subranges and
// references. A TYPE declaration is resolved on first use, so types may be
// used before they are declared; one that needs itself is an error.
#include <algorithm>

#include "compiler/layout.h"
#include "compiler/names.h"
#include "compiler/resolver.h"

namespace talvane::compiler {

// Turns the type syntax nodes of the parsed program into Type objects held by the model. type_of
// handles one written type and recurses into elements and members; when it meets a name it goes to
// named_type, which may start resolve_named on a declaration that is still pending, and that calls
// type_of again. A failure is reported through diag_ where it is found and travels up as a null
// pointer. The state of each pending entry stops endless recursion, and scope_ decides which
// constants bounds and lengths may use.
std::vector<std::string> Resolver::type_names() const {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < kElementaryCount; ++i) out.push_back(model_.types.elementary(static_cast<Elementary>(i))->name);
    for (const auto &entry : pending_types_) out.push_back(entry.second.decl->name.name);
    for (const auto &p : model_.pous) {
        if (p->kind == PouKind::FunctionBlock) out.push_back(p->name);
    }
    return out;
}

// The placeholder C++ name is unique because the counter goes up with each call. When the type
// turns out to be the body of a TYPE declaration, resolve_named puts the declared names in its
// place, so gaps in the numbering are normal.
Type *Resolver::make_anonymous(TypeKind kind, std::string name) {
    Type *t = model_.types.make(kind, std::move(name));
    t->cpp_name = "anonymous" + std::to_string(anonymous_count_++) + "__";
    return t;
}

// The order of lookups decides which meaning wins: elementary types, then TYPE declarations, then
// blocks, and only then the table of rejected names. A pending declaration is resolved here on the
// spot, so this call can recurse deeply. Null means an error has been reported or resolution was
// refused.
const Type *Resolver::named_type(const ast::Ident &name) {
    if (const Type *t = model_.types.elementary_named(name.name)) return t;
    auto pending = pending_types_.find(name.key);
    if (pending != pending_types_.end()) return resolve_named(pending->second);
    if (const Pou *p = model_.find_pou(name.name)) {
        if (p->kind == PouKind::FunctionBlock) return p->type;
        diag_.error(name.pos, "'" + name.name + "' is a " + pou_kind_name(p->kind) + ", not a type");
        return nullptr;
    }
    static const char *const kUnsupported[] = {"WSTRING", "LTIME", "LDATE", "LTOD", "LDT", "WCHAR", "CHAR",
                                               "TIME_OF_DAY", "DATE_AND_TIME"};
    for (const char *u : kUnsupported) {
        if (name.key == u) {
            // The two long spellings sit in the table but are accepted: they map to TOD and DT
            // before the error below is reached.
            if (name.key == "TIME_OF_DAY") return model_.types.elementary(Elementary::TOD);
            if (name.key == "DATE_AND_TIME") return model_.types.elementary(Elementary::DT);
            diag_.error(name.pos, "type " + name.name + " is not supported");
            return nullptr;
        }
    }
    std::string hint = did_you_mean(name.name, type_names());
    diag_.error(name.pos, "unknown type '" + name.name + "'" + (hint.empty() ? "" : "; did you mean '" + hint + "'?"));
    return nullptr;
}

// An entry moves from its first state through resolving to done. Meeting it again while resolving
// means the declaration leads back to itself, and this holds for REF_TO as well, because type_of
// resolves a reference's target first.
const Type *Resolver::resolve_named(PendingType &pending) {
    if (pending.state == PendingType::State::done) return pending.type;
    if (pending.state == PendingType::State::resolving) {
        diag_.error(pending.decl->name.pos, "type '" + pending.decl->name.name + "' contains itself");
        return nullptr;
    }
    // A refusal returns before the state changes, so the entry can still be resolved by a later
    // call.
    if (!enter(pending.decl->name.pos)) return nullptr;
    // Pairs every successful enter with one leave, whichever return is taken below.
    struct Leave {
        Resolver &r;
        ~Leave() { r.leave(); }
    } leave_on_return{*this};
    pending.state = PendingType::State::resolving;
    // Resolution can start in the middle of a block's declarations, so the caller's scope is kept
    // here and put back at the end. Cases in the switch must break rather than return, or scope_
    // would stay null and the entry would stay in the resolving state.
    const Pou *outer = scope_;
    scope_ = nullptr;  // a TYPE sees only global constants
    const ast::TypeDecl &decl = *pending.decl;
    Type *t = pending.type;
    const ast::TypeSpec &type_spec = *decl.type_spec;
    bool ok = true;
    switch (type_spec.kind) {
        case ast::TypeSpec::Kind::structure:
        case ast::TypeSpec::Kind::enumeration:
        case ast::TypeSpec::Kind::subrange:
        case ast::TypeSpec::Kind::array: {
            // The named type is the written type's own object: fill
            // it in place (its name and C++ name are the declaration's).
            const Type *made = type_of(type_spec, decl.name.name);
            if (made == nullptr) {
                ok = false;
                break;
            }
            // The assignment below copies the whole object, so everything that identifies the
            // declaration is saved first and written back after it. Pointers to t handed out
            // earlier stay valid because only its contents change.
            std::string name = t->name, cpp = t->cpp_name;
            uint32_t file = t->decl_file, offset = t->decl_offset;
            bool library = t->library;
            *t = *made;
            t->name = name;
            t->cpp_name = cpp;
            t->decl_file = file;
            t->decl_offset = offset;
            t->library = library;
            // Enumerators point at the type by address: move them over.
            for (auto &ev : model_.enum_value_storage) {
                // For a structure, array or subrange nothing matches, since made was freshly
                // created by type_of and only enumerations register values.
                if (ev->type == made) ev->type = t;
            }
            break;
        }
        // Plain names, strings and references may be shared with other users, so they are not
        // copied: the declared type becomes an alias with the target as its base.
        default: {
            const Type *target = type_of(type_spec, decl.name.name);
            if (target == nullptr) {
                ok = false;
                break;
            }
            t->kind = TypeKind::Alias;
            t->base = target;
            break;
        }
    }
    // Runs after t has been filled in, because the value is checked against the finished type. A
    // bad initial value leaves the type usable, just without an initial.
    if (ok && decl.init != nullptr) {
        Value v;
        if (initial_value(*decl.init, t, nullptr, decl.name.name, v)) {
            // An enumeration also records its default as a position, not a number: with values 0,
            // 5, 6 and an initial value of 5, default_enumerator becomes 1. If several enumerators
            // share the value, the last one is taken.
            if (t->kind == TypeKind::Enum && v.kind == Value::Kind::Integer) {
                for (size_t i = 0; i < t->enumerators.size(); ++i) {
                    if (t->enumerators[i].value == v.as_int64()) t->default_enumerator = i;
                }
            }
            t->initial = model_.keep(v);
        }
    }
    // Set on failure too. The first caller then gets null, while later calls return pending.type
    // at once and report nothing more.
    pending.state = PendingType::State::done;
    scope_ = outer;
    if (!ok) {
        // Later uses see a BOOL-sized stand-in rather than a second error.
        t->kind = TypeKind::Alias;
        t->base = model_.types.elementary(Elementary::BOOL);
        return nullptr;
    }
    return t;
}

// Reaches declarations that no variable uses, so their errors are reported as well. Entries
// already done return immediately.
void Resolver::resolve_all_named_types() {
    for (auto &entry : pending_types_) resolve_named(entry.second);
}

// owner is the name shown in messages, and it also names an enumeration type. Arrays, structures,
// enumerations and subranges get a new Type on every call, so resolving the same node twice gives
// two distinct types.
const Type *Resolver::type_of(const ast::TypeSpec &type_spec, const std::string &owner) {
    const Type *out = nullptr;
    switch (type_spec.kind) {
        case ast::TypeSpec::Kind::named:
            out = named_type(type_spec.name);
            break;
        case ast::TypeSpec::Kind::string: {
            if (type_spec.wide) {
                diag_.error(type_spec.pos, "WSTRING is not supported: use STRING");
                return nullptr;
            }
            if (type_spec.length == nullptr) {
                out = model_.types.elementary(Elementary::STRING);
                break;
            }
            int64_t n = 0;
            if (!integer(*type_spec.length, scope_, "a string length", n)) return nullptr;
            // Checked while still 64 bits wide, so the cast to uint32_t below cannot cut the
            // number short.
            if (n < 1 || n > TypeTable::kMaxStringLength) {
                diag_.error(type_spec.length->pos, "a string length must be 1.." + std::to_string(TypeTable::kMaxStringLength) +
                                                  ", found " + std::to_string(n));
                return nullptr;
            }
            out = model_.types.string(static_cast<uint32_t>(n));
            break;
        }
        case ast::TypeSpec::Kind::array: {
            if (type_spec.any_length) {
                diag_.error(type_spec.pos, "ARRAY[*] is not supported");
                return nullptr;
            }
            // The element comes first because its name and its own element count are needed below.
            const Type *element = type_of(*type_spec.element, owner);
            if (element == nullptr) return nullptr;
            std::vector<Dimension> dims;
            std::string name = "ARRAY[";
            uint64_t total = 1;
            for (const ast::Subrange &d : type_spec.dims) {
                Dimension dim;
                if (!integer(*d.low, scope_, "an array bound", dim.low) || !integer(*d.high, scope_, "an array bound", dim.high)) {
                    return nullptr;
                }
                if (dim.high < dim.low) {
                    diag_.error(d.pos, "array bounds " + std::to_string(dim.low) + ".." + std::to_string(dim.high) +
                                           " are empty: the upper bound is below the lower");
                    return nullptr;
                }
                total *= dim.count();
                // The dimension is tested alone as well as in the product, since a huge count
                // could wrap total round to a small number. With both factors at most 2^24, the
                // product is at most 2^48 and fits.
                if (dim.count() > (1u << 24) || total > (1u << 24)) {
                    diag_.error(d.pos, "array '" + owner + "' has more than 16777216 elements");
                    return nullptr;
                }
                // Bounds 1..3 and 0..7 over INT give the name ARRAY[1..3,0..7] OF INT and a total
                // of 24. The comma depends on dims being empty the first time, so the push must
                // come after this.
                name += (dims.empty() ? "" : ",") + std::to_string(dim.low) + ".." + std::to_string(dim.high);
                dims.push_back(dim);
            }
            // Counts through nested arrays: 5000 elements that are each an array of 5000 pass on
            // their own, but together make 25000000 and are refused.
            if (total * element_count(element) > (1u << 24)) {
                diag_.error(type_spec.pos, "array '" + owner + "' has more than 16777216 elements");
                return nullptr;
            }
            Type *t = make_anonymous(TypeKind::Array, name + "] OF " + element->name);
            t->element = element;
            t->dimensions = dims;
            out = t;
            break;
        }
        case ast::TypeSpec::Kind::structure: {
            Type *t = make_anonymous(TypeKind::Struct, "STRUCT");
            bool ok = true;
            for (const ast::VarDecl &d : type_spec.members) {
                // Resolved once per declaration, so all names in a list such as a, b share one
                // Type.
                const Type *mt = type_of(*d.type, owner);
                if (mt == nullptr) {
                    ok = false;
                    // Carries on with the next member so that one pass reports as many errors as
                    // possible; ok makes the whole structure fail afterwards.
                    continue;
                }
                for (const ast::Ident &n : d.names) {
                    for (const Member &m : t->members) {
                        if (same_name(m.name, n.name)) {
                            diag_.error(n.pos, "member '" + n.name + "' is declared twice in " + owner);
                            ok = false;
                        }
                    }
                    Member m;
                    m.name = n.name;
                    m.cpp_name = cpp_name_for(n);
                    m.type = mt;
                    if (d.init != nullptr) {
                        Value v;
                        // Evaluated with a null scope, and separately for each name so that
                        // messages can say owner.member.
                        if (initial_value(*d.init, mt, nullptr, owner + "." + n.name, v)) m.initial = model_.keep(v);
                        else ok = false;
                    }
                    t->members.push_back(m);
                }
            }
            if (!ok) return nullptr;
            out = t;
            break;
        }
        case ast::TypeSpec::Kind::enumeration: {
            // INT holds the values unless a base type is written.
            const Type *holder = model_.types.elementary(Elementary::INT);
            if (!type_spec.name.empty()) {
                holder = named_type(type_spec.name);
                if (holder == nullptr) return nullptr;
                if (!holder->is_integer() && !holder->is_bit_string()) {
                    diag_.error(type_spec.name.pos, "an enumeration's base type must be an integer type, found " + holder->name);
                    return nullptr;
                }
            }
            Type *t = make_anonymous(TypeKind::Enum, owner);
            t->base = holder;
            int64_t next = 0;
            bool ok = true;
            for (const ast::EnumValue &ev : type_spec.values) {
                int64_t value = next;
                // An enumerator without a value takes the previous one plus one: (A, B := 5, C)
                // gives 0, 5, 6. Written values are evaluated with a null scope even inside a
                // block, unlike array bounds, which use scope_.
                if (ev.value != nullptr && !integer(*ev.value, nullptr, "an enumeration value", value)) {
                    ok = false;
                    continue;
                }
                Value check = Value::integer(value, nullptr);
                if (!fit(check, holder, ev.name.pos, ev.name.name)) ok = false;
                for (const Enumerator &e : t->enumerators) {
                    if (same_name(e.name, ev.name.name)) {
                        diag_.error(ev.name.pos, "value '" + ev.name.name + "' is declared twice in " + owner);
                        ok = false;
                    }
                }
                t->enumerators.push_back({ev.name.name, value});
                next = value + 1;
                auto stored = std::make_unique<EnumValue>();
                stored->name = ev.name.name;
                stored->cpp_name = cpp_name_for(ev.name);
                stored->where = ev.name.pos;
                stored->type = t;
                stored->index = t->enumerators.size() - 1;
                // The map keeps a bare pointer while enum_value_storage owns the object, so the
                // pointer is taken before the move. Moving the unique_ptr does not move the
                // EnumValue itself.
                model_.enum_values.emplace(ev.name.key, stored.get());
                model_.enum_value_storage.push_back(std::move(stored));
            }
            if (!ok) return nullptr;
            out = t;
            break;
        }
        case ast::TypeSpec::Kind::subrange: {
            const Type *base = named_type(type_spec.name);
            if (base == nullptr) return nullptr;
            if (!base->is_integer()) {
                diag_.error(type_spec.name.pos, "a subrange's base type must be an integer type, found " + base->name);
                return nullptr;
            }
            int64_t low = 0, high = 0;
            if (!integer(*type_spec.range.low, scope_, "a subrange bound", low) ||
                !integer(*type_spec.range.high, scope_, "a subrange bound", high)) {
                return nullptr;
            }
            Value lv = Value::integer(low, nullptr), hv = Value::integer(high, nullptr);
            // Both ends must fit the base type before they are compared. Equal bounds are allowed
            // and give a subrange of one value.
            if (!fit(lv, base, type_spec.range.pos, owner) || !fit(hv, base, type_spec.range.pos, owner)) return nullptr;
            if (high < low) {
                diag_.error(type_spec.range.pos, "subrange " + std::to_string(low) + ".." + std::to_string(high) + " is empty");
                return nullptr;
            }
            Type *t = make_anonymous(TypeKind::Subrange, base->name + "(" + std::to_string(low) + ".." + std::to_string(high) + ")");
            t->base = base;
            t->low = low;
            t->high = high;
            out = t;
            break;
        }
        case ast::TypeSpec::Kind::ref_to: {
            const Type *target = type_of(*type_spec.element, owner);
            if (target == nullptr) return nullptr;
            out = model_.types.reference_to(target);
            // reference_to may return a type that already has its C++ name, so a name is given
            // only when there is none. The number comes from the same counter as the anonymous
            // types, and the prefix keeps the two apart.
            if (out->cpp_name.empty()) const_cast<Type *>(out)->cpp_name = "RefCell" + std::to_string(anonymous_count_++) + "__";
            break;
        }
    }
    // Records the result on the syntax node, which is passed as const, hence the cast. Cases that
    // returned null early skip this and leave the node's type as it was.
    const_cast<ast::TypeSpec &>(type_spec).type = out;
    return out;
}

}  // namespace talvane::compiler
