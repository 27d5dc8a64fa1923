// The checker of bodies: puts a type on every expression and a symbol on
// every name of every generated body, and reports each misuse (a type mix
// the standard does not allow, an unknown name with a did-you-mean, an
// assignment to a constant or to an instance's output, a call with the
// wrong arguments, EXIT outside a loop ...). The emitter trusts what it
// accepted: a body that checked produces C++ that compiles.
//
// The typing rules the emitter needs again (the operand type of a binary
// operator, the generic type of a standard function call, how a call's
// arguments meet its parameters) are the functions below, so that both
// stages compute them the same way from the annotated tree.
#pragma once

#include <string>
#include <vector>

#include "compiler/ast.h"
#include "compiler/diagnostics.h"
#include "compiler/model.h"
#include "compiler/universe.h"

namespace talvane::compiler {

// Checks the bodies of every POU of the model that has a generated body
// (not native, not from a library). Reports through `diagnostics`; the
// annotation slots of the POUs' syntax trees are filled in place.
void check_bodies(Model &model, Diagnostics &diagnostics);

// The name of a type for messages ("INT", "STRING[80]", "TON").
std::string type_name(const Type *t);
// An untyped numeric literal, or one negated: takes its type from context.
bool is_untyped_number(const ast::Expr &e);
// NULL; REF, ADR or SIZEOF by name (any case); a call of SIZEOF
// (check_refs.cpp).
bool is_null_literal(const ast::Expr &e);
bool is_reference_builtin(const std::string &name);
bool is_sizeof_call(const ast::Expr &e);
// Whether two types are the same type (aliases resolved; every string is a
// string: assignments between lengths truncate).
bool same_type(const Type *a, const Type *b);

namespace typing {

// The base code of an elementary type (aliases and subranges resolved), or
// false for any other type.
bool base_of(const Type *t, universe::Base &out);

// What a binary operator computes in: the type both operands are brought to
// before the operation (for comparisons, the compared type; for TIME and
// date arithmetic, the left operand's type).
const Type *operand_type(const Model &model, const ast::Binary &b);
// The type two operand types meet in: the same type, or the common
// elementary type of the widening rules; null when they do not meet.
const Type *meet(const Model &model, const Type *a, const Type *b);

// The call's arguments as they meet the parameters of a standard function:
// one expression per parameter position (the extensible tail included);
// `generic` gets the unified type of the Generic parameters (null when the
// function has none).
struct StandardCall {
    const universe::Function *function = nullptr;
    std::vector<const ast::Expr *> args;
    const Type *generic = nullptr;
};
// The parameter rule of argument position i (the extensible tail repeats
// the last parameter).
const universe::Param &param_at(const universe::Function &f, size_t i);
// For a checked call of a standard function (its callee names one).
StandardCall standard_call(const Model &model, const ast::Call &call);
// Orders a call's arguments by the function's parameter positions; false
// (and `why`) when a formal name is unknown, given twice, or missing.
bool order_arguments(const universe::Function &f, const ast::Call &call, std::vector<const ast::Expr *> &out,
                     std::string &why);

// The arguments of a call of a user POU (FUNCTION or FUNCTION_BLOCK) by
// parameter: for each of the POU's inputs, in-outs and outputs (storage
// order) the argument given (null: none; the input keeps its default or
// its last value).
struct Binding {
    const Variable *param = nullptr;
    const ast::Arg *arg = nullptr;
};
std::vector<Binding> bind_arguments(const Pou &pou, const ast::Call &call);

// The parameters of a POU in call order: inputs, in-outs and outputs as
// declared (EN and ENO excluded).
std::vector<const Variable *> call_parameters(const Pou &pou);

// An integer constant: a literal, a negated literal, an enumeration value,
// or a CONSTANT variable with an integer initial value.
bool fold_integer(const ast::Expr &e, int64_t &out);

}  // namespace typing
}  // namespace talvane::compiler
