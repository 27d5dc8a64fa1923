// The emitter of bodies: C++ for the statements and expressions of every
// generated body (a program's or function block's `NAME_body__`) and for
// every FUNCTION (a C++ function), from a model whose bodies have checked.
//
// What the C++ keeps of the value model:
//   - every assignment to a cell goes through SET_VAR: a forced cell keeps
//     the debugger's value and the right-hand side is not evaluated; a
//     function's own variables are plain C++ values (they are in no table);
//   - a block's body starts with EN: EN FALSE sets ENO FALSE and does
//     nothing else; EN TRUE sets ENO TRUE;
//   - a block call assigns the inputs given, calls NAME_body__, then copies
//     the outputs bound with =>;
//   - integer arithmetic wraps in the type's width (computed in unsigned
//     arithmetic and converted back), so no C++ undefined behaviour comes
//     from a program; a division or MOD by zero gives 0 and logs one error
//     record per place (talvane::st::fault), and so does an array index out
//     of range (no write, a read gives 0).
#pragma once

#include <string>

#include "compiler/model.h"
#include "compiler/source.h"

namespace talvane::compiler {

// The C++ of one POU with a generated body: the body function of a program
// or block, or the definition of a function. Empty for native and library
// POUs.
std::string emit_pou_body(const Model &model, const SourceManager &sources, const Pou &pou);

// The declarations of every FUNCTION of the model, which each generated
// bodies file carries before its own code (functions call one another
// across files when the bodies are split).
std::string emit_function_prototypes(const Model &model);

}  // namespace talvane::compiler
