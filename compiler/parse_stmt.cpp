// Grammar rules of statements: the statement list with its recovery, IF,
// CASE, FOR, WHILE, REPEAT, EXIT, CONTINUE, RETURN, assignments and calls.
#include "compiler/parser_internal.h"

namespace talvane::compiler {

// Parses statement lists and the statements in them, and carries on after an error.
// statement_list() calls statement() until a block-ending token; compound statements call
// statement_list() for their bodies and then check for their own closing keyword. A syntax error
// unwinds to the nearest list, which drops the failed statement and lets sync_statement() find a
// place to resume. Everything works on the shared token position, so each loop has to consume a
// token, change one or leave.
bool Parser::at_block_end() const {
    switch (kind()) {
    case Tok::eof:
    // Closing keywords of all blocks count, not just the one the current block wants. If an IF
    // inside a WHILE lacks its END_IF, its body stops at END_WHILE, the IF fails there, and the
    // WHILE still closes properly.
    case Tok::kw_end_if:
    case Tok::kw_elsif:
    case Tok::kw_else:
    case Tok::kw_end_case:
    case Tok::kw_end_for:
    case Tok::kw_end_while:
    case Tok::kw_until:
    case Tok::kw_end_repeat:
    case Tok::kw_end_program:
    case Tok::kw_end_function:
    case Tok::kw_end_function_block:
    case Tok::kw_end_configuration:
    case Tok::kw_end_type:
        return true;
    default:
        // The start of another POU ends the list too, so a missing END_ keyword does not swallow
        // the declarations after it.
        return at_top_level_start() || at_section_start();
    }
}

// Whether the tokens ahead are CASE labels: values, ranges and lists of
// them up to a ':' (not ':='). Only such tokens may come before the ':'.
bool Parser::at_case_label() {
    // The scan stops at the first token that cannot be part of a label,
    // which for a statement is its second token (:=, '(' or '.').
    for (size_t k = 0;; ++k) {
        // peek() consumes nothing, so the label is parsed afterwards from its first token. For 1,
        // 3..5: the scan reaches the colon at k = 5 and answers true; for x := 1 it stops at k =
        // 1.
        switch (peek(k).kind) {
        // A colon with nothing before it is no label.
        case Tok::colon: return k > 0;
        case Tok::integer:
        case Tok::ident:
        case Tok::dot:  // the vendor's qualified enumeration values: E_STATE.IDLE:
        case Tok::minus:
        case Tok::plus:
        case Tok::dotdot:
        case Tok::comma:
        case Tok::type_prefix:
        case Tok::kw_true:
        case Tok::kw_false:
            continue;
        // End of file lands here as well, which keeps the scan finite.
        default:
            return false;
        }
    }
}

// A name alone where a statement starts (before ';', a keyword or the
// end) is no statement; when it is close to a keyword of statements it is
// that keyword misspelt (ENDIF, END_WHIL): said so, and read as the
// keyword, so that the block around it closes where it was meant to.
bool Parser::misspelt_statement_keyword() {
    if (!at(Tok::ident)) return false;
    const Tok next = peek(1).kind;
    // Any other token after the name, such as := or '(', means a real statement may start here,
    // and the name is left as it is.
    if (next != Tok::semicolon && next != Tok::eof && !is_keyword(next)) return false;
    static const Tok candidates[] = {Tok::kw_end_if, Tok::kw_elsif, Tok::kw_else, Tok::kw_end_case, Tok::kw_end_for,
                                     Tok::kw_end_while, Tok::kw_end_repeat, Tok::kw_until, Tok::kw_exit,
                                     Tok::kw_continue, Tok::kw_return, Tok::kw_end_program, Tok::kw_end_function,
                                     Tok::kw_end_function_block};
    std::vector<std::string> names;
    for (Tok k : candidates) names.push_back(token_name(k));
    const std::string keyword = did_you_mean(tok().text, names);
    // With no keyword close enough, the name goes on to statement(), which reports it in the
    // ordinary way.
    if (keyword.empty()) return false;
    report(tok().pos, "expected a statement, found " + describe(tok()) + "; did you mean '" + keyword + "'?");
    // The token is changed in place and not consumed, so the caller meets the keyword as if it had
    // been spelt correctly.
    for (Tok k : candidates)
        if (keyword == token_name(k)) tokens_[index_].kind = k;
    return true;
}

ast::StmtList Parser::statement_list(bool case_branch) {
    ast::StmtList list;
    while (!at_block_end() && !diag_.stopped()) {
        // Inside a CASE branch the next label is the only sign that the branch is over. Without
        // this test the 2 in 1: a := 0; 2: b := 0; would be reported as a bad statement.
        if (case_branch && at_case_label()) break;
        // Starting over without advancing cannot loop forever: the token is no longer an
        // identifier, so the next round either ends the list or parses it as a keyword.
        if (misspelt_statement_keyword()) continue;
        // sync_statement() compares this with the current index. If the statement failed on its
        // first token, that token is skipped, or the same error would come back endlessly.
        const size_t start = index_;
        try {
            list.push_back(statement());
        } catch (const SyntaxError &) {
            sync_statement(start);
        }
    }
    return list;
}

void Parser::end_of_compound() {
    // The standard ends every statement with ';'; after END_IF and its kin
    // it is often left out, and nothing is ambiguous without it.
    accept(Tok::semicolon);
}

ast::StmtPtr Parser::statement() {
    // Counts nested statements on the same depth_ as the guards in expressions, so both kinds of
    // nesting draw on one limit.
    DepthGuard guard(*this, tok().pos);
    const Pos pos = tok().pos;
    switch (kind()) {
    // A stray ';' becomes a node of its own. The one in END_IF; does not, as end_of_compound() has
    // already taken it.
    case Tok::semicolon:
        advance();
        return std::make_unique<ast::EmptyStmt>(pos);
    case Tok::kw_if: return if_statement();
    case Tok::kw_case: return case_statement();
    case Tok::kw_for: return for_statement();
    case Tok::kw_while: return while_statement();
    case Tok::kw_repeat: return repeat_statement();
    case Tok::kw_exit:
        advance();
        expect(Tok::semicolon, "';' after EXIT");
        return std::make_unique<ast::ExitStmt>(pos);
    case Tok::kw_continue:
        advance();
        expect(Tok::semicolon, "';' after CONTINUE");
        return std::make_unique<ast::ContinueStmt>(pos);
    case Tok::kw_return:
        advance();
        expect(Tok::semicolon, "';' after RETURN");
        return std::make_unique<ast::ReturnStmt>(pos);
    default:
        return simple_statement();
    }
}

ast::StmtPtr Parser::simple_statement() {
    const Pos pos = tok().pos;
    switch (kind()) {
    case Tok::ident:
    case Tok::location:
    case Tok::lparen:
        break;
    default:
        fail_expected("a statement");
    }
    // postfix() and not expression(), so a comparison is not taken for a statement: x = 1; stops
    // at the '=' and is reported as lacking ':=' or a call.
    ast::ExprPtr target = postfix();
    if (accept(Tok::assign)) {
        auto s = std::make_unique<ast::AssignStmt>(pos);
        s->target = std::move(target);
        s->value = expression();
        expect(Tok::semicolon, "';' after the assignment");
        return s;
    }
    if (target->is<ast::Call>()) {
        auto s = std::make_unique<ast::CallStmt>(pos);
        s->call = std::move(target);
        expect(Tok::semicolon, "';' after the call");
        return s;
    }
    fail_expected("':=' or a call");
}

ast::StmtPtr Parser::if_statement() {
    auto s = std::make_unique<ast::IfStmt>(advance().pos);
    // The IF and each ELSIF become branches in source order, so branches holds at least one entry
    // and the first is the IF itself.
    ast::IfBranch first;
    first.pos = s->pos;
    first.condition = header_expression(Tok::kw_then);
    expect_or_assume(Tok::kw_then, "THEN after the IF condition");
    first.body = statement_list();
    s->branches.push_back(std::move(first));
    while (at(Tok::kw_elsif)) {
        ast::IfBranch b;
        b.pos = advance().pos;
        b.condition = header_expression(Tok::kw_then);
        expect_or_assume(Tok::kw_then, "THEN after the ELSIF condition");
        b.body = statement_list();
        s->branches.push_back(std::move(b));
    }
    if (accept(Tok::kw_else)) {
        // Kept apart from else_body, because an ELSE with no statements leaves that list empty
        // too.
        s->has_else = true;
        s->else_body = statement_list();
    }
    // The list before this may have stopped at any closing keyword, so a wrong one, such as
    // END_FOR, is caught here.
    expect(Tok::kw_end_if, "'END_IF'");
    end_of_compound();
    return s;
}

ast::StmtPtr Parser::case_statement() {
    auto s = std::make_unique<ast::CaseStmt>(advance().pos);
    s->selector = header_expression(Tok::kw_of);
    expect(Tok::kw_of, "OF after the CASE selector");
    while (!at(Tok::kw_else) && !at(Tok::kw_end_case)) {
        // Also the way out at end of file, where neither loop condition would ever turn false.
        if (!at_case_label()) fail_expected("a CASE label, ELSE or 'END_CASE'");
        ast::CaseBranch b;
        b.pos = tok().pos;
        do {
            ast::CaseLabel label;
            label.pos = tok().pos;
            // '..', ',' and ':' are not binary operators, so expression() stops in front of them.
            // 1, 3..5: gives two labels, the first with low 1 and no high, the second with low 3
            // and high 5.
            label.low = expression();
            if (accept(Tok::dotdot)) label.high = expression();
            b.labels.push_back(std::move(label));
        } while (accept(Tok::comma));
        expect(Tok::colon, "':' after the CASE label");
        b.body = statement_list(true);
        s->branches.push_back(std::move(b));
    }
    if (accept(Tok::kw_else)) {
        s->has_else = true;
        // Read without the case_branch flag, so a label after ELSE is an error and does not open
        // another branch.
        s->else_body = statement_list();
    }
    expect(Tok::kw_end_case, "'END_CASE'");
    end_of_compound();
    return s;
}

ast::StmtPtr Parser::for_statement() {
    auto s = std::make_unique<ast::ForStmt>(advance().pos);
    // The control variable is a single name; a.b or a[1] fails at the ':=' expected next.
    const ast::Ident control = expect_ident("the FOR loop's control variable");
    s->control = std::make_unique<ast::Name>(control.pos, control);
    expect(Tok::assign, "':=' after the control variable");
    s->from = expression();
    expect(Tok::kw_to, "TO in the FOR loop");
    // Recovery runs up to DO, not BY. If the end value is malformed, a BY part behind it is
    // skipped as well and s->by stays empty.
    s->to = header_expression(Tok::kw_do);
    // Without BY the step is left empty instead of being filled in with 1, so later code has to
    // handle its absence.
    if (accept(Tok::kw_by)) s->by = header_expression(Tok::kw_do);
    expect_or_assume(Tok::kw_do, "DO in the FOR loop");
    s->body = statement_list();
    expect(Tok::kw_end_for, "'END_FOR'");
    end_of_compound();
    return s;
}

ast::StmtPtr Parser::while_statement() {
    auto s = std::make_unique<ast::WhileStmt>(advance().pos);
    s->condition = header_expression(Tok::kw_do);
    expect_or_assume(Tok::kw_do, "DO after the WHILE condition");
    s->body = statement_list();
    expect(Tok::kw_end_while, "'END_WHILE'");
    end_of_compound();
    return s;
}

ast::StmtPtr Parser::repeat_statement() {
    auto s = std::make_unique<ast::RepeatStmt>(advance().pos);
    // UNTIL counts as a block end, which is what stops the body here.
    s->body = statement_list();
    expect(Tok::kw_until, "UNTIL in the REPEAT loop");
    // No ';' is accepted between the condition and END_REPEAT, since the keyword is expected
    // directly after the expression.
    s->until = header_expression(Tok::kw_end_repeat);
    expect(Tok::kw_end_repeat, "'END_REPEAT'");
    end_of_compound();
    return s;
}

}  // namespace talvane::compiler
