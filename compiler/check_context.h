// The body checker's state while it walks one POU: the model, the POU,
// the loop depth, and the lookups and type rules that check_expr.cpp and
// check_stmt.cpp share. Internal to the checker.
#pragma once

#include <string>
#include <vector>

#include "compiler/check_bodies.h"

namespace talvane::compiler {

class BodyChecker {
public:
    BodyChecker(Model &model, Diagnostics &diagnostics, const Pou &pou)
        : model_(model), diag_(diagnostics), pou_(pou) {}

    void check_list(const ast::StmtList &list);

    // Types `e` (and everything under it); `expected` is the type the
    // context wants (an assignment's target, the other operand), which an
    // untyped literal takes when its value fits. Null on an error, which
    // has been reported.
    const Type *expr(const ast::Expr &e, const Type *expected = nullptr);

private:
    // Statements (check_stmt.cpp).
    void stmt(const ast::Stmt &s);
    void assign(const ast::AssignStmt &s);
    void call_statement(const ast::CallStmt &s);
    void if_stmt(const ast::IfStmt &s);
    void case_stmt(const ast::CaseStmt &s);
    void for_stmt(const ast::ForStmt &s);
    void condition(const ast::Expr &e, const char *what);
    void block_call(const ast::Call &call, const Pou &block);

    // Expressions (check_expr.cpp).
    const Type *literal(const ast::Literal &l, const Type *expected);
    const Type *name(const ast::Name &n);
    const Type *member(const ast::Member &m);
    const Type *bit_access(const ast::BitAccess &b);
    const Type *index(const ast::Index &x);
    const Type *unary(const ast::Unary &u, const Type *expected);
    const Type *binary(const ast::Binary &b, const Type *expected);
    const Type *call(const ast::Call &c, bool as_statement, const Type *expected = nullptr);
    bool enable_args(const ast::Call &c);
    const Type *standard_function(const ast::Call &c, const universe::Function &f, const Type *expected);
    const Type *conversion(const ast::Call &c, const universe::ConversionName &conv);
    // The IDE dialect's TIME(): no argument, a TIME.
    const Type *time_since_start(const ast::Call &c);
    const Type *user_function(const ast::Call &c, const Pou &f, bool as_statement);
    void check_binding_args(const ast::Call &c, const Pou &callee, const std::vector<typing::Binding> &bindings);
    // References (check_refs.cpp).
    const Type *deref(const ast::Deref &d);
    const Type *reference_builtin(const ast::Call &c, const Type *expected);
    bool require_addressable(const ast::Expr &e, const char *fn);
    bool reference_assignable(const ast::Expr &value, const Type *from, const Type *to, const char *what);
    const Type *reference_binary(const ast::Binary &b, const Type *tl, const Type *tr);

public:
    // Types a pair of operands so that an untyped literal takes the other
    // operand's type.
    void operands(const ast::Expr &l, const ast::Expr &r, const Type *expected, const Type *&tl, const Type *&tr);
    // True when a value of `from` may be assigned to `to` without a
    // conversion function; the error names both types otherwise.
    bool require_assignable(const ast::Expr &value, const Type *from, const Type *to, const char *what);
    // `e` designates storage the program may write (a variable, a member, an
    // element, a bit); the error says why not.
    bool require_writable(const ast::Expr &e, const char *what);

    const Type *elementary(Elementary e) const { return model_.types.elementary(e); }
    const Type *from_base(universe::Base b) const { return elementary(static_cast<Elementary>(b)); }
    void error(Pos pos, std::string message) { diag_.error(pos, std::move(message)); }
    // The variable a plain name designates in this POU: its own, else a
    // global of the files; null when neither.
    const Variable *visible_variable(const std::string &name) const;
    // The names a misspelt name could have meant, in this POU.
    std::vector<std::string> visible_names() const;

    Model &model_;
    Diagnostics &diag_;
    const Pou &pou_;
    int loop_depth_ = 0;
    bool writing_member_ = false;  // require_writable is looking at a member's base
    // The user functions this POU calls, with where (for the recursion check).
    std::vector<std::pair<const Pou *, Pos>> *calls_ = nullptr;
    // False (and an error) for a type that bodies cannot use yet.
    bool supported_type(Pos pos, const Type *t);
    // False, with an error, when evaluating call `c` (of result type
    // `result`) would keep more long string values on the stack at once
    // than the cycle thread has room for; `frame`: the long strings of the
    // called function's own variables.
    bool within_stack(const ast::Call &c, const Type *result, uint64_t frame = 0);
};


// The annotation slots of the syntax tree are written by the checker only:
// the tree is otherwise read-only from the model's side.
inline void annotate(const ast::Expr &e, const Type *t, const Symbol *s = nullptr) {
    auto &m = const_cast<ast::Expr &>(e);
    m.type = t;
    if (s != nullptr) m.symbol = s;
}

}  // namespace talvane::compiler
