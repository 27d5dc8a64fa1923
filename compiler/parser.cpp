// The parser's entry point, token handling, error messages and recovery.
#include "compiler/parser.h"

#include "compiler/lexer.h"
#include "compiler/parser_internal.h"

namespace talvane::compiler {

std::unique_ptr<ast::Unit> parse_file(const SourceManager &sources, FileId file, Diagnostics &diagnostics) {
    Parser parser(sources, file, diagnostics);
    return parser.parse_unit();
}

Parser::Parser(const SourceManager &sources, FileId file, Diagnostics &diagnostics)
    : sources_(sources), file_(file), diag_(diagnostics), lexer_(sources, file, diagnostics) {
    tokens_.push_back(lexer_.next());
}

std::unique_ptr<ast::Unit> Parser::parse_unit() {
    auto unit = std::make_unique<ast::Unit>();
    unit->file = file_;
    while (!at(Tok::eof) && !diag_.stopped()) {
        const size_t before = index_;
        try {
            top_level(*unit);
        } catch (const SyntaxError &) {
            sync_top_level();
        } catch (const TooDeep &) {
            sync_top_level();
        }
        if (index_ == before && !at(Tok::eof)) advance();  // always make progress
    }
    return unit;
}

const Token &Parser::peek(size_t ahead) {
    while (index_ + ahead >= tokens_.size() && tokens_.back().kind != Tok::eof) tokens_.push_back(lexer_.next());
    const size_t i = index_ + ahead;
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
}

const Token &Parser::advance() {
    const Token &t = tokens_[index_];
    if (t.kind == Tok::eof) return t;
    previous_end_ = t.end;
    if (index_ + 1 == tokens_.size()) tokens_.push_back(lexer_.next());
    ++index_;
    return t;
}

bool Parser::accept(Tok k) {
    if (!at(k)) return false;
    advance();
    return true;
}

const Token &Parser::expect(Tok k, const char *what) {
    if (!at(k)) {
        // A missing ';' is shown where it belongs, after the token before
        // it, as Clang does: the next token is often on another line.
        if (k == Tok::semicolon && index_ > 0)
            fail(Pos{file_, previous_end_}, std::string("expected ") + (what ? what : "';'") + ", found " + describe(tok()));
        // END_IFF for END_IF: a misspelt keyword reads as a name.
        if (is_keyword(k) && at(Tok::ident) && !did_you_mean(tok().text, {token_name(k)}).empty())
            fail(tok().pos, std::string("expected ") + (what ? what : token_name(k)) + ", found " + describe(tok()) +
                                "; did you mean '" + token_name(k) + "'?");
        fail_expected(what ? what : token_name(k));
    }
    return advance();
}

std::string Parser::describe(const Token &t) const {
    switch (t.kind) {
    case Tok::eof: return "end of file";
    case Tok::ident: return "identifier '" + std::string(t.text.substr(0, 64)) + (t.text.size() > 64 ? "...'" : "'");
    case Tok::integer:
    case Tok::real:
    case Tok::string:
    case Tok::wstring:
    case Tok::time_literal:
    case Tok::location:
    case Tok::type_prefix: {
        std::string text(t.text.substr(0, 40));
        return std::string(token_name(t.kind)) + " " + text;
    }
    default: break;
    }
    if (is_keyword(t.kind)) return std::string("'") + token_name(t.kind) + "'";
    return token_name(t.kind);
}

void Parser::fail_expected(const std::string &what) {
    fail(tok().pos, "expected " + what + ", found " + describe(tok()));
}

void Parser::report(Pos pos, const std::string &message) {
    // An error on the line of the error before it is most likely its
    // consequence (the token the lexer skipped, the END_ that the
    // recovery met): it is not shown, the recovery happens all the same.
    const auto &all = diag_.all();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->severity != Severity::error) continue;
        if (it->pos.file == pos.file && sources_.line_col(it->pos).line == sources_.line_col(pos).line) return;
        break;
    }
    diag_.error(pos, message);
}

void Parser::fail(Pos pos, const std::string &message) {
    report(pos, message);
    throw SyntaxError{};
}

