// The emission stage: the generated files of an application from its
// checked model.
//
//   <header>             the records (packed), the init and body prototypes,
//                        the entry points, the program instances, task flags
//                        and globals; valid C and C++ (emit_header.cpp)
//   NAME_tables.cpp      the init functions, the configuration and resource
//                        entry points with the compiled tick, the variable
//                        table dbgvardsc in init order, debug_buffer sized to
//                        it, and compile-time checks of every record's layout
//                        (emit_tables.cpp)
//   NAME_bodies.cpp      every generated body and function; with `split`, one
//                        NAME_pou_<POU>.cpp per POU instead (emit.cpp)
//   NAME.variables.csv   the names file (emit_names.cpp)
//   NAME.sources         the generated .cpp files, one name per line
#pragma once

#include <string>
#include <vector>

#include "compiler/model.h"
#include "compiler/source.h"

namespace talvane::compiler {

struct EmitOptions {
    std::string name;          // the application's name (NAME above)
    std::string header;        // the header's name, as generated code includes it
    bool split = false;        // one bodies file per POU
    std::string sources_label; // the sources' names for the "Generated from" line
};

struct GeneratedFile {
    std::string name;  // relative to the output folder
    std::string text;
};

std::vector<GeneratedFile> emit_application(const Model &model, const SourceManager &sources,
                                            const EmitOptions &options);

std::string emit_header(const Model &model, const EmitOptions &options);
std::string emit_tables(const Model &model, const EmitOptions &options);
std::string emit_names(const Model &model);

// The C++ expression of a value of type `t` as an init gives it to a cell
// (`IEC_INT{5}`, `time_literal(1, 0)`, `string_value("\x61", 1)`); null for
// the type's default. Scalar types only.
std::string value_cpp(const Value *value, const Type *t);
// The initial value a type declares (an alias's or a derived type's
// `:= value`, through aliases), or null.
const Value *declared_default(const Type *t);

}  // namespace talvane::compiler
