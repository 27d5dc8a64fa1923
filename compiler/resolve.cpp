// The declaration stage's driver: POUs and their variables in storage and
// init order, global lists, and the checks that need the whole model
// (INIT_ORDER, blocks containing themselves, locations, VAR_EXTERNAL, and
// names that generated C++ could not hold apart).
#include <functional>
#include <set>

#include "compiler/names.h"
#include "compiler/resolver.h"

namespace talvane::compiler {

namespace {

// Kinds without a case of their own fall to Section::Var. That includes access and config, but
// declare_pou() refuses those sections before declaring any variable, so they do not arrive here
// as plain variables by that path.
Section section_of(ast::SectionKind k) {
    switch (k) {
        case ast::SectionKind::input: return Section::Input;
        case ast::SectionKind::output: return Section::Output;
        case ast::SectionKind::in_out: return Section::InOut;
        case ast::SectionKind::temp: return Section::Temp;
        case ast::SectionKind::global: return Section::Global;
        case ast::SectionKind::external: return Section::External;
        default: return Section::Var;
    }
}

PouKind pou_kind_of(ast::PouKind k) {
    switch (k) {
        case ast::PouKind::function_block: return PouKind::FunctionBlock;
        case ast::PouKind::function: return PouKind::Function;
        default: return PouKind::Program;
    }
}

// Rebuilds the location in one spelling, whatever case the source used: letters become upper case,
// a missing size becomes X, and the numbers are joined by dots. Area 'i', no size and address {0,
// 3} give "%IX0.3".
std::string location_text(const ast::Location &l) {
    std::string out = "%";
    out += static_cast<char>(l.area >= 'a' ? l.area - 'a' + 'A' : l.area);
    char size = l.size == 0 ? 'X' : static_cast<char>(l.size >= 'a' ? l.size - 'a' + 'A' : l.size);
    out += size;
    for (size_t i = 0; i < l.address.size(); ++i) out += (i ? "." : "") + std::to_string(l.address[i]);
    return out;
}

}  // namespace

// The Resolver lives for this call only; what lasts is written to the model. Each Pou keeps a
// pointer to its syntax (see declare_pou()), so the units must stay alive as long as that pointer
// is used.
ResolveResult resolve(const std::vector<ResolveUnit> &units, Model &model, Diagnostics &diagnostics) {
    Resolver r(model, diagnostics);
    return r.run(units);
}

// Two different source names may come out of cpp_identifier() alike; check_cpp_names() compares
// these results, not the source names, to find such clashes.
std::string Resolver::cpp_name_for(const ast::Ident &name) { return cpp_identifier(name.name); }

// Counts one more level of a definition chain. Only a true result has raised depth_, so only then
// is there a level to give back; on false the caller must stop descending.
bool Resolver::enter(Pos pos) {
    if (depth_ >= kMaxDepth) {
        // The flag limits this to one error for the whole run, since one overlong chain would
        // otherwise be reported again at each attempt to follow it.
        if (!depth_reported_) {
            diag_.error(pos, "types or constants defined through more than " + std::to_string(kMaxDepth) +
                                 " others in a chain");
            depth_reported_ = true;
        }
        return false;
    }
    ++depth_;
    return true;
}

// Collects the names of constants visible from a scope: the POU's own first, then the globals,
// then the enumeration values. A null scope gives only the last two groups. Names are not made
// unique, so a local constant that hides a global one appears twice.
std::vector<std::string> Resolver::constant_names(const Pou *scope) const {
    std::vector<std::string> out;
    if (scope != nullptr) {
        for (const auto &v : scope->variables) {
            if (v->constant) out.push_back(v->name);
        }
    }
    for (const Variable *v : model_.all_globals()) {
        if (v->constant) out.push_back(v->name);
    }
    for (const auto &ev : model_.enum_value_storage) out.push_back(ev->name);
    return out;
}

// The order of the steps matters. All names are declared before any type is resolved, so
// declarations may refer to later ones. Variables get their types before the checks that compare
// types, and assign_access() comes after check_externals(), which sets the global each
// VAR_EXTERNAL stands for.
ResolveResult Resolver::run(const std::vector<ResolveUnit> &units) {
    declare_units(units);
    if (configuration_ != nullptr) declare_configuration();
    resolve_all_named_types();
    // all_globals() hands out const pointers, but the variables belong to the model that this
    // stage is still filling, hence the cast.
    for (const Variable *v : model_.all_globals()) complete_variable(const_cast<Variable &>(*v));
    complete_pous();
    check_self_containment();
    for (auto &p : model_.pous) {
        check_init_order(*p);
        check_externals(*p);
        for (const auto &v : p->variables) check_location(*v);
    }
    for (const Variable *v : model_.all_globals()) check_location(*v);
    if (configuration_ != nullptr) {
        resolve_configuration();
    } else {
        default_configuration_ = make_default_configuration();
    }
    // Skipped once anything has been reported, because types may then be null or replaced by
    // placeholders, and sizes taken from them would mean nothing.
    if (!diag_.has_errors()) check_table_size();
    for (auto &p : model_.pous) assign_access(*p);
    // Comes after the configuration step, as it also claims the names of the resources and tasks
    // found in model_.configuration.
    check_cpp_names();
    ResolveResult result;
    result.ok = !diag_.has_errors();
    result.default_configuration = default_configuration_;
    return result;
}

// Works in passes over all units, one kind of declaration at a time: types, then POUs, then the
// configuration, then globals. declare_pou() looks in pending_types_ for a type of the same name,
// so every type must be entered before the first POU.
void Resolver::declare_units(const std::vector<ResolveUnit> &units) {
    for (const ResolveUnit &u : units) {
        for (const ast::TypeDecl &t : u.unit->types) {
            if (model_.types.elementary_named(t.name.name) != nullptr) {
                diag_.error(t.name.pos, "'" + t.name.name + "' is an elementary type and cannot be declared again");
                continue;
            }
            auto previous = pending_types_.find(t.name.key);
            if (previous != pending_types_.end()) {
                diag_.error(t.name.pos, "type '" + t.name.name + "' is declared twice");
                diag_.note(previous->second.decl->name.pos, "the first declaration is here");
                continue;
            }
            PendingType pending;
            pending.decl = &t;
            // The type enters the model as a bare Alias under its name, so that other declarations
            // can point to it before its own definition is worked out. The position and library
            // flag are recorded now for later messages.
            pending.type = model_.types.make(TypeKind::Alias, t.name.name);
            pending.type->cpp_name = cpp_name_for(t.name);
            pending.type->decl_file = t.name.pos.file;
            pending.type->decl_offset = t.name.pos.offset;
            pending.type->library = u.library;
            pending_types_.emplace(t.name.key, pending);
            model_.named_types.emplace(t.name.key, pending.type);
        }
    }
    for (const ResolveUnit &u : units) {
        for (const auto &p : u.unit->pous) declare_pou(*p, u.library);
    }
    for (const ResolveUnit &u : units) {
        for (const auto &c : u.unit->configurations) {
            if (u.library) {
                diag_.error(c->pos, "a library file cannot hold a CONFIGURATION");
            } else if (configuration_ == nullptr) {
                // The first CONFIGURATION found in a non-library unit is the one kept; further
                // ones are reported and otherwise ignored, so the later steps still have one to
                // work on.
                configuration_ = c.get();
            } else {
                diag_.error(c->name.pos, "a second CONFIGURATION '" + c->name.name + "': an application has one");
                diag_.note(configuration_->name.pos, "the first is here");
            }
        }
    }
    // Global lists are declared once the POUs are known (their types may be
    // blocks), in the order the files give them.
    for (const ResolveUnit &u : units) declare_globals(u.unit->globals, model_.globals, "");
}

// Declares every name of the given sections as a global, in source order, and appends it to
// `into`. With an empty prefix the C++ name is kept as it is; with prefix "R1" the C++ name
// "speed" becomes "R1__speed".
void Resolver::declare_globals(const std::vector<ast::VarSection> &sections,
                               std::vector<std::unique_ptr<Variable>> &into, const std::string &cpp_prefix) {
    for (const ast::VarSection &s : sections) {
        for (const ast::VarDecl &d : s.decls) {
            for (const ast::Ident &n : d.names) {
                Variable *v = declare_variable(s, d, n, nullptr, into);
                if (v != nullptr && !cpp_prefix.empty()) v->cpp_name = cpp_prefix + "__" + v->cpp_name;
                // declare_variable() has already copied the name without the prefix into cpp, so
                // it must be set again here. assign_access() later copies this text into each
                // VAR_EXTERNAL bound to the global.
                if (v != nullptr) v->cpp = v->cpp_name;
            }
        }
    }
}

// Enters a POU with its type and variables, but resolves no types yet: that is left to
// complete_pous(). If the name is an elementary type, another POU or a declared type, the error is
// reported and nothing is added to the model.
void Resolver::declare_pou(const ast::Pou &a, bool library) {
    if (model_.types.elementary_named(a.name.name) != nullptr) {
        diag_.error(a.name.pos, "'" + a.name.name + "' is an elementary type and cannot name a " +
                                    pou_kind_name(pou_kind_of(a.kind)));
        return;
    }
    if (const Pou *previous = model_.find_pou(a.name.name)) {
        diag_.error(a.name.pos, "'" + a.name.name + "' is declared twice");
        diag_.note(previous->where, "the first declaration is here");
        return;
    }
    auto type = pending_types_.find(a.name.key);
    if (type != pending_types_.end()) {
        diag_.error(a.name.pos, "'" + a.name.name + "' is declared as a type and as a " + pou_kind_name(pou_kind_of(a.kind)));
        diag_.note(type->second.decl->name.pos, "the type is declared here");
        return;
    }
    auto pou = std::make_unique<Pou>();
    // This reference stays good after the unique_ptr is moved into model_.pous: the move hands
    // over the pointer, not the Pou. The type's pou and each variable's owner rely on that fixed
    // address too.
    Pou &p = *pou;
    p.kind = pou_kind_of(a.kind);
    p.name = a.name.name;
    p.cpp_name = cpp_name_for(a.name);
    p.where = a.name.pos;
    p.library = library;
    p.native = !a.has_body();
    p.syntax = &a;
    // Every POU gets a Type of its own that points back to it. Through this type a variable can be
    // declared as a block instance, and check_self_containment() gets from a variable to the block
    // it holds.
    Type *t = model_.types.make(p.kind == PouKind::FunctionBlock ? TypeKind::FunctionBlock
                                : p.kind == PouKind::Program   ? TypeKind::Program
                                                               : TypeKind::Function,
                                p.name);
    t->cpp_name = p.cpp_name;
    t->pou = &p;
    t->decl_file = a.name.pos.file;
    t->decl_offset = a.name.pos.offset;
    p.type = t;
    model_.pous.push_back(std::move(pou));

    // A block's EN and ENO come first, undeclared; both start TRUE.
    if (p.kind == PouKind::FunctionBlock) {
        // They must be in the list before the declared sections are read: a block that declares
        // its own EN then meets the implicit one in declare_variable() and gets the message meant
        // for that case. Their type and value are set here because they have no entry in pending_,
        // which makes complete_variable() pass over them.
        for (const char *name : {"EN", "ENO"}) {
            auto v = std::make_unique<Variable>();
            v->name = name;
            v->cpp_name = name;
            // Index 2 of "EN" is the terminating zero, and of "ENO" it is 'O', so EN becomes an
            // input and ENO an output.
            v->section = name[2] == 'O' ? Section::Output : Section::Input;
            v->type = model_.types.elementary(Elementary::BOOL);
            v->initial = model_.keep(Value::integer(1, v->type));
            v->implicit = true;
            v->owner = &p;
            v->where = a.name.pos;
            p.variables.push_back(std::move(v));
        }
    }
    for (const ast::VarSection &s : a.sections) {
        if (s.kind == ast::SectionKind::global || s.kind == ast::SectionKind::access ||
            s.kind == ast::SectionKind::config) {
            diag_.error(s.pos, std::string(s.kind == ast::SectionKind::global ? "VAR_GLOBAL" : "this section") +
                                   " inside a " + pou_kind_name(p.kind) +
                                   " is not supported: declare globals at the top level of a file or in the CONFIGURATION");
            continue;
        }
        if (p.kind == PouKind::Function && s.kind == ast::SectionKind::external) {
            // Functions see every global anyway; VAR_EXTERNAL is accepted.
        }
        for (const ast::VarDecl &d : s.decls) {
            for (const ast::Ident &n : d.names) declare_variable(s, d, n, &p, p.variables);
        }
    }
    // A function's result: a variable named as the function.
    if (p.kind == PouKind::Function && a.result != nullptr) {
        // The result is added last, after all declared variables, so the loop below can compare
        // its name with each of them. Its type stays null until complete_pous() resolves the
        // declared result type, and its fixed C++ name keeps it apart from the function's own
        // name.
        auto v = std::make_unique<Variable>();
        v->name = p.name;
        v->cpp_name = "result__";
        v->section = Section::Output;
        v->implicit = true;
        v->owner = &p;
        v->where = a.name.pos;
        for (const auto &other : p.variables) {
            if (same_name(other->name, p.name)) {
                diag_.error(other->where, "'" + other->name + "' is the name of the function's result");
            }
        }
        p.result_variable = v.get();
        p.variables.push_back(std::move(v));
    }
}

// Adds one variable to `into` and to pending_, without its type or initial value;
// complete_variable() supplies those. Returns null only for a name already taken, in which case
// nothing is added. Other faults are reported but the variable is still declared, so that uses of
// it do not bring further errors.
Variable *Resolver::declare_variable(const ast::VarSection &section, const ast::VarDecl &decl, const ast::Ident &name,
                                     Pou *owner, std::vector<std::unique_ptr<Variable>> &into) {
    for (const auto &other : into) {
        if (same_name(other->name, name.name)) {
            if (other->implicit) {
                diag_.error(name.pos, "'" + name.name + "' is declared by every function block: it cannot be declared again");
            } else {
                diag_.error(name.pos, "'" + name.name + "' is declared twice" + (owner ? " in " + owner->name : ""));
                diag_.note(other->where, "the first declaration is here");
            }
            return nullptr;
        }
    }
    // A global must be unique over all global lists of the model, not just the one being filled. A
    // POU's variable is not compared with the globals, so it may reuse a global's name.
    if (owner == nullptr) {
        for (const Variable *g : model_.all_globals()) {
            if (same_name(g->name, name.name)) {
                diag_.error(name.pos, "global '" + name.name + "' is declared twice");
                diag_.note(g->where, "the first declaration is here");
                return nullptr;
            }
        }
    }
    auto v = std::make_unique<Variable>();
    v->name = name.name;
    v->cpp_name = cpp_name_for(name);
    v->cpp = v->cpp_name;
    // Without an owner the section is Global whatever the syntax says, since globals are declared
    // only through declare_globals(). PERSISTENT is folded into retain on the next line, and the
    // two are not told apart afterwards.
    v->section = owner == nullptr ? Section::Global : section_of(section.kind);
    v->retain = section.retain || section.persistent;
    v->non_retain = section.non_retain;
    v->constant = section.constant;
    v->owner = owner;
    v->where = name.pos;
    if (decl.has_location) {
        v->has_location = true;
        v->location.area = decl.location.area;
        // A location without a size letter means a single bit, so it is stored as 'X', the same
        // letter location_text() puts into the text used by messages.
        v->location.size = decl.location.size == 0 ? 'X' : decl.location.size;
        v->location.address = decl.location.address;
        v->location.text = location_text(decl.location);
        if (decl.location.partial) {
            diag_.error(decl.location.pos, "a partly given location (" + decl.location.text + ") is not supported");
        }
    }
    // A fault of the section's header is said once, at its first name, not
    // once per variable it declares.
    const bool section_head = &decl == &section.decls.front() && &name == &decl.names.front();
    if (v->retain && v->non_retain && section_head) {
        diag_.error(section.pos, "a section cannot be both RETAIN and NON_RETAIN");
    }
    if (v->retain && section_head &&
        (v->section == Section::InOut || v->section == Section::External || v->section == Section::Temp)) {
        diag_.error(section.pos, std::string(section_name(v->section)) + " cannot be RETAIN");
    }
    // VAR_IN_OUT CONSTANT: an in-out the body only reads (passed by
    // reference without a copy, as the IDE's libraries pass long strings).
    if (v->constant && section_head && v->section != Section::Var && v->section != Section::Global &&
        v->section != Section::External && v->section != Section::Input && v->section != Section::InOut) {
        diag_.error(section.pos, std::string(section_name(v->section)) + " cannot be CONSTANT");
    }
    if (owner != nullptr && owner->kind == PouKind::Program && v->section == Section::InOut) {
        diag_.error(name.pos, "a PROGRAM's VAR_IN_OUT '" + name.name +
                                  "' is not supported: a configuration binds no program's variables");
    }
    if (decl.r_edge || decl.f_edge) {
        diag_.error(decl.pos, "R_EDGE and F_EDGE are not supported: use R_TRIG or F_TRIG");
    }
    // Taken before the move below, which empties v. The address serves as the key in pending_ and
    // stays the same when the list grows, as the list holds pointers and not the variables
    // themselves.
    Variable *out = v.get();
    PendingVariable pending;
    pending.decl = &decl;
    pending.scope = owner;
    pending_.emplace(out, pending);
    into.push_back(std::move(v));
    return out;
}

// Brings a variable from declared to typed and then to done, each step once, so repeated calls
// cost nothing. A call that finds it in typing or valuing does neither step and returns: re-entry
// ends there instead of recursing, and the caller may then see a null type or no value. Variables
// without a pending_ entry (EN, ENO, a function's result) are left alone.
void Resolver::complete_variable(Variable &v) {
    auto it = pending_.find(&v);
    if (it == pending_.end()) return;
    PendingVariable &p = it->second;
    if (p.state == PendingVariable::State::declared) {
        p.state = PendingVariable::State::typing;
        // type_of() works in the scope held in scope_. The outer value is put back afterwards, so
        // that completing one variable in the middle of another leaves the outer one's scope as it
        // was. For globals the scope is null.
        const Pou *outer = scope_;
        scope_ = p.scope;
        v.type = type_of(*p.decl->type, v.name);
        scope_ = outer;
        // An in-out is exempt, because it refers to the caller's instance and the function itself
        // holds no state.
        if (v.type != nullptr && v.type->resolved()->kind == TypeKind::FunctionBlock && v.owner != nullptr &&
            v.owner->kind == PouKind::Function && v.section != Section::InOut) {
            diag_.error(v.where, "a FUNCTION cannot hold a function block instance ('" + v.name + "'): it keeps no state");
        }
        p.state = PendingVariable::State::typed;
    }
    // Deliberately a second test and not an else: the step above ends in the typed state, so one
    // call normally carries the variable through both steps.
    if (p.state == PendingVariable::State::typed) {
        p.state = PendingVariable::State::valuing;
        // A null type means that the type could not be resolved. The initial value is then not
        // looked at, as there is nothing to check it against.
        if (v.type != nullptr && p.decl->init != nullptr) {
            if (v.section == Section::InOut || v.section == Section::External) {
                diag_.error(p.decl->init->pos, std::string(section_name(v.section)) + " takes no initial value");
            } else if (v.type->is_block() && p.decl->init->kind != ast::Initializer::Kind::structure) {
                diag_.error(p.decl->init->pos, "a function block instance takes no initial value but (NAME := value, ...)");
            } else {
                Value value;
                // The value is stored only on success; after a failure v.initial stays as it was.
                if (initial_value(*p.decl->init, v.type, p.scope, v.name, value)) v.initial = model_.keep(value);
            }
        } else if (v.constant && p.decl->init == nullptr && v.section != Section::External &&
                   v.section != Section::InOut && v.section != Section::Input) {
            // (An input's or in-out's value is the caller's: no default is meant.)
            diag_.warning(v.where, "constant '" + v.name + "' has no initial value: it is its type's default");
        }
        p.state = PendingVariable::State::done;
    }
}

// Completes the variables of each POU and then a function's result. The result variable is not in
// pending_, so it gets its type here, the same one as the function's. A function without a
// declared result has neither.
void Resolver::complete_pous() {
    for (auto &p : model_.pous) {
        for (auto &v : p->variables) complete_variable(*v);
        if (p->kind == PouKind::Function) {
            if (p->syntax->result != nullptr) {
                p->result = type_of(*p->syntax->result, p->name);
                if (p->result_variable != nullptr) const_cast<Variable *>(p->result_variable)->type = p->result;
            }
        }
    }
}

// Sets p.init_order to every variable of the POU except its VAR_EXTERNALs, which have no storage
// here. It is declaration order unless a valid INIT_ORDER is given. Whatever errors are found, the
// list is complete and free of repeats, so later code can walk it without checks.
void Resolver::check_init_order(Pou &p) {
    std::vector<const Variable *> record;
    for (const auto &v : p.variables) {
        if (v->section != Section::External) record.push_back(v.get());
    }
    const ast::InitOrder &order = p.syntax->init_order;
    if (!order.present) {
        p.init_order = record;
        return;
    }
    p.declared_init_order = true;
    if (p.kind == PouKind::Function) {
        diag_.error(order.pos, "a FUNCTION has no INIT_ORDER: its variables start anew at each call");
        p.init_order = record;
        return;
    }
    bool ok = true;
    std::vector<const Variable *> given;
    std::vector<std::string> names;
    // The record includes the implicit variables, so a block's INIT_ORDER has to name EN and ENO
    // as well. For a block with IN1 and Q, the order EN, ENO, Q is reported as missing IN1.
    for (const Variable *v : record) names.push_back(v->name);
    for (const ast::Ident &n : order.names) {
        const Variable *v = p.find(n.name);
        if (v == nullptr || v->section == Section::External) {
            std::string hint = did_you_mean(n.name, names);
            diag_.error(n.pos, "INIT_ORDER of " + p.name + " names '" + n.name + "', which is not one of its variables" +
                                   (hint.empty() ? "" : "; did you mean '" + hint + "'?"));
            ok = false;
            continue;
        }
        bool twice = false;
        for (const Variable *g : given) twice = twice || g == v;
        if (twice) {
            diag_.error(n.pos, "INIT_ORDER of " + p.name + " names '" + n.name + "' twice");
            ok = false;
            continue;
        }
        given.push_back(v);
    }
    std::string missing;
    for (const Variable *v : record) {
        bool named = false;
        for (const Variable *g : given) named = named || g == v;
        if (!named) missing += (missing.empty() ? "" : ", ") + v->name;
    }
    if (!missing.empty()) {
        diag_.error(order.pos, "INIT_ORDER of " + p.name + " must name each of its variables once; missing: " + missing);
        ok = false;
    }
    // One unknown, repeated or missing name is enough to drop the given order as a whole, because
    // a partial one would leave variables uninitialised.
    p.init_order = ok ? given : record;
}

void Resolver::check_self_containment() {
    // Depth first over the blocks each block holds (through arrays and
    // structures); a block met again on the path contains itself.
    enum class Mark { none, active, done };
    std::map<const Pou *, Mark> marks;
    std::vector<const Pou *> path;
    // Later walks over instances recurse once per level: keep them shallow.
    constexpr size_t kMaxNesting = 100;
    bool nesting_reported = false;
    // visit and through call each other, so visit is declared first and assigned after through
    // exists.
    std::function<void(const Pou *)> visit;
    std::function<void(const Type *)> through = [&](const Type *t) {
        if (t == nullptr) return;
        const Type *r = t->resolved();
        // Only a function block leads on to another POU. Other kinds that are not arrays or
        // structures end the walk, so a reference does not count as containment.
        if (r->kind == TypeKind::FunctionBlock) visit(r->pou);
        if (r->kind == TypeKind::Array) through(r->element);
        if (r->kind == TypeKind::Struct) {
            for (const Member &m : r->members) through(m.type);
        }
    };
    visit = [&](const Pou *p) {
        // This reference stays valid while deeper visits add entries, since inserting into a
        // std::map does not move the others.
        Mark &m = marks[p];
        if (m == Mark::done) return;
        if (m == Mark::active) {
            std::string chain;
            bool on = false;
            // The chain starts where p first stands on the path, so blocks that merely lead to the
            // cycle are left out. With the path A, B, C and B met again, the message reads "B
            // contains itself (B > C > B)".
            for (const Pou *q : path) {
                on = on || q == p;
                if (on) chain += q->name + " > ";
            }
            diag_.error(p->where, p->name + " contains itself (" + chain + p->name + ")");
            return;
        }
        // With 100 blocks on the path the next one is refused. It is not marked, so the loop over
        // all POUs can still visit it from a shorter path and find a cycle below it.
        if (path.size() >= kMaxNesting) {
            if (!nesting_reported) diag_.error(p->where, "blocks nested more than " + std::to_string(kMaxNesting) + " deep");
            nesting_reported = true;
            return;
        }
        m = Mark::active;
        path.push_back(p);
        for (const auto &v : p->variables) {
            // An in-out or VAR_EXTERNAL refers to storage held elsewhere, so a block may have an
            // in-out of its own type without containing itself.
            if (v->section != Section::InOut && v->section != Section::External) through(v->type);
        }
        path.pop_back();
        marks[p] = Mark::done;
    };
    for (const auto &p : model_.pous) visit(p.get());
    // A cycle makes storage sizes infinite: cut it so that later stages end.
    if (diag_.has_errors()) {
        for (const auto &marked : marks) {
            const Pou *p = marked.first;
            for (auto &v : const_cast<Pou *>(p)->variables) {
                // A fresh set for each variable. It stops the search on cycles that do not pass
                // through p, which would otherwise never end; those are found when one of their
                // own blocks is taken as p.
                std::set<const Pou *> seen;
                std::function<bool(const Type *)> cycles = [&](const Type *t) -> bool {
                    if (t == nullptr) return false;
                    const Type *r = t->resolved();
                    if (r->kind == TypeKind::FunctionBlock) {
                        if (r->pou == p) return true;
                        if (!seen.insert(r->pou).second) return false;
                        for (const auto &w : r->pou->variables) {
                            if (w->section != Section::InOut && w->section != Section::External && cycles(w->type)) return true;
                        }
                    }
                    if (r->kind == TypeKind::Array) return cycles(r->element);
                    if (r->kind == TypeKind::Struct) {
                        for (const Member &mm : r->members) {
                            if (cycles(mm.type)) return true;
                        }
                    }
                    return false;
                };
                if (v->section != Section::InOut && v->section != Section::External && cycles(v->type)) {
                    // BOOL is a placeholder that ends the cycle. Blocks are taken one after
                    // another and see the earlier cuts: if A holds b of type B and B holds a of
                    // type A, then once A.b is BOOL the search from B finds no way back, and B.a
                    // keeps its type. An error has been reported by then, so run() returns ok as
                    // false.
                    v->type = model_.types.elementary(Elementary::BOOL);
                }
            }
        }
    }
}

// Checks who owns the variable, its section, its type, its width and the bit number, in that
// order. It stops at the first fault, so a variable gets at most one error here.
void Resolver::check_location(const Variable &v) {
    if (!v.has_location) return;
    if (v.owner != nullptr && v.owner->kind != PouKind::Program) {
        diag_.error(v.where, "'" + v.name + "' of " + pou_kind_name(v.owner->kind) + " " + v.owner->name +
                                 " cannot be located: only a PROGRAM's and global variables have locations");
        return;
    }
    if (v.section == Section::InOut || v.section == Section::External || v.section == Section::Temp) {
        diag_.error(v.where, std::string(section_name(v.section)) + " '" + v.name + "' cannot be located");
        return;
    }
    if (v.type == nullptr) return;
    const Type *holder = v.type->resolved();
    // The width of the variable in bits, or 0 for a type that cannot be located. BOOL is 1
    // although it takes a whole cell; the others are 8 times their size in bytes, so a 2-byte INT
    // needs 16 and fits a location of exactly 16 bits. An alias counts as the type it resolves to.
    uint32_t bits = holder->kind == TypeKind::Elementary &&
                            (holder->value_class == TYPE_CLASS_SIGNED || holder->value_class == TYPE_CLASS_UNSIGNED ||
                             holder->value_class == TYPE_CLASS_REAL || holder->value_class == TYPE_CLASS_BOOL)
                        ? (holder->elementary == Elementary::BOOL ? 1u : 8u * holder->value_size)
                        : 0u;
    if (bits == 0) {
        diag_.error(v.where, "'" + v.name + "' of type " + v.type->name + " cannot be located: only BOOL, integers, "
                             "bit strings and REAL types have locations");
        return;
    }
    uint32_t room = v.location.bits();
    if (bits != room) {
        diag_.error(v.where, "'" + v.name + "' of type " + v.type->name + " (" + std::to_string(bits) +
                                 (bits == 1 ? " bit" : " bits") + ") cannot be at " + v.location.text + ", which holds " +
                                 std::to_string(room) + (room == 1 ? " bit" : " bits"));
        return;
    }
    // With two or more numbers the last one is the bit within a byte: %IX0.7 passes and %IX0.8 is
    // refused. A single number has no separate bit part, so it is not tested here.
    if (v.location.size == 'X' && v.location.address.size() >= 2 && v.location.address.back() > 7) {
        diag_.error(v.where, "bit " + std::to_string(v.location.address.back()) + " of " + v.location.text +
                                 " does not exist: a byte's bits are 0..7");
    }
}

// Binds each VAR_EXTERNAL to the global of its name. When the name is unknown or the types differ,
// v->global is left unset, and assign_access() then falls back on the variable's own C++ name.
void Resolver::check_externals(Pou &p) {
    for (auto &v : p.variables) {
        if (v->section != Section::External) continue;
        const Variable *g = model_.find_global(v->name);
        if (g == nullptr) {
            std::vector<std::string> names;
            for (const Variable *x : model_.all_globals()) names.push_back(x->name);
            std::string hint = did_you_mean(v->name, names);
            diag_.error(v->where, "VAR_EXTERNAL '" + v->name + "' names no global variable" +
                                      (hint.empty() ? "" : "; did you mean '" + hint + "'?"));
            continue;
        }
        // Resolved types are compared by address, so an alias agrees with the type it stands for.
        // A null type was not resolved, and comparing it would only add a second error.
        if (v->type != nullptr && g->type != nullptr && v->type->resolved() != g->type->resolved()) {
            diag_.error(v->where, "VAR_EXTERNAL '" + v->name + "' is declared " + v->type->name + ", but the global is " +
                                      g->type->name);
            diag_.note(g->where, "the global is declared here");
            continue;
        }
        // Only this direction is refused, as it would open a constant to writing. A CONSTANT
        // external of a variable global is accepted. The binding below is made in either case.
        if (g->constant && !v->constant) {
            diag_.error(v->where, "VAR_EXTERNAL '" + v->name + "' must be CONSTANT: the global is");
            diag_.note(g->where, "the global is declared here");
        }
        v->global = g;
    }
}

// Sets the C++ text by which the POU's body reaches each variable. For a variable X: "X" in a
// function, "data__->X" in a program or block, and for an in-out, which is a pointer, "(*X)" or
// "(*data__->X)". The parentheses are needed because a member access or index written after the
// text would otherwise bind to the pointer.
void Resolver::assign_access(Pou &p) {
    for (auto &v : p.variables) {
        if (v->section == Section::External) {
            v->cpp = v->global != nullptr ? v->global->cpp : v->cpp_name;
        } else if (p.kind == PouKind::Function) {
            v->cpp = v->section == Section::InOut ? "(*" + v->cpp_name + ")" : v->cpp_name;
            // An array result's cells are in the holder the function returns.
            if (v.get() == p.result_variable && v->type != nullptr && v->type->is_array()) v->cpp += ".v";
        } else if (v->section == Section::InOut) {
            v->cpp = "(*data__->" + v->cpp_name + ")";
        } else {
            v->cpp = "data__->" + v->cpp_name;
        }
    }
}

void Resolver::check_cpp_names() {
    // Everything generated code declares at file scope: records, globals,
    // task flags, resources' entry points.
    struct Named {
        std::string what;
        Pos where;
    };
    std::map<std::string, Named> seen;
    // The first to claim a C++ name keeps it, as emplace() does not overwrite; later claimants are
    // reported against it. The order of the claims below therefore decides which of two
    // declarations gets the error.
    auto claim = [&](const std::string &cpp, const std::string &what, Pos where) {
        auto [it, fresh] = seen.emplace(cpp, Named{what, where});
        if (!fresh) {
            diag_.error(where, what + " has the name of " + it->second.what);
            diag_.note(it->second.where, "that is declared here");
        }
    };
    for (const auto &p : model_.pous) claim(p->cpp_name, std::string(pou_kind_name(p->kind)) + " " + p->name, p->where);
    // Of the derived types only structures have a C++ record of their name;
    // aliases, enumerations and subranges are their base's cells.
    for (const auto &[key, t] : model_.named_types) {
        (void)key;
        if (t->kind == TypeKind::Struct) claim(t->cpp_name, "type " + t->name, Pos{t->decl_file, t->decl_offset});
    }
    for (const Variable *g : model_.all_globals()) claim(g->cpp_name, "global variable " + g->name, g->where);
    for (const auto &r : model_.configuration.resources) {
        claim(r->cpp_name, "resource " + r->name, r->where);
        for (const auto &t : r->tasks) claim(t->cpp_name, "task " + t->name, t->where);
    }
    // A record member (or a function's variable) may not take the name of
    // a type: in C++ it would change what the type's name means there.
    auto is_type = [](const std::string &what) {
        return what.rfind("FUNCTION_BLOCK ", 0) == 0 || what.rfind("PROGRAM ", 0) == 0 ||
               what.rfind("FUNCTION ", 0) == 0 || what.rfind("type ", 0) == 0;
    };
    for (const auto &[key, t] : model_.named_types) {
        (void)key;
        if (t->kind != TypeKind::Struct) continue;
        // The position given is that of the structure, since the error is placed by the type's own
        // file and offset.
        for (const Member &m : t->members) {
            auto it = seen.find(m.cpp_name);
            if (it != seen.end() && is_type(it->second.what)) {
                diag_.error(Pos{t->decl_file, t->decl_offset},
                            "member '" + m.name + "' of " + t->name + " has the name of " + it->second.what +
                                ": rename one of them");
            }
        }
    }
    for (const auto &p : model_.pous) {
        for (const auto &v : p->variables) {
            // EN, ENO and a function's result are not the user's to rename, so they are not
            // compared.
            if (v->implicit) continue;
            auto it = seen.find(v->cpp_name);
            // Only a clash with a type counts. A local variable with the C++ name of a global, a
            // task or a resource passes, as it merely hides that name inside the POU.
            if (it != seen.end() && is_type(it->second.what)) {
                diag_.error(v->where, "variable '" + v->name + "' of " + p->name + " has the name of " + it->second.what +
                                          ": rename one of them");
            }
        }
    }
}

}  // namespace talvane::compiler
