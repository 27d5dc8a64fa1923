// Weak defaults of the bodies stage's emitter entry points, so that the
// declaration stage and the CLI work on their own: with them every POU is
// native (no generated body). The bodies stage's own definitions replace
// these at link time (the compiler is an object library, linked whole).
#include <string>

#include "compiler/model.h"
#include "compiler/source.h"

namespace talvane::compiler {

__attribute__((weak)) std::string emit_pou_body(const Model &, const SourceManager &, const Pou &) { return {}; }

__attribute__((weak)) std::string emit_function_prototypes(const Model &) { return {}; }

}  // namespace talvane::compiler
