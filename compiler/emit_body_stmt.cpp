// C++ for statements: assignments under the forced-write rule (bit writes
// included), block calls (inputs, body, outputs), IF, CASE as a chain of
// tests, FOR counting in a shadow counter so that it ends even when the
// bound is the type's maximum or the control variable is forced, WHILE,
// REPEAT, EXIT, CONTINUE and RETURN.
#include "compiler/emit_body_context.h"

namespace talvane::compiler {

void BodyEmitter::assign(const ast::Expr &target, const std::string &rhs_value) {
    const std::string rhs = fit(target.type, rhs_value);
    if (target.is<ast::BitAccess>()) {
        // x.n := b: the whole of x is written (under its cell's rule).
        const auto &b = target.as<ast::BitAccess>();
        assign(*b.base, "talvane::st::bit_set<" + cpp_value_type(b.base->type) + ">(" + value(*b.base) + ", " +
                            std::to_string(b.bit) + ", " + rhs + ")");
        return;
    }
    if (via_reference(target)) {
        ref_assign(target, rhs);
        return;
    }
    if (target.is<ast::Name>()) {
        const auto *v = static_cast<const Variable *>(target.symbol);
        if (!is_cell(*v)) {
            line(v->cpp + " = " + rhs + ";");
            return;
        }
    }
    // The right-hand side in parentheses: a comma in it (a lambda's) must not
    // split the macro's arguments. Out of an array's range: no write, and
    // the place logs once.
    const Path p = path(target);
    const bool comma = rhs.find(',') != std::string::npos;
    guarded(p, target.pos, [&] { line("SET_VAR(" + p.cpp + ", " + (comma ? "(" + rhs + ")" : rhs) + ");"); });
}

void BodyEmitter::assign_whole(const ast::Expr &target, const ast::Expr &source) {
    if (source.is<ast::Call>()) {
        // A structure a function returns: the call once, into a local, then
        // copied cell by cell.
        const std::string r = temp("whole");
        line("{");
        ++indent_;
        line("const " + cpp_result_type(source.type) + " " + r + " = " + value(source) + ";");
        const Path dst = path(target);
        const std::string cells = source.type->is_array() ? r + ".v" : r;
        guarded(dst, target.pos, [&] { copy(whole(dst, target.type), cells, target.type); });
        --indent_;
        line("}");
        return;
    }
    // Both sides' indexes are checked before anything is copied.
    Path dst = path(target);
    const Path src = path(source);
    Path both = dst;
    both.decls += src.decls;
    both.in_range += (both.in_range.empty() || src.in_range.empty() ? "" : " && ") + src.in_range;
    guarded(both, target.pos, [&] { copy(whole(dst, target.type), whole(src, source.type), target.type); });
}

void BodyEmitter::list(const ast::StmtList &l) {
    for (const auto &s : l) stmt(*s);
}

void BodyEmitter::stmt(const ast::Stmt &s) {
    switch (s.kind) {
        case ast::StmtKind::empty: return;
        case ast::StmtKind::assign: {
            const auto &a = s.as<ast::AssignStmt>();
            if (!a.target->type->is_scalar()) return assign_whole(*a.target, *a.value);
            assign(*a.target, as(*a.value, a.target->type));
            return;
        }
        case ast::StmtKind::call: {
            const ast::Call &c = s.as<ast::CallStmt>().call->as<ast::Call>();
            const bool function = c.callee->is<ast::Name>() && c.callee->symbol != nullptr &&
                                  c.callee->symbol->symbol_kind == Symbol::Kind::Pou;
            const bool standard = c.callee->is<ast::Name>() && c.callee->symbol == nullptr && c.type != nullptr;
            if (function || standard) {
                line("(void)" + value(c) + ";");
            } else {
                block_call(c);
            }
            return;
        }
        case ast::StmtKind::if_: return if_stmt(s.as<ast::IfStmt>());
        case ast::StmtKind::case_: return case_stmt(s.as<ast::CaseStmt>());
        case ast::StmtKind::for_: return for_stmt(s.as<ast::ForStmt>());
        case ast::StmtKind::while_: {
            const auto &w = s.as<ast::WhileStmt>();
            line("while " + truth(*w.condition) + " {");
            loops_.push_back(Loop{});
            ++indent_;
            list(w.body);
            --indent_;
            loops_.pop_back();
            line("}");
            return;
        }
        case ast::StmtKind::repeat: {
            const auto &r = s.as<ast::RepeatStmt>();
            line("do {");
            loops_.push_back(Loop{});
            ++indent_;
            list(r.body);
            --indent_;
            loops_.pop_back();
            line("} while (!" + truth(*r.until) + ");");
            return;
        }
        case ast::StmtKind::exit: line("break;"); return;
        case ast::StmtKind::continue_:
            if (!loops_.empty() && !loops_.back().label.empty()) {
                loops_.back().used = true;
                line("goto " + loops_.back().label + ";");
            } else {
                line("continue;");
            }
            return;
        case ast::StmtKind::ret:
            if (pou_.kind == PouKind::Function && pou_.result != nullptr) {
                line("return result__;");
            } else {
                line("return;");
            }
            return;
    }
}

void BodyEmitter::if_stmt(const ast::IfStmt &s) {
    for (size_t i = 0; i < s.branches.size(); ++i) {
        line(std::string(i == 0 ? "if " : "} else if ") + truth(*s.branches[i].condition) + " {");
        ++indent_;
        list(s.branches[i].body);
        --indent_;
    }
    if (s.has_else && !s.else_body.empty()) {
        line("} else {");
        ++indent_;
        list(s.else_body);
        --indent_;
    }
    line("}");
}

void BodyEmitter::case_stmt(const ast::CaseStmt &s) {
    // The selector once, then the branches' labels in order: the first
    // branch whose label matches runs.
    const std::string sel = temp("case");
    const std::string vt = cpp_value_type(s.selector->type);
    line("{");
    ++indent_;
    line("const " + vt + " " + sel + " = " + value(*s.selector) + ";");
    bool first = true;
    for (const ast::CaseBranch &b : s.branches) {
        std::string test;
        for (const ast::CaseLabel &l : b.labels) {
            int64_t lo = 0, hi = 0;
            typing::fold_integer(*l.low, lo);
            hi = lo;
            if (l.high != nullptr) typing::fold_integer(*l.high, hi);
            auto constant = [&](int64_t v) {
                return cpp_integer(s.selector->type, v < 0, v < 0 ? 0u - static_cast<uint64_t>(v) : static_cast<uint64_t>(v));
            };
            std::string one = lo == hi ? sel + " == " + constant(lo)
                                       : "(" + sel + " >= " + constant(lo) + " && " + sel + " <= " + constant(hi) + ")";
            test += (test.empty() ? "" : " || ") + one;
        }
        if (test.empty()) test = "false";
        line(std::string(first ? "if (" : "} else if (") + test + ") {");
        first = false;
        ++indent_;
        list(b.body);
        --indent_;
    }
    if (s.has_else && !s.else_body.empty()) {
        if (first) {
            line("{");
        } else {
            line("} else {");
        }
        first = false;
        ++indent_;
        list(s.else_body);
        --indent_;
    }
    if (first) {
        line("(void)" + sel + ";");
    } else {
        line("}");
    }
    --indent_;
    line("}");
}

void BodyEmitter::for_stmt(const ast::ForStmt &s) {
    // The bounds and the step are evaluated once, before the first
    // iteration (a choice the standard leaves open). The counter is a
    // shadow of the control variable's type: each iteration writes it to
    // the control variable (under the forced-write rule), and the loop
    // stops before a step would pass the bound, so it ends at the type's
    // maximum and whatever the body or the debugger does to the variable.
    const Type *ct = s.control->type;
    const std::string vt = cpp_value_type(ct);
    const std::string id = std::to_string(++temps_);
    const std::string cur = "for" + id + "__", to = "to" + id + "__", by = "by" + id + "__";
    line("{");
    ++indent_;
    line(vt + " " + cur + " = " + as(*s.from, ct) + ";");
    line("const " + vt + " " + to + " = " + as(*s.to, ct) + ";");
    const std::string step = s.by != nullptr ? as(*s.by, ct) : vt + "(1)";
    line("const " + vt + " " + by + " = " + step + ";");
    // The distances in 64-bit unsigned arithmetic: exact for every integer
    // type, with no overflow.
    // A step of 0 (only possible at run time: the checker refuses a constant
    // 0) runs no iteration rather than forever.
    if (ct->is_signed()) {
        line("if (" + by + " > 0 ? " + cur + " <= " + to + " : (" + by + " < 0 && " + cur + " >= " + to + ")) {");
    } else {
        line("if (" + by + " > 0 && " + cur + " <= " + to + ") {");
    }
    ++indent_;
    line("for (;;) {");
    ++indent_;
    assign(*s.control, cur);
    const std::string label = "next" + id + "__";
    loops_.push_back(Loop{label, false});
    line("{");
    ++indent_;
    list(s.body);
    --indent_;
    line("}");
    const bool used = loops_.back().used;
    loops_.pop_back();
    if (used) line(label + ":;");
    line("if (" + by + " > 0 ? static_cast<uint64_t>(" + to + ") - static_cast<uint64_t>(" + cur +
         ") < static_cast<uint64_t>(" + by + ") : static_cast<uint64_t>(" + cur + ") - static_cast<uint64_t>(" + to +
         ") < 0u - static_cast<uint64_t>(" + by + ")) break;");
    line(cur + " = static_cast<" + vt + ">(static_cast<uint64_t>(" + cur + ") + static_cast<uint64_t>(" + by + "));");
    --indent_;
    line("}");
    --indent_;
    line("}");
    --indent_;
    line("}");
}

void BodyEmitter::block_call(const ast::Call &c) {
    const Type *bt = c.callee->type;
    const Pou &block = *bt->resolved()->pou;
    Path callee = path(*c.callee);
    const std::string inst = callee.cpp;
    std::vector<typing::Binding> bindings = typing::bind_arguments(block, c);
    // The storage that whole inputs are copied from and that in-outs point
    // at, with their indexes: checked with the instance's before anything.
    std::vector<std::string> storage(bindings.size());
    for (size_t i = 0; i < bindings.size(); ++i) {
        const typing::Binding &b = bindings[i];
        if (b.arg->value == nullptr) continue;
        const Variable &p = *b.param;
        if (p.section == Section::InOut || (p.section == Section::Input && !p.type->is_scalar())) {
            const Path a = path(*b.arg->value);
            callee.decls += a.decls;
            callee.in_range += (callee.in_range.empty() || a.in_range.empty() ? "" : " && ") + a.in_range;
            storage[i] = whole(a, p.type);
        }
    }
    // An instance or an argument in an array out of range: no call, and the
    // place logs once.
    guarded(callee, c.pos, [&] {
        // Inputs first, in the order written; in-outs point at their argument.
        for (size_t i = 0; i < bindings.size(); ++i) {
            const typing::Binding &b = bindings[i];
            const Variable &p = *b.param;
            if (b.arg->value == nullptr) continue;
            if (p.section == Section::Input) {
                if (!p.type->is_scalar()) {
                    copy(inst + "." + p.cpp_name, storage[i], p.type);
                    continue;
                }
                const std::string rhs = fit(p.type, as(*b.arg->value, p.type));
                const bool comma = rhs.find(',') != std::string::npos;
                line("SET_VAR(" + inst + "." + p.cpp_name + ", " + (comma ? "(" + rhs + ")" : rhs) + ");");
            } else if (p.section == Section::InOut) {
                // An array is passed as its first element (its record field
                // is a pointer to the element storage).
                const std::string &target = storage[i];
                line(inst + "." + p.cpp_name + " = " + (p.type->is_array() ? "&" + target + "[0]" : "&" + target) + ";");
            }
        }
        line(block.cpp_name + "_body__(&" + inst + ");");
        for (const typing::Binding &b : bindings) {
            const Variable &p = *b.param;
            if (b.arg->value == nullptr || p.section != Section::Output) continue;
            if (!p.type->is_scalar()) {
                const Path dst = path(*b.arg->value);
                guarded(dst, b.arg->pos, [&] { copy(whole(dst, p.type), inst + "." + p.cpp_name, p.type); });
                continue;
            }
            std::string v = inst + "." + p.cpp_name + ".value";
            if (b.arg->negated) v = "static_cast<IEC_BOOL>(!" + v + ")";
            if (!same_type(p.type, b.arg->value->type)) v = "static_cast<" + cpp_value_type(b.arg->value->type) + ">(" + v + ")";
            assign(*b.arg->value, v);
        }
    });
}

}  // namespace talvane::compiler
