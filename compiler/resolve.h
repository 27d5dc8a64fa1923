// The declaration stage: the syntax trees of every file to the model.
//
// Reads the POUs, TYPE declarations, global variable lists and the
// configuration; resolves every written type (unknown names get a
// did-you-mean); evaluates constant expressions (initial values, array
// bounds, string lengths, task intervals), global constants included;
// lays variables out in storage and init order; and reports every error it
// finds (duplicates, a bad INIT_ORDER, a block containing itself, initial
// values that do not fit their type, locations that do not fit their
// variable's size, names that cannot become C++), going on past each one.
#pragma once

#include <vector>

#include "compiler/ast.h"
#include "compiler/diagnostics.h"
#include "compiler/model.h"

namespace talvane::compiler {

struct ResolveUnit {
    const ast::Unit *unit = nullptr;
    bool library = false;  // a --library file: records and bodies exist already
};

struct ResolveResult {
    bool ok = false;
    // No CONFIGURATION was written: the default one was made (one PROGRAM,
    // one 20 ms task).
    bool default_configuration = false;
};

ResolveResult resolve(const std::vector<ResolveUnit> &units, Model &model, Diagnostics &diagnostics);

// The default task interval of the made configuration (20 ms).
constexpr int64_t kDefaultIntervalNs = 20000000;

}  // namespace talvane::compiler
