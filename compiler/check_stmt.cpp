// Checking of statements: assignments (a writable target, an assignable
// value), calls of function block instances and functions, the conditions
// of IF, WHILE and REPEAT, CASE selectors and labels, FOR's control
// variable and bounds, EXIT and CONTINUE inside loops.
#include <set>

#include "compiler/check_context.h"

namespace talvane::compiler {

// Each statement is checked in order, and the stop test comes before each one. Once diagnostics
// have stopped, this list ends, and so does any enclosing list when control returns to it.
void BodyChecker::check_list(const ast::StmtList &list) {
    for (const auto &s : list) {
        if (diag_.stopped()) return;
        stmt(*s);
    }
}

// Dispatches on the statement's kind. Compound statements come back here through check_list for
// their bodies, so nesting in the source becomes recursion.
void BodyChecker::stmt(const ast::Stmt &s) {
    switch (s.kind) {
        case ast::StmtKind::empty: return;
        case ast::StmtKind::assign: return assign(s.as<ast::AssignStmt>());
        case ast::StmtKind::call: return call_statement(s.as<ast::CallStmt>());
        case ast::StmtKind::if_: return if_stmt(s.as<ast::IfStmt>());
        case ast::StmtKind::case_: return case_stmt(s.as<ast::CaseStmt>());
        case ast::StmtKind::for_: return for_stmt(s.as<ast::ForStmt>());
        case ast::StmtKind::while_: {
            const auto &w = s.as<ast::WhileStmt>();
            condition(*w.condition, "WHILE");
            // loop_depth_ counts the loops around the current statement, and each increment must
            // be paired with a decrement after the body. A missed decrement would let an EXIT
            // after the loop pass.
            ++loop_depth_;
            check_list(w.body);
            --loop_depth_;
            return;
        }
        case ast::StmtKind::repeat: {
            const auto &r = s.as<ast::RepeatStmt>();
            ++loop_depth_;
            check_list(r.body);
            --loop_depth_;
            condition(*r.until, "UNTIL");
            return;
        }
        case ast::StmtKind::exit:
            // IF and CASE leave loop_depth_ alone, so an EXIT within an IF within a WHILE sees
            // depth 1 and is accepted.
            if (loop_depth_ == 0) error(s.pos, "EXIT outside a loop");
            return;
        case ast::StmtKind::continue_:
            if (loop_depth_ == 0) error(s.pos, "CONTINUE outside a loop");
            return;
        case ast::StmtKind::ret: return;
    }
}

// BOOL is handed to expr as the wanted type. A null result gets no further message here.
void BodyChecker::condition(const ast::Expr &e, const char *what) {
    const Type *t = expr(e, elementary(Elementary::BOOL));
    if (t != nullptr && !t->is_bool()) error(e.pos, std::string(what) + " needs a BOOL condition; found " + type_name(t));
}

void BodyChecker::assign(const ast::AssignStmt &s) {
    const Type *target = expr(*s.target);
    // A target that cannot be written is set to null instead of returning, so the value is still
    // checked further down, only without a wanted type.
    if (target != nullptr && !require_writable(*s.target, "assignment's target")) target = nullptr;
    if (target != nullptr && !target->is_scalar()) {
        // A whole structure or array: copied from a variable of its type.
        if (!target->is_array() && !target->is_struct()) {
            error(s.target->pos, "cannot assign a whole " + type_name(target));
            return;
        }
        const Type *value = expr(*s.value, target);
        if (value == nullptr) return;
        // Through a reference: a structure is copied member by member like
        // any other; an array's elements lie behind the reference's view.
        auto through_ref = [](const ast::Expr &e) {
            // Strips the indexes to find what they start from: p^[1][2] leads to p^, which is a
            // dereference, while a[1] leads to the name a.
            const ast::Expr *at = &e;
            while (at->is<ast::Index>()) at = at->as<ast::Index>().base.get();
            return at->is<ast::Deref>();
        };
        if (target->is_array() && (through_ref(*s.target) || through_ref(*s.value))) {
            error(s.target->pos, "a whole array is not copied through a reference; copy its elements");
            return;
        }
        // Tested before the types are compared, so a literal or an operator expression is refused
        // here even if its type matches the target's.
        if (!(s.value->is<ast::Name>() || s.value->is<ast::Member>() || s.value->is<ast::Index>() ||
              s.value->is<ast::Call>() || s.value->is<ast::Deref>())) {
            // Whole values need the same type; unlike scalars, they do not go through
            // require_assignable.
            error(s.value->pos, "a whole " + type_name(target) + " is assigned from a variable or a function's result");
        } else if (!same_type(value, target)) {
            error(s.value->pos, "cannot use " + type_name(value) + " as " + type_name(target) + " in assignment");
        }
        return;
    }
    const Type *value = expr(*s.value, target);
    if (target == nullptr || value == nullptr) return;
    require_assignable(*s.value, value, target, "assignment");
}

void BodyChecker::call_statement(const ast::CallStmt &s) {
    const ast::Call &c = s.call->as<ast::Call>();
    // A block instance: a variable (or a member, an element) of block type.
    const bool simple_name = c.callee->is<ast::Name>();
    // A plain name is treated as a block instance only if a visible variable of block type bears
    // it; otherwise it goes to call(). A callee that is not a plain name, such as a[1](), must be
    // a block.
    const Variable *local = simple_name ? visible_variable(c.callee->as<ast::Name>().ident.name) : nullptr;
    if (!simple_name || (local != nullptr && local->type->is_block())) {
        const Type *t = expr(*c.callee);
        if (t == nullptr) return;
        if (!t->is_block()) {
            error(c.callee->pos, "only functions and function block instances can be called; found " + type_name(t));
            return;
        }
        block_call(c, *t->resolved()->pou);
        return;
    }
    call(c, true);
}

void BodyChecker::block_call(const ast::Call &c, const Pou &block) {
    // Compares addresses, so both must refer to the same Pou object. Only a direct call of the
    // block being checked is caught here.
    if (&block == &pou_) {
        error(c.pos, "a function block cannot call itself");
        return;
    }
    std::vector<typing::Binding> bindings = typing::bind_arguments(block, c);
    check_binding_args(c, block, bindings);
}

void BodyChecker::if_stmt(const ast::IfStmt &s) {
    for (size_t i = 0; i < s.branches.size(); ++i) {
        condition(*s.branches[i].condition, i == 0 ? "IF" : "ELSIF");
        check_list(s.branches[i].body);
    }
    check_list(s.else_body);
}

// A null sel means the selector failed its check: the labels are then skipped, but the branch
// bodies and the ELSE part are still checked.
void BodyChecker::case_stmt(const ast::CaseStmt &s) {
    const Type *sel = expr(*s.selector);
    if (sel != nullptr && !(sel->is_integer() || sel->is_enum() || sel->is_bit_string())) {
        error(s.selector->pos, "CASE needs an integer or an enumeration; found " + type_name(sel));
        sel = nullptr;
    }
    // Shared by all branches, so a label repeated in a later branch is found too.
    std::set<int64_t> seen;
    for (const ast::CaseBranch &b : s.branches) {
        for (const ast::CaseLabel &l : b.labels) {
            if (sel == nullptr) break;
            const ast::Expr *ends[] = {l.low.get(), l.high.get()};
            int64_t values[2] = {0, 0};
            bool ok = true;
            for (int i = 0; i < 2; ++i) {
                if (ends[i] == nullptr) {
                    // A single label is a range of one: 5 gives 5..5. The low end is handled
                    // first, so its value is ready to copy.
                    values[1] = values[0];
                    continue;
                }
                const Type *t = expr(*ends[i], sel);
                if (t == nullptr) {
                    ok = false;
                    continue;
                }
                if (!same_type(t, sel)) {
                    universe::Base bt, bs;
                    // The label's type may be narrower than the selector's, not wider. The order
                    // matters: both base_of calls fill bt and bs before widens reads them.
                    if (!(typing::base_of(t, bt) && typing::base_of(sel, bs) && universe::widens(bt, bs))) {
                        error(ends[i]->pos, "CASE label of type " + type_name(t) + " for a selector of type " +
                                                type_name(sel));
                        ok = false;
                        continue;
                    }
                }
                if (!typing::fold_integer(*ends[i], values[i])) {
                    error(ends[i]->pos, "a CASE label must be a constant");
                    ok = false;
                }
            }
            // Waits until both ends have been looked at, so a range with two bad ends gets a
            // message for each.
            if (!ok) continue;
            if (values[0] > values[1]) {
                error(l.pos, "empty CASE range " + std::to_string(values[0]) + ".." + std::to_string(values[1]));
                continue;
            }
            // A label met twice is an error (ranges are checked by their
            // ends only when short: a 1000-wide overlap is not looked for).
            if (values[1] - values[0] < 1024) {
                for (int64_t v = values[0]; v <= values[1]; ++v) {
                    if (!seen.insert(v).second) {
                        error(l.pos, "CASE label " + std::to_string(v) + " appears twice");
                        // One message per label is enough: after 1..3, the range 2..5 is reported
                        // at 2 and its remaining values are not entered.
                        break;
                    }
                }
            }
        }
        check_list(b.body);
    }
    check_list(s.else_body);
}

// Each failed test of the control variable sets ct to null, which prevents follow-up messages
// while the bounds, the step and the body are still checked.
void BodyChecker::for_stmt(const ast::ForStmt &s) {
    const Type *ct = expr(*s.control);
    if (ct != nullptr && !s.control->is<ast::Name>()) {
        error(s.control->pos, "the FOR control variable must be a variable of the POU");
        ct = nullptr;
    }
    if (ct != nullptr && !ct->is_integer()) {
        error(s.control->pos, "the FOR control variable must be an integer; found " + type_name(ct));
        ct = nullptr;
    }
    if (ct != nullptr && !require_writable(*s.control, "FOR control variable")) ct = nullptr;
    const ast::Expr *parts[] = {s.from.get(), s.to.get(), s.by.get()};
    const char *names[] = {"start", "end", "step"};
    for (int i = 0; i < 3; ++i) {
        // The step is optional and null when left out.
        if (parts[i] == nullptr) continue;
        const Type *t = expr(*parts[i], ct);
        if (t != nullptr && ct != nullptr) require_assignable(*parts[i], t, ct, names[i]);
    }
    int64_t step = 0;
    // Only a step that folds to a constant can be reported. The fold must come first, since step
    // starts at 0 and a variable step would otherwise look like zero.
    if (s.by != nullptr && typing::fold_integer(*s.by, step) && step == 0) error(s.by->pos, "FOR step of 0 never ends");
    ++loop_depth_;
    check_list(s.body);
    --loop_depth_;
}

}  // namespace talvane::compiler
