// A compact printer of the syntax tree, for tests and the stc_parse debug
// tool: one S-expression per top-level declaration, e.g.
//   (PROGRAM P (VAR (X : INT := int:1)) (:= X (+ X int:1)))
#pragma once

#include <string>

#include "compiler/ast.h"

namespace talvane::compiler::test {

std::string print_unit(const ast::Unit &unit);
std::string print_expr(const ast::Expr &e);
std::string print_stmt(const ast::Stmt &s);
std::string print_type(const ast::TypeSpec &t);

}  // namespace talvane::compiler::test
