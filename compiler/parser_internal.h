// The parser's state and its grammar rules, shared by parser.cpp (token
// handling and recovery), parse_decl.cpp, parse_stmt.cpp and parse_expr.cpp.
// Not for other stages: they call parse_file() (parser.h).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "compiler/ast.h"
#include "compiler/diagnostics.h"
#include "compiler/lexer.h"
#include "compiler/token.h"

namespace talvane::compiler {

// Thrown after a syntax error has been reported: the nearest recovery point
// (the statement list, the declaration, the POU) catches it and skips to a
// place where parsing can go on.
struct SyntaxError {};
// Thrown past the nesting limit; only the top level catches it, so that one
// deep construct gives one error, not one per level.
struct TooDeep {};

// Nesting depth beyond which the parser refuses a construct: expressions in
// parentheses, nested statements and initialisers all count. Far above what
// programs write (libraries stay under 20), and low enough that neither the
// parser nor the recursive later stages can run out of stack, also under
// the sanitizers' larger frames.
inline constexpr int kMaxNesting = 100;

class Parser {
public:
    Parser(const SourceManager &sources, FileId file, Diagnostics &diagnostics);
    std::unique_ptr<ast::Unit> parse_unit();

    // ---- parser.cpp: tokens, errors, recovery
    const Token &tok() const { return tokens_[index_]; }
    const Token &peek(size_t ahead);
    Tok kind() const { return tok().kind; }
    bool at(Tok k) const { return kind() == k; }
    bool accept(Tok k);
    const Token &advance();
    // Consumes a token of kind k, or reports "expected WHAT, found X" and
    // throws SyntaxError. what defaults to the token's name.
    const Token &expect(Tok k, const char *what = nullptr);
    [[noreturn]] void fail_expected(const std::string &what);
    [[noreturn]] void fail(Pos pos, const std::string &message);
    void report(Pos pos, const std::string &message);  // an error, unless one is on that line already
    void expect_or_assume(Tok k, const char *what);
    // The expression of an IF, ELSIF, WHILE, UNTIL or CASE header; after
    // an error in it, skips to `until` and gives a placeholder.
    ast::ExprPtr header_expression(Tok until);
    std::string describe(const Token &t) const;
    ast::Ident ident_of(const Token &t) const;
    ast::Ident expect_ident(const char *what);
    bool at_contextual(const char *upper_word) const;  // an identifier spelt so, in any case
    bool accept_contextual(const char *upper_word);
    // Skips to the end of a statement (past ';') or to a token that closes
    // or opens a block, whichever comes first.
    void sync_statement(size_t start_index);
    void sync_declaration();
    void sync_top_level();
    bool at_top_level_start() const;  // PROGRAM, FUNCTION, TYPE, CONFIGURATION ...

    struct DepthGuard {
        Parser &p;
        DepthGuard(Parser &parser, Pos pos);
        ~DepthGuard() { --p.depth_; }
    };

    // ---- parse_decl.cpp
    void top_level(ast::Unit &unit);
    std::unique_ptr<ast::Pou> pou();
    ast::VarSection var_section();
    void var_decls(std::vector<ast::VarDecl> &out, Tok end);
    ast::VarDecl var_decl();
    ast::TypeSpecPtr type_spec();
    ast::TypeSpecPtr array_spec();
    ast::TypeSpecPtr string_spec(bool wide);
    ast::TypeSpecPtr enum_spec(Pos pos, ast::Ident base);
    ast::InitPtr initializer();
    ast::InitPtr declaration_initializer();
    void array_items(ast::Initializer &init);
    void type_block(ast::Unit &unit);
    void init_order(ast::InitOrder &order);
    std::unique_ptr<ast::Configuration> configuration();
    void resource_body(ast::Resource &resource, Tok end);
    ast::Task task();
    ast::ProgramInstance program_instance();
    ast::Location location();
    bool at_section_start() const;

    // ---- parse_stmt.cpp
    ast::StmtList statement_list(bool case_branch = false);
    ast::StmtPtr statement();
    ast::StmtPtr if_statement();
    ast::StmtPtr case_statement();
    ast::StmtPtr for_statement();
    ast::StmtPtr while_statement();
    ast::StmtPtr repeat_statement();
    ast::StmtPtr simple_statement();
    bool at_block_end() const;
    bool misspelt_statement_keyword();
    bool at_case_label();
    void end_of_compound();

    // ---- parse_expr.cpp
    ast::ExprPtr expression();
    ast::ExprPtr binary(int min_precedence);
    ast::ExprPtr unary();
    ast::ExprPtr power();
    ast::ExprPtr postfix();
    ast::ExprPtr primary();
    ast::ExprPtr typed_literal();
    void call_arguments(ast::Call &call);

private:
    const SourceManager &sources_;
    FileId file_;
    Diagnostics &diag_;
    // Tokens are read on demand, so the lexer's and the parser's messages
    // come in the order of the source. A deque keeps references to tokens
    // valid while more are read; nothing is dropped, the parser never
    // goes back but holds references to tokens it has passed.
    Lexer lexer_;
    std::deque<Token> tokens_;
    size_t index_ = 0;
    std::uint32_t previous_end_ = 0;  // offset just past the last token consumed
    int depth_ = 0;
};

}  // namespace talvane::compiler
