// Test helpers: run the lexer or the parser over a snippet and keep what
// they printed.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/diagnostics.h"
#include "compiler/lexer.h"
#include "compiler/parser.h"
#include "compiler/source.h"

namespace talvane::compiler::test {

// Carries a snippet through the front end: a helper registers the text in sources, runs the parser
// or the lexer on it, and hands back this object with the tree or the tokens. Members initialise
// in declaration order, so sources and messages must stay above diagnostics, which is constructed
// from both.
struct Parsed {
    SourceManager sources;
    std::ostringstream messages;
    Diagnostics diagnostics{sources, messages};
    std::unique_ptr<ast::Unit> unit;
    std::vector<Token> tokens;
};

inline std::unique_ptr<Parsed> parse(const std::string &text, const std::string &name = "test.st") {
    auto p = std::make_unique<Parsed>();
    const FileId file = p->sources.add(name, text);
    p->unit = parse_file(p->sources, file, p->diagnostics);
    return p;
}

inline std::unique_ptr<Parsed> lex(const std::string &text) {
    auto p = std::make_unique<Parsed>();
    const FileId file = p->sources.add("test.st", text);
    p->tokens = lex_all(p->sources, file, p->diagnostics);
    return p;
}

}  // namespace talvane::compiler::test
