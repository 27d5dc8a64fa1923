// The lexer: Structured Text source to tokens (token.h).
//
// One pass over the text reads comments, pragmas and strings alike, so a
// comment opener inside a string is part of the string and a quote inside
// a comment is part of the comment. Comments: (* *) nested (unless the file
// says (* @NESTEDCOMMENTS := 'No' *), as the vendor's exports do), /* */, //.
// Pragmas {...} are skipped with a warning. Every literal is decoded here
// (numbers with _ and bases, reals, $ escapes, durations, dates and times);
// a malformed literal gets an error and still yields its token, so the
// parser goes on.
#pragma once

#include <vector>

#include "compiler/diagnostics.h"
#include "compiler/source.h"
#include "compiler/token.h"

namespace talvane::compiler {

class Lexer {
public:
    Lexer(const SourceManager &sources, FileId file, Diagnostics &diagnostics);
    // The next token; Tok::eof at the end, and then again on every call.
    Token next();

private:
    static bool stray(char c);
    void skip_space_and_comments();
    void skip_block_comment(bool paren, bool nests);
    void read_comment_setting(std::string_view body);
    void skip_pragma();
    void read_word(Token &t);
    void read_number(Token &t);
    void read_string(Token &t, char quote);
    void read_time_literal(Token &t, size_t prefix_end, ast::LiteralKind kind);
    void read_location(Token &t);
    bool read_digits(std::uint64_t &value, unsigned base, bool &overflow);
    Pos here(size_t offset) const { return Pos{file_, static_cast<std::uint32_t>(offset)}; }
    char peek(size_t ahead = 0) const { return i_ + ahead < text_.size() ? text_[i_ + ahead] : '\0'; }

    FileId file_;
    std::string_view text_;
    Diagnostics &diag_;
    size_t i_ = 0;
    bool nested_comments_ = true;  // (* *) nest, unless the file says otherwise
};

std::vector<Token> lex_all(const SourceManager &sources, FileId file, Diagnostics &diagnostics);

}  // namespace talvane::compiler