void Parser::expect_or_assume(Tok k, const char *what) {
    if (accept(k)) return;
    // A forgotten THEN or DO: said, and parsing goes on as if it were
    // there, so the body's own errors are still found.
    report(Pos{file_, previous_end_}, std::string("expected ") + what + ", found " + describe(tok()));
}

ast::ExprPtr Parser::header_expression(Tok until) {
    const Pos pos = tok().pos;
    try {
        return expression();
    } catch (const SyntaxError &) {
        // A bad condition costs the condition only when the keyword that
        // ends it follows: the body is parsed as usual.
        while (!at(until) && !at(Tok::semicolon) && !at_block_end()) advance();
        if (!at(until)) throw;
        auto placeholder = std::make_unique<ast::Literal>(pos);
        placeholder->lit = ast::LiteralKind::boolean;
        placeholder->text = "FALSE";
        return placeholder;
    }
}

ast::Ident Parser::ident_of(const Token &t) const {
    ast::Ident id;
    id.pos = t.pos;
    id.name = std::string(t.text);
    id.key = id.name;
    for (char &c : id.key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return id;
}

ast::Ident Parser::expect_ident(const char *what) {
    if (!at(Tok::ident)) fail_expected(what);
    return ident_of(advance());
}

bool Parser::at_contextual(const char *upper_word) const {
    if (!at(Tok::ident)) return false;
    const std::string_view text = tok().text;
    size_t i = 0;
    for (; i < text.size() && upper_word[i]; ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper_word[i]) return false;
    }
    return i == text.size() && upper_word[i] == '\0';
}

bool Parser::accept_contextual(const char *upper_word) {
    if (!at_contextual(upper_word)) return false;
    advance();
    return true;
}

Parser::DepthGuard::DepthGuard(Parser &parser, Pos pos) : p(parser) {
    if (++p.depth_ > kMaxNesting) {
        --p.depth_;
        p.diag_.error(pos, "nesting too deep: more than " + std::to_string(kMaxNesting) +
                               " levels of parentheses, statements or initialisers");
        throw TooDeep{};
    }
}

namespace {

bool starts_top_level(Tok k) {
    switch (k) {
    case Tok::kw_program:
    case Tok::kw_function:
    case Tok::kw_function_block:
    case Tok::kw_type:
    case Tok::kw_configuration:
    case Tok::kw_var_global:
        return true;
    default:
        return false;
    }
}

bool ends_pou(Tok k) {
    return k == Tok::kw_end_program || k == Tok::kw_end_function || k == Tok::kw_end_function_block ||
           k == Tok::kw_end_configuration || k == Tok::kw_end_type;
}

}  // namespace

bool Parser::at_top_level_start() const { return starts_top_level(kind()); }

void Parser::sync_statement(size_t start_index) {
    // A statement that failed at its first token skips that token, so the
    // statement list always moves on.
    if (index_ == start_index && !at_block_end() && !at(Tok::eof)) advance();
    while (!at(Tok::eof)) {
        if (accept(Tok::semicolon)) return;
        if (at_block_end()) return;
        switch (kind()) {
        case Tok::kw_if:
        case Tok::kw_case:
        case Tok::kw_for:
        case Tok::kw_while:
        case Tok::kw_repeat:
            return;
        default:
            advance();
        }
    }
}

void Parser::sync_declaration() {
    while (!at(Tok::eof)) {
        if (accept(Tok::semicolon)) return;
        if (at(Tok::kw_end_var) || at(Tok::kw_end_struct) || starts_top_level(kind()) || ends_pou(kind())) return;
        advance();
    }
}

void Parser::sync_top_level() {
    // Skip to the end of the POU (or configuration, or type block) that
    // failed, or to the start of the next one.
    while (!at(Tok::eof)) {
        if (ends_pou(kind())) {
            advance();
            accept(Tok::semicolon);
            return;
        }
        if (starts_top_level(kind()) && kind() != Tok::kw_var_global) return;
        advance();
    }
}

}  // namespace talvane::compiler
