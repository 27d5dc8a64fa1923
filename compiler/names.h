// The one place where a user's name becomes a C++ identifier.
//
// A name passes unchanged when it cannot collide with anything the C++
// stage sees: it is a plain identifier (letters and digits, single
// underscores between them: no leading, trailing or doubled underscore),
// not a C or C++ keyword, not a macro or type that the generated code's
// headers or the system's define (NULL, linux, unix, BoolCell, IEC_INT ...),
// not a generated symbol (config, debug_buffer, dbgvardsc ...), and not of
// the mangled form below. Native bodies and hosts use these names as they
// are, so the bell, the tank and every library block keep theirs.
//
// Any other name is mangled as `tv<length>_<name>`: for `class`, `tv5_class`;
// for `my__x`, `tv5_my__x`. The length makes the rule injective, the
// prefix cannot come from a name that passes (names of that form are
// mangled themselves), and the composite names that the emitter builds
// (RESOURCE__INSTANCE, POU_init__) always contain `__`, which no name that
// passes contains. IEC identifiers are case-insensitive; the C++ identifier
// keeps the declaration's spelling, and the resolver has refused two
// declarations that differ only in case.
#pragma once

#include <string>

namespace talvane::compiler {

// The C++ identifier for a user's name.
std::string cpp_identifier(const std::string &name);
// True when `name` passes unchanged.
bool passes_unchanged(const std::string &name);

}  // namespace talvane::compiler
