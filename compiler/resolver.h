// The declaration stage's state, shared by its files: resolve.cpp (the
// driver: POUs, variables, orders and checks), resolve_types.cpp (the
// written types), resolve_const.cpp (constant expressions and initial
// values) and resolve_config.cpp (configuration, resources, tasks).
// Internal to the declaration stage; resolve.h is its interface.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "compiler/resolve.h"

namespace talvane::compiler {

class Resolver {
public:
    Resolver(Model &model, Diagnostics &diagnostics) : model_(model), diag_(diagnostics) {}
    ResolveResult run(const std::vector<ResolveUnit> &units);

    // ---- resolve_types.cpp
    // The type a written type names (errors reported; nullptr after one).
    // `owner` names what is declared, for anonymous types' names.
    const Type *type_of(const ast::TypeSpec &type_spec, const std::string &owner);
    // The named type `name` (elementary, TYPE, block), resolving a TYPE on
    // first use; reports an unknown name with a did-you-mean.
    const Type *named_type(const ast::Ident &name);
    // Resolves every TYPE declaration (those no variable used too).
    void resolve_all_named_types();

    // ---- resolve_const.cpp
    // Evaluates a constant expression; false after an error. `scope` is the
    // POU whose VAR CONSTANT names are visible (null at the top level).
    bool evaluate(const ast::Expr &e, const Pou *scope, Value &out);
    // An integer constant (array bounds, string lengths, repeat counts,
    // PRIORITY); false after an error.
    bool integer(const ast::Expr &e, const Pou *scope, const char *what, int64_t &out);
    // Converts `v` to type `t` where the standard allows it for a constant
    // and checks that it fits; false after an error. `what` names the
    // variable or member for the message.
    bool fit(Value &v, const Type *t, Pos pos, const std::string &what);
    // An initial value: an expression, an array or a structure initializer.
    bool initial_value(const ast::Initializer &init, const Type *t, const Pou *scope, const std::string &what,
                       Value &out);
    // The value of a constant variable, evaluated on first use.
    const Value *constant_value(Variable &v, Pos use);

    // ---- resolve_config.cpp
    // The configuration's and resources' names and globals (before the
    // POUs are completed: their constants and VAR_EXTERNAL see them).
    void declare_configuration();
    // Tasks, program instances and the tick.
    void resolve_configuration();
    // Refuses a variable table too large to walk and write.
    void check_table_size();

    // ---- resolve.cpp
    // A variable declared in a section (storage in `into`).
    Variable *declare_variable(const ast::VarSection &section, const ast::VarDecl &decl, const ast::Ident &name,
                               Pou *owner, std::vector<std::unique_ptr<Variable>> &into);
    // Resolves a variable's type and initial value.
    void complete_variable(Variable &v);
    // The name becomes a C++ name; reports one that cannot.
    std::string cpp_name_for(const ast::Ident &name);
    Model &model() { return model_; }
    Diagnostics &diag() { return diag_; }

private:
    friend struct ResolverAccess;
    // What the resolver keeps of each variable's declaration.
    struct PendingVariable {
        const ast::VarDecl *decl = nullptr;
        const Pou *scope = nullptr;
        enum class State { declared, typing, typed, valuing, done } state = State::declared;
    };
    struct PendingType {
        const ast::TypeDecl *decl = nullptr;
        Type *type = nullptr;  // the declared type object (filled in when resolved)
        enum class State { declared, resolving, done } state = State::declared;
    };

    void declare_units(const std::vector<ResolveUnit> &units);
    void declare_pou(const ast::Pou &p, bool library);
    void declare_globals(const std::vector<ast::VarSection> &sections, std::vector<std::unique_ptr<Variable>> &into,
                         const std::string &cpp_prefix);
    void complete_pous();
    void check_init_order(Pou &p);
    void check_self_containment();
    void check_location(const Variable &v);
    void check_externals(Pou &p);
    void check_cpp_names();
    void assign_access(Pou &p);
    bool make_default_configuration();
    const Type *resolve_named(PendingType &pending);
    Type *make_anonymous(TypeKind kind, std::string name);
    // Every name a did-you-mean may suggest for a type.
    std::vector<std::string> type_names() const;
    std::vector<std::string> constant_names(const Pou *scope) const;
    Pos pos_of(const Variable &v) const { return v.where; }

    Model &model_;
    Diagnostics &diag_;
    std::map<const Variable *, PendingVariable> pending_;
    std::map<std::string, PendingType> pending_types_;  // by upper-case name
    std::map<std::string, Pos> pou_positions_;
    const ast::Configuration *configuration_ = nullptr;
    bool default_configuration_ = false;
    // The POU whose declarations are being resolved: its VAR CONSTANT names
    // are visible to array bounds and string lengths.
    const Pou *scope_ = nullptr;
    // How many types and constants are being resolved inside one another:
    // a chain longer than kMaxDepth is refused before the stack runs out.
    int depth_ = 0;
    bool depth_reported_ = false;
public:
    static constexpr int kMaxDepth = 200;
    // Enters one more level; false (reported once) past kMaxDepth.
    bool enter(Pos pos);
    void leave() { --depth_; }
private:
    size_t anonymous_count_ = 0;
};

// Whole-range checks of integers held as sign and magnitude.
bool fits_signed(bool negative, uint64_t magnitude, int64_t low, int64_t high);

}  // namespace talvane::compiler
