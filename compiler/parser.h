// The parser: Structured Text source to a syntax tree (ast.h).
//
//   std::unique_ptr<ast::Unit> parse_file(SourceManager &, FileId, Diagnostics &);
//
// parses one whole file and always returns a Unit: what could be parsed,
// with every syntax error reported through the Diagnostics (several per
// run: the parser recovers at the next statement and at the next POU).
// A caller goes on to the later stages only when diagnostics.has_errors()
// is false.
//
// Recursive descent, one function per grammar rule (parse_decl.cpp:
// POUs, sections, types, configuration; parse_stmt.cpp: statements;
// parse_expr.cpp: expressions by a precedence table).
#pragma once

#include <memory>

#include "compiler/ast.h"
#include "compiler/diagnostics.h"
#include "compiler/source.h"

namespace talvane::compiler {

std::unique_ptr<ast::Unit> parse_file(const SourceManager &sources, FileId file, Diagnostics &diagnostics);

}  // namespace talvane::compiler
